// bin/KV310 on the simulated board under a private Xvfb, the board's firmware hung busy (the file
// named by "SimulatedBusyFile" exists: every request is held behind busy replies that allow no
// abort, each oscilloscope measurement is refused), over the serial and the USB link:
// - the scope stopped, the board hung, then SIGTERM or the window's close answered Yes: the quit
//   ends with exit code 0 (its stop configuration gives up on the board);
// - the board hung and the voltmeter tab clicked, the scope stopped or running: the window answers
//   (a message sent to it is served) within a net of seconds and keeps answering, and after its
//   first silence it is never silent for as long as the board is tried again; once the busy
//   file is removed the voltmeter reads the board again; hung again, SIGTERM ends it with 0;
// - AutoSet on the hung board, its error box answered once the board answers again or while it
//   still hangs, Run: channel A's trace, read from the screen, is that of the V/div the panel
//   shows, the same as after one step of the range up and down.
// With KV_BUSY_TIMES_FILE set, each run of the first two appends its figures there
// (scripts/busy-board-times.sh): the milliseconds from the quit to the exit, the longest time the
// window did not answer, and the longest after its first silence.
#include <gtest/gtest.h>

#include "MainWindowLayout.h"

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/Messages.h>
#include <core/OscScale.h>

#include <ui/RepeatCtrl.h>

#include <platform/desktop.h>
#include <platform/display.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Screenshots.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "ProgramOnXvfb.h"

#include "BusyBoardProgram.h"

#include "ScreenPicture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using kvtest::HasWindow;
using kvtest::Lines;
using kvtest::UserDesktop;
using kvtest::WaitFor;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kVoltmeterTab = 1;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Where the user clicks: the scope's Run/Stop button and the voltmeter's tab, as the program lays
// its main window out on a screen of that size (maximised, as on the headless display).
struct Places {
  CPoint runStop{-1, -1};
  CPoint voltmeterTab{-1, -1};
  CPoint autoset{-1, -1};
  CPoint rangeA[2]{{-1, -1}, {-1, -1}};  // the two arrows of channel A's "Scale/div" spinner
  CRect rangeFace{0, 0, 0, 0};           // the value field of channel A's "Scale/div" spinner
  CRect drawArea{0, 0, 0, 0};            // the chart's drawing area: 10 divisions high
};

Places FindPlaces() {
  Places places;
  kvtest::LookAtMainWindow(kScreenWidth, kScreenHeight,
                           [&](CMainWndDlg& main, scope::CWndOscPane* pane, CWndOsc_ControlPanel* panel) {
                             places.runStop = kvtest::ScopePanelButtonCentre(panel, scope::PanelControlIds::kBtnRun);
                             using Ids = scope::PanelControlIds;
                             places.autoset = kvtest::ScopePanelButtonCentre(panel, Ids::kBtnAutoSet);
                             if (CRepeatCtrl* range = panel ? panel->Spinner(Ids::kChAScale) : nullptr) {
                               CRect client;
                               range->GetClientRect(&client);
                               const ArrowPair arrows = LayoutArrows(client, range->orientation, false);
                               int i = 0;
                               for (const RECT& r : {arrows.first, arrows.second}) {
                                 CPoint c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                                 range->ClientToScreen(&c);
                                 places.rangeA[i++] = c;
                               }
                               places.rangeFace = range->rcClient;
                               range->ClientToScreen(&places.rangeFace);
                             }
                             if (pane) {
                               places.drawArea = GetOscScale().m_rcArea;
                               pane->m_chart.ClientToScreen(&places.drawArea);
                             }
                             if (CXPCtrlTabItem* tab = main.Strip().GetItem(kVoltmeterTab)) {
                               CRect r(tab->rect);
                               main.ClientToScreen(&r);
                               places.voltmeterTab = r.CenterPoint();
                             }
                           });
  return places;
}

using kvtest::kAnsweringMs;
using kvtest::Link;
using kvtest::MeasureSilences;
using kvtest::ReportBusyTimes;
using kvtest::Silences;

// One bin/KV310 on the scope's tab.
class Program : public kvtest::BusyBoardProgram {
 public:
  Program(Link link, const std::string& name, const std::string& display)
      : BusyBoardProgram(link, "busy_" + name, display) {}

  bool Start() { return BusyBoardProgram::Start("osc"); }
  // The main window is shown and the scope has taken three records.
  bool WaitRunning() { return WaitShown() && WaitFor(120, [&] { return Count(" 11 ", "-> reply") >= 3; }); }
  // The scope asks nothing of the board any more: no measurement for a second.
  bool WaitScopeStopped() {
    return WaitFor(30, [&] {
      const int before = Count(" 11 ", "");
      Pause(1000);
      return Count(" 11 ", "") == before;
    });
  }
};

