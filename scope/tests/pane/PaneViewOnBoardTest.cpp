// What the scope pane shows after the steps the other pane tests leave out, with the program's
// control panel over the real measurement library on the in-process simulated board (a 5 V,
// 50 Hz sine on channel A): autoset pressed while a record of the run is on its way, autoset ended
// without a record (the board refusing), settings loaded while the scope stands still, the window
// resized while it runs, and the cursor read-outs in roll mode beside a saved signal. Checks
// compare the picture painted step by step with the same pane painted whole, and read the
// drawn-text log.
#include <scope/ApplySnapshot.h>
#include <scope/ScopeState.h>
#include <scope/pane/ControlPanel.h>
#include <scope/pane/ProgramControlPanel.h>
#include <scope/pane/WndOscPane.h>

#include <ui/dialogs/DialogResources.h>

#include <core/DeviceStartup.h>
#include <core/GlobalProps.h>
#include <core/Measure.h>
#include <core/MeasureEngine.h>
#include <core/Messages.h>
#include <core/OscScale.h>
#include <core/ResourceHolder.h>
#include <core/Scale.h>

#include "OnBoardChecks.h"

#include <kvtest/CoreGlobals.h>
#include <kvtest/EngineOnBoard.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Pump.h>
#include <kvtest/RepaintCompare.h>
#include <kvtest/ScopeStandIns.h>
#include <kvtest/Screenshots.h>

#include <platform/controls.h>
#include <platform/dcscope.h>
#include <platform/display.h>
#include <platform/filedialog.h>
#include <platform/textlog.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using scope_test::FittingRange;
using scope_test::TraceFilled;

namespace fs = std::filesystem;
namespace hl = kvp::headless;
using Panel = CWndOsc_ControlPanel;

constexpr double kSineHz = 50.0;

// The pane, counting the records of runs, and letting the test act just before the next record of
// a run (not of autoset) reaches it: what the user does while that record is on its way.
class ViewPane : public scope::CWndOscPane {
 public:
  using CWndOscPane::CWndOscPane;
  int records = 0;
  std::function<void()> beforeNextRunRecord;
  int autosetRecords = 0;
  std::function<void()> beforeNextAutosetRecord;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_OSCMEASURE && (wParam == scope::OSC_RECORD || wParam == scope::OSC_LAST_RECORD)) {
      const auto* record = reinterpret_cast<const AcquisitionRecord*>(lParam);
      if (record && !record->m_Settings.m_bAutosetActive) {
        ++records;
        if (beforeNextRunRecord) {
          const std::function<void()> act = std::move(beforeNextRunRecord);
          beforeNextRunRecord = nullptr;
          act();
        }
      } else if (record) {
        ++autosetRecords;
        if (beforeNextAutosetRecord) {
          const std::function<void()> act = std::move(beforeNextAutosetRecord);
          beforeNextAutosetRecord = nullptr;
          act();
        }
      }
    }
    return CWndOscPane::WindowProc(message, wParam, lParam);
  }
};

bool IsFileDialog(HWND w) { return w && ::GetDlgItem(w, lst1) && ::GetDlgItem(w, edt1); }

// Runs `act` on the next window that `is` accepts once it is the active one.
void WhenActive(std::function<bool(HWND)> is, std::function<void(HWND)> act, int turns = 50) {
  hl::RunInLoop([is, act, turns] {
    const HWND w = ::GetActiveWindow();
    if (!is(w)) {
      if (turns > 0) WhenActive(is, act, turns - 1);
      else ADD_FAILURE() << "the dialog did not open";
      return;
    }
    act(w);
  });
}

// Answers the next file dialog with `path`.
void AnswerFileDialog(const std::string& path) {
  WhenActive(IsFileDialog, [path](HWND dlg) {
    const HWND name = ::GetDlgItem(dlg, edt1);
    ::SetWindowText(name, path.c_str());
    ::SetFocus(name);
    hl::PressKey(VK_RETURN, 0, '\r');
  });
}

// A number as a read-out writes it.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

