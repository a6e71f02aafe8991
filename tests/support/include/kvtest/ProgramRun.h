// What the tests that run bin/KV310 (or another program of bin/) as a child process share: where
// the programs are, the registry the program starts from, a run's own folders, and the wait for a
// child's end.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

// A folder of one program run's own, so that runs side by side or one after another share no
// registry, runtime folder or files: its runtime, data, config and home folders, and the registry
// made of the build's kv310.reg with `registry` (the lines of a .reg file after its header) on top.
class ProgramFolder {
 public:
  ProgramFolder(std::filesystem::path folder, const std::string& registry) : folder_(std::move(folder)) {
    namespace fs = std::filesystem;
    fs::remove_all(folder_);
    for (const char* sub : {"run", "data", "config", "home"}) fs::create_directories(folder_ / sub);
    fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path reg = folder_ / "run.reg";
    std::ofstream(reg) << "REGEDIT4\n\n" << registry;
    const std::string bin = BinDir();
    const std::string installation = bin.substr(0, bin.rfind('/')) + "/kv310.reg";
    imported_ = std::system((Environment() + " " + bin + "/kv-reg import --missing-only " + installation + " && " +
                             Environment() + " " + bin + "/kv-reg import " + reg.string())
                                .c_str()) == 0;
  }

  bool Imported() const { return imported_; }
  const std::filesystem::path& Path() const { return folder_; }
  std::filesystem::path operator/(const char* name) const { return folder_ / name; }

  // The shell words that run a command in the folder's registry and folders.
  std::string Environment() const {
    return "env -u KV_REGISTRY_MACHINE -u KV_REGISTRY_USER XDG_RUNTIME_DIR=" + (folder_ / "run").string() +
           " XDG_DATA_HOME=" + (folder_ / "data").string() + " XDG_CONFIG_HOME=" + (folder_ / "config").string() +
           " HOME=" + (folder_ / "home").string();
  }

  // bin/KV310 started in the folder, with `own` added to its environment and `args` as its
  // arguments; the child's pid (-1 when the fork failed). Everything the child needs is made here:
  // between its fork and its exec the child (of a process whose other threads may hold the
  // allocator's lock) only changes its folder and executes the program.
  pid_t Start(std::map<std::string, std::string> own, const std::vector<std::string>& args) const {
    own["XDG_RUNTIME_DIR"] = (folder_ / "run").string();
    own["XDG_DATA_HOME"] = (folder_ / "data").string();
    own["XDG_CONFIG_HOME"] = (folder_ / "config").string();
    own["HOME"] = (folder_ / "home").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (!own.count(name) && name != "KV_REGISTRY_MACHINE" && name != "KV_REGISTRY_USER") environment.push_back(text);
    }
    for (const auto& [name, value] : own) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {"KV310"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string program = BinDir() + "/KV310";
    const std::string folder = folder_.string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

 private:
  std::filesystem::path folder_;
  bool imported_ = false;
};

// The payload of a line of the simulated board's request log ("<number> <payload> -> <outcome>
// <reply>"), hex bytes with a leading blank each; empty for another line.
inline std::string LoggedPayload(const std::string& line) {
  const size_t blank = line.find(' ');
  const size_t arrow = line.find(" -> ");
  if (blank == std::string::npos || arrow == std::string::npos || arrow < blank) return {};
  return line.substr(blank, arrow - blank);
}

// Bytes as the request log writes a payload: " %02X" each.
inline std::string HexPayload(const uint8_t* bytes, int count) {
  std::string hex;
  char byte[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, " %02X", bytes[i]);
    hex += byte;
  }
  return hex;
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