// The quit's net: a quit that ends at all ends in seconds; a sanitizer build starts and ends slowly.
constexpr int kQuitNetSeconds = 30;

// Quits the program and returns its exit code (-1: still running after the net, then killed).
int QuitAndTime(Program& program, const std::string& what, const std::function<void()>& quit) {
  const auto begin = Clock::now();
  quit();
  const int code = program.Exit(kQuitNetSeconds);
  const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
  if (code != -1) {
    ReportBusyTimes(what + "\tquit_ms=" + std::to_string(ms) + "\texit=" + std::to_string(code));
    return code;
  }
  program.Signal(SIGKILL);
  ReportBusyTimes(what + "\tquit_ms=" + std::to_string(kQuitNetSeconds * 1000L) + "\texit=timeout, then SIGKILL: " +
         std::to_string(program.Exit(kQuitNetSeconds)));
  return code;
}

enum class Quit { Signal, CloseYes };

// The scope stopped, the board hung, the quit: SIGTERM, or the window's close with Yes to its
// question. Every program ends with exit code 0.
TEST(ProgramBusyBoard, AQuitWithTheScopeStoppedOnABoardThatStaysBusyEndsWithZero) {
  const Places places = FindPlaces();
  ASSERT_GE(places.runStop.x, 0);
  struct Case {
    Link link;
    Quit quit;
  } cases[] = {{Link::Serial, Quit::Signal}, {Link::Usb, Quit::Signal}, {Link::Serial, Quit::CloseYes},
               {Link::Usb, Quit::CloseYes}};
  for (const Case& c : cases) {
    const std::string name = std::string(Name(c.link)) + (c.quit == Quit::Signal ? ", SIGTERM" : ", close and Yes");
    SCOPED_TRACE(name);
    UserDesktop x;
    ASSERT_TRUE(x.Ready()) << "no Xvfb";
    Program program(c.link, c.link == Link::Serial ? "quit_serial" : "quit_usb", x.server.Name());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitRunning()) << "the scope never ran";
    x.keyboard.Click(places.runStop.x, places.runStop.y);
    ASSERT_TRUE(program.WaitScopeStopped()) << "Stop did not stop the scope";
    program.Hang();
    Pause(500);
    int code;
    if (c.quit == Quit::Signal) {
      code = QuitAndTime(program, "stopped\t" + name, [&] { program.Signal(SIGTERM); });
    } else {
      PostMessage(program.Window(), WM_CLOSE, 0, 0);
      ASSERT_TRUE(WaitFor(30, [&] { return program.BoxShown(); })) << "no question on the close";
      code = QuitAndTime(program, "stopped\t" + name, [&] { x.keyboard.Press(XK_Return); });
      const std::vector<std::string> boxes = program.Boxes();
      ASSERT_FALSE(boxes.empty());
      EXPECT_NE(boxes.back().find("\tYes"), std::string::npos) << boxes.back();
    }
    EXPECT_EQ(code, 0);
  }
}

// The board hung and the voltmeter tab clicked, with the scope stopped or running: the window
// answers within a net of seconds and keeps answering; after the first silence it answers all
// the time, also while the board is tried again after each hold-off; the busy file removed, the
// voltmeter reads the board again; hung again, SIGTERM ends the program with exit code 0.
//
// The first silence is bounded by the link's time-outs (about 5 s) and over within 8 s of the
// click; two hold-offs and their retries fall in the 12 s after it. After it, the window is never
// silent for kAnsweringMs, the bound that tells a loaded machine from a retry on the GUI thread.
constexpr int kFirstSilenceSeconds = 8;
constexpr int kAfterFirstSeconds = 12;

