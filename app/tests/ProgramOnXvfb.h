// What the tests that drive bin/KV310 on a private Xvfb as a user share: a desktop that gives
// every newly mapped top-level window the keyboard focus (as a window manager does), a keyboard
// and a mouse on the server (XTest), the program started with its environment, and what the
// program shows (its windows in kv-window's list, the lines of its message-box log).
#pragma once

#include <kvtest/ProgramRun.h>
#include <kvtest/Xvfb.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace kvtest {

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
  // How many windows were given the focus so far.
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

// Keys pressed and the pointer clicked on the server (XTest), as the user does it.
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
  // Small letters and digits, each on its own key.
  void Type(const std::string& text) {
    for (char c : text) Press(static_cast<KeySym>(c));
  }
  // The left button pressed and released at a point of the screen.
  void Click(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
  }
  // The left button pressed at one point of the screen, the pointer moved to another in a few
  // steps, and the button released there.
  void Drag(int x0, int y0, int x1, int y1) {
    XTestFakeMotionEvent(dpy_, -1, x0, y0, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    for (int step = 1; step <= 4; ++step)
      XTestFakeMotionEvent(dpy_, -1, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
  }
  Display* Connection() const { return dpy_; }

 private:
  Display* dpy_;
};

// bin/KV310 started with the environment added and one argument.
inline pid_t StartProgram(const std::vector<std::pair<std::string, std::string>>& environment, const char* argument) {
  const std::string program = BinDir() + "/KV310";
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execl(program.c_str(), "KV310", argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits (real time, in steps of 50 ms) until done() holds; whether it did within the bound.
template <typename Done>
bool WaitFor(int seconds, Done done) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// A private X server as a user meets it: a desktop that focuses each new window, and the
// keyboard and mouse on it.
struct UserDesktop {
  Xvfb server{"1024x768x24"};
  FocusNewWindows desktop{server.Name()};
  Keyboard keyboard{server.Name()};
  bool Ready() const { return server.Ready() && desktop.Ready() && keyboard.Ready(); }
};

inline std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The programs' top-level windows as kv-window lists them: "pid\tclass\ttitle" per line. kv-window
// sees the programs of one runtime folder: `environment` (shell words, a ProgramFolder's
// Environment()) runs it in a program's own folders; empty, in the test's.
inline std::string WindowList(const std::string& environment = "") {
  std::string list;
  const std::string command = (environment.empty() ? "" : environment + " ") + BinDir() + "/kv-window list";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) list.append(buffer, n);
    pclose(pipe);
  }
  return list;
}

// Whether the program has a top-level window of the class open (`environment` as for WindowList).
inline bool HasWindow(pid_t program, const std::string& cls, const std::string& environment = "") {
  return WindowList(environment).find(std::to_string(program) + "\t" + cls + "\t") != std::string::npos;
}

// Whether the program has a top-level window of the title open (`environment` as for WindowList).
inline bool HasWindowTitled(pid_t program, const std::string& title, const std::string& environment = "") {
  std::istringstream list(WindowList(environment));
  const std::string pid = std::to_string(program) + "\t";
  const std::string ending = "\t" + title;
  for (std::string line; std::getline(list, line);) {
    if (line.rfind(pid, 0) == 0 && line.size() > ending.size() &&
        line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
      return true;
  }
  return false;
}

// A text as the message-box log writes it: line breaks as \n.
inline std::string Escaped(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

}  // namespace kvtest
