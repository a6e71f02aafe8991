// bin/KV310 on the simulated board under a private Xvfb, quit (SIGTERM) while the acquisition
// thread is busy in the link: on the USB link, the board pulled while the scope runs and the quit
// 0.2 to 1.5 s later; on both links, a long stop and continue of the whole program (the board
// staying, or pulled meanwhile) and the quit right after; and the thread held in the link past
// the bound of its stop (the board's firmware hangs busy while the link recovers from a refused
// measurement). Every program ends with exit code 0: no crash, no sanitizer report. The programs
// of a test run side by side, each in folders of its own (registry, runtime folder, board log).
#include <gtest/gtest.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Xvfb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using kvtest::BinDir;
using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits until `done` holds, at most `seconds` of real time (a net for a program that never gets
// there; sanitizer builds start slowly).
bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    Pause(20);
  }
  return true;
}

enum class Link { Usb, Serial };

// The board a program runs on: its link, and how long after a request the board answers.
struct Board {
  Link link = Link::Usb;
  int replyDelayMs = 0;
};

// One bin/KV310 on a link of the simulated board, in a folder of its own: its registry (the
// installation's values, the link library, the board's trigger files and request log), its
// runtime folder and its home.
class Program {
 public:
  Program(const std::string& name, const Board& board, const std::string& display)
      : folder_(fs::absolute("quit_" + name), Registry(fs::absolute("quit_" + name), board)), display_(display) {}
  ~Program() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Start() {
    if (!folder_.Imported()) return false;
    pid_ = folder_.Start({{"DISPLAY", display_}, {"KV_MESSAGEBOX_LOG", (folder_ / "boxes.log").string()}}, {});
    return pid_ > 0;
  }
  // The scope runs: the board has answered three measurements.
  bool WaitRunning() {
    return WaitFor([&] { return Count(" 11 ", "-> reply") >= 3; }, 180);
  }
  // The link's recovery is held by the hung board: its block-size request is answered busy.
  bool WaitHeldInLink() {
    return WaitFor([&] { return Count(" 01 ", "-> busy") >= 1; }, 60);
  }
  void Pull() { std::ofstream(folder_ / "pull") << "pulled"; }
  void Hang() { std::ofstream(folder_ / "busy") << "busy"; }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit code (128 + the signal that ended it), -1 when it still runs after the net.
  int Exit() {
    const int code = kvtest::WaitExit(pid_, 60);
    if (code != -1) pid_ = 0;
    return code;
  }

 private:
  // The link library, the board's trigger files and its request log in the folder.
  static std::string Registry(const fs::path& folder, const Board& board) {
    std::ostringstream reg;
    reg << "[HKEY_LOCAL_MACHINE\\Software\\KELO\\Kv310]\n\"DLL name\"=\""
        << (board.link == Link::Usb ? "ZLINKUSB.dll" : "ZLINKSER.dll") << "\"\n\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n"
        << "\"SimulatedRequestLog\"=\"" << (folder / "requests.log").string() << "\"\n"
        << "\"SimulatedUsbPullFile\"=\"" << (folder / "pull").string() << "\"\n"
        << "\"SimulatedBusyFile\"=\"" << (folder / "busy").string() << "\"\n"
        << "\"SimulatedReplyDelayMs\"=dword:" << std::hex << board.replyDelayMs << "\n";
    return reg.str();
  }
  fs::path Log() const { return folder_ / "requests.log"; }
  // Requests logged so far whose payload starts with `payload` (" 11 ": after the number) and
  // whose outcome is `outcome`; the log is read on from where the last look stopped.
  int Count(const std::string& payload, const std::string& outcome) {
    std::ifstream in(Log());
    in.seekg(read_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written is read next time
      read_ = in.tellg();
      const size_t blank = line.find(' ');
      if (blank != std::string::npos && line.compare(blank, payload.size(), payload) == 0 &&
          line.find(outcome) != std::string::npos)
        ++seen_[payload + outcome];
    }
    return seen_[payload + outcome];
  }

  kvtest::ProgramFolder folder_;
  std::string display_;
  pid_t pid_ = 0;
  std::streampos read_ = 0;
  std::map<std::string, int> seen_;
};

