// A recording from the scope into the recorder's records, started while a change is on its way to
// the board, on the real library over the in-process simulated board, on the virtual clock. The
// scope rolls at 100 ms/div (on the measuring board and on the engine-tester module) and the user
// asks for 250 ms/div or for another range of channel A and presses Record before a record
// measured with it has reached the screen; or the scope runs at 50 ms/div, the user asks for
// 25 ms/div and presses Record (through the recorder) before a record at it came back, or before
// the acquisition thread even took the restart. The records carry the rate and range of the
// samples they hold: N seconds later each record holds rate x N samples, the analyzer reads the
// recording's length as N seconds, and channel A's record reads the values the scope showed. The
// scope pane with the program's control panel, the program's record target and a recorder of the
// test's own; the test stands in for the analyzer window, which finishes the transfer on the
// recorder's end message.
// Or the scope runs at 100 kS/s in "Auto" (the records are filled from the running scope), the
// user asks for another range of channel A and presses Record while the screen measured at the
// range before is on its way: that screen, read after the Record, stays out of the record.
#include "RecorderRecordTarget.h"

#include <meters/Record.h>
#include <meters/Recorder.h>

#include <scope/ScopeState.h>
#include <scope/pane/ControlPanel.h>
#include <scope/pane/ProgramControlPanel.h>
#include <scope/pane/WndOscPane.h>

#include <core/DeviceStartup.h>
#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/Measure.h>
#include <core/MeasureEngine.h>
#include <core/Messages.h>
#include <core/MotortesterData.h>
#include <core/ResourceHolder.h>

#include <kvtest/ClockDrive.h>
#include <kvtest/CoreGlobals.h>
#include <kvtest/EngineOnBoard.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Pump.h>
#include <kvtest/TesterFirmware.h>

#include <platform/clock.h>
#include <platform/display.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

namespace hl = kvp::headless;
using Panel = CWndOsc_ControlPanel;

constexpr uint64_t kRecordMs = 10000;  // N = 10 s

// The rate a set-up asks the board for (mantissa, decade).
double SetupRate(const sim::Bytes& setup) {
  return setup.size() >= 8 ? setup[6] * std::pow(10.0, setup[7]) : 0.0;
}

