// bin/KV310 on a private Xvfb with a desktop that gives every newly mapped top-level window the
// keyboard focus and never takes it away (the splash screen, then the main window, as a window
// manager does): right after start-up, on the scope tab, F5 loads slot 5 (here the box that no
// custom settings were saved yet) and Ctrl+F3 saves slot 3 into CustomSet.dat, without the user
// ever switching to another program and back.
#include <gtest/gtest.h>

#include <scope/ScopeFiles.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Xvfb.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using kvtest::BinDir;
using kvtest::WaitExit;

// The focus a window manager gives: every top-level window mapped on the screen gets the keyboard
// focus once it is mapped. Runs on a connection and thread of its own until destroyed.
class FocusNewWindows {
 public:
  explicit FocusNewWindows(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (!dpy_) return;
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, False);
    thread_ = std::thread([this] { Run(); });
  }
  ~FocusNewWindows() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (dpy_) XCloseDisplay(dpy_);
  }
  FocusNewWindows(const FocusNewWindows&) = delete;
  FocusNewWindows& operator=(const FocusNewWindows&) = delete;

  bool Ready() const { return dpy_ != nullptr; }
  int Focused() const { return focused_; }

 private:
  void Run() {
    const ::Window root = DefaultRootWindow(dpy_);
    while (!stop_) {
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type != MapNotify || e.xmap.event != root || e.xmap.override_redirect) continue;
        XSetInputFocus(dpy_, e.xmap.window, RevertToPointerRoot, CurrentTime);
        XFlush(dpy_);
        ++focused_;
      }
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&fd, 1, 50);
    }
  }

  Display* dpy_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> focused_{0};
};

// Keys pressed on the server's keyboard (XTest), as the user presses them.
class Keyboard {
 public:
  explicit Keyboard(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~Keyboard() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  bool Ready() const { return dpy_ != nullptr; }
  void Press(KeySym key, bool control = false) {
    const KeyCode ctrl = XKeysymToKeycode(dpy_, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(dpy_, key);
    if (control) XTestFakeKeyEvent(dpy_, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(dpy_, ctrl, False, CurrentTime);
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
};

pid_t Start(const std::vector<std::pair<std::string, std::string>>& environment, const char* argument) {
  const std::string program = BinDir() + "/KV310";
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execl(program.c_str(), "KV310", argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

template <typename Done>
bool WaitFor(int seconds, Done done) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// Whether the program has a top-level window of the class open (kv-window's list).
bool HasWindow(pid_t program, const std::string& cls) {
  std::string list;
  if (FILE* pipe = popen((BinDir() + "/kv-window list").c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) list.append(buffer, n);
    pclose(pipe);
  }
  return list.find(std::to_string(program) + "\t" + cls + "\t") != std::string::npos;
}

std::string Escaped(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

TEST(ProgramHotKeys, WorkRightAfterStartUpOnADesktopThatFocusesEachNewWindow) {
  ASSERT_EQ(kvtest::ImportProgramRegistry(), 0);
  kvtest::Xvfb server("1024x768x24");
  ASSERT_TRUE(server.Ready()) << "no Xvfb";
  FocusNewWindows desktop(server.Name());
  Keyboard keyboard(server.Name());
  ASSERT_TRUE(desktop.Ready() && keyboard.Ready());

  const std::string boxes = fs::absolute("boxes_hot_keys.log").string();
  const std::string shot = fs::absolute("hot_keys.png").string();
  const std::string slots = std::string(std::getenv("XDG_DATA_HOME")) + "/NORVIK/Dravix/KV310/CustomSet.dat";
  fs::remove(boxes);
  fs::remove(shot);
  fs::remove(slots);

  const pid_t program = Start({{"DISPLAY", server.Name()}, {"KV_MESSAGEBOX_LOG", boxes}, {"KV_SCREENSHOT", shot}}, "osc");
  ASSERT_GT(program, 0);
  // The main window is shown (its picture is taken once it is): the splash and it were focused.
  EXPECT_TRUE(WaitFor(120, [&] { return fs::exists(shot) && fs::file_size(shot) > 0; }));
  EXPECT_GE(desktop.Focused(), 2);

  // F5: slot 5 is loaded, and as nothing was saved yet the box says so; Enter answers it.
  keyboard.Press(XK_F5);
  const bool boxShown = WaitFor(30, [&] { return HasWindow(program, "KvMessageBox"); });
  EXPECT_TRUE(boxShown) << "F5 did nothing";
  if (boxShown) {
    keyboard.Press(XK_Return);
    EXPECT_TRUE(WaitFor(30, [&] { return !Lines(boxes).empty(); }));
    EXPECT_EQ(Lines(boxes), std::vector<std::string>{"KV310\t" + Escaped(scope::kMsgSlotNoFile) + "\tOK"});
  }

  // Ctrl+F3: slot 3 is saved into the user's CustomSet.dat.
  keyboard.Press(XK_F3, true);
  EXPECT_TRUE(WaitFor(30, [&] { return fs::exists(slots) && fs::file_size(slots) > 0; })) << "Ctrl+F3 did nothing";
  scope::SettingsSnapshot saved{};
  if (fs::exists(slots)) {
    // Read once the program has let go of the file.
    EXPECT_TRUE(WaitFor(10, [&] { return scope::LoadCustomSlot(slots.c_str(), 3, saved).m_bOk; }));
  }

  kill(program, SIGTERM);
  const int code = WaitExit(program, 30);
  if (code == -1) kill(program, SIGKILL), waitpid(program, nullptr, 0);
  EXPECT_EQ(code, 0);
}

}  // namespace