class PaneViewOnBoard : public kvtest::CoreTest {
 protected:
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    scope::GetScopeState().Reset();
    onBoard = std::make_unique<kvtest::EngineOnBoard>();
    // Records at the board's pace, so that one can be on its way while the user acts.
    onBoard->Board().Update([](sim::BoardScenario& s) {
      s.instantAcquisition = false;
      s.channelSignals[0] = sim::SignalSource{sim::Waveform::Sine, 5.0, 0.0, kSineHz};
    });
    folder = fs::path(std::getenv("HOME")) / "scope-view";
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (pane) {
      onBoard->Engine().StopAcquisitionThread();
      hl::Pump();
    }
    kvp::StopTextLog();
    kvp::SetMessageBoxResponder(nullptr);
    pane.reset();
    host.DestroyWindow();
    onBoard.reset();
    scope::GetScopeState().Reset();
    kvtest::CoreTest::TearDown();
  }

  // The board opened through the start-up, the pane with the program's panel shown as tab 0 in a
  // 1000 x 700 client (the run its showing starts is stopped), channel A on a range that holds the
  // sine, trigger "Auto".
  void Open() {
    GlobalProps& props = GetGlobalProps();
    props.m_bInitialized = 0;
    ASSERT_TRUE(RunDeviceStartup(props, 0));
    CResourceHolder& holder = GetResourceHolder();
    holder.m_rcClient = CRect(0, 0, 1000, 700);
    holder.m_bNarrowChart = 1;
    ASSERT_TRUE(host.CreateTop(0, 0, 1000, 700));
    CMeasureEngine* engine = &onBoard->Engine();
    pane = std::make_unique<ViewPane>(scope::MakeProgramControlPanel(*engine, records), engine);
    ASSERT_TRUE(pane->Create("Oscilloscope", WS_CHILD | WS_VISIBLE, CRect(0, 30, 1000, 700), &host, 1000));
    pane->Init();
    pane->Activate(1);
    hl::Pump();
    panel = dynamic_cast<Panel*>(&pane->ControlPanel().Window());
    ASSERT_NE(panel, nullptr);
    Press(Panel::kBtnRun);
    ASSERT_FALSE(props.m_bRunning);
    hl::Pump();
    CChannelProps& a = props.m_Channels[0];
    const int range = FittingRange(a, 12.0);
    ASSERT_GE(range, 0);
    props.SetChannelRangeIndex(0, range, TRUE, TRUE);
    a.m_nModeEnable = 1;
    a.m_nChangeFlags |= CHN_ON;
    props.m_nTriggerMode = 1;
    props.m_nChangeFlags = CHG_ALL;
    pane->OnSystemNotify(notify::kFromScopePane, notify::kSettingsReplaced, 0);
    pane->ControlPanel().Refresh();
    hl::Pump();
  }

  // A press handed to the panel's dispatcher, the value stepping as the button steps it (presses
  // while records keep the GUI thread busy would queue behind them as clicks).
  void Press(int id) {
    CXPCtrlBtn* b = panel->Button(id);
    ASSERT_NE(b, nullptr);
    b->data.value = b->data.value + 1 > b->data.max ? b->data.min : b->data.value + 1;
    panel->OnClick(&b->data, b);
  }
  // The time-base spinner turned to the index (and painted, as its arrows paint it).
  void SetTimeBase(int index) {
    CRepeatCtrl* spinner = panel->Spinner(Panel::kTimeScale);
    spinner->record.value = index;
    spinner->Redraw();
    panel->OnValueChanged(&spinner->record, spinner);
  }
  void Run() {
    if (!GetGlobalProps().m_bRunning) Press(Panel::kBtnRun);
    ASSERT_TRUE(GetGlobalProps().m_bRunning);
  }
  void Stop() {
    if (GetGlobalProps().m_bRunning) Press(Panel::kBtnRun);
    ASSERT_FALSE(GetGlobalProps().m_bRunning);
    hl::Pump();
  }
  // Runs at the time-base index until records measured at it are shown.
  void RunAt(int index) {
    SetTimeBase(index);
    ASSERT_NO_FATAL_FAILURE(Run());
    ASSERT_TRUE(kvtest::PumpUntil(
        [&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == index && TraceFilled(0); }, 60))
        << index;
    Records(2);
  }
  // `count` more records of the run shown.
  void Records(int count) {
    const int seen = pane->records;
    ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->records >= seen + count; }, 60));
  }
  int IndexOfRate(double rate) {
    const CNxDoubleArray& rates = GetGlobalProps().m_TimeBase.m_Rates;
    for (INT_PTR i = 0; i < rates.GetSize(); ++i)
      if (rates[i] == rate) return static_cast<int>(i);
    ADD_FAILURE() << "no rate " << rate;
    return 0;
  }

  // The main window's client takes the size, as the main window lays out its panes: the layout
  // holder takes the client, the pane the area below the tab strip.
  void ResizeTo(CSize size) {
    GetResourceHolder().m_rcClient = CRect(0, 0, size.cx, size.cy);
    host.MoveWindow(0, 0, size.cx, size.cy);
    pane->MoveWindow(0, 30, size.cx, size.cy - 30);
  }

  ::testing::AssertionResult PaintsAsWhole() {
    return kvtest::PaintsAsWhole(pane->GetSafeHwnd(), [this] { pane->m_chart.DropCaches(); });
  }

  // Where a child of the pane lies, in the pane's coordinates.
  CRect ChildRectOf(CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    pane->ScreenToClient(&r);
    return r;
  }

  void Screenshot(const char* name) {
    hl::Pump();
    EXPECT_TRUE(kvp::SaveWindowPng(host.GetSafeHwnd(), kvtest::ScreenshotPath(name).c_str()));
  }

  std::unique_ptr<kvtest::EngineOnBoard> onBoard;
  kvtest::CStandInRecordTarget records;
  kvtest::HostWindow host;
  std::unique_ptr<ViewPane> pane;
  Panel* panel = nullptr;
  fs::path folder;
};

