// The threads of this test process, to see that no worker outlives what started it.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstddef>
#include <thread>

namespace kvtest {

// How many threads the process has now, the caller's included.
inline size_t ThreadsOfProcess() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The thread count once it has come down to `expected`, or after `netMs` of real time. A thread
// that was joined or has returned can still be listed for a moment while the system reaps it
// (seconds, on a loaded machine); a thread left running stays listed.
inline size_t ThreadsSettledAt(size_t expected, int netMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(netMs);
  size_t n = ThreadsOfProcess();
  while (n > expected && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    n = ThreadsOfProcess();
  }
  return n;
}

}  // namespace kvtest
