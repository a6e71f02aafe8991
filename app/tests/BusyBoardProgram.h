// What the process tests of bin/KV310 on a board that hangs busy share: the program on a link of
// the simulated board, with the board's request log and busy file of its own, probed for whether
// its window answers; the longest silences of that window once the board hangs; and the figures
// that scripts/busy-board-times.sh asks for.
#pragma once

#include <platform/desktop.h>

#include <kvtest/ProgramRun.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "ProgramOnXvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace kvtest {

enum class Link { Serial, Usb };
inline const char* Name(Link link) { return link == Link::Serial ? "serial" : "USB"; }

// One bin/KV310 on a link of the simulated board, in the test's folders: files named from
// `name` hold the board's request log, its busy file, the message-box log and the first
// screenshot; `registry` adds values under HKLM "SOFTWARE\KV310Platform" (lines of a .reg file).
class BusyBoardProgram {
 public:
  BusyBoardProgram(Link link, const std::string& name, const std::string& display, const std::string& registry = "")
      : log_(std::filesystem::absolute(name + ".log")),
        busy_(std::filesystem::absolute(name + ".hang")),
        boxes_(std::filesystem::absolute(name + "_boxes.log")),
        shot_(std::filesystem::absolute(name + ".png")),
        display_(display) {
    for (const std::filesystem::path& p : {log_, busy_, boxes_, shot_}) std::filesystem::remove(p);
    const std::filesystem::path reg = std::filesystem::absolute(name + ".reg");
    std::ofstream(reg) << "REGEDIT4\n\n"
                       << "[HKEY_LOCAL_MACHINE\\Software\\KELO\\Kv310]\n\"DLL name\"=\""
                       << (link == Link::Usb ? "ZLINKUSB.dll" : "ZLINKSER.dll") << "\"\n\n"
                       << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n"
                       << "\"SimulatedRequestLog\"=\"" << log_.string() << "\"\n"
                       << "\"SimulatedBusyFile\"=\"" << busy_.string() << "\"\n"
                       << registry;
    imported_ = ImportProgramRegistry() == 0 && std::system((BinDir() + "/kv-reg import " + reg.string()).c_str()) == 0;
  }
  ~BusyBoardProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  BusyBoardProgram(const BusyBoardProgram&) = delete;
  BusyBoardProgram& operator=(const BusyBoardProgram&) = delete;

  // Starts the program on the tab named by its command-line word ("osc", "mt", ...).
  bool Start(const char* tab) {
    if (!imported_) return false;
    pid_ = StartProgram({{"DISPLAY", display_},
                         {"KV_MESSAGEBOX_LOG", boxes_.string()},
                         {"KV_SCREENSHOT", shot_.string()},
                         {"KV_NO_LIBUSB", "1"}},
                        tab);
    return pid_ > 0;
  }
  // The main window has been shown.
  bool WaitShown() {
    return WaitFor(180, [&] { return std::filesystem::exists(shot_) && std::filesystem::file_size(shot_) > 0; });
  }
  void Hang() { std::ofstream(busy_) << "busy"; }
  void Release() { std::filesystem::remove(busy_); }

  // Requests logged so far whose payload starts with `payload` (" 21 ": after the number) and
  // whose line holds `outcome`; "" counts every request. The log is read on from where the last
  // look stopped, and only the head of each line is kept (a record's reply is thousands of bytes).
  int Count(const std::string& payload, const std::string& outcome) {
    std::ifstream in(log_);
    in.seekg(read_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written is read next time
      read_ = in.tellg();
      const size_t blank = line.find(' ');
      const size_t arrow = line.find(" -> ");
      if (blank == std::string::npos || arrow == std::string::npos) continue;
      heads_.push_back(line.substr(blank, 4) + line.substr(arrow, line.find(' ', arrow + 4) - arrow));
    }
    int n = 0;
    for (const std::string& head : heads_)
      if (head.compare(0, payload.size(), payload) == 0 && head.find(outcome) != std::string::npos) ++n;
    return n;
  }
  int Requests() { return Count("", ""); }