// ---- autoset with a record on its way -----------------------------------------------------------

// The user presses AutoSet while a record of the run, taken with the user's time base, is on its
// way to the pane (as over the serial link, whose replies come late). Autoset starts its own
// measurements at its start rate; the record from before must not be taken for one of them, nor
// move the settings. Press after press, whatever the time base before, autoset ends with 3 to 10
// periods of the 50 Hz sine in the record, and the "Trigger level" spinner shows the level the
// chart's level line and the "Bottom" strip show.
TEST_F(PaneViewOnBoard, AutosetPressedWhileARecordIsOnItsWayEndsWithThreeToTenPeriods) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  const struct {
    const char* name;
    double rate;          // the user's time base before the press
    unsigned replyDelay;  // every board answer this late, as over the serial link
    bool onItsWay;        // a record of the run reaches the pane after the press
  } cases[] = {
      {"1 ms/div, a record on its way", 50000, 0, true},
      {"1 ms/div, late replies, a record on its way", 50000, 15, true},
      {"50 us/div, late replies, a record on its way", 1000000, 15, true},
      {"10 ms/div, a record on its way", 5000, 0, true},
      {"1 ms/div, late replies, nothing on its way", 50000, 15, false},
      {"1 ms/div again, late replies, a record on its way", 50000, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onBoard->Board().Update([&](sim::BoardScenario& s) { s.replyDelayMs = c.replyDelay; });
    ASSERT_NO_FATAL_FAILURE(RunAt(IndexOfRate(c.rate)));
    if (c.onItsWay) {
      pane->beforeNextRunRecord = [this] { Press(Panel::kBtnAutoSet); };
      ASSERT_TRUE(kvtest::PumpUntil([&] { return !pane->beforeNextRunRecord; }, 60));
    } else {
      Press(Panel::kBtnAutoSet);
    }
    ASSERT_EQ(p.m_bAutosetActive, 1);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return p.m_bAutosetActive == 0; }, 60));
    // The run goes on in "Auto" at the rate autoset chose.
    ASSERT_NO_FATAL_FAILURE(Records(2));
    const double rate = p.m_TimeBase.GetValueOrZero();
    const double periods = kSineHz * p.m_nRecordLength / rate;
    EXPECT_GE(periods, 3.0) << rate;
    EXPECT_LE(periods, 10.0) << rate;
    EXPECT_EQ(GetCursorSettings().m_Settings.GetTimeBaseIndex(), p.GetTimeBaseIndex());
    EXPECT_EQ(p.m_nTriggerMode, 1);

    // The spinner, the level line and the strip give one level, as painted step by step.
    CRepeatCtrl* level = panel->Spinner(Panel::kTriggerLevel);
    EXPECT_EQ(level->record.value, p.m_nTriggerLevel);
    EXPECT_EQ(GetCursorSettings().m_Settings.m_nTriggerLevel, p.m_nTriggerLevel);
    EXPECT_EQ(p.m_Styles[GlobalProps::STYLE_TRIGGER_LEVEL].m_dValue, p.m_TriggerLevelMap.ToValue(p.m_nTriggerLevel));
    EXPECT_STREQ(panel->SpinnerText(Panel::kTriggerLevel).GetString(), p.FormatTriggerLevel(p.m_nTriggerLevel).GetString());
    EXPECT_TRUE(PaintsAsWhole());
  }
}

