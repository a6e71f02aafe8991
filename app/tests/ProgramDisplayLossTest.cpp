// bin/KV310 on the simulated board, ended by the loss of its X display (its private Xvfb killed,
// as a crash or the end of the user's session ends the server) in every phase: the scope running
// over the serial and the USB link, the scope stopped, the quit question open, the scope's Save As
// dialog open, the start-up's splash; and by SIGHUP, which the session's end sends as well. Each program ends as a confirmed
// quit does, with exit code 0 (no signal, no core, no sanitizer report): a custom slot saved with
// Ctrl+F3 before is kept, and the board's last requests are the library's stop configuration. A
// second start refused while the board is in use (its box shown before any splash) ends on SIGTERM
// and on the loss of its display.
//
// Every program runs under an Xvfb of its own, whose desktop focuses each new window, and in
// folders of its own (registry, runtime folder, data, the board's request log); the programs of a
// test run side by side.
#include <gtest/gtest.h>

#include "KELOApp.h"
#include "MainWindowLayout.h"

#include <scope/ScopeFiles.h>

#include <core/TextIds.h>
#include <core/Texts.h>

#include "CommandSet.h"
#include "Library.h"

#include <platform/sync.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Xvfb.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "ProgramOnXvfb.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

using kvtest::Escaped;
using kvtest::Lines;

// The bound within which a program whose display is gone, or that was told to quit, has ended.
constexpr int kEndsWithinSeconds = 15;

enum class Link { Serial, Usb };
// What the program is doing when it is ended.
enum class Phase { Running, Stopped, QuitQuestion, FileDialog, Splash };
enum class Ending { DisplayKilled, Hangup };

struct Case {
  std::string name;
  Link link;
  Phase phase;
  Ending ending;
};