// The recorder's end message finishes the transfer, as the analyzer does.
CRecorder* g_recorder = nullptr;
int g_transfers = 0;
LRESULT AnalyzerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ANALYZERRESET && g_recorder && g_recorder->FinishTransfer()) ++g_transfers;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class ScopeRecordingOnBoard : public kvtest::CoreTest {
 protected:
  void TearDown() override {
    Close();
    kvtest::CoreTest::TearDown();
  }

  CMeasureEngine& Engine() { return onBoard->Engine(); }
  sim::BoardModel& Board() { return onBoard->Board(); }

  // The board (with the module or without), opened through the start-up; the pane shown as tab 0
  // with the program's panel and record target; channel A on a range that holds its signal,
  // trigger "Auto", and the scope running at `rate` (rolling at 500 S/s and below).
  void Open(bool engineTester, double rate) {
    onBoard = std::make_unique<kvtest::EngineOnBoard>();
    kvp::ClockUseVirtual(true);
    if (engineTester) kvtest::InstallTesterFirmware();
    Board().Update([&](sim::BoardScenario& s) {
      s.instantAcquisition = false;  // records and parts come at the board clock's pace
      s.engineTesterAttached = engineTester;
      s.channelSignals[0] = sim::SignalSource{sim::Waveform::Sine, 5.0, 0.0, 2.0};
    });
    GlobalProps& props = GetGlobalProps();
    props.m_bInitialized = 0;
    bool started = false;
    kvtest::WithClock([&] { started = RunDeviceStartup(props, 0); });
    ASSERT_TRUE(started);
    ASSERT_EQ(GetMotortesterDevice()->IsReady() != 0, engineTester);

    recorder = std::make_unique<CRecorder>();
    recorder->SetFeedEngine(&Engine());
    const CKelo_DLL& binding = Engine().GetBinding();
    const RecorderLibrary library{binding.Motortester(), binding.MTOscilloscope(), binding.Oscilloscope()};
    recorder->SetLibrary(&library);
    target = std::make_unique<CRecorderRecordTarget>(recorder.get());
    CResourceHolder& holder = GetResourceHolder();
    holder.m_rcClient = CRect(0, 0, 1000, 700);
    holder.m_bNarrowChart = 1;
    ASSERT_TRUE(host.CreateTop(0, 0, 1000, 700));
    pane = std::make_unique<scope::CWndOscPane>(scope::MakeProgramControlPanel(Engine(), *target), &Engine());
    ASSERT_TRUE(pane->Create("Oscilloscope", WS_CHILD | WS_VISIBLE, CRect(0, 30, 1000, 700), &host, 1000));
    pane->Init();
    pane->Activate(1);
    hl::Pump();
    panel = dynamic_cast<Panel*>(&pane->ControlPanel().Window());
    ASSERT_NE(panel, nullptr);

    // Stopped, set up, and run again.
    ASSERT_NO_FATAL_FAILURE(StopScope());
    const int range = FittingRange(props.m_Channels[0], 6.0);
    ASSERT_GE(range, 0);
    props.SetChannelRangeIndex(0, range, TRUE, TRUE);
    props.m_Channels[0].m_nModeEnable = 1;
    props.m_Channels[0].m_nChangeFlags |= CHN_ON;
    props.m_nTriggerMode = 1;
    props.m_nChangeFlags = CHG_ALL;
    pane->OnSystemNotify(notify::kFromScopePane, notify::kSettingsReplaced, 0);
    pane->ControlPanel().Refresh();
    SetSpinner(Panel::kTimeScale, IndexOfRate(rate));
    ASSERT_EQ(props.m_nSlowRateModifier, rate <= 500.0 ? 1 : 0) << "rolling without trigger at 500 S/s and below";
    if (!props.m_bRunning) {
      ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
    }
    ASSERT_TRUE(props.m_bRunning);
    // Records measured at the rate are on the screen.
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] {
      return GetCursorSettings().m_Settings.GetTimeBaseIndex() == IndexOfRate(rate) && ATrace().GetCount() > 100;
    })) << "no screen at " << rate << " S/s";
  }

  // A case of its own: the board and the pane opened as Open does, on globals reset after the case
  // before; the question whether to view the record, once it is taken, answered Yes, and any other
  // box a failure.
  void OpenAnew(bool engineTester, double rate) {
    Close();
    kvtest::ResetCoreGlobals();
    ASSERT_NO_FATAL_FAILURE(Open(engineTester, rate));
    kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall& call) {
      if ((call.type & MB_YESNO) == MB_YESNO) return IDYES;  // view the record
      ADD_FAILURE() << call.text;
      return IDOK;
    });
  }

  // The scope stopped, and the acquisition thread done with its last measurement.
  void StopScope() {
    if (GetGlobalProps().m_bRunning) {
      ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
    }
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return !Engine().IsMeasuring() && !Engine().IsStartPending(); }));
  }

  void Close() {
    kvp::SetMessageBoxResponder(nullptr);
    if (pane) {
      StopMeasurement(Engine());
      kvtest::WithClock([&] { Engine().StopAcquisitionThread(); });
      hl::Pump();
    }
    if (recorder) {
      recorder->SetRingFeed(0);
      recorder->Stop();
    }
    ClearRecordList();
    g_recorder = nullptr;
    pane.reset();
    if (host.GetSafeHwnd()) host.DestroyWindow();
    if (analyzer) DestroyWindow(analyzer);
    analyzer = 0;
    target.reset();
    recorder.reset();
    if (onBoard) kvtest::WithClock([&] { onBoard->Engine().CoreShutdown(); });
    onBoard.reset();
    GetMotortesterDevice()->Reset();
    scope::GetScopeState().Reset();
    kvp::ClockUseVirtual(false);
  }

  static int FittingRange(const CChannelProps& channel, double volts) {
    int fitting = -1;
    for (INT_PTR i = 0; i < channel.m_Ranges.GetSize(); ++i)
      if (channel.m_Ranges[i] >= volts && (fitting < 0 || channel.m_Ranges[i] < channel.m_Ranges[fitting]))
        fitting = static_cast<int>(i);
    return fitting;
  }
  static int IndexOfRate(double rate) {
    const CNxDoubleArray& rates = GetGlobalProps().m_TimeBase.m_Rates;
    for (INT_PTR i = 0; i < rates.GetSize(); ++i)
      if (rates[i] == rate) return static_cast<int>(i);
    ADD_FAILURE() << "no rate " << rate;
    return 0;
  }
  static CMeasure& ATrace() { return *GetTraceList()[0]; }
  // The lowest and highest value among the trace's stored points; false when it has none.
  static bool ValidExtremes(const CSignalData& trace, double& low, double& high) {
    bool any = false;
    for (int i = 0; i < trace.GetCount() && i < trace.m_PointFlags.GetSize(); ++i) {
      if (!trace.m_PointFlags[i]) continue;
      const double v = trace.m_Values[i];
      low = any ? std::min(low, v) : v;
      high = any ? std::max(high, v) : v;
      any = true;
    }
    return any;
  }

  // The next larger range of channel A than the one it has.
  static int LargerRange(const CChannelProps& a) {
    int larger = -1;
    for (INT_PTR i = 0; i < a.m_Ranges.GetSize(); ++i)
      if (a.m_Ranges[i] > a.GetRangeValue() && (larger < 0 || a.m_Ranges[i] < a.m_Ranges[larger]))
        larger = static_cast<int>(i);
    return larger;
  }

  // Waits until the next record has reached the screen; its settings are the display record's.
  static bool NextRecordShown() {
    OscMeasureRecord& shown = GetCursorSettings();
    constexpr int kNoRecordYet = -1234;
    shown.m_nStatus = kNoRecordYet;
    return kvtest::PumpWithClockUntil([&] { return shown.m_nStatus != kNoRecordYet; });
  }

  // Whether the acquisition thread, and the process with it, rests while the next screen is on its
  // way: its start goes out (the module spaces its starts) or is out, with the settings handed
  // back with the screen before, and nothing is sent to the pane meanwhile.
  bool ScreenOnItsWay() {
    return kvtest::WaitForRest() && GetQueueStatus(QS_SENDMESSAGE) == 0 &&
           (Engine().IsMeasuring() || Engine().IsStartPending());
  }

  // The analyzer's part in taking a recording: its window gets the recorder's end message, which
  // finishes the transfer the recorder's start began.
  void TakeRecordsAsTheAnalyzer() {
    WNDCLASS wc{};
    wc.lpfnWndProc = &AnalyzerProc;
    wc.lpszClassName = "ScopeRecordingAnalyzer";
    RegisterClass(&wc);
    analyzer = CreateWindowEx(0, "ScopeRecordingAnalyzer", "", 0, 0, 0, 100, 100, 0, 0, 0, nullptr);
    recorder->m_hAnalyzerWnd = analyzer;
    g_recorder = recorder.get();
    g_transfers = 0;
    ASSERT_EQ(recorder->Start(), 1);
    ASSERT_TRUE(kvtest::PumpUntil([] { return g_transfers == 1; }));
  }

  // Record pressed again ends the recording (the stop waits on nothing: the board's count is taken
  // at once; the clock's time then goes to `stoppedMs`); the analyzer's tab is shown, so the scope
  // stops and its acquisition thread ends its last measurement; and the analyzer takes the
  // records: the recorder reads them back from the board, or converts what the rings hold.
  void StopRecordingAndTakeRecords(uint64_t* stoppedMs = nullptr) {
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
    if (stoppedMs) *stoppedMs = kvp::ClockNowMs();
    ASSERT_EQ(scope::GetScopeState().ScopeRecording.load(), 0);
    StopMeasurement(Engine());
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return !Engine().IsMeasuring() && !Engine().IsStartPending(); }));
    ASSERT_NO_FATAL_FAILURE(TakeRecordsAsTheAnalyzer());
  }

  // A press handed straight to the dispatcher, the value stepping as the button steps it.
  void Press(int id) {
    CXPCtrlBtn* b = panel->Button(id);
    ASSERT_NE(b, nullptr);
    b->data.value = b->data.value + 1 > b->data.max ? b->data.min : b->data.value + 1;
    panel->OnClick(&b->data, b);
  }
  // A spinner turned to the value, as its arrows turn it.
  void SetSpinner(int id, int value) {
    CRepeatCtrl* spinner = panel->Spinner(id);
    spinner->record.value = value;
    panel->OnValueChanged(&spinner->record, spinner);
  }

  std::unique_ptr<kvtest::EngineOnBoard> onBoard;
  std::unique_ptr<CRecorder> recorder;
  std::unique_ptr<CRecorderRecordTarget> target;
  kvtest::HostWindow host;
  std::unique_ptr<scope::CWndOscPane> pane;
  Panel* panel = nullptr;
  HWND analyzer = 0;
};