// ---- autoset that ends without a record ---------------------------------------------------------

// One setting as the panel shows it, as the chart scales channel A's samples and the time with
// it, or as a run measures it: channel A's range index and the time-base index.
struct ShownSetting {
  int range = -1;
  int timeBase = -1;
  bool operator==(const ShownSetting&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownSetting& s) {
  return out << "range " << s.range << ", time base " << s.timeBase;
}

// Autoset ends without a record: its run's start is refused by the board, or the run is refused
// after autoset's first record (AutoSet clips the sine and asks for another), with the box
// answered once the board answers the channels' read again or while it refuses that too; or
// AutoSet is pressed again before the first record. At every end the panel's "Scale/div" and
// "Time scale/div" show one setting, the chart scales channel A's samples and the time with it,
// and the next run measures it: the library holds it, the records carry it, and the sine's
// samples are those of the range (the sine's 5 V, or the range's full scale where it clips them).
TEST_F(PaneViewOnBoard, AutosetEndedWithoutARecordLeavesThePanelTheChartAndTheNextRunOnOneSetting) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  constexpr uint8_t kMeasurement = 0x11, kProbeQuery = 0xC1;
  const sim::CommandFault refused{sim::Fault{sim::FaultKind::Nack}, -1};
  enum class End { StartRefused, RefusedAfterARecord, AutosetAgain };
  const struct {
    const char* name;
    End end;
    bool channelsRead;  // the channels' read at the end finds the board answering
    bool userSettingsBack;
    const char* screenshot;  // of the pane at the end, or none
  } cases[] = {
      {"the start refused, the channels read", End::StartRefused, true, false, nullptr},
      {"the start refused, the channels' read refused", End::StartRefused, false, true, nullptr},
      {"refused after a record, the channels read", End::RefusedAfterARecord, true, false,
       "scope-pane-autoset-refused-settings-kept"},
      {"refused after a record, the channels' read refused", End::RefusedAfterARecord, false, true,
       "scope-pane-autoset-refused-settings-given-back"},
      {"AutoSet pressed again before a record", End::AutosetAgain, true, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(RunAt(IndexOfRate(50000)));
    const ShownSetting user{p.m_Channels[0].m_nRangeIndex, p.GetTimeBaseIndex()};
    auto refuse = [&](bool probeQuery) {
      onBoard->Board().Update([&](sim::BoardScenario& s) {
        s.commandFaults[kMeasurement] = refused;
        if (probeQuery) s.commandFaults[kProbeQuery] = refused;
      });
    };
    auto answer = [&] { onBoard->Board().Update([](sim::BoardScenario& s) { s.commandFaults.clear(); }); };
    int boxes = 0;
    kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
      ++boxes;
      EXPECT_NE(call.text.find("Error communication with hardware."), std::string::npos) << call.text;
      if (c.channelsRead) answer();
      return IDOK;
    });
    if (c.end == End::StartRefused) refuse(!c.channelsRead);
    if (c.end == End::RefusedAfterARecord) pane->beforeNextAutosetRecord = [&] { refuse(!c.channelsRead); };
    if (c.end == End::AutosetAgain) pane->beforeNextAutosetRecord = [this] { Press(Panel::kBtnAutoSet); };
    const int autosetRecords = pane->autosetRecords;
    Press(Panel::kBtnAutoSet);
    ASSERT_EQ(p.m_bAutosetActive, 1);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return p.m_bAutosetActive == 0; }, 60));
    hl::Pump();
    kvp::SetMessageBoxResponder(nullptr);
    answer();
    EXPECT_EQ(boxes, c.end == End::AutosetAgain ? 0 : 1);
    if (c.end != End::StartRefused) {
      EXPECT_GT(pane->autosetRecords, autosetRecords) << "autoset had a record";
    }

    // The panel, the chart and the user's settings.
    const CChannelProps& a = p.m_Channels[0];
    const ShownSetting shown{static_cast<int>(panel->Spinner(Panel::kChAScale)->record.value),
                             static_cast<int>(panel->Spinner(Panel::kTimeScale)->record.value)};
    EXPECT_EQ(shown, (ShownSetting{a.m_nRangeIndex, p.GetTimeBaseIndex()}));
    // The chart: 10 divisions of the range's V/div, and the record time of the time base's rate.
    auto charted = [&] {
      ShownSetting s;
      const double span = GetOscScale().m_Vertical[0].m_dSpan;
      for (INT_PTR i = 0; i < a.m_Ranges.GetSize(); ++i)
        if (std::fabs(10.0 * a.PerDivision(a.m_Ranges[i]) - span) < 1e-9 * span) s.range = static_cast<int>(i);
      const double recordTime = GetOscScale().m_TimeMap1000.ToValue(1000.0);
      for (INT_PTR i = 0; i < p.m_TimeBase.m_Rates.GetSize(); ++i)
        if (std::fabs(p.m_nRecordLength / p.m_TimeBase.m_Rates[i] - recordTime) < 1e-9 * recordTime)
          s.timeBase = static_cast<int>(i);
      return s;
    };
    EXPECT_EQ(charted(), shown) << "the chart's scales";
    EXPECT_EQ(shown == user, c.userSettingsBack);
    EXPECT_TRUE(PaintsAsWhole());
    if (c.screenshot) Screenshot(c.screenshot);

    // The next run measures what is shown.
    ASSERT_NO_FATAL_FAILURE(Run());
    ASSERT_NO_FATAL_FAILURE(Records(2));
    OscSettings held{};
    OscChannelSetting channels[2]{};
    ASSERT_EQ(onBoard->Engine().GetBinding().Oscilloscope()->GetAll(&held, 2, channels), 0);
    EXPECT_EQ((ShownSetting{channels[0].rangeIndex, held.sampleRateIndex}), shown) << "the library's settings";
    const CMeasureProps& measured = GetCursorSettings().m_Settings;
    EXPECT_EQ((ShownSetting{measured.m_Channels[0].m_nRangeIndex, measured.GetTimeBaseIndex()}), shown)
        << "the records' settings";
    EXPECT_EQ(charted(), shown) << "the chart's scales after the run";
    const double range = a.m_Ranges.GetValueOrZero(shown.range);
    EXPECT_NEAR(GetTraceList()[0]->m_dMax, std::min(5.0, range), range / 128.0) << "range " << range;
    Stop();
  }
}

