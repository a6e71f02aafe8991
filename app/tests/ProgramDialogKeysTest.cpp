// bin/KV310 on a private Xvfb whose desktop focuses each new window, driven by real key events
// (XTest) as a user drives it: the scope's Save over an existing file asks "... already exists.
// Do you want to replace it?"; Tab moves the focus to No and Enter answers No, so the file keeps
// its bytes and the file dialog stays for another name. The main window tells the window manager
// the least size it may be given.
#include <gtest/gtest.h>

#include "MainWindowLayout.h"

#include <kvtest/ProgramRun.h>
#include <kvtest/Xvfb.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "ProgramOnXvfb.h"

#include <X11/Xutil.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

using kvtest::HasWindow;
using kvtest::HasWindowTitled;
using kvtest::Lines;
using kvtest::UserDesktop;
using kvtest::WaitExit;
using kvtest::WaitFor;

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The least size the program's window of that title asks the window manager for (WM_NORMAL_HINTS
// PMinSize); (0, 0) when it asks for none or has no such window.
CSize LeastSizeHint(Display* dpy, const std::string& title) {
  ::Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned count = 0;
  CSize least(0, 0);
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return least;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (!XFetchName(dpy, children[i], &name) || !name) continue;
    const bool match = title == name;
    XFree(name);
    XSizeHints hints{};
    long supplied = 0;
    if (match && XGetWMNormalHints(dpy, children[i], &hints, &supplied) && (hints.flags & PMinSize)) {
      least = CSize(hints.min_width, hints.min_height);
    }
  }
  if (children) XFree(children);
  return least;
}

TEST(ProgramDialogKeys, TabThenEnterInTheReplaceQuestionKeepsTheFile) {
  ASSERT_EQ(kvtest::ImportProgramRegistry(), 0);
  const CPoint save = kvtest::ScopePanelButtonCentre(scope::PanelControlIds::kBtnSave, 1024, 768);
  ASSERT_GE(save.x, 0) << "no Save button on the scope's panel";

  UserDesktop x;
  ASSERT_TRUE(x.Ready()) << "no Xvfb";
  auto& server = x.server;
  auto& desktop = x.desktop;
  auto& keyboard = x.keyboard;

  // The file the user would lose: in the program's folder, where its file dialog starts.
  const std::string kept = fs::absolute("keep.osg").string();
  const std::string bytes = "these bytes are the user's";
  std::ofstream(kept, std::ios::binary | std::ios::trunc) << bytes;
  const std::string boxes = fs::absolute("boxes_dialog_keys.log").string();
  const std::string shot = fs::absolute("dialog_keys.png").string();
  fs::remove(boxes);
  fs::remove(shot);

  const pid_t program =
      kvtest::StartProgram({{"DISPLAY", server.Name()}, {"KV_MESSAGEBOX_LOG", boxes}, {"KV_SCREENSHOT", shot}}, "osc");
  ASSERT_GT(program, 0);
  EXPECT_TRUE(WaitFor(120, [&] { return fs::exists(shot) && fs::file_size(shot) > 0; }));

  // The window manager is told the least size: the restored size.
  const CSize least = LeastSizeHint(keyboard.Connection(), "Dravix Scope");
  EXPECT_EQ(least, CSize(800, 599)) << least.cx << " x " << least.cy;

  // Save: the file dialog opens with the focus in its name field.
  int focused = desktop.Focused();
  keyboard.Click(save.x, save.y);
  const bool dialogOpen =
      WaitFor(30, [&] { return HasWindowTitled(program, "Save As") && desktop.Focused() > focused; });
  EXPECT_TRUE(dialogOpen) << "the click at " << save.x << "," << save.y << " opened no Save As\n"
                          << kvtest::WindowList();
  if (dialogOpen) {
    // The existing file's name, Enter: the question comes up with the focus on Yes.
    focused = desktop.Focused();
    keyboard.Type("keep");
    keyboard.Press(XK_Return);
    const bool asked =
        WaitFor(30, [&] { return HasWindow(program, "KvMessageBox") && desktop.Focused() > focused; });
    EXPECT_TRUE(asked) << "no replace question";
    if (asked) {
      keyboard.Press(XK_Tab);
      keyboard.Press(XK_Return);
      EXPECT_TRUE(WaitFor(30, [&] { return !Lines(boxes).empty(); }));
      const std::string question = kvtest::Escaped("keep.osg already exists.\nDo you want to replace it?");
      EXPECT_EQ(Lines(boxes), std::vector<std::string>{"Save As\t" + question + "\tNo"});
      // No goes back to the file dialog, which Escape closes without saving.
      EXPECT_TRUE(WaitFor(30, [&] { return !HasWindow(program, "KvMessageBox"); }));
      keyboard.Press(XK_Escape);
      EXPECT_TRUE(WaitFor(30, [&] { return !HasWindowTitled(program, "Save As"); })) << "the file dialog stayed";
    }
  }

  kill(program, SIGTERM);
  const int code = WaitExit(program, 30);
  if (code == -1) kill(program, SIGKILL), waitpid(program, nullptr, 0);
  EXPECT_EQ(code, 0);
  const std::string after = Contents(kept);
  EXPECT_TRUE(after == bytes) << "the file was replaced: " << after.size() << " bytes now";
  fs::remove(kept);
}

}  // namespace