TEST(ProgramBusyBoard, TheVoltmeterTabOnABoardThatStaysBusyKeepsTheWindowAnsweringAndReadsOnceItAnswers) {
  const Places places = FindPlaces();
  ASSERT_GE(places.runStop.x, 0);
  ASSERT_GE(places.voltmeterTab.x, 0);
  struct Case {
    Link link;
    bool scopeRunning;
  } cases[] = {{Link::Serial, false}, {Link::Usb, true}, {Link::Usb, false}, {Link::Serial, true}};
  for (const Case& c : cases) {
    const std::string name = std::string(Name(c.link)) + (c.scopeRunning ? ", scope running" : ", scope stopped");
    SCOPED_TRACE(name);
    UserDesktop x;
    ASSERT_TRUE(x.Ready()) << "no Xvfb";
    Program program(c.link, c.link == Link::Serial ? "volt_serial" : "volt_usb", x.server.Name());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitRunning()) << "the scope never ran";
    if (!c.scopeRunning) {
      x.keyboard.Click(places.runStop.x, places.runStop.y);
      ASSERT_TRUE(program.WaitScopeStopped()) << "Stop did not stop the scope";
    }
    program.Hang();
    Pause(500);
    // From the click on, the window answers again and again (the board stays busy): it is never
    // silent for long. After the pane's first attempt on the hung board, retrying the board
    // (every hold-off) never keeps the window from answering.
    x.keyboard.Click(places.voltmeterTab.x, places.voltmeterTab.y);
    const Silences silence = MeasureSilences(program, kFirstSilenceSeconds, kAfterFirstSeconds);
    ReportBusyTimes("voltmeter\t" + name + "\tlongest_silence_ms=" + std::to_string(silence.longest));
    ReportBusyTimes("voltmeter\t" + name + "\tlongest_silence_after_first_ms=" + std::to_string(silence.afterFirst));
    EXPECT_GE(silence.longest, 0) << "the window never answered";
    EXPECT_LT(silence.longest, 15000) << "the window froze";
    EXPECT_GE(silence.afterFirst, 0) << "the window did not answer after its first silence";
    EXPECT_LT(silence.afterFirst, kAnsweringMs) << "a retry of the board kept the window from answering";

    // The board answers again: the voltmeter reads it.
    const int readsBefore = program.Count(" 21 ", "-> reply");
    program.Release();
    EXPECT_TRUE(WaitFor(30, [&] { return program.Count(" 21 ", "-> reply") >= readsBefore + 3; }))
        << "the voltmeter does not read the board that answers again";

    program.Hang();
    Pause(1000);
    const int code = QuitAndTime(program, "voltmeter\t" + name, [&] { program.Signal(SIGTERM); });
    EXPECT_EQ(code, 0);
  }
}

// Channel A's trace on the chart, read from the server's pixels of its colour in the drawing area:
// its highest and lowest rows and its height in divisions (10 to the area's height; -1 when none
// is drawn). A row the colour crosses almost whole is channel A's 0 V line, not the trace.
struct TraceA {
  int top = -1, bottom = -1;
  double divisions = -1.0;
  bool operator==(const TraceA& o) const { return top == o.top && bottom == o.bottom; }
};
TraceA ReadTraceA(Display* dpy, const CRect& area) {
  const COLORREF c = GetSchemeColor(4);
  const uint32_t colour = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  const kvtest::Picture p = kvtest::Grab(dpy, area);
  TraceA t;
  for (int y = 0; y < p.height; ++y) {
    int n = 0;
    for (int x = 0; x < p.width; ++x) n += p.At(x, y) == colour ? 1 : 0;
    if (n == 0 || n >= p.width * 9 / 10) continue;
    if (t.top < 0) t.top = y;
    t.bottom = y;
  }
  if (t.top >= 0) t.divisions = (t.bottom - t.top) * 10.0 / area.Height();
  return t;
}

// What the user sees of channel A: the face of its "Scale/div" spinner (the value field's pixels)
// and the trace.
struct ChannelA {
  std::vector<uint32_t> face;
  TraceA trace;
};

// The board's answer to the error box: the box is answered once the board answers again (the
// channels are read at the end of autoset), or while it still hangs (they cannot be read), and the
// board answers afterwards.
enum class Answer { AfterTheBoard, WhileItHangs };
const char* Name(Answer a) {
  return a == Answer::AfterTheBoard ? "box answered after the board" : "box answered while it hangs";
}