// One bin/KV310 on a link of the simulated board under an X server of its own, in a folder of its
// own. The server is started by the constructor (on the test's main thread: the server's child
// is made by fork); the desktop that focuses new windows and the keyboard on it are opened by
// OpenDesktop and closed again before the server is killed, as the test's own connections would
// otherwise meet the loss too.
class Program {
 public:
  Program(const std::string& name, Link link)
      : folder_(fs::absolute("display_loss_" + name), Registry(fs::absolute("display_loss_" + name), link)) {
    server_ = std::make_unique<kvtest::Xvfb>("1024x768x24");
  }
  ~Program() {
    CloseDesktop();
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Ready() const { return folder_.Imported() && server_->Ready(); }
  bool OpenDesktop() {
    desktop_ = std::make_unique<kvtest::FocusNewWindows>(server_->Name());
    keyboard_ = std::make_unique<kvtest::Keyboard>(server_->Name());
    return desktop_->Ready() && keyboard_->Ready();
  }
  void CloseDesktop() {
    desktop_.reset();
    keyboard_.reset();
  }

  bool Start() {
    pid_ = folder_.Start({{"DISPLAY", server_->Name()}, {"KV_MESSAGEBOX_LOG", Boxes().string()}, {"KV_SCREENSHOT", Shot().string()}},
                         {"osc"});
    return pid_ > 0;
  }

  // Whether the program has a top-level window of the class (any class when empty) whose title
  // begins with `title`, as kv-window lists them ("pid\tclass\ttitle" per line).
  bool HasWindow(const std::string& cls, const std::string& title = "") {
    std::istringstream list(kvtest::WindowList(folder_.Environment()));
    const std::string pid = std::to_string(pid_) + "\t";
    for (std::string line; std::getline(list, line);) {
      if (line.rfind(pid, 0) != 0) continue;
      const size_t tab = line.find('\t', pid.size());
      if (tab == std::string::npos) continue;
      if ((cls.empty() || line.compare(pid.size(), tab - pid.size(), cls) == 0) &&
          line.compare(tab + 1, title.size(), title) == 0)
        return true;
    }
    return false;
  }
  bool WaitSplash() {
    return kvtest::WaitFor(120, [&] { return HasWindow("#32770", "Dravix Scope"); });
  }
  bool WaitShown() {
    return kvtest::WaitFor(120, [&] { return fs::exists(Shot()) && fs::file_size(Shot()) > 0; });
  }
  // The scope runs: the board has answered three measurements.
  bool WaitRunning() {
    return kvtest::WaitFor(120, [&] { return Records() >= 3; });
  }
  // The scope takes no more records: none came in a second and a half.
  bool WaitRecordsStop() {
    return kvtest::WaitFor(30, [&] {
      const int before = Records();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      return Records() == before;
    });
  }
  // Ctrl+F3 saves the scope's settings into custom slot 3; whether they are there.
  bool SaveSlot3() {
    keyboard_->Press(XK_F3, true);
    return kvtest::WaitFor(30, [&] { return SlotSaved(); });
  }
  bool SlotSaved() {
    scope::SettingsSnapshot saved{};
    const std::string slots = (folder_ / "data" / "NORVIK" / "Dravix" / "KV310" / "CustomSet.dat").string();
    return fs::exists(slots) && scope::LoadCustomSlot(slots.c_str(), 3, saved).m_bOk;
  }
  kvtest::Keyboard& Keys() { return *keyboard_; }

  void KillServer() {
    CloseDesktop();
    server_->Kill();
  }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit code (128 + the signal that ended it), -1 when it still runs after the bound.
  int Exit(int seconds) {
    const int code = kvtest::WaitExit(pid_, seconds);
    if (code != -1) pid_ = 0;
    return code;
  }

  std::vector<std::string> Requests() const { return Lines(RequestLog().string()); }
  std::vector<std::string> BoxLines() const { return Lines(Boxes().string()); }
  bool MainWindowShown() const { return fs::exists(Shot()); }

 private:
  fs::path RequestLog() const { return folder_ / "requests.log"; }
  fs::path Boxes() const { return folder_ / "boxes.log"; }
  fs::path Shot() const { return folder_ / "shot.png"; }
  // The link library and the board's request log in the folder.
  static std::string Registry(const fs::path& folder, Link link) {
    return std::string("[HKEY_LOCAL_MACHINE\\Software\\KELO\\Kv310]\n\"DLL name\"=\"") +
           (link == Link::Usb ? "ZLINKUSB.dll" : "ZLINKSER.dll") + "\"\n\n" +
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n" + "\"SimulatedRequestLog\"=\"" +
           (folder / "requests.log").string() + "\"\n";
  }
  // Oscilloscope records (requests 11) the board has answered so far.
  int Records() const {
    int count = 0;
    for (const std::string& line : Requests()) {
      const std::string payload = kvtest::LoggedPayload(line);
      count += payload.rfind(" 11 ", 0) == 0 && line.find("-> reply") != std::string::npos;
    }
    return count;
  }

  kvtest::ProgramFolder folder_;
  std::unique_ptr<kvtest::Xvfb> server_;
  std::unique_ptr<kvtest::FocusNewWindows> desktop_;
  std::unique_ptr<kvtest::Keyboard> keyboard_;
  pid_t pid_ = 0;
};

// Brings the program to the case's phase and ends it the case's way; "" when it got there, else
// what failed. The exit code goes to `code`.
std::string BringToPhaseAndEnd(const Case& c, Program& program, CPoint runButton, CPoint saveButton, int* code) {
  if (!program.Start()) return "not started";
  if (c.phase == Phase::Splash) {
    if (!program.WaitSplash()) return "no splash";
  } else {
    if (!program.WaitShown()) return "no main window";
    if (!program.WaitRunning()) return "the scope never ran";
    if (!program.SaveSlot3()) return "Ctrl+F3 saved nothing";
    if (c.phase == Phase::Stopped) {
      program.Keys().Click(runButton.x, runButton.y);
      if (!program.WaitRecordsStop()) return "the scope did not stop";
    } else if (c.phase == Phase::QuitQuestion) {
      program.Keys().Press(XK_Escape);
      if (!kvtest::WaitFor(30, [&] { return program.HasWindow("KvMessageBox"); })) return "no quit question";
    } else if (c.phase == Phase::FileDialog) {
      program.Keys().Click(saveButton.x, saveButton.y);
      if (!kvtest::WaitFor(30, [&] { return program.HasWindow("", "Save As"); })) return "no Save As dialog";
    }
  }
  if (c.ending == Ending::DisplayKilled) {
    program.KillServer();
  } else {
    program.Signal(SIGHUP);
  }
  *code = program.Exit(kEndsWithinSeconds);
  return "";
}

TEST(ProgramDisplayLoss, EveryPhaseEndsAsAConfirmedQuitWithExitCodeZero) {
  // The desktops and keyboards of the programs run side by side, each on a connection of its own.
  XInitThreads();
  const std::vector<Case> cases = {
      {"serial, scope running, display killed", Link::Serial, Phase::Running, Ending::DisplayKilled},
      {"USB, scope running, display killed", Link::Usb, Phase::Running, Ending::DisplayKilled},
      {"serial, scope stopped, display killed", Link::Serial, Phase::Stopped, Ending::DisplayKilled},
      {"USB, quit question open, display killed", Link::Usb, Phase::QuitQuestion, Ending::DisplayKilled},
      {"serial, Save As dialog open, display killed", Link::Serial, Phase::FileDialog, Ending::DisplayKilled},
      {"serial, splash, display killed", Link::Serial, Phase::Splash, Ending::DisplayKilled},
      {"USB, scope running, SIGHUP", Link::Usb, Phase::Running, Ending::Hangup},
  };
  const CPoint runButton = kvtest::ScopePanelButtonCentre(scope::PanelControlIds::kBtnRun, 1024, 768);
  ASSERT_GE(runButton.x, 0) << "no Run button on the scope's panel";
  const CPoint saveButton = kvtest::ScopePanelButtonCentre(scope::PanelControlIds::kBtnSave, 1024, 768);
  ASSERT_GE(saveButton.x, 0) << "no Save button on the scope's panel";

  // Servers and desktops first, on this thread; then the programs side by side.
  std::vector<std::unique_ptr<Program>> programs;
  for (size_t i = 0; i < cases.size(); ++i) {
    programs.push_back(std::make_unique<Program>(std::to_string(i), cases[i].link));
    ASSERT_TRUE(programs.back()->Ready()) << cases[i].name << ": no Xvfb or registry";
  }
  for (size_t i = 0; i < cases.size(); ++i) ASSERT_TRUE(programs[i]->OpenDesktop()) << cases[i].name;
  std::vector<int> codes(cases.size(), -2);
  std::vector<std::string> failures(cases.size());
  std::vector<std::thread> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    runs.emplace_back([&, i] { failures[i] = BringToPhaseAndEnd(cases[i], *programs[i], runButton, saveButton, &codes[i]); });
  }
  for (std::thread& run : runs) run.join();