TEST_F(ScopeRecordingOnBoard, RecordPressedWhileAChangeIsOnItsWayRecordsWithIt) {
  enum class Change { TimeBase, Range };
  // When Record is pressed: before a record measured with the change is shown, the scope going on
  // (rolling) or stopped for the recording through the recorder (once the board has the change);
  // or on the scope stopped just before, whose acquisition thread has not yet taken the restart
  // the change made (held before it reads its command): the recording's start sends the change.
  enum class Moment { BeforeItsRecord, BoardHasIt, ThreadHasNotTakenIt };
  const struct {
    const char* name;
    bool engineTester;
    double runRate;
    Change change;
    double askedRate;
    Moment moment;
  } cases[] = {
      {"rolling, 250 ms/div asked, engine-tester module", true, 500, Change::TimeBase, 200, Moment::BeforeItsRecord},
      {"rolling, another range asked, engine-tester module", true, 500, Change::Range, 500, Moment::BeforeItsRecord},
      {"rolling, 250 ms/div asked, measuring board", false, 500, Change::TimeBase, 200, Moment::BeforeItsRecord},
      {"rolling, another range asked, measuring board", false, 500, Change::Range, 500, Moment::BeforeItsRecord},
      {"through the recorder, 25 ms/div asked, the board has it", false, 1000, Change::TimeBase, 2000,
       Moment::BoardHasIt},
      {"through the recorder, 25 ms/div asked, the thread has not taken it", false, 1000, Change::TimeBase, 2000,
       Moment::ThreadHasNotTakenIt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenAnew(c.engineTester, c.runRate));
    GlobalProps& p = GetGlobalProps();
    const bool rolling = c.askedRate <= 500.0;

    // The change, and Record while it is on its way.
    unsigned reservation = 0;
    if (c.moment == Moment::ThreadHasNotTakenIt) {
      ASSERT_NO_FATAL_FAILURE(StopScope());
      reservation = Engine().ReserveLink(60000);  // the thread makes sure of the link first
    }
    if (c.change == Change::TimeBase) {
      SetSpinner(Panel::kTimeScale, IndexOfRate(c.askedRate));
    } else {
      // The next larger range: the signal stays inside it.
      const CChannelProps& a = p.m_Channels[0];
      int larger = -1;
      for (INT_PTR i = 0; i < a.m_Ranges.GetSize(); ++i)
        if (a.m_Ranges[i] > a.GetRangeValue() && (larger < 0 || a.m_Ranges[i] < a.m_Ranges[larger]))
          larger = static_cast<int>(i);
      ASSERT_GE(larger, 0);
      ASSERT_EQ(a.AllowedRangeIndex(larger), larger);
      SetSpinner(Panel::kChAScale, larger);
    }
    ASSERT_TRUE(p.m_bRunning) << "the change restarts the run";
    if (c.moment == Moment::BoardHasIt) {
      ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return SetupRate(Board().State().lastSetup) == c.askedRate; }));
      ASSERT_NE(GetCursorSettings().m_Settings.GetTimeBaseIndex(), IndexOfRate(c.askedRate)) << "a record came";
    }
    const double range = p.m_Channels[0].GetRangeValue();
    const int askedRange = p.m_Channels[0].m_nRangeIndex;
    if (rolling) {
      ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
    } else {
      kvtest::WithClock([&] { Press(Panel::kBtnRecord); });
    }
    if (reservation) Engine().ReleaseLink(reservation);
    ASSERT_EQ(scope::GetScopeState().ScopeRecording.load(), 1);
    ASSERT_EQ(scope::GetScopeState().RecordingThroughRecorder.load(), 1);
    if (rolling) {
      // N seconds from the first record measured with the change, whose samples are the first the
      // recording takes (give or take a part): the change restarts the board, whose stream begins
      // anew (the module spaces its starts 300 ms after a set-up); what it does not measure
      // meanwhile is in no record.
      ASSERT_TRUE(kvtest::PumpWithClockUntil([&] {
        const CMeasureProps& shown = GetCursorSettings().m_Settings;
        return shown.GetTimeBaseIndex() == IndexOfRate(c.askedRate) && shown.m_Channels[0].m_nRangeIndex == askedRange;
      }));
    }
    // Through the recorder, N seconds from the moment the board began to record (the recording's
    // start waits on the clock for the link).
    const sim::BoardState board = Board().State();
    const uint64_t startMs = rolling ? kvp::ClockNowMs()
                                     : static_cast<uint64_t>(std::llround(board.oscilloscope.recordingStartSeconds * 1000));
    if (!rolling) {
      ASSERT_TRUE(board.oscilloscope.recording);
      EXPECT_EQ(SetupRate(board.lastSetup), c.askedRate) << "the board records at the rate asked";
    }
    if (rolling) {
      ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return kvp::ClockNowMs() - startMs >= kRecordMs; }));
    } else {
      // The board records on its own clock while the scope is stopped and nothing waits on it.
      while (kvp::ClockNowMs() - startMs < kRecordMs) {
        hl::Advance(10);
        hl::Pump();
      }
    }
    // What the scope shows of channel A now: rolling, the newest screen, measured with the
    // change; through the recorder, nothing (the board's sine of 5 V stands for it).
    double shownMax = 5.0, shownMin = -5.0;
    if (rolling) {
      ASSERT_TRUE(ValidExtremes(ATrace(), shownMin, shownMax));
    }
    // Record again; the analyzer takes the records.
    uint64_t stoppedMs = 0;
    ASSERT_NO_FATAL_FAILURE(StopRecordingAndTakeRecords(&stoppedMs));
    const uint64_t recordedMs = stoppedMs - startMs;

    // Every record holds rate x N samples, give or take a part (the module's come 300 ms apart).
    const CRecordList& list = GetRecordList();
    ASSERT_GE(list.GetSize(), 1);
    const double expected = recordedMs / 1000.0 * c.askedRate;
    for (INT_PTR k = 0; k < list.GetSize(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(list[k]->m_dSampleRate, c.askedRate);
      EXPECT_NEAR(list[k]->GetPointCount(), expected, 0.4 * c.askedRate);
    }
    // The analyzer's length, "m:ss.mmm'", is the time recorded.
    const std::string length = (LPCSTR)recorder->GetLengthText();
    int minutes = -1, seconds = -1, ms = -1;
    ASSERT_EQ(std::sscanf(length.c_str(), "%d:%d.%d'", &minutes, &seconds, &ms), 3) << length;
    EXPECT_NEAR((minutes * 60 + seconds) * 1000 + ms, static_cast<double>(recordedMs), 400.0) << length;
    // Channel A's record is scaled by the range its samples were measured in: its values span
    // what the scope showed.
    const CRecord& a = *list[0];
    EXPECT_EQ(a.m_nChannel, 0);
    EXPECT_EQ(a.m_dFullScale, range);
    double high = -1e9, low = 1e9;
    for (int i = 0; i < a.GetPointCount(); ++i) {
      if (!a.IsPointValid(i)) continue;
      high = std::max(high, a.GetPointValue(i));
      low = std::min(low, a.GetPointValue(i));
    }
    const double tolerance = 0.05 * std::max(std::abs(shownMax), std::abs(shownMin)) + 0.05;
    EXPECT_NEAR(high, shownMax, tolerance);
    EXPECT_NEAR(low, shownMin, tolerance);
  }
}