// ---- a change while the stopped run's last record is on its way ---------------------------------

// The user stops the run while a record is on its way to the pane and switches channel B on before
// it arrives (at slow time bases a record takes seconds). That record belongs to the run that has
// ended, and its thread starts nothing more: the change stays pending for the next run, which
// sends it to the board, so the next run shows channel B.
TEST_F(PaneViewOnBoard, AChangeMadeBeforeTheStoppedRunsLastRecordArrivesReachesTheNextRun) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  ASSERT_NO_FATAL_FAILURE(RunAt(IndexOfRate(50000)));
  ASSERT_FALSE(TraceFilled(1));
  pane->beforeNextRunRecord = [this] {
    Press(Panel::kBtnRun);
    Press(Panel::kChBOnOff);
  };
  ASSERT_TRUE(kvtest::PumpUntil([&] { return !pane->beforeNextRunRecord; }, 60));
  ASSERT_FALSE(p.m_bRunning);
  ASSERT_EQ(p.m_Channels[1].m_nModeEnable, 1);
  hl::Pump();
  ASSERT_NO_FATAL_FAILURE(Run());
  ASSERT_NO_FATAL_FAILURE(Records(2));
  EXPECT_TRUE(TraceFilled(1));
}

// ---- a resize while running ---------------------------------------------------------------------

