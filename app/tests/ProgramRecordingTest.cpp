// bin/KV310 on a private Xvfb whose desktop focuses each new window, driven by real clicks and keys
// (XTest): at the start-up settings (1 ms/div, "Auto") Rec records through the recorder, which
// stops the scope, so no record comes to draw the chart. The chart shows the recording at once:
// "Recording" at the top right and "Signal unavailable - record in process" in the middle, and no
// live trace, cursor or level line; the time ruler has no cursor thumbs, and a drag where the
// trigger position's thumb stood moves nothing. Rec again and "No" bring the live chart back, and
// the ruler's thumbs where they stood. Read from the server's own pixels of the chart and the
// ruler; the screens right after Rec and after the recording are kept as screenshots.
#include <gtest/gtest.h>

#include "MainWindowLayout.h"

#include <core/ColorScheme.h>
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
  CRect timeRuler{0, 0, 0, 0};
  // 0xRRGGBB of the time ruler's thumbs: the left cursor's, the right cursor's, the trigger position's.
  uint32_t thumbColours[3] = {};
};
ScopeOnScreen FindScope(int screenWidth, int screenHeight) {
  ScopeOnScreen found;
  kvtest::LookAtMainWindow(screenWidth, screenHeight, [&](CMainWndDlg&, scope::CWndOscPane* pane, CWndOsc_ControlPanel* panel) {
    const CPoint record = kvtest::ScopePanelButtonCentre(panel, scope::PanelControlIds::kBtnRecord);
    if (record.x >= 0 && pane->m_chart.IsWindowVisible()) {
      found.record = record;
      pane->m_chart.GetWindowRect(&found.chart);
      pane->m_timeRuler.GetWindowRect(&found.timeRuler);
      // The program's colour scheme is the built-in one: its entries for the two time cursors and
      // the trigger position.
      const int entries[3] = {10, 11, 9};
      for (int i = 0; i < 3; ++i) {
        const COLORREF c = GetSchemeColor(entries[i]);
        found.thumbColours[i] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      }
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

// The cursor thumbs on the time ruler, by their colours in the rows of their shapes: how many
// pixels of each, and the column in the middle of each one's pixels (-1 when it has none).
struct Thumbs {
  int pixels[3] = {};
  int centre[3] = {-1, -1, -1};
  bool AnyShown() const { return pixels[0] + pixels[1] + pixels[2] > 0; }
};
Thumbs ReadThumbs(const Picture& strip, const uint32_t (&colours)[3]) {
  Thumbs t;
  long sum[3] = {};
  for (int y = 1; y < 12 && y < strip.height; ++y) {
    for (int x = 0; x < strip.width; ++x) {
      for (int i = 0; i < 3; ++i) {
        if (strip.At(x, y) != colours[i]) continue;
        ++t.pixels[i];
        sum[i] += x;
      }
    }
  }
  for (int i = 0; i < 3; ++i)
    if (t.pixels[i] > 0) t.centre[i] = static_cast<int>(sum[i] / t.pixels[i]);
  return t;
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

  // The time ruler shows its three thumbs (the trigger position's where the user grabs it).
  Thumbs before;
  EXPECT_TRUE(WaitFor(30, [&] {
    before = ReadThumbs(Grab(dpy, scope.timeRuler), scope.thumbColours);
    return before.pixels[0] > 20 && before.pixels[1] > 20 && before.pixels[2] > 20;
  })) << "no cursor thumbs on the time ruler: " << before.pixels[0] << ", " << before.pixels[1] << ", "
      << before.pixels[2] << " pixels";

  // Rec: both texts and nothing of the live chart, without any other repaint (a generous bound;
  // the chart is drawn as Rec is handled); the time ruler's thumbs are gone with the lines.
  keyboard.Click(scope.record.x, scope.record.y);
  Reading recording;
  Thumbs hidden;
  const bool shown = WaitFor(30, [&] {
    recording = Read(Grab(dpy, scope.chart));
    hidden = ReadThumbs(Grab(dpy, scope.timeRuler), scope.thumbColours);
    return recording.recordingText > 100 && recording.unavailableText > 300 && recording.Drawn() == 0 &&
           !hidden.AnyShown();
  });
  EXPECT_TRUE(shown) << "\"Recording\" " << recording.recordingText << " red pixels, \"Signal unavailable\" "
                     << recording.unavailableText << ", " << recording.Drawn() << " pixels of the live chart, "
                     << hidden.pixels[0] + hidden.pixels[1] + hidden.pixels[2] << " pixels of the ruler's thumbs";
  EXPECT_TRUE(SavePng(Grab(dpy, CRect(0, 0, 1024, 768)),
                      kvtest::ScreenshotPath("program-scope-recording-through-the-recorder")));
  // No box so far: the recording started.
  EXPECT_TRUE(Lines(boxes).empty());
  // Where the trigger position's thumb stood, dragged a quarter of the strip to the right and
  // 100 pixels down: no thumb is there to take it. The window thumb under that place scrolls the
  // view while the pointer stays near the strip, and snaps back as it leaves, so the chart shows
  // what it showed before.
  const CPoint grab(scope.timeRuler.left + before.centre[2], scope.timeRuler.top + 6);
  keyboard.Drag(grab.x, grab.y, grab.x + scope.timeRuler.Width() / 4, grab.y + 100);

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
    // The thumbs are back where they stood: the trigger position is the one the scope had.
    Thumbs again;
    const bool thumbsBack = WaitFor(30, [&] {
      again = ReadThumbs(Grab(dpy, scope.timeRuler), scope.thumbColours);
      return again.pixels[0] == before.pixels[0] && again.pixels[1] == before.pixels[1] &&
             again.pixels[2] == before.pixels[2];
    });
    EXPECT_TRUE(thumbsBack) << "the ruler's thumbs are not back: " << again.pixels[0] << ", " << again.pixels[1]
                            << ", " << again.pixels[2] << " pixels";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.centre[i], before.centre[i]) << "thumb " << i;
    EXPECT_TRUE(SavePng(Grab(dpy, CRect(0, 0, 1024, 768)),
                        kvtest::ScreenshotPath("program-scope-after-recording-through-the-recorder")));
  }

  kill(program, SIGTERM);
  const int code = WaitExit(program, 30);
  if (code == -1) kill(program, SIGKILL), waitpid(program, nullptr, 0);
  EXPECT_EQ(code, 0);
}

}  // namespace