// The scope runs at 100 kS/s in "Auto" (the records are filled from the running scope, a screen
// after another) and the next screen is on its way, measured at channel A's range. The user asks
// for the next larger range, which in "Auto" restarts nothing, and presses Record: that screen
// comes after the Record, measured at the range before. Read back at the record's range its
// samples would show a larger signal than the scope measured; the record holds only the screens
// measured at its range, and its values span what the scope shows.
TEST_F(ScopeRecordingOnBoard, AScreenMeasuredBeforeTheRecordAndReadAfterItStaysOutOfTheRecord) {
  const struct {
    const char* name;
    bool engineTester;
  } cases[] = {{"measuring board", false}, {"engine-tester module", true}};
  constexpr double kRate = 100000.0;
  constexpr int kScreensAfter = 3;  // screens measured at the asked range while recording
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenAnew(c.engineTester, kRate));
    // On the measuring board a sine of 5 V, of which a screen of 10 ms holds ten periods.
    Board().Update([](sim::BoardScenario& s) { s.channelSignals[0] = sim::SignalSource{sim::Waveform::Sine, 5.0, 0.0, 1000.0}; });
    GlobalProps& p = GetGlobalProps();
    // A screen of the sine at the range before, so that the one on its way is too.
    ASSERT_TRUE(NextRecordShown());
    const int before = p.m_Channels[0].m_nRangeIndex;
    ASSERT_EQ(GetCursorSettings().m_Settings.m_Channels[0].m_nRangeIndex, before);
    // The next screen is on its way with the settings of the one before: the board delivers it
    // only as its clock moves on.
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return ScreenOnItsWay(); }));

    const int asked = LargerRange(p.m_Channels[0]);
    ASSERT_GE(asked, 0);
    ASSERT_EQ(p.m_Channels[0].AllowedRangeIndex(asked), asked);
    SetSpinner(Panel::kChAScale, asked);
    ASSERT_TRUE(p.m_bRunning);
    const double range = p.m_Channels[0].GetRangeValue();
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
    ASSERT_EQ(scope::GetScopeState().ScopeRecording.load(), 1);
    ASSERT_EQ(scope::GetScopeState().RecordingThroughRecorder.load(), 0);

    // The screen on its way, read after the Record, was measured at the range before.
    ASSERT_TRUE(NextRecordShown());
    ASSERT_EQ(GetCursorSettings().m_Settings.m_Channels[0].m_nRangeIndex, before) << "no screen crossed the Record";
    // Then screens at the asked range.
    for (int shown = 0; shown < kScreensAfter;) {
      ASSERT_TRUE(NextRecordShown());
      if (GetCursorSettings().m_Settings.m_Channels[0].m_nRangeIndex == asked) ++shown;
    }
    double shownMax = 0.0, shownMin = 0.0;
    ASSERT_TRUE(ValidExtremes(ATrace(), shownMin, shownMax));
    // Record again; the analyzer takes the records: the recorder converts what the rings hold.
    ASSERT_NO_FATAL_FAILURE(StopRecordingAndTakeRecords());

    // Whole screens of 1000 samples, each with its gap pair (two points of 0), all measured at the
    // record's range: their values span what the scope showed.
    const CRecordList& list = GetRecordList();
    ASSERT_GE(list.GetSize(), 1);
    const CRecord& a = *list[0];
    EXPECT_EQ(a.m_nChannel, 0);
    EXPECT_EQ(a.m_dSampleRate, kRate);
    EXPECT_EQ(a.m_dFullScale, range);
    EXPECT_GE(a.GetPointCount(), kScreensAfter * 1002);
    EXPECT_EQ(a.GetPointCount() % 1002, 0);
    auto gap = [&](int i) { return i + 1 < a.GetPointCount() && CRecord::IsGapAt(a.GetRaw(i), a.GetRaw(i + 1)); };
    double high = -1e9, low = 1e9;
    for (int i = 0; i < a.GetPointCount(); ++i) {
      if (gap(i) || (i > 0 && gap(i - 1)) || !a.IsPointValid(i)) continue;
      high = std::max(high, a.GetPointValue(i));
      low = std::min(low, a.GetPointValue(i));
    }
    const double tolerance = 0.05 * std::max(std::abs(shownMax), std::abs(shownMin)) + 0.05;
    EXPECT_NEAR(high, shownMax, tolerance);
    EXPECT_NEAR(low, shownMin, tolerance);
  }
}

