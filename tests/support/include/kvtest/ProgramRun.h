// What the tests that run bin/KV310 (or another program of bin/) as a child process share: where
// the programs are, the registry the program starts from, and the wait for a child's end.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace kvtest {

// The build's bin/ folder (set by CTest, or by the tests' entry point).
inline std::string BinDir() { return std::getenv("KV_BIN_DIR"); }

// Imports the build's kv310.reg into the test's own registry, keeping what is there already: the
// program's start-up settings. The shell's status (0: imported).
inline int ImportProgramRegistry() {
  const std::string bin = BinDir();
  const std::string build = bin.substr(0, bin.rfind('/'));
  return std::system((bin + "/kv-reg import --missing-only " + build + "/kv310.reg").c_str());
}

// The child's exit code (128 + the signal when a signal ended it); -1 when it still runs after the
// bound (real time), which is meant to catch a program that never ends.
inline int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

}  // namespace kvtest