// What is done to one program once its scope runs, before the quit.
struct Case {
  std::string name;
  std::function<void(Program&)> act;
  Board board;
};

// Runs the cases side by side, each in a program of its own: start, wait until the scope runs,
// act, SIGTERM; every program must end with exit code 0.
void RunSideBySide(const std::vector<Case>& cases) {
  kvtest::Xvfb server("1024x768x24");
  ASSERT_TRUE(server.Ready()) << "no Xvfb";
  std::vector<std::unique_ptr<Program>> programs;
  for (size_t i = 0; i < cases.size(); ++i)
    programs.push_back(std::make_unique<Program>(std::to_string(i), cases[i].board, server.Name()));
  std::vector<int> codes(cases.size(), -2);
  std::vector<std::string> failures(cases.size());
  std::vector<std::thread> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    runs.emplace_back([&, i] {
      Program& program = *programs[i];
      if (!program.Start()) {
        failures[i] = "not started";
        return;
      }
      if (!program.WaitRunning()) {
        failures[i] = "the scope never ran";
        return;
      }
      cases[i].act(program);
      program.Signal(SIGTERM);
      codes[i] = program.Exit();
    });
  }
  for (std::thread& run : runs) run.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(failures[i], "");
    EXPECT_EQ(codes[i], 0);
  }
}

// The board pulled while the scope runs and the window closed a moment later: the thread is in
// the link's time-outs and recovery when the quit comes.
TEST(ProgramQuit, AQuitSoonAfterTheBoardIsPulledEndsWithZero) {
  std::vector<Case> cases;
  for (int ms : {200, 700, 1100, 1500}) {
    cases.push_back({"pulled, quit " + std::to_string(ms) + " ms later",
                     [ms](Program& p) {
                       p.Pull();
                       Pause(ms);
                     },
                     Board{}});
  }
  RunSideBySide(cases);
}

// The whole program stopped for seconds (a debugger, Ctrl+Z, a suspended machine) while the scope
// runs (on USB, on a board that takes 300 ms to answer), then continued and quit at once or a
// moment later: the request in flight has timed out, so the thread is on the recovery path, or
// waits for the link's worker, which holds the link while it fetches the late reply (on the serial
// link the recovery restarts the link library and the board); a USB board that left the bus
// meanwhile sends the thread through the link's time-outs and recoveries.
TEST(ProgramQuit, AQuitRightAfterALongStopAndContinueEndsWithZero) {
  auto stopped = [](bool pull, int quitMs) {
    return [pull, quitMs](Program& p) {
      p.Signal(SIGSTOP);
      if (pull) p.Pull();
      Pause(3000);
      p.Signal(SIGCONT);
      Pause(quitMs);
    };
  };
  const Board usb{Link::Usb, 300};
  const Board serial{Link::Serial, 0};  // its start-up handshake is not made for slow answers
  RunSideBySide({
      {"USB, stopped 3 s, quit 200 ms after the continue", stopped(false, 200), usb},
      {"USB, stopped 3 s, quit 1000 ms after the continue", stopped(false, 1000), usb},
      {"USB, pulled while stopped 3 s, quit 200 ms after the continue", stopped(true, 200), usb},
      {"USB, pulled while stopped 3 s, quit 1000 ms after the continue", stopped(true, 1000), usb},
      {"serial, stopped 3 s, quit 200 ms after the continue", stopped(false, 200), serial},
      {"serial, stopped 3 s, quit 1000 ms after the continue", stopped(false, 1000), serial},
  });
}

// The acquisition thread held in the link past the bound of its stop: the board's firmware hangs
// busy, refusing the measurement, so the thread recovers the link and waits in the library for
// the block-size request, which the board keeps answering busy. The thread is given up at the
// bound; the program still ends with exit code 0, the library left mapped under the thread.
TEST(ProgramQuit, AQuitWithTheAcquisitionThreadHeldInTheLinkEndsWithZero) {
  RunSideBySide({
      {"held in the link's recovery",
       [](Program& p) {
         p.Hang();
         EXPECT_TRUE(p.WaitHeldInLink());
         Pause(200);
       },
       Board{}},
  });
}

}  // namespace
