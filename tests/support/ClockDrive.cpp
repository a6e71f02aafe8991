#include <kvtest/ClockDrive.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace kvtest {

namespace {

// What one look sees of a thread: its state letter and how often it has given up the processor.
struct ThreadLook {
  char state = '?';
  unsigned long long switches = 0;
};

bool operator==(const ThreadLook& a, const ThreadLook& b) { return a.state == b.state && a.switches == b.switches; }

// Every thread of the process but the caller; false when /proc could not be read.
bool LookAtThreads(std::map<long, ThreadLook>* threads) {
  threads->clear();
  const long self = syscall(SYS_gettid);
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const long tid = std::strtol(e->d_name, nullptr, 10);
    if (tid == self) continue;
    ThreadLook look;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    if (FILE* f = std::fopen((base + "/stat").c_str(), "r")) {
      char buffer[512] = {};
      const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
      std::fclose(f);
      const char* close = std::strrchr(buffer, ')');
      if (close && close + 2 < buffer + n) look.state = close[2];
    }
    if (FILE* f = std::fopen((base + "/status").c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        unsigned long long count = 0;
        if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &count) == 1 ||
            std::sscanf(line, "nonvoluntary_ctxt_switches: %llu", &count) == 1)
          look.switches += count;
      }
      std::fclose(f);
    }
    (*threads)[tid] = look;
  }
  closedir(dir);
  return true;
}

}  // namespace

bool AnotherThreadRunnable() {
  std::map<long, ThreadLook> threads;
  if (!LookAtThreads(&threads)) return false;
  for (const auto& [tid, look] : threads)
    if (look.state == 'R') return true;
  return false;
}

bool ProcessAtRest() {
  std::map<long, ThreadLook> first, second;
  if (!LookAtThreads(&first)) return true;  // nothing to go by: do not hold the clock
  for (const auto& [tid, look] : first)
    if (look.state != 'S') return false;
  // A thread that ran between the two looks is awake in the second or has given up the processor
  // once more.
  return LookAtThreads(&second) && first == second;
}

bool WaitForRest(int netMs) {
  const auto net = std::chrono::steady_clock::now() + std::chrono::milliseconds(netMs);
  while (!ProcessAtRest()) {
    if (std::chrono::steady_clock::now() >= net) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

void AdvanceAtRest(uint64_t ms, uint64_t stepMs) {
  for (uint64_t moved = 0; moved < ms; moved += stepMs) {
    WaitForRest();
    kvp::ClockAdvance(std::min(stepMs, ms - moved));
  }
  WaitForRest();
}

bool ReturnsWithoutTheClock(const std::function<void()>& op, int netSeconds) {
  std::atomic<bool> returned{false};
  std::atomic<bool> helped{false};
  std::thread net([&] {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(netSeconds);
    while (!returned.load()) {
      if (std::chrono::steady_clock::now() > bound && kvp::ClockTimedWaiters() > 0) {
        helped = true;
        kvp::ClockAdvance(100);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  op();
  returned = true;
  net.join();
  return !helped.load();
}

}  // namespace kvtest