// The start-up settings (5 V/div, the simulated 50 Hz sine of 5 V on channel A), the board made
// busy, AutoSet: the box "Error communication with hardware ... press Run" comes. The board
// answers again, the box is answered (before or after it), Run: channel A's trace height in
// divisions is that of the signal at the V/div the panel shows, the same as after one step of the
// range up and down again. Autoset found nothing: where the box was answered while the board still
// hung, the panel shows the start-up settings again, and the trace is the start-up's; where the
// board answered first, the panel keeps autoset's middle range of 1 V/div, where the sine of 5 V
// fills the chart.
TEST(ProgramBusyBoard, AnAutosetThatEndsInABusyBoardLeavesTheTraceAtTheVoltsPerDivisionShown) {
  const Places places = FindPlaces();
  ASSERT_GE(places.autoset.x, 0);
  ASSERT_GE(places.rangeA[1].x, 0);
  ASSERT_GT(places.drawArea.Height(), 100);
  ASSERT_GT(places.rangeFace.Width(), 10);
  struct Case {
    Link link;
    Answer answer;
  } cases[] = {{Link::Serial, Answer::AfterTheBoard},
               {Link::Usb, Answer::WhileItHangs},
               {Link::Usb, Answer::AfterTheBoard},
               {Link::Serial, Answer::WhileItHangs}};
  for (const Case& c : cases) {
    const std::string name = std::string(Name(c.link)) + ", " + Name(c.answer);
    SCOPED_TRACE(name);
    UserDesktop x;
    ASSERT_TRUE(x.Ready()) << "no Xvfb";
    Display* dpy = x.keyboard.Connection();
    Program program(c.link, c.link == Link::Serial ? "autoset_serial" : "autoset_usb", x.server.Name());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitRunning()) << "the scope never ran";

    // What channel A shows once `records` more records came and three looks in a row, 100 ms
    // apart, agree (on a loaded machine a screen drawn from a record of the range before can stand
    // for two looks). The pointer rests off the panel, whose arrows light up under it.
    auto look = [&](int records, ChannelA& seen) {
      XTestFakeMotionEvent(dpy, -1, places.drawArea.left + 5, places.drawArea.bottom + 40, CurrentTime);
      XSync(dpy, False);
      const int until = program.Count(" 11 ", "-> reply") + records;
      if (!WaitFor(60, [&] { return program.Count(" 11 ", "-> reply") >= until; })) return false;
      ChannelA before;
      int agreeing = 0;
      return WaitFor(30, [&] {
        seen.face = kvtest::Grab(dpy, places.rangeFace).pixels;
        seen.trace = ReadTraceA(dpy, places.drawArea);
        const bool same = seen.trace.top >= 0 && seen.trace == before.trace && seen.face == before.face;
        agreeing = same ? agreeing + 1 : 0;
        before = seen;
        if (agreeing < 2) Pause(100);
        return agreeing >= 2;
      });
    };
    ChannelA startUp;
    ASSERT_TRUE(look(3, startUp)) << "no trace of channel A at the start-up settings";

    program.Hang();
    Pause(500);
    x.keyboard.Click(places.autoset.x, places.autoset.y);
    ASSERT_TRUE(WaitFor(60, [&] { return program.BoxShown(); })) << "no box on the busy board";
    if (c.answer == Answer::AfterTheBoard) {
      // The board answers the next request; the engine asks it once its pause after the link's
      // failed recovery (before the box) is over.
      program.Release();
      Pause(CMeasureEngine::LINK_HOLD_OFF_MS + 1000);
      x.keyboard.Press(XK_Return);
      ASSERT_TRUE(WaitFor(30, [&] { return !program.BoxShown(); }));
    } else {
      x.keyboard.Press(XK_Return);
      ASSERT_TRUE(WaitFor(30, [&] { return !program.BoxShown(); }));
      // The channels' read fails on the hung board; Run is pressed once the board answers and the
      // engine's pause after that failure is over, as a second try after the box.
      Pause(1000);
      program.Release();
      Pause(CMeasureEngine::LINK_HOLD_OFF_MS + 1000);
    }
    const std::vector<std::string> boxes = program.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Error communication with hardware."), std::string::npos) << boxes[0];

    x.keyboard.Click(places.runStop.x, places.runStop.y);
    ChannelA afterRun;
    ASSERT_TRUE(look(3, afterRun)) << "Run did not run the scope again";
    EXPECT_TRUE(kvtest::SavePng(kvtest::Grab(dpy, CRect(0, 0, kScreenWidth, kScreenHeight)),
                                kvtest::ScreenshotPath(std::string("program-busy-autoset-") +
                                                       (c.link == Link::Serial ? "serial" : "usb") +
                                                       (c.answer == Answer::AfterTheBoard ? "-after" : "-while"))));

    // One step of the range up and one down: the same V/div, now scaled by the step itself.
    ChannelA stepped;
    x.keyboard.Click(places.rangeA[0].x, places.rangeA[0].y);
    ASSERT_TRUE(look(2, stepped));
    EXPECT_NE(stepped.face, afterRun.face) << "the range did not step";
    x.keyboard.Click(places.rangeA[1].x, places.rangeA[1].y);
    ASSERT_TRUE(look(2, stepped));
    EXPECT_EQ(stepped.face, afterRun.face) << "the range did not step back";

    const bool startUpRange = afterRun.face == startUp.face;
    EXPECT_NEAR(afterRun.trace.divisions, stepped.trace.divisions, 0.1)
        << "the trace after Run is not that of the V/div shown";
    if (c.answer == Answer::WhileItHangs) {
      EXPECT_TRUE(startUpRange) << "the start-up settings did not come back";
    }
    if (startUpRange) {
      EXPECT_NEAR(afterRun.trace.divisions, startUp.trace.divisions, 0.1) << "not the start-up trace";
    } else {
      EXPECT_GE(afterRun.trace.divisions, 9.8) << "the sine of 5 V does not fill the chart at 1 V/div";
    }

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Exit(kQuitNetSeconds), 0);
  }
}

}  // namespace