// The main window grows to 1000 x 760 while the scope runs, as the main window resizes its panes:
// the layout holder takes the new client, the pane its new rectangle. Everything is laid out for
// the new size before it is painted: the level-marker ruler places the channel's thumb on the
// channel's zero line of the resized chart (the ruler is not painted by records, so a thumb placed
// on the old axes would stay there), and the pane painted step by step equals the pane painted
// whole.
TEST_F(PaneViewOnBoard, AResizeWhileRunningKeepsTheLevelThumbOnItsZeroLineAndPaintsAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunAt(IndexOfRate(50000)));
  const COscCursorRuler& ruler = pane->m_cursorRuler;
  const COscCursorRuler::CursorData* thumbA = nullptr;
  for (int i = 0; i < ruler.GetCount(); ++i)
    if (ruler.GetItem(i)->m_nKind == 1) thumbA = ruler.GetItem(i);
  ASSERT_NE(thumbA, nullptr);
  // Where the thumb's centre and channel A's zero line lie, in the pane's coordinates.
  auto thumbY = [&] {
    CRect r;
    ruler.GetWindowRect(&r);
    pane->ScreenToClient(&r);
    return r.top + (thumbA->rect.top + thumbA->rect.bottom) / 2;
  };
  auto zeroLineY = [&] {
    CRect r;
    pane->m_chart.GetWindowRect(&r);
    pane->ScreenToClient(&r);
    return r.top + GetOscScale().m_Vertical[0].ValueToPixel(0.0);
  };
  ASSERT_NEAR(thumbY(), zeroLineY(), 1) << "before the resize";

  for (const CSize size : {CSize(1000, 760), CSize(900, 640)}) {
    SCOPED_TRACE(size.cy);
    ResizeTo(size);
    ASSERT_NO_FATAL_FAILURE(Records(3));
    RECT chart{0, 0, 0, 0};
    GetResourceHolder().LayoutScreenArea(ScreenArea::Chart, chart);
    EXPECT_EQ(pane->ChartRect(), CRect(chart));
    EXPECT_NEAR(thumbY(), zeroLineY(), 1);
    EXPECT_TRUE(PaintsAsWhole());
  }
  Screenshot("scope-pane-after-resize");
}

// ---- loads while stopped ------------------------------------------------------------------------

// The texts a window drew since the log was cleared, in drawing order.
std::vector<std::string> TextsOf(HWND window) {
  std::vector<std::string> texts;
  for (const kvp::DrawnText& t : kvp::DrawnTexts(window)) texts.push_back(t.text);
  return texts;
}

// Settings kept at one time base and loaded while the scope stands still at another, along each
// way the user loads them: a settings file through the Load dialog, a custom slot, its F-key, and
// a snapshot applied as the measure-type presets apply theirs. No record comes to repaint the
// pane. The cursors keep their place on the screen, so their times change with the time base: the
// cursor panel's spinners show the new times, the difference between them is the difference the
// panel shows, and the pane painted step by step equals the pane painted whole.
TEST_F(PaneViewOnBoard, SettingsLoadedWhileStoppedAtAnotherTimeBasePaintAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  ASSERT_TRUE(p.m_bCursorsOn);
  ASSERT_TRUE(pane->m_cursorPanel.IsWindowVisible());
  scope::CEngineSnapshotDevice device(onBoard->Engine());
  const std::string oss = (folder / "kept.oss").string();
  scope::SettingsSnapshot snapshot{};
  constexpr int kSlot = 3;
  struct Case {
    const char* name;
    std::function<void()> keep, load;
  };
  const Case cases[] = {
      {"a settings file through the Load dialog",
       [&] { ASSERT_TRUE(scope::SaveSettingsFile(oss.c_str(), *panel, device).m_bOk); },
       [&] {
         using ui_dialogs::IDC_LOAD_FILE;
         WhenActive([](HWND w) -> bool { return w && ::GetDlgItem(w, IDC_LOAD_FILE); },
                    [](HWND dlg) {
                      // A click on the dialog's file button.
                      const HWND button = ::GetDlgItem(dlg, IDC_LOAD_FILE);
                      RECT r;
                      ::GetClientRect(button, &r);
                      const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
                      ::PostMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
                      ::PostMessage(button, WM_LBUTTONUP, 0, at);
                    });
         AnswerFileDialog(oss);
         Press(Panel::kBtnCLoad);
       }},
      {"custom slot 3", [&] { panel->SaveCustomSet(kSlot); }, [&] { panel->LoadCustomSet(kSlot); }},
      {"F3", [&] { panel->SaveCustomSet(kSlot); },
       [&] {
         panel->RegisterHotKeys();
         EXPECT_TRUE(hl::PressSystemKey(VK_F3));
         panel->UnregisterHotKeys();
       }},
      {"a snapshot", [&] { snapshot = scope::CaptureCurrentSnapshot(*panel, device); },
       [&] { scope::ApplySnapshot(snapshot, *panel, device); }},
  };
  const int kept = IndexOfRate(50000), other = IndexOfRate(5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(RunAt(kept));
    ASSERT_NO_FATAL_FAILURE(Stop());
    ASSERT_NO_FATAL_FAILURE(c.keep());
    ASSERT_NO_FATAL_FAILURE(RunAt(other));
    ASSERT_NO_FATAL_FAILURE(Stop());

    kvp::StartTextLog();
    ASSERT_NO_FATAL_FAILURE(c.load());
    hl::Pump();
    EXPECT_FALSE(p.m_bRunning) << "kept while stopped";
    EXPECT_EQ(p.GetTimeBaseIndex(), kept);
    EXPECT_EQ(GetCursorSettings().m_Settings.GetTimeBaseIndex(), kept);
    // What the panel and its spinners last painted.
    const CWndOsc_Cursor& cursors = pane->m_cursorPanel;
    const std::vector<std::string> left = TextsOf(cursors.m_Left.GetSafeHwnd());
    const std::vector<std::string> right = TextsOf(cursors.m_Right.GetSafeHwnd());
    const std::vector<std::string> box = TextsOf(cursors.GetSafeHwnd());
    kvp::StopTextLog();
    ASSERT_FALSE(left.empty()) << "the left spinner was not painted again";
    ASSERT_FALSE(right.empty()) << "the right spinner was not painted again";
    const auto c2 = std::find(box.rbegin(), box.rend(), "C:");
    ASSERT_NE(c2, box.rbegin()) << "the difference was not painted again";
    ASSERT_NE(c2, box.rend()) << "the difference was not painted again";
    const std::string difference = *(c2 - 1);
    EXPECT_EQ(left.back(), p.FormatPlainValue(p.m_Styles[GlobalProps::STYLE_CURSOR_LEFT].m_dValue).GetString());
    EXPECT_EQ(right.back(), p.FormatPlainValue(p.m_Styles[GlobalProps::STYLE_CURSOR_RIGHT].m_dValue).GetString());
    EXPECT_NEAR(Number(right.back()) - Number(left.back()), Number(difference), 0.02 * Number(difference))
        << left.back() << " .. " << right.back() << " against " << difference;
    EXPECT_TRUE(PaintsAsWhole());
  }
}

