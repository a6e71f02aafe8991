// bin/KV310 on a private Xvfb whose desktop focuses each new window, driven by real clicks and keys
// (XTest): at the start-up settings (1 ms/div, "Auto") Rec records through the recorder, which
// stops the scope, so no record comes to draw the chart. The chart shows the recording at once:
// "Recording" at the top right and "Signal unavailable - record in process" in the middle, and no
// live trace, cursor or level line. Rec again and "No" bring the live chart back. Read from the
// server's own pixels of the chart; the screen right after Rec is kept as a screenshot.
#include <gtest/gtest.h>

#include "MainWindowLayout.h"

#include <core/GlobalProps.h>
#include <core/TextIds.h>
#include <core/Texts.h>

#include <platform/display.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Screenshots.h>
#include <kvtest/Xvfb.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "ProgramOnXvfb.h"

#include "ScreenPicture.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

using kvtest::Grab;
using kvtest::HasWindow;
using kvtest::Lines;
using kvtest::Picture;
using kvtest::SavePng;
using kvtest::UserDesktop;
using kvtest::WaitExit;
using kvtest::WaitFor;

// Where the scope's chart and its Rec button lie on a screen of that size: the program's main
// window with its panes, maximised on the headless display, as the program lays it out.
struct ScopeOnScreen {
  CRect chart{0, 0, 0, 0};
  CPoint record{-1, -1};
};
ScopeOnScreen FindScope(int screenWidth, int screenHeight) {
  ScopeOnScreen found;
  kvtest::LookAtMainWindow(screenWidth, screenHeight, [&](CMainWndDlg&, scope::CWndOscPane* pane, CWndOsc_ControlPanel* panel) {
    const CPoint record = kvtest::ScopePanelButtonCentre(panel, scope::PanelControlIds::kBtnRecord);
    if (record.x >= 0 && pane->m_chart.IsWindowVisible()) {
      found.record = record;
      pane->m_chart.GetWindowRect(&found.chart);
    }
  });
  return found;
}

// What the chart shows, by its pixels: the background and the grid are greys (white included);
// the recording's texts are red on them, their edges blended (green and blue equal, red above
// them); anything else is drawn: traces, cursor and level lines, markers.
struct Reading {
  int recordingText = 0;    // pure red in the top right quarter
  int unavailableText = 0;  // pure red in the band across the middle
  std::map<uint32_t, int> drawn;  // pixels by colour
  int Drawn() const {
    int n = 0;
    for (const auto& [colour, count] : drawn) n += count;
    return n;
  }
};
Reading Read(const Picture& p) {
  Reading r;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.At(x, y);
      const int red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
      if (c == 0xFF0000) {
        if (x >= p.width / 2 && y < p.height / 8) ++r.recordingText;
        if (y >= p.height * 7 / 16 && y < p.height * 9 / 16) ++r.unavailableText;
      }
      if (green == blue && red >= green) continue;
      ++r.drawn[c];
    }
  }
  return r;
}

TEST(ProgramRecording, TheChartShowsARecordingThroughTheRecorderAtOnceAndTheLiveChartAfterIt) {
  ASSERT_EQ(kvtest::ImportProgramRegistry(), 0);
  const ScopeOnScreen scope = FindScope(1024, 768);
  ASSERT_GE(scope.record.x, 0) << "no Rec button or chart on the scope";
  ASSERT_GT(scope.chart.Width(), 100);

  UserDesktop x;
  ASSERT_TRUE(x.Ready()) << "no Xvfb";
  auto& keyboard = x.keyboard;
  Display* dpy = keyboard.Connection();
  const std::string boxes = fs::absolute("boxes_recording.log").string();
  const std::string shot = fs::absolute("recording.png").string();
  fs::remove(boxes);
  fs::remove(shot);

  const pid_t program =
      kvtest::StartProgram({{"DISPLAY", x.server.Name()}, {"KV_MESSAGEBOX_LOG", boxes}, {"KV_SCREENSHOT", shot}}, "osc");
  ASSERT_GT(program, 0);
  EXPECT_TRUE(WaitFor(120, [&] { return fs::exists(shot) && fs::file_size(shot) > 0; }));

  // The scope runs at its start-up settings: the live trace and the lines are drawn, no text.
  Reading live;
  EXPECT_TRUE(WaitFor(30, [&] {
    live = Read(Grab(dpy, scope.chart));
    return live.Drawn() > 1000 && live.recordingText == 0;
  })) << "no live chart: " << live.Drawn() << " pixels drawn";

  // Rec: both texts and nothing of the live chart, without any other repaint (a generous bound;
  // the chart is drawn as Rec is handled).
  keyboard.Click(scope.record.x, scope.record.y);
  Reading recording;
  const bool shown = WaitFor(30, [&] {
    recording = Read(Grab(dpy, scope.chart));
    return recording.recordingText > 100 && recording.unavailableText > 300 && recording.Drawn() == 0;
  });
  EXPECT_TRUE(shown) << "\"Recording\" " << recording.recordingText << " red pixels, \"Signal unavailable\" "
                     << recording.unavailableText << ", " << recording.Drawn() << " pixels of the live chart";
  EXPECT_TRUE(SavePng(Grab(dpy, CRect(0, 0, 1024, 768)),
                      kvtest::ScreenshotPath("program-scope-recording-through-the-recorder")));
  // No box so far: the recording started.
  EXPECT_TRUE(Lines(boxes).empty());

  // Rec again: the question; Tab moves to No and Enter answers it. The live chart is back: every
  // colour it showed before, no text.
  keyboard.Click(scope.record.x, scope.record.y);
  const bool asked = WaitFor(30, [&] { return HasWindow(program, "KvMessageBox"); });
  EXPECT_TRUE(asked) << "no question after the recording";
  if (asked) {
    keyboard.Press(XK_Tab);
    keyboard.Press(XK_Return);
    EXPECT_TRUE(WaitFor(30, [&] { return !Lines(boxes).empty(); }));
    EXPECT_EQ(Lines(boxes), std::vector<std::string>{"KV310\t" + kvtest::Escaped(GetDefaultLanguageText(
                                                                      kTextViewRecordQuestion)) + "\tNo"});
    Reading after;
    const bool back = WaitFor(30, [&] {
      after = Read(Grab(dpy, scope.chart));
      if (after.recordingText + after.unavailableText > 0) return false;
      for (const auto& [colour, count] : live.drawn)
        if (count >= 100 && after.drawn[colour] < 100) return false;
      return true;
    });
    EXPECT_TRUE(back) << "the live chart is not back: " << after.recordingText + after.unavailableText
                      << " red text pixels, " << after.Drawn() << " pixels drawn";
  }

  kill(program, SIGTERM);
  const int code = WaitExit(program, 30);
  if (code == -1) kill(program, SIGKILL), waitpid(program, nullptr, 0);
  EXPECT_EQ(code, 0);
}

}  // namespace