  const std::string stop = kvtest::HexPayload(kv310::GetConfigurationRecord(0).bytes, kv310::kConfigurationLength);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Case& c = cases[i];
    Program& program = *programs[i];
    EXPECT_EQ(failures[i], "");
    EXPECT_EQ(codes[i], 0) << "-1: still running after " << kEndsWithinSeconds << " s; above 128: ended by a signal";
    if (c.phase == Phase::Splash) {
      EXPECT_FALSE(program.MainWindowShown()) << "a main window was shown after the display had gone";
      continue;
    }
    EXPECT_TRUE(program.SlotSaved()) << "the slot saved before is lost";
    // The board was left as a quit leaves it: the library's stop configuration came last, then
    // the engine-tester oscilloscope's set-up (0xC0).
    const std::vector<std::string> logged = program.Requests();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(kvtest::LoggedPayload(logged[logged.size() - 2]), stop) << logged[logged.size() - 2];
    EXPECT_EQ(kvtest::LoggedPayload(logged.back()).rfind(" C0 ", 0), 0u) << logged.back();
    if (c.phase == Phase::QuitQuestion) {
      EXPECT_EQ(program.BoxLines(), std::vector<std::string>{"Dravix Scope\t" +
                                                             Escaped(GetDefaultLanguageText(kTextQuitQuestion)) +
                                                             "\tCancel"});
    }
  }
}

// A second start while another program holds the board (the mutex "DravixScope" without a main
// window) shows its refusal box before any splash; a quit signal and the loss of the display end
// it as cancelled, and the program ends with exit code 0.
TEST(ProgramDisplayLoss, ASecondStartsRefusalBoxEndsOnAQuitSignalAndOnTheDisplaysLoss) {
  ASSERT_EQ(kvtest::ImportProgramRegistry(), 0);
  HANDLE held = CreateMutex(nullptr, TRUE, "DravixScope");
  ASSERT_NE(held, HANDLE{});
  struct Refused {
    const char* name;
    int signal;  // 0: the display is killed
  };
  for (const Refused& r : {Refused{"SIGTERM", SIGTERM}, Refused{"display killed", 0}}) {
    SCOPED_TRACE(r.name);
    kvtest::Xvfb server("1024x768x24");
    ASSERT_TRUE(server.Ready()) << "no Xvfb";
    const std::string boxes = fs::absolute("boxes_refused.log").string();
    fs::remove(boxes);
    const pid_t program = kvtest::StartProgram({{"DISPLAY", server.Name()}, {"KV_MESSAGEBOX_LOG", boxes}}, "osc");
    ASSERT_GT(program, 0);
    const bool shown = kvtest::WaitFor(60, [&] { return kvtest::HasWindow(program, "KvMessageBox"); });
    EXPECT_TRUE(shown) << kvtest::WindowList();
    if (r.signal) {
      kill(program, r.signal);
    } else {
      server.Kill();
    }
    const int code = kvtest::WaitExit(program, kEndsWithinSeconds);
    if (code == -1) kill(program, SIGKILL), waitpid(program, nullptr, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Lines(boxes), std::vector<std::string>{std::string(kHardwareInUseCaption) + "\t" +
                                                     Escaped(kHardwareInUseText) + "\tCancel"});
  }
  CloseHandle(held);
}

}  // namespace
