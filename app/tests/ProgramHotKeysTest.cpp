// bin/KV310 on a private Xvfb with a desktop that gives every newly mapped top-level window the
// keyboard focus and never takes it away (the splash screen, then the main window, as a window
// manager does): right after start-up, on the scope tab, F5 loads slot 5 (here the box that no
// custom settings were saved yet) and Ctrl+F3 saves slot 3 into CustomSet.dat, without the user
// ever switching to another program and back.
#include <gtest/gtest.h>

#include "ProgramOnXvfb.h"

#include <scope/ScopeFiles.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Xvfb.h>

#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

using kvtest::Escaped;
using kvtest::HasWindow;
using kvtest::Lines;
using kvtest::UserDesktop;
using kvtest::WaitExit;
using kvtest::WaitFor;

TEST(ProgramHotKeys, WorkRightAfterStartUpOnADesktopThatFocusesEachNewWindow) {
  ASSERT_EQ(kvtest::ImportProgramRegistry(), 0);
  UserDesktop x;
  ASSERT_TRUE(x.Ready()) << "no Xvfb";
  auto& server = x.server;
  auto& desktop = x.desktop;
  auto& keyboard = x.keyboard;

  const std::string boxes = fs::absolute("boxes_hot_keys.log").string();
  const std::string shot = fs::absolute("hot_keys.png").string();
  const std::string slots = std::string(std::getenv("XDG_DATA_HOME")) + "/NORVIK/Dravix/KV310/CustomSet.dat";
  fs::remove(boxes);
  fs::remove(shot);
  fs::remove(slots);

  const pid_t program = kvtest::StartProgram({{"DISPLAY", server.Name()}, {"KV_MESSAGEBOX_LOG", boxes}, {"KV_SCREENSHOT", shot}}, "osc");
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
