// What the tests that drive bin/KV310's engine tester on a private Xvfb share: the engine tester's
// pane of a main window built in the test process, its kV pages laid out without a board (to learn
// where its buttons lie on the screen); and the program in a folder of its own on the simulated
// board with the engine tester attached, clicked and looked at as a user does it.
// Included after the program's headers, as ProgramOnXvfb.h is: the X11 headers define names (None,
// Status, Always) they use.
#pragma once

#include "MainWindowLayout.h"

#include <enginetester/Motortester.h>

#include <core/Messages.h>

#include <platform/display.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Screenshots.h>

#include "ProgramOnXvfb.h"

#include "ScreenPicture.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace kvtest {

// A high-voltage meter that takes every mode: the pane lays out its kV pages without a board.
class AnyMode : public IMTHiVoltage_14 {
 public:
  int ReadProbe(ProbeDescriptor*) override { return 0; }
  int GetMode(int32_t*) override { return 0; }
  int SetMode(int32_t) override { return 0; }
  int Rearm() override { return 0; }
  int TogglePolarity() override { return 0; }
  int Arm() override { return 1; }
  int ReadFrame() override { return 1; }
  int GetCylinderRecordCount(uint16_t*) override { return 1; }
  int GetCylinderValues(uint16_t, CylinderValue*) override { return 1; }
  int GetEngineSpeed(MeasuredValue*) override { return 1; }
};

// Opens the main window's engine-tester tab and hands its pane to `look` with a high-voltage meter
// that takes every mode and every probe taken for plugged in, so that its kV pages lay out; the
// meter is taken from the pane again afterwards. Without a board the pane says so when it is
// opened: the boxes shown meanwhile are answered OK.
template <typename Look>
void LookAtEngineTester(CMainWndDlg& main, Look look) {
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDOK; });
  main.SendMessage(WM_SELECTTAB, 4, 0);
  kvp::headless::Pump();
  if (auto* pane = dynamic_cast<CWndMotortester*>(main.Pane(4))) {
    AnyMode meter;
    pane->SetHiVoltageMeter(&meter);
    pane->SetProbeCheck([](int) { return TRUE; });
    look(*pane);
    pane->SetHiVoltageMeter(nullptr);
  }
  kvp::SetMessageBoxResponder(nullptr);
}

// The simulated board's engine tester attached, on an engine of four cylinders at 3000 rpm: values
// under HKLM "SOFTWARE\KV310Platform" (lines of a .reg file).
inline constexpr char kEngineTesterAt3000Rpm[] =
    "\"SimulatedEngineTester\"=dword:00000007\n"
    "\"SimulatedEngineRpm\"=dword:00000bb8\n"
    "\"SimulatedEngineCylinders\"=dword:00000004\n";

// The folder for the files a test keeps for people and other tools (KV_ARTIFACT_DIR, else the
// working folder); made when missing.
inline std::string Artifacts() {
  const char* folder = std::getenv("KV_ARTIFACT_DIR");
  const std::string path = folder ? folder : std::filesystem::current_path().string();
  std::filesystem::create_directories(path);
  return path;
}

// bin/KV310 in a folder of its own, started on the engine-tester tab under the desktop `x`: the
// serial link to the simulated board, the board's request log and the message-box log in the
// folder. `engine` goes on below the request log under HKLM "SOFTWARE\KV310Platform": the engine
// tester and its engine (kEngineTesterAt3000Rpm), and keys of the test's own after them.
class EngineTesterProgram {
 public:
  EngineTesterProgram(const std::filesystem::path& folder, const std::string& engine, UserDesktop& x)
      : folder_(folder, Registry(folder, engine)), x_(x) {}
  ~EngineTesterProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  EngineTesterProgram(const EngineTesterProgram&) = delete;
  EngineTesterProgram& operator=(const EngineTesterProgram&) = delete;

  // Starts the program, with `own` added to its environment.
  bool Start(std::map<std::string, std::string> own = {}) {
    if (!folder_.Imported()) return false;
    own.insert({{"DISPLAY", x_.server.Name()},
                {"KV_NO_LIBUSB", "1"},
                {"KV_MESSAGEBOX_LOG", (folder_ / "boxes.log").string()},
                {"KV_SCREENSHOT", (folder_ / "shown.png").string()}});
    pid_ = folder_.Start(own, {"mt"});
    return pid_ > 0;
  }
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  // The main window is shown on the engine-tester tab.
  bool WaitShown() {
    const std::filesystem::path shown = folder_ / "shown.png";
    return WaitFor(180, [&] { return std::filesystem::exists(shown) && std::filesystem::file_size(shown) > 0; });
  }
  // Requests logged so far whose payload starts with `payload` (" 2F ": after the number).
  int Count(const std::string& payload) {
    std::ifstream in(folder_ / "requests.log");
    int n = 0;
    for (std::string line; std::getline(in, line);)
      if (LoggedPayload(line).rfind(payload, 0) == 0) ++n;
    return n;
  }
  // The message boxes answered so far, a line each.
  std::vector<std::string> Boxes() const { return Lines((folder_ / "boxes.log").string()); }
  // The program's top-level windows, and whether it shows one of the class or of the title: as
  // kv-window sees them in the program's runtime folder.
  std::string WindowList() const { return kvtest::WindowList(folder_.Environment()); }
  bool HasWindow(const std::string& cls) const { return kvtest::HasWindow(pid_, cls, folder_.Environment()); }
  bool HasWindowTitled(const std::string& title) const {
    return kvtest::HasWindowTitled(pid_, title, folder_.Environment());
  }
  // Clicks at a place and, when the click opens a window (a dialog), waits until it is mapped and
  // has the focus.
  bool Click(CPoint at, bool opensWindow = false) {
    if (at.x < 0) return false;
    const int before = x_.desktop.Focused();
    x_.keyboard.Click(at.x, at.y);
    return !opensWindow || WaitFor(60, [&] { return x_.desktop.Focused() > before; });
  }
  Picture Grab(const CRect& r) { return kvtest::Grab(x_.keyboard.Connection(), r); }
  // The whole screen, kept among the screenshots under the name.
  bool SaveScreen(const std::string& name) {
    Display* dpy = x_.keyboard.Connection();
    const CRect screen(0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    return SavePng(Grab(screen), ScreenshotPath(name));
  }
  // SIGTERM; the exit code (128 + the signal that ended it), -1 while it still runs after a minute.
  int Quit() {
    if (pid_ <= 0) return 0;
    kill(pid_, SIGTERM);
    const int code = WaitExit(pid_, 60);
    if (code != -1) pid_ = 0;
    return code;
  }

 protected:
  ProgramFolder folder_;
  UserDesktop& x_;

 private:
  static std::string Registry(const std::filesystem::path& folder, const std::string& engine) {
    std::ostringstream reg;
    reg << "[HKEY_LOCAL_MACHINE\\Software\\KELO\\Kv310]\n\"DLL name\"=\"ZLINKSER.dll\"\n\n"
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n"
        << "\"SimulatedRequestLog\"=\"" << (folder / "requests.log").string() << "\"\n"
        << engine;
    return reg.str();
  }

  pid_t pid_ = 0;
};

}  // namespace kvtest