// The scope runs at 100 kS/s in "Auto" (the records are filled from the running scope) with a
// positive DC level on channel A, and the user presses Invert while recording (the button stays
// enabled): the screens after it are shown turned. The record keeps the sign the channel was shown
// with when the recording started: its samples all read the one level (positive, or negative when
// A was shown inverted then), and its limits are those of the channel as it was then (swapped for
// an inverted one), not as it is when the analyzer takes the record.
TEST_F(ScopeRecordingOnBoard, AnInvertPressedWhileRecordingLeavesTheRecordOneSign) {
  const struct {
    const char* name;
    bool engineTester;
    bool invertedAtStart;  // A shown inverted when Record is pressed; the press while recording turns it back
  } cases[] = {{"measuring board", false, false},
               {"engine-tester module", true, false},
               {"measuring board, inverted at the start", false, true},
               {"engine-tester module, inverted at the start", true, true}};
  constexpr double kRate = 100000.0;
  constexpr int kScreens = 2;  // shown before and after the press while recording
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenAnew(c.engineTester, kRate));
    Board().Update([](sim::BoardScenario& s) {
      s.channelSignals[0] = sim::SignalSource{sim::Waveform::Dc, 0.0, 1.0, 0.0};
    });
    GlobalProps& p = GetGlobalProps();
    if (c.invertedAtStart) {
      ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnInvert));
      do {
        ASSERT_TRUE(NextRecordShown());
      } while (!GetCursorSettings().m_Settings.m_Channels[0].m_bInverted);
    }
    ASSERT_TRUE(NextRecordShown());
    ASSERT_EQ(p.m_Channels[0].m_bInverted != 0, c.invertedAtStart);
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
    ASSERT_EQ(scope::GetScopeState().ScopeRecording.load(), 1);
    ASSERT_EQ(scope::GetScopeState().RecordingThroughRecorder.load(), 0);
    for (int shown = 0; shown < kScreens; ++shown) ASSERT_TRUE(NextRecordShown());

    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnInvert));
    ASSERT_EQ(p.m_Channels[0].m_bInverted != 0, !c.invertedAtStart);
    for (int shown = 0; shown < kScreens;) {
      ASSERT_TRUE(NextRecordShown());
      if ((GetCursorSettings().m_Settings.m_Channels[0].m_bInverted != 0) != c.invertedAtStart) ++shown;
    }
    // Record again; the analyzer takes the records while the channel is shown the other way.
    ASSERT_NO_FATAL_FAILURE(StopRecordingAndTakeRecords());
    const CRecordList& list = GetRecordList();
    ASSERT_EQ(list.GetSize(), 1);
    const CRecord& a = *list[0];
    ASSERT_GE(a.GetPointCount(), 2 * kScreens * 1002) << "screens from before and after the press";
    auto gap = [&](int i) { return i + 1 < a.GetPointCount() && CRecord::IsGapAt(a.GetRaw(i), a.GetRaw(i + 1)); };
    int positive = 0, negative = 0;
    double high = -1e9, low = 1e9;
    for (int i = 0; i < a.GetPointCount(); ++i) {
      if (gap(i) || (i > 0 && gap(i - 1)) || !a.IsPointValid(i)) continue;
      (a.GetPointValue(i) > 0.0 ? positive : negative) += 1;
      high = std::max(high, a.GetPointValue(i));
      low = std::min(low, a.GetPointValue(i));
    }
    EXPECT_GE(c.invertedAtStart ? negative : positive, 2 * kScreens * 1000);
    EXPECT_EQ(c.invertedAtStart ? positive : negative, 0)
        << "samples stored with the sign the channel got while recording";
    EXPECT_LT(high - low, 0.1) << "one DC level throughout";
    // The limits as the library has them for the channel, swapped for a record of an inverted one.
    const CKelo_DLL& binding = Engine().GetBinding();
    int16_t upper = 0x7FFF, lower = -0x8000;
    ASSERT_EQ(c.engineTester ? binding.MTOscilloscope()->ReadSaturationData(0, &upper, &lower)
                             : binding.Oscilloscope()->ReadSaturationData(0, &upper, &lower),
              0);
    EXPECT_EQ(a.m_nRawUpper, c.invertedAtStart ? -lower : upper);
    EXPECT_EQ(a.m_nRawLower, c.invertedAtStart ? -upper : lower);
  }
}

}  // namespace