  // The program's main window, seen from this process.
  HWND Window() const {
    for (HWND w = FindWindow("CDravixScopeClass", nullptr); w; w = FindWindowEx(0, w, "CDravixScopeClass", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (static_cast<pid_t>(pid) == pid_) return w;
    }
    return 0;
  }
  // Whether the window's GUI thread serves a message sent to it within a second.
  bool Answers() const {
    const HWND w = Window();
    DWORD_PTR result = 0;
    return w && SendMessageTimeout(w, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
  }
  bool Signal(int signal) const { return kill(pid_, signal) == 0; }
  // The exit code (128 + the signal that ended it); -1 while it runs after `seconds`.
  int Exit(int seconds) {
    const int code = WaitExit(pid_, seconds);
    if (code != -1) pid_ = 0;
    return code;
  }
  bool BoxShown() const { return HasWindow(pid_, "KvMessageBox"); }
  std::vector<std::string> Boxes() const { return Lines(boxes_.string()); }

 private:
  std::filesystem::path log_, busy_, boxes_, shot_;
  std::string display_;
  bool imported_ = false;
  pid_t pid_ = 0;
  std::streampos read_ = 0;
  std::vector<std::string> heads_;  // per logged request: " 21 -> reply"
};

// Figures for scripts/busy-board-times.sh, when it asks for them.
inline void ReportBusyTimes(const std::string& line) {
  if (const char* file = std::getenv("KV_BUSY_TIMES_FILE")) std::ofstream(file, std::ios::app) << line << "\n";
}

// The longest silence after the first that a window answering throughout may show on a hung
// board, in ms. What the tests guard against is the board tried again on the GUI thread at the end
// of each hold-off: the window is then silent for as long as the link holds the restart's request
// that the board keeps busy without an abort, 21 polls 100 ms apart in the measurement library,
// so never less than 2.1 s (2.15 to 2.17 s were measured over the serial link, 3.1 to 3.2 s over
// USB). A window that answers lets a probe wait some tens of milliseconds, and on a machine loaded
// by the sanitizer builds some hundreds more (1.3 s seen). The bound keeps 0.3 s under the
// stutter's floor, which no load can lower, and leaves everything below to a loaded machine.
inline constexpr long kHeldRequestMs = 21 * 100;
inline constexpr long kAnsweringMs = kHeldRequestMs - 300;

// How long the window did not answer once the board hung, in ms, from probes 50 ms apart (each
// waits a second for its answer): the longest time of all, and the longest after the first
// silence. The first silence, the pane's first attempt on the hung board, is over by the first
// answer `firstSilenceSeconds` or more after the start; the probes go on for `afterSeconds` from
// that answer (`during` is called once, halfway). -1: the window never answered within 30 s of
// the first silence's bound (then, after the first silence).
struct Silences {
  long longest = -1;
  long afterFirst = -1;
};

inline Silences MeasureSilences(const BusyBoardProgram& program, int firstSilenceSeconds, int afterSeconds,
                                const std::function<void()>& during = {}) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto firstOver = start + std::chrono::seconds(firstSilenceSeconds);
  auto lastAnswer = start;
  std::optional<Clock::time_point> after;  // the first answer once the first silence is over
  bool called = false;
  Silences result;
  while (after ? Clock::now() < *after + std::chrono::seconds(afterSeconds)
               : Clock::now() < firstOver + std::chrono::seconds(30)) {
    const bool ok = program.Answers();
    const auto now = Clock::now();
    if (ok) {
      const long gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastAnswer).count();
      lastAnswer = now;
      result.longest = std::max(result.longest, gap);
      if (after) {
        result.afterFirst = std::max(result.afterFirst, gap);
      } else if (now >= firstOver) {
        after = now;
        result.afterFirst = 0;
      }
    }
    if (after && !called && now >= *after + std::chrono::seconds(afterSeconds / 2)) {
      called = true;
      if (during) during();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return result;
}

}  // namespace kvtest