// ---- the cursor read-outs in roll mode beside a saved signal ------------------------------------

// The pieces of text a window drew on one line, measured in the font: none runs into the next,
// each is whole inside its box (the box DrawText was given reaches at least to its end), and the
// last ends inside `right`. Lines are told apart by the top of their boxes.
void ExpectWholeAndApart(HWND window, const CFont& font, int right, const char* what) {
  std::vector<kvp::DrawnText> texts = kvp::DrawnTexts(window);
  ASSERT_FALSE(texts.empty()) << what;
  CClientDC dc(CWnd::FromHandle(window));
  kvp::DcSelect selected(&dc, &font);
  std::stable_sort(texts.begin(), texts.end(), [](const kvp::DrawnText& a, const kvp::DrawnText& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });
  for (size_t i = 0; i < texts.size(); ++i) {
    const kvp::DrawnText& t = texts[i];
    const int end = t.rect.left + dc.GetTextExtent(t.text.c_str(), static_cast<int>(t.text.size())).cx;
    EXPECT_GE(t.rect.right, end) << what << ": \"" << t.text << "\" is cut";
    EXPECT_LE(end, right) << what << ": \"" << t.text << "\" runs past the end";
    EXPECT_GE(t.rect.left, 0) << what << ": \"" << t.text << "\"";
    if (i + 1 < texts.size() && texts[i + 1].rect.top == t.rect.top) {
      EXPECT_LE(end, texts[i + 1].rect.left) << what << ": \"" << t.text << "\" runs into \"" << texts[i + 1].text << "\"";
    }
  }
}

// Roll mode at 200 ms/div, the run stopped and saved, and the saved signal opened beside the live
// one, in main windows of the shapes the program takes. Every read-out of the cursor panel stays
// whole inside its part of the panel, clear of the difference box's edges, and every item of the
// strips keeps clear of the next and ends inside its strip.
TEST_F(PaneViewOnBoard, CursorReadoutsInRollModeBesideASavedSignalStayWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  const int roll = IndexOfRate(500);
  SetTimeBase(roll);
  ASSERT_NE(p.m_nSlowRateModifier, 0) << "500 samples per second roll";
  ASSERT_NO_FATAL_FAILURE(Run());
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == roll; }, 60));
  // Two seconds of rolling records: the trace holds samples at both cursors.
  ASSERT_NO_FATAL_FAILURE(Records(20));
  ASSERT_NO_FATAL_FAILURE(Stop());
  const std::string file = (folder / "rolling.osg").string();
  AnswerFileDialog(file);
  Press(Panel::kBtnSave);
  ASSERT_TRUE(fs::exists(file));
  AnswerFileDialog(file);
  Press(Panel::kBtnOpen);
  hl::Pump();
  ASSERT_TRUE(pane->m_stripSavedCD.IsWindowVisible());

  CWndOsc_Cursor& cursors = pane->m_cursorPanel;
  for (const CSize size : {CSize(1000, 700), CSize(1000, 840), CSize(800, 640), CSize(640, 480)}) {
    SCOPED_TRACE(size.cx * 10000 + size.cy);
    ResizeTo(size);
    kvp::StartTextLog();
    pane->RedrawAll();
    cursors.Redraw();
    // The read-outs of both channels' values at both cursors, and the difference.
    std::vector<std::string> texts;
    for (const kvp::DrawnText& t : kvp::DrawnTexts(cursors.GetSafeHwnd())) texts.push_back(t.text);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "A:"), 3);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "C:"), 1);

    CRect client, left, right;
    cursors.GetClientRect(&client);
    ExpectWholeAndApart(cursors.GetSafeHwnd(), cursors.m_ReadoutFont, client.right, "cursor panel");
    // No read-out crosses the difference box's sunken edges, 2 pixels wide on either side.
    cursors.m_Left.GetWindowRect(&left);
    cursors.m_Right.GetWindowRect(&right);
    cursors.ScreenToClient(&left);
    cursors.ScreenToClient(&right);
    {
      CClientDC dc(&cursors);
      kvp::DcSelect font(&dc, &cursors.m_ReadoutFont);
      for (const kvp::DrawnText& t : kvp::DrawnTexts(cursors.GetSafeHwnd())) {
        const int from = t.rect.left;
        const int to = from + dc.GetTextExtent(t.text.c_str(), static_cast<int>(t.text.size())).cx;
        for (const int edge : {static_cast<int>(left.right) + 2, static_cast<int>(right.left) - 4})
          EXPECT_TRUE(to <= edge || from >= edge + 2) << "\"" << t.text << "\" crosses the edge at " << edge;
      }
    }
    for (CWndOsc_StatusArea* strip : {&pane->m_stripTop, &pane->m_stripBottom, &pane->m_stripSavedCD}) {
      CRect r;
      strip->GetClientRect(&r);
      CString name;
      strip->GetWindowText(name);
      ExpectWholeAndApart(strip->GetSafeHwnd(), strip->m_font, r.right - 1, name.GetString());
    }
    kvp::StopTextLog();
    if (size.cy == 840) Screenshot("scope-pane-roll-cursor-readout");
  }
}

// ---- undocked while stopped ---------------------------------------------------------------------

// The scope stands still with its cursors on; the user undocks the control panel and it slides
// out of the way (on the virtual clock: no record comes to paint anything again), then docks it
// again. The chart and the cursor panel take the width the control panel leaves and give it back;
// each time the pane painted step by step equals the pane painted whole.
TEST_F(PaneViewOnBoard, UndockedAndDockedAgainWhileStoppedPaintAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(GetGlobalProps().m_bCursorsOn);
  ASSERT_NO_FATAL_FAILURE(RunAt(IndexOfRate(50000)));
  ASSERT_NO_FATAL_FAILURE(Stop());
  onBoard->Engine().StopAcquisitionThread();
  hl::Pump();
  kvp::ClockUseVirtual(true);
  ASSERT_TRUE(pane->m_cursorPanel.IsWindowVisible());
  const CRect docked = ChildRectOf(pane->m_cursorPanel);

  pane->ToggleDock();
  hl::Advance(2000);  // the slide out takes 20 ticks of 10 ms
  ASSERT_FALSE(pane->m_options & scope::CWndOsc::OPT_PANEL_IN);
  ASSERT_FALSE(panel->IsWindowVisible());
  EXPECT_GT(ChildRectOf(pane->m_cursorPanel).Width(), docked.Width()) << "the cursor panel takes the room";
  EXPECT_TRUE(PaintsAsWhole()) << "undocked";
  Screenshot("scope-pane-undocked-stopped");

  pane->ToggleDock();
  hl::Advance(2000);
  ASSERT_TRUE(panel->IsWindowVisible());
  EXPECT_EQ(ChildRectOf(pane->m_cursorPanel), docked);
  EXPECT_TRUE(PaintsAsWhole()) << "docked again";
  kvp::ClockUseVirtual(false);
}

}  // namespace
