// The scope pane with the program's control panel over the real measurement library on the
// in-process simulated board (a 1 kHz sine on A, a 500 Hz square on B), worked through the
// panel's buttons as the user works them: run, single shot, autoset, saved signals from a file,
// slots and settings files loaded with another probe, record pressed at any moment after run, the
// level thumbs, printing, inversion, zoom and the engine tester's probe button. Checks read the
// settings, the window tree, the drawn-text log, the board's set-ups and a few pixels of the chart.
#include <scope/ApplySnapshot.h>
#include <scope/ScopeState.h>
#include <scope/SavedScopeText.h>
#include <scope/pane/ControlPanel.h>
#include <scope/pane/EngineControlPanelDevice.h>
#include <scope/pane/PanelRecording.h>
#include <scope/pane/ProgramControlPanel.h>
#include <scope/pane/WndOscPane.h>

#include <core/DeviceStartup.h>
#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/Measure.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>
#include <core/Messages.h>
#include <core/MotortesterData.h>
#include <core/Notify.h>
#include <core/OscScale.h>
#include <core/ProbeKind.h>
#include <core/Reg.h>
#include <core/ResourceHolder.h>
#include <core/SavedScope.h>

#include "OnBoardChecks.h"

#include <kvtest/CoreGlobals.h>
#include <kvtest/EngineOnBoard.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Pump.h>
#include <kvtest/RepaintCompare.h>
#include <kvtest/ScopeStandIns.h>
#include <kvtest/Screenshots.h>
#include <kvtest/Shell.h>
#include <kvtest/TesterFirmware.h>

#include <platform/clock.h>
#include <platform/controls.h>
#include <platform/display.h>
#include <platform/filedialog.h>
#include <platform/print.h>
#include <platform/textlog.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using scope_test::FittingRange;
using scope_test::TraceFilled;

namespace fs = std::filesystem;
namespace hl = kvp::headless;
using Panel = CWndOsc_ControlPanel;

constexpr double kSineHz = 1000.0;
constexpr double kSquareHz = 500.0;

class NoCups : public kvp::print::CupsBackend {
 public:
  bool DefaultDestination(kvp::print::CupsDestination*) override { return false; }
  bool Submit(const std::string&, const std::string&, const std::string&, int) override { return false; }
};

// The pane, counting the records the acquisition thread hands it and the slides of the undocked
// panel that ended with the panel in (the panel hides itself again a few seconds later), and
// letting the test act just before the next record reaches it: what the user does while that
// record is on its way.
//
// Paced, it lets the acquisition thread hand a record over only once the GUI thread has found its
// queue empty since the record before: a timer fires only then. The board's pace alone gives no
// such moment on a machine that shows a record more slowly than the board measures one, and the
// pane's own timers (the panel's slide) would wait behind the records for as long as they come.
class CountingPane : public scope::CWndOscPane {
 public:
  using CWndOscPane::CWndOscPane;
  int records = 0;
  int panelSlidIn = 0;
  std::function<void()> beforeNextRecord;

  void PaceRecords(bool on) {
    {
      std::lock_guard<std::mutex> lock(paceLock_);
      paced_ = on;
      queueRanDry_ = false;
    }
    paceChanged_.notify_all();
    if (on) {
      SetTimer(kTimerQueueDry, 1, nullptr);
    } else {
      KillTimer(kTimerQueueDry);
    }
  }

  // Where the acquisition thread can be held on its way to a start: having taken the run command,
  // before it asks for the settings; with the answer in hand, before it sends them to the board and
  // starts; or having handed a record over, with the settings the pane handed back.
  enum class Hold { None, BeforeQuery, AfterAnswer, AfterRecord };
  // Holds the thread at the next pass by `at` (None: nowhere).
  void HoldThread(Hold at) {
    std::lock_guard<std::mutex> lock(holdLock_);
    hold_ = at;
    held_ = letGo_ = passed_ = false;
  }
  // The thread has come to the hold (the GUI thread's queue is served meanwhile).
  bool ThreadHeld() {
    return kvtest::PumpUntil([this] {
      std::lock_guard<std::mutex> lock(holdLock_);
      return held_;
    }, 60);
  }
  // The held thread goes on, but only once this (GUI) thread next serves sends: inside what the
  // test does next when that waits serving sends, else after it.
  void LetThreadGo() {
    {
      std::lock_guard<std::mutex> lock(holdLock_);
      letGo_ = true;
    }
    holdChanged_.notify_all();
  }

  // The held thread has gone on (this thread served its send).
  bool ThreadPassed() {
    return kvtest::PumpUntil([this] {
      std::lock_guard<std::mutex> lock(holdLock_);
      return passed_;
    }, 60);
  }

  // On the acquisition thread.
  int OnOscQuerySettings(CMeasureProps& settings, int command) override {
    HoldHere(Hold::BeforeQuery);
    const int answer = CWndOscPane::OnOscQuerySettings(settings, command);
    HoldHere(Hold::AfterAnswer);
    return answer;
  }
  int OnOscData(AcquisitionRecord& record) override {
    {
      std::unique_lock<std::mutex> lock(paceLock_);
      paceChanged_.wait(lock, [this] { return !paced_ || queueRanDry_; });
      queueRanDry_ = false;
    }
    const int answer = CWndOscPane::OnOscData(record);
    HoldHere(Hold::AfterRecord);
    return answer;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER && wParam == kTimerQueueDry) {
      {
        std::lock_guard<std::mutex> lock(paceLock_);
        queueRanDry_ = true;
      }
      paceChanged_.notify_all();
      return 0;
    }
    if (message == WM_OSCMEASURE && (wParam == scope::OSC_RECORD || wParam == scope::OSC_LAST_RECORD)) {
      ++records;
      if (beforeNextRecord) {
        const std::function<void()> act = std::move(beforeNextRecord);
        beforeNextRecord = nullptr;
        act();
      }
    }
    const bool wasIn = (m_options & OPT_PANEL_IN) != 0;
    const LRESULT result = CWndOscPane::WindowProc(message, wParam, lParam);
    if (message == WM_TIMER && wParam == kTimerSlideIn && !wasIn && (m_options & OPT_PANEL_IN)) ++panelSlidIn;
    return result;
  }

 private:
  void HoldHere(Hold at) {
    {
      std::unique_lock<std::mutex> lock(holdLock_);
      if (hold_ != at) return;
      hold_ = Hold::None;
      held_ = true;
      holdChanged_.wait(lock, [this] { return letGo_; });
    }
    ::SendMessage(GetSafeHwnd(), WM_NULL, 0, 0);
    std::lock_guard<std::mutex> lock(holdLock_);
    passed_ = true;
  }

  static constexpr UINT_PTR kTimerQueueDry = 100;  // beside the pane's own timers
  std::mutex holdLock_;
  std::condition_variable holdChanged_;
  Hold hold_ = Hold::None;
  bool held_ = false;
  bool letGo_ = false;
  bool passed_ = false;
  std::mutex paceLock_;
  std::condition_variable paceChanged_;
  bool paced_ = false;
  bool queueRanDry_ = false;
};

bool Logged(HWND window, const std::string& text) {
  for (const kvp::DrawnText& t : kvp::DrawnTexts(window))
    if (t.text == text) return true;
  return false;
}

bool LoggedPrefix(HWND window, const std::string& prefix) {
  for (const kvp::DrawnText& t : kvp::DrawnTexts(window))
    if (t.text.rfind(prefix, 0) == 0) return true;
  return false;
}

bool IsFileDialog(HWND w) { return w && ::GetDlgItem(w, lst1) && ::GetDlgItem(w, edt1); }

// The question after a recording through the recorder is answered "No" (the records go, the scope
// runs again); any other box is a failure.
void AnswerRecordingQuestionNo() {
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall& call) {
    if ((call.type & MB_YESNO) == MB_YESNO) return IDNO;
    ADD_FAILURE() << call.text;
    return IDOK;
  });
}

// Answers the next file dialog with `path` (put in the name box, then Enter) once it is the active
// window; a dialog that never opens is a failure.
void AnswerFileDialog(const std::string& path, int turns = 50) {
  hl::RunInLoop([path, turns] {
    const HWND dlg = ::GetActiveWindow();
    if (!IsFileDialog(dlg)) {
      if (turns > 0) AnswerFileDialog(path, turns - 1);
      else ADD_FAILURE() << "the file dialog did not open";
      return;
    }
    const HWND name = ::GetDlgItem(dlg, edt1);
    ::SetWindowText(name, path.c_str());
    ::SetFocus(name);
    hl::PressKey(VK_RETURN, 0, '\r');
  });
}

class PaneScenariosOnBoard : public kvtest::CoreTest {
 protected:
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    scope::GetScopeState().Reset();
    onBoard = std::make_unique<kvtest::EngineOnBoard>();
    // Records at the board's pace, so the GUI thread's queue runs dry between them.
    onBoard->Board().Update([](sim::BoardScenario& s) {
      s.instantAcquisition = false;
      s.channelSignals[0] = sim::SignalSource{sim::Waveform::Sine, 5.0, 0.0, kSineHz};
      s.channelSignals[1] = sim::SignalSource{sim::Waveform::Square, 2.0, 0.5, kSquareHz};
    });
    folder = fs::path(std::getenv("HOME")) / "scope-scenarios";
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (pane) {
      pane->PaceRecords(false);
      pane->LetThreadGo();
      Engine().StopAcquisitionThread();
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

  CMeasureEngine& Engine() { return onBoard->Engine(); }

  // The board opened through the start-up and the pane with the program's panel on the host,
  // shown as tab 0: showing it starts the run, and the Run button stops it again. Then both
  // channels on ranges that hold the signals, trigger "Auto".
  void Open() {
    GlobalProps& props = GetGlobalProps();
    props.m_bInitialized = 0;
    ASSERT_TRUE(RunDeviceStartup(props, 0));
    CResourceHolder& holder = GetResourceHolder();
    holder.m_rcClient = CRect(0, 0, 1000, 700);
    holder.m_bNarrowChart = 1;
    ASSERT_TRUE(host.CreateTop(0, 0, 1000, 700));
    CMeasureEngine* engine = &Engine();
    pane = std::make_unique<CountingPane>(scope::MakeProgramControlPanel(*engine, records), engine);
    ASSERT_TRUE(pane->Create("Oscilloscope", WS_CHILD | WS_VISIBLE, CRect(0, 30, 1000, 700), &host, 1000));
    pane->Init();
    pane->Activate(1);
    hl::Pump();
    panel = dynamic_cast<Panel*>(&pane->ControlPanel().Window());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsWindowVisible());
    ASSERT_TRUE(props.m_bRunning) << "the shown scope runs";
    // Stopped while a record of that run is on its way: the thread hands it over and starts
    // nothing more, so no record of this run reaches the pane after Open (stopped at any other
    // moment, the run's last record could come later, among the records a test counts).
    pane->beforeNextRecord = [this] { Press(Panel::kBtnRun); };
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !pane->beforeNextRecord; }, 60));
    ASSERT_FALSE(props.m_bRunning);
    hl::Pump();

    for (int ch = 0; ch < 2; ++ch) {
      const int range = FittingRange(props.m_Channels[ch], 6.0);
      ASSERT_GE(range, 0);
      props.SetChannelRangeIndex(ch, range, TRUE, TRUE);
      props.m_Channels[ch].m_nModeEnable = 1;
      props.m_Channels[ch].m_nChangeFlags |= CHN_ON;
    }
    props.m_nTriggerMode = 1;
    props.m_nChangeFlags = CHG_ALL;
    pane->OnSystemNotify(notify::kFromScopePane, notify::kSettingsReplaced, 0);
    pane->ControlPanel().Refresh();
    hl::Pump();
    pane->records = 0;
  }

  // A click in the middle of the control, as the user makes it.
  void Click(int id) {
    CWnd* control = panel->Control(id);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsWindowVisible()) << id;
    CRect r;
    control->GetClientRect(&r);
    hl::Click(control->GetSafeHwnd(), r.CenterPoint());
  }
  // A click, then the queue is served until its effect shows: while records keep the GUI thread
  // busy the click may wait its turn behind them.
  template <typename Pred>
  void ClickUntil(int id, Pred done) {
    ASSERT_NO_FATAL_FAILURE(Click(id));
    ASSERT_TRUE(kvtest::PumpUntil(done, 60)) << id;
  }
  // The tooltip text the pane gives a strip (empty when it gives none).
  std::string Tooltip(CWnd& strip) {
    NMTTDISPINFOA info{};
    info.hdr.idFrom = strip.GetSafeHwnd();
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = TTF_IDISHWND;
    pane->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    return info.lpszText ? std::string(info.lpszText) : std::string();
  }
  // A press handed straight to the dispatcher, the value stepping as the button steps it: for the
  // commands that open a modal dialog or box (whose scripted answer is queued first), and for
  // presses while the board runs, when a click would queue behind the records.
  void Press(int id) {
    CXPCtrlBtn* b = panel->Button(id);
    ASSERT_NE(b, nullptr);
    b->data.value = b->data.value + 1 > b->data.max ? b->data.min : b->data.value + 1;
    panel->OnClick(&b->data, b);
  }

  void RunUntilBothTraces() {
    ASSERT_NO_FATAL_FAILURE(ClickUntil(Panel::kBtnRun, [] { return GetGlobalProps().m_bRunning != 0; }));
    ASSERT_TRUE(kvtest::PumpUntil([] { return TraceFilled(0) && TraceFilled(1); }, 60));
  }
  // Stops the run as one of its records arrives: the thread hands that record over and starts
  // nothing more, so no record of the stopped run comes after what the test does next (stopped at
  // any other moment, its last record could come after a load and show its own settings).
  void Stop() {
    if (GetGlobalProps().m_bRunning) {
      pane->beforeNextRecord = [this] { Press(Panel::kBtnRun); };
      ASSERT_TRUE(kvtest::PumpUntil([&] { return !pane->beforeNextRecord; }, 60));
    }
    EXPECT_FALSE(GetGlobalProps().m_bRunning);
    hl::Pump();
  }

  // `count` more records of the run.
  void Records(int count) {
    const int seen = pane->records;
    ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->records >= seen + count; }, 60));
  }

  // Pixels of the colour inside the chart.
  int ChartPixels(COLORREF colour) {
    pane->RedrawAll();
    const CRect chart = pane->ChartRect();
    const HWND w = pane->m_chart.GetSafeHwnd();
    int n = 0;
    for (int y = 0; y < chart.Height(); ++y)
      for (int x = 0; x < chart.Width(); x += 2)
        if (kvp::WindowPixel(w, x, y) == colour) ++n;
    return n;
  }

  // Drags the level thumb of the kind by dy pixels on the level-marker ruler; `position` is the
  // chart position (0 bottom, 100 top) of the pixel it was dropped at.
  void DragThumb(int kind, int dy, int* position) {
    COscCursorRuler& ruler = pane->m_cursorRuler;
    const COscCursorRuler::CursorData* thumb = nullptr;
    for (int i = 0; i < ruler.GetCount(); ++i)
      if (ruler.GetItem(i)->m_nKind == kind) thumb = ruler.GetItem(i);
    ASSERT_NE(thumb, nullptr);
    const RECT r = thumb->rect;
    ASSERT_LT(r.top, r.bottom) << "the thumb is placed";
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    hl::MoveMouseTo(ruler.GetSafeHwnd(), at);
    hl::PressButton(hl::Button::Left);
    hl::MoveMouseTo(ruler.GetSafeHwnd(), POINT{at.x, at.y + dy / 2});
    hl::MoveMouseTo(ruler.GetSafeHwnd(), POINT{at.x, at.y + dy});
    hl::ReleaseButton(hl::Button::Left);
    const COscScale& scale = GetOscScale();
    // The position counts hundredths of the chart's height down from its top edge.
    *position = static_cast<int>((at.y + dy - scale.m_dPercentPixelFrom) * scale.m_dPercentPerPixel +
                                 scale.m_dPercentFirst);
  }

  // What the pane wrote to its error log (empty when it wrote nothing).
  std::string ErrorLog() {
    std::ifstream in(pane->GetErrorLogPath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void Screenshot(const char* name) {
    pane->RedrawAll();
    hl::Pump();
    EXPECT_TRUE(kvp::SaveWindowPng(host.GetSafeHwnd(), kvtest::ScreenshotPath(name).c_str()));
  }

  // A spinner turned to the value, as its arrows turn it.
  void SetSpinner(int id, int value) {
    CRepeatCtrl* spinner = panel->Spinner(id);
    spinner->record.value = value;
    spinner->Redraw();
    panel->OnValueChanged(&spinner->record, spinner);
  }
  void SetTimeBase(int index) { SetSpinner(Panel::kTimeScale, index); }
  int IndexOfRate(double rate) {
    const CNxDoubleArray& rates = GetGlobalProps().m_TimeBase.m_Rates;
    for (INT_PTR i = 0; i < rates.GetSize(); ++i)
      if (rates[i] == rate) return static_cast<int>(i);
    ADD_FAILURE() << "no rate " << rate;
    return 0;
  }
  // The slowest time base that does not roll (the one after it, to the left, rolls).
  int SlowestNonRollingIndex() {
    const CNxDoubleArray& rates = GetGlobalProps().m_TimeBase.m_Rates;
    for (INT_PTR i = 0; i < rates.GetSize(); ++i)
      if (rates[i] > 500.0) return static_cast<int>(i);
    ADD_FAILURE() << "no rate above 500";
    return 0;
  }
  // A click on a spinner's first arrow (up; left on a horizontal spinner, which steps down) or on
  // its second one.
  void ClickArrow(int id, bool first) {
    CRepeatCtrl& spinner = *panel->Spinner(id);
    CRect client;
    spinner.GetClientRect(&client);
    const auto arrows = LayoutArrows(client, spinner.orientation, false);
    const RECT r = first ? arrows.first : arrows.second;
    hl::Click(spinner.GetSafeHwnd(), CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  // What the trigger section shows, as one line for a failure message.
  struct TriggerSection {
    std::string title;
    int modeShown = 0, rollShown = 0;  // 0 or 1, as the failure message prints them
    int enabled[5] = {};
    int markersShown[2] = {};
  };
  TriggerSection ShownTriggerSection() {
    TriggerSection t;
    CString title;
    panel->Title(Panel::kTitleTrigger).GetWindowText(title);
    t.title = title.GetString();
    t.modeShown = panel->Button(Panel::kTriggerMode)->IsWindowVisible() ? 1 : 0;
    t.rollShown = panel->Button(Panel::kRollMode)->IsWindowVisible() ? 1 : 0;
    t.enabled[0] = panel->Spinner(Panel::kTriggerPos)->record.enabled ? 1 : 0;
    t.enabled[1] = panel->Spinner(Panel::kTriggerLevel)->record.enabled ? 1 : 0;
    t.enabled[2] = panel->Button(Panel::kTriggerUpDown)->data.enabled ? 1 : 0;
    t.enabled[3] = panel->Button(Panel::kTriggerSource)->data.enabled ? 1 : 0;
    t.enabled[4] = panel->Button(Panel::kTriggerSensitiv)->data.enabled ? 1 : 0;
    const GlobalProps& p = GetGlobalProps();
    t.markersShown[0] = p.m_Styles[GlobalProps::STYLE_TRIGGER_POSITION].m_nFlags & 1;
    t.markersShown[1] = p.m_Styles[GlobalProps::STYLE_TRIGGER_LEVEL].m_nFlags & 1;
    return t;
  }
  // The trigger section and the chart's trigger markers as the roll mode wants them: roll mode 0
  // (the trigger mode button, every trigger control at hand, both markers) or rolling without
  // trigger (the roll button, the trigger controls greyed, no markers).
  ::testing::AssertionResult ShowsRollState(bool rolling) {
    const TriggerSection t = ShownTriggerSection();
    const bool all = t.enabled[0] && t.enabled[1] && t.enabled[2] && t.enabled[3] && t.enabled[4];
    const bool none = !t.enabled[0] && !t.enabled[1] && !t.enabled[2] && !t.enabled[3] && !t.enabled[4];
    const bool ok = rolling ? t.title == "TRIGGER MENU - ROLL" && !t.modeShown && t.rollShown && none &&
                                  !t.markersShown[0] && !t.markersShown[1]
                            : t.title == "TRIGGER MENU" && t.modeShown && !t.rollShown && all && t.markersShown[0] &&
                                  t.markersShown[1];
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "title \"" << t.title << "\", mode button " << t.modeShown << ", roll button " << t.rollShown
           << ", trigger controls enabled " << t.enabled[0] << t.enabled[1] << t.enabled[2] << t.enabled[3]
           << t.enabled[4] << ", markers " << t.markersShown[0] << t.markersShown[1];
  }

  std::unique_ptr<kvtest::EngineOnBoard> onBoard;
  kvtest::CStandInRecordTarget records;
  kvtest::HostWindow host;
  std::unique_ptr<CountingPane> pane;
  Panel* panel = nullptr;
  fs::path folder;
};

TEST_F(PaneScenariosOnBoard, RunDrawsBothTracesInTheirColoursWithRunOnTop) {
  ASSERT_NO_FATAL_FAILURE(Open());
  kvp::StartTextLog();
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  EXPECT_GT(ChartPixels(GetSchemeColor(4)), 50);
  EXPECT_GT(ChartPixels(GetSchemeColor(5)), 50);
  pane->m_stripTop.Redraw();
  EXPECT_TRUE(LoggedPrefix(pane->m_stripTop.GetSafeHwnd(), "Run"));
  EXPECT_TRUE(Logged(pane->m_stripTop.GetSafeHwnd(), "Auto"));
  EXPECT_STREQ(panel->FaceText(Panel::kBtnRun).GetString(), "Stop");
  // The button stops the run: the top strip says so.
  Stop();
  kvp::ClearTextLog();
  pane->m_stripTop.Redraw();
  EXPECT_TRUE(LoggedPrefix(pane->m_stripTop.GetSafeHwnd(), "Stop"));
  EXPECT_FALSE(LoggedPrefix(pane->m_stripTop.GetSafeHwnd(), "Run"));
}

// A 50 A clamp on channel A accepts the ranges 2..7 of the ten: the "ChAScale" spinner offers
// those only, clicks on its down arrow stop at the lowest, and Run measures without a box.
TEST_F(PaneScenariosOnBoard, AClampOffersOnlyTheRangesItAccepts) {
  onBoard->Board().Update([](sim::BoardScenario& s) { s.channelProbeCodes[0] = 4; });
  ASSERT_NO_FATAL_FAILURE(Open());
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDOK; });
  const CChannelProps& a = GetGlobalProps().m_Channels[0];
  ASSERT_EQ(a.m_Ranges.m_nKind, 2);
  CRepeatCtrl& scale = *panel->Spinner(Panel::kChAScale);
  EXPECT_EQ(scale.record.min, 2);
  EXPECT_EQ(scale.record.max, 7);
  CRect client;
  scale.GetClientRect(&client);
  const RECT down = LayoutArrows(client, scale.orientation, false).second;
  for (int click = 0; click < 10; ++click)
    hl::Click(scale.GetSafeHwnd(), CPoint((down.left + down.right) / 2, (down.top + down.bottom) / 2));
  hl::Pump();
  EXPECT_EQ(scale.record.value, 2);
  EXPECT_EQ(a.m_nRangeIndex, 2);
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  EXPECT_TRUE(GetGlobalProps().m_bRunning);
  EXPECT_TRUE(kvp::MessageBoxLog().empty()) << kvp::MessageBoxLog().front().text;
  EXPECT_FALSE(fs::exists(pane->GetErrorLogPath()));
}

// A settings file loaded while the scope stands still: no record comes to bring the file's
// settings to the screen, so the pane's own copy is refreshed from them. The "Bottom" strip shows
// the file's time base and coupling, and the display record (which the probe check reads) holds
// them, not those of the last run.
TEST_F(PaneScenariosOnBoard, ASettingsFileLoadedWhileStoppedShowsItsTimeBaseAndCoupling) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  auto setTimeBase = [&](int index) {
    CRepeatCtrl* spinner = panel->Spinner(Panel::kTimeScale);
    spinner->record.value = index;
    panel->OnValueChanged(&spinner->record, spinner);
  };
  // The user's settings, measured once (a file holds the time base records came at).
  const int saved = 9, other = 11;
  setTimeBase(saved);  // in "Auto" a new time base starts the run
  if (!p.m_bRunning) {
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  }
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == saved; }, 60));
  Stop();
  scope::CEngineSnapshotDevice device(Engine());
  const std::string oss = (folder / "slow.oss").string();
  ASSERT_TRUE(scope::SaveSettingsFile(oss.c_str(), *panel, device).m_bOk);
  // The user goes on: DC on A, the trigger on B, another time base (which runs), a stop.
  Press(Panel::kChAMode);
  ASSERT_EQ(p.m_Channels[0].m_nCoupling, 1);
  Press(Panel::kTriggerSource);
  ASSERT_EQ(p.m_nTriggerSourceKind, 1);
  setTimeBase(other);
  if (!p.m_bRunning) {
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  }
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == other; }, 60));
  Stop();
  hl::Pump();

  ASSERT_TRUE(scope::LoadSettingsFile(oss.c_str(), *panel, device).m_bOk);
  hl::Pump();
  EXPECT_FALSE(p.m_bRunning) << "saved while stopped";
  const CMeasureProps& shown = GetCursorSettings().m_Settings;
  EXPECT_EQ(shown.GetTimeBaseIndex(), saved);
  EXPECT_EQ(shown.m_Channels[0].m_nCoupling, 0);
  EXPECT_EQ(shown.m_nTriggerSourceKind, 0);
  EXPECT_EQ(shown.m_nTriggerChannel, 0);
  kvp::StartTextLog();
  pane->m_stripBottom.Redraw();
  const std::string time = std::string(p.FormatTimePerDiv().GetString()) + "/div";
  EXPECT_TRUE(Logged(pane->m_stripBottom.GetSafeHwnd(), time)) << time;
  EXPECT_TRUE(LoggedPrefix(pane->m_stripBottom.GetSafeHwnd(), "A: ~ "));
}

TEST_F(PaneScenariosOnBoard, SingleShowsOneRecordAndTheRunEnds) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // "Auto" -> "Single" on the mode button, then Run takes one shot.
  ASSERT_NO_FATAL_FAILURE(ClickUntil(Panel::kTriggerMode, [] { return GetGlobalProps().m_nTriggerMode == 2; }));
  Click(Panel::kBtnRun);
  ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->records >= 1 && !GetGlobalProps().m_bRunning; }, 60));
  hl::Pump();
  EXPECT_EQ(pane->records, 1);
  EXPECT_TRUE(TraceFilled(0));
  EXPECT_EQ(GetTraceList()[0]->GetCount(), 1000);
  // Run in "Single" always arms the next shot, which again ends after one record.
  Click(Panel::kBtnRun);
  ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->records >= 2 && !GetGlobalProps().m_bRunning; }, 60));
  hl::Pump();
  EXPECT_EQ(pane->records, 2);
}

TEST_F(PaneScenariosOnBoard, AutosetOnTheSquareShowsOnlyItsPanelThenThreeToTenPeriodsInAuto) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  // The square on B triggers.
  Press(Panel::kTriggerSource);
  ASSERT_EQ(GetGlobalProps().m_nTriggerChannel, 1);
  kvp::StartTextLog();
  Press(Panel::kBtnAutoSet);
  ASSERT_EQ(GetGlobalProps().m_bAutosetActive, 1);
  // Until the first record comes in, the autoset panel is the only child shown.
  pane->m_autoset.RedrawWindow();
  std::vector<std::string> shown;
  for (CWnd* child = pane->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
    if (child->IsWindowVisible()) {
      CString name;
      child->GetWindowText(name);
      shown.push_back(name.GetString());
    }
  EXPECT_EQ(shown, std::vector<std::string>{"WndAutoset"});
  EXPECT_TRUE(Logged(pane->m_autoset.GetSafeHwnd(), "Autoset in progress. Please wait..."));
  EXPECT_TRUE(kvp::SaveWindowPng(host.GetSafeHwnd(), kvtest::ScreenshotPath("scope-pane-autoset").c_str()));

  ASSERT_TRUE(kvtest::PumpUntil([] { return GetGlobalProps().m_bAutosetActive == 0; }, 60));
  const GlobalProps& p = GetGlobalProps();
  EXPECT_EQ(p.m_nTriggerMode, 1);
  const double periods = kSquareHz * p.m_nRecordLength / p.m_TimeBase.GetValueOrZero();
  EXPECT_GE(periods, 3.0) << p.m_TimeBase.GetValueOrZero();
  EXPECT_LE(periods, 10.0) << p.m_TimeBase.GetValueOrZero();
  EXPECT_TRUE(pane->m_chart.IsWindowVisible());
  EXPECT_TRUE(panel->IsWindowVisible());
  EXPECT_FALSE(pane->m_autoset.IsWindowVisible());
  kvp::ClearTextLog();
  pane->m_stripTop.Redraw();
  EXPECT_TRUE(Logged(pane->m_stripTop.GetSafeHwnd(), "Auto"));
}

// The time base stepped into roll mode by a click on the "Time scale/div" spinner's left arrow: the
// trigger section rolls ("TRIGGER MENU - ROLL", "NO Trig", the trigger controls greyed) and the
// chart hides its trigger markers. AutoSet measures in "Auto" out of roll mode: when it is
// cancelled on its first record, and when it runs to its end, the panel is back in trigger mode
// ("TRIGGER MENU", the mode button, the trigger controls at hand: a click on the level's up arrow
// raises the level) and the chart draws the level and position lines again.
TEST_F(PaneScenariosOnBoard, AutosetFromRollModeGivesThePanelAndTheChartTheTriggerBack) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  const COLORREF markers = p.m_Styles[GlobalProps::STYLE_TRIGGER_LEVEL].m_crColor;
  const struct {
    const char* name;
    bool cancel;
  } cases[] = {{"autoset cancelled midway", true}, {"autoset to its end", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetTimeBase(SlowestNonRollingIndex());
    ASSERT_EQ(p.m_nSlowRateModifier, 0);
    ASSERT_TRUE(ShowsRollState(false));
    ClickArrow(Panel::kTimeScale, true);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return p.m_nSlowRateModifier != 0; }, 60));
    ASSERT_EQ(p.m_nSlowRateModifier, 1) << "rolling in \"Auto\" has no trigger";
    EXPECT_TRUE(ShowsRollState(true));
    EXPECT_EQ(ChartPixels(markers), 0);

    if (c.cancel) pane->beforeNextRecord = [this] { Press(Panel::kBtnAutoSet); };
    Press(Panel::kBtnAutoSet);
    ASSERT_EQ(p.m_bAutosetActive, 1);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return p.m_bAutosetActive == 0; }, 60));
    EXPECT_FALSE(pane->beforeNextRecord) << "a record came";
    hl::Pump();
    EXPECT_EQ(p.m_nSlowRateModifier, 0);
    EXPECT_EQ(p.m_nTriggerMode, 1);
    EXPECT_TRUE(ShowsRollState(false));
    EXPECT_STREQ(panel->FaceText(Panel::kTriggerMode).GetString(), "Mode\nAuto");
    EXPECT_GT(ChartPixels(markers), 100) << "the level and position lines";
    if (!c.cancel) Screenshot("scope-pane-autoset-from-roll");
    const int level = p.m_nTriggerLevel;
    ClickArrow(Panel::kTriggerLevel, true);
    ASSERT_TRUE(kvtest::PumpUntil([&] { return p.m_nTriggerLevel != level; }, 10)) << "the level's arrow works";
    EXPECT_EQ(p.m_nTriggerLevel, level + 1);
  }
}

// The other way: a settings file and a custom slot saved in roll mode, loaded into a panel out of
// roll mode (the slot by its F key), bring the roll state with them: "TRIGGER MENU - ROLL", the
// roll button, the trigger controls greyed and no trigger markers on the chart.
TEST_F(PaneScenariosOnBoard, ASettingsFileOrSlotSavedInRollModeBringsTheRollStateBack) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  const COLORREF markers = p.m_Styles[GlobalProps::STYLE_TRIGGER_LEVEL].m_crColor;
  const int rolling = SlowestNonRollingIndex() - 1;
  SetTimeBase(rolling);
  ASSERT_EQ(p.m_nSlowRateModifier, 1);
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == rolling; }, 60));
  Stop();
  scope::CEngineSnapshotDevice device(Engine());
  const std::string oss = (folder / "rolling.oss").string();
  ASSERT_TRUE(scope::SaveSettingsFile(oss.c_str(), *panel, device).m_bOk);
  panel->SetCustomSetPath((folder / "CustomSet.dat").string());
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall& call) {
    ADD_FAILURE() << call.text;
    return IDOK;
  });
  panel->OnHotKeyId(10);  // Ctrl+F1: slot 1

  const struct {
    const char* name;
    std::function<void()> load;
  } loads[] = {{"settings file", [&] { ASSERT_TRUE(scope::LoadSettingsFile(oss.c_str(), *panel, device).m_bOk); }},
               {"slot 1 by F1", [&] { panel->OnHotKeyId(0); }}};
  for (const auto& l : loads) {
    SCOPED_TRACE(l.name);
    SetTimeBase(SlowestNonRollingIndex());
    ASSERT_EQ(p.m_nSlowRateModifier, 0);
    ASSERT_TRUE(ShowsRollState(false));
    ASSERT_TRUE(kvtest::PumpUntil([&] { return TraceFilled(0); }, 60));
    Stop();
    EXPECT_GT(ChartPixels(markers), 100) << "the level and position lines";
    l.load();
    hl::Pump();
    EXPECT_EQ(p.GetTimeBaseIndex(), rolling);
    EXPECT_EQ(p.m_nSlowRateModifier, 1);
    EXPECT_TRUE(ShowsRollState(true));
    EXPECT_STREQ(panel->FaceText(Panel::kRollMode).GetString(), "Mode\nNO Trig");
    EXPECT_EQ(ChartPixels(markers), 0);
  }
}

// A custom slot and a settings file saved with the 400 V lead on A (5 V/div, 1 ms/div, "Trig",
// level -3.75 V) and loaded with the 5 A clamp there: the panel shows the level as the clamp's
// current, and the board must trigger there too. The run after the load sends the level code the
// panel's own level gives (the code one click up and one down on "Ch A Scale/div" sends), and the
// record crosses the level at the trigger position. With the lead still on A, the slot's own
// block goes to the board as it was stored.
TEST_F(PaneScenariosOnBoard, ASlotOrFileLoadedWithAnotherProbeTriggersAtTheLevelShown) {
  constexpr double kHz = 200.0;
  onBoard->Board().Update([](sim::BoardScenario& s) { s.channelSignals[0] = {sim::Waveform::Sine, 5.0, 0.0, kHz}; });
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall& call) {
    ADD_FAILURE() << call.text;
    return IDOK;
  });
  // The user's settings with the lead.
  ASSERT_EQ(p.m_Channels[0].m_Ranges.m_nKind, probekind::kVoltage);
  SetSpinner(Panel::kChAScale, 3);
  ASSERT_STREQ(panel->SpinnerText(Panel::kChAScale).GetString(), "5V");
  for (int press = 0; press < 3 && p.m_nTriggerMode != 0; ++press) Press(Panel::kTriggerMode);
  ASSERT_STREQ(panel->FaceText(Panel::kTriggerMode).GetString(), "Mode\nTrig");
  SetSpinner(Panel::kTriggerLevel, static_cast<int>(std::lround(p.m_TriggerLevelMap.ToStep(-3.75))));
  ASSERT_STREQ(panel->SpinnerText(Panel::kTriggerLevel).GetString(), "-3.75V");
  const int timeBase = IndexOfRate(50000.0);
  SetTimeBase(timeBase);
  if (!p.m_bRunning) {
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  }
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == timeBase; }, 60));
  Stop();
  panel->SetCustomSetPath((folder / "CustomSet.dat").string());
  panel->OnHotKeyId(10);  // Ctrl+F1: slot 1
  scope::CEngineSnapshotDevice device(Engine());
  const std::string oss = (folder / "lead.oss").string();
  ASSERT_TRUE(scope::SaveSettingsFile(oss.c_str(), *panel, device).m_bOk);
  scope::SettingsSnapshot stored;
  ASSERT_TRUE(scope::LoadCustomSlot((folder / "CustomSet.dat").string().c_str(), 1, stored).m_bOk);
  const int leadLevel = p.m_nTriggerLevel;

  // The same probe: the slot's block as stored, nothing left to send one by one.
  SetSpinner(Panel::kTriggerLevel, leadLevel + 40);
  panel->OnHotKeyId(0);  // F1
  hl::Pump();
  EXPECT_EQ(p.m_nTriggerLevel, leadLevel);
  EXPECT_FALSE(p.IsChanged());
  scope::DeviceBlock block;
  ASSERT_TRUE(device.GetAll(false, block));
  EXPECT_EQ(block, stored.m_Board);

  // The 5 A clamp on A; its current crosses both the level shown and the lead's level read as
  // amperes (-3.75 A), so a board set to either triggers.
  onBoard->Board().Update([](sim::BoardScenario& s) {
    s.channelProbeCodes[0] = 20;
    s.channelSignals[0] = {sim::Waveform::Sine, 4.6, 0.0, kHz};
  });
  // The scope runs with the clamp and takes its description from the records.
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  ASSERT_TRUE(kvtest::PumpUntil([&] { return p.m_Channels[0].m_Ranges.m_nKind == probekind::kClamp5A; }, 60));
  ASSERT_NO_FATAL_FAILURE(Records(2));
  Stop();
  const struct {
    const char* name;
    std::function<void()> load;
  } loads[] = {{"slot 1 by F1", [&] { panel->OnHotKeyId(0); }},
               {"settings file", [&] { ASSERT_TRUE(scope::LoadSettingsFile(oss.c_str(), *panel, device).m_bOk); }}};
  for (const auto& l : loads) {
    SCOPED_TRACE(l.name);
    l.load();
    hl::Pump();
    const CChannelProps& a = p.m_Channels[0];
    ASSERT_EQ(a.m_Ranges.m_nKind, probekind::kClamp5A);
    EXPECT_STREQ(panel->SpinnerText(Panel::kChAScale).GetString(), "500mA");
    EXPECT_STREQ(panel->SpinnerText(Panel::kTriggerLevel).GetString(), "-468.75mA");
    const double level = p.m_TriggerLevelMap.ToValue(p.m_nTriggerLevel);

    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
    Stop();
    const int loaded = onBoard->Board().State().lastSetup.at(9);
    // The record's rising edge through the level shown lies at the trigger position.
    const CNxDoubleArray& v = GetTraceList()[0]->m_Values;
    const int trigger = static_cast<int>(p.m_dTriggerPosition * p.m_nRecordLength / 100.0);
    int crossing = -1;
    for (int k = 1; k < v.GetSize(); ++k)
      if (v[k - 1] < level && v[k] >= level && (crossing < 0 || std::abs(k - trigger) < std::abs(crossing - trigger)))
        crossing = k;
    EXPECT_NEAR(crossing, trigger, 2) << "level " << level << " A, level code sent 0x" << std::hex << loaded;
    if (&l == &loads[0]) Screenshot("scope-pane-slot-loaded-with-another-probe");

    // One click up and one down on "Ch A Scale/div" sends the shown level anew.
    ClickArrow(Panel::kChAScale, true);
    ClickArrow(Panel::kChAScale, false);
    hl::Pump();
    ASSERT_EQ(a.m_nRangeIndex, 3);
    if (p.m_bRunning) {
      ASSERT_NO_FATAL_FAILURE(Records(2));
    } else {
      ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
    }
    Stop();
    EXPECT_EQ(loaded, int{onBoard->Board().State().lastSetup.at(9)}) << "level codes in decimal";
  }
}

// A custom slot, a settings file and the scope's own snapshot of the tab saved on a stopped
// scope right after a change that "Auto" keeps for the next run (Ch A Scale/div one step up, the
// level to +2.5 V): loaded, they show the changed settings, and the board must get them too. The
// run after the load sends the range and level codes that a run with the changed settings sends,
// and the trace crosses the level line at the trigger position.
TEST_F(PaneScenariosOnBoard, ASnapshotSavedBeforeItsChangesWereSentGivesTheBoardThem) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall& call) {
    ADD_FAILURE() << call.text;
    return IDOK;
  });
  panel->SetCustomSetPath((folder / "CustomSet.dat").string());
  scope::CEngineSnapshotDevice device(Engine());
  const std::string oss = (folder / "unsent.oss").string();
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  Stop();
  const CChannelProps& a = p.m_Channels[0];
  const int firstRange = a.m_nRangeIndex;
  const int firstLevel = p.m_nTriggerLevel;
  const int changedRange = firstRange - 1;  // a step up: the sine stays on the chart
  ASSERT_EQ(a.AllowedRangeIndex(changedRange), changedRange);
  ASSERT_EQ(p.m_nTriggerMode, 1) << "Auto";
  auto change = [&] {
    SetSpinner(Panel::kChAScale, changedRange);
    SetSpinner(Panel::kTriggerLevel, static_cast<int>(std::lround(p.m_TriggerLevelMap.ToStep(2.5))));
    hl::Pump();
    ASSERT_FALSE(p.m_bRunning) << "Auto sends neither until the next run";
  };
  // The board and the panel with the first settings.
  auto runWithFirstSettings = [&] {
    SetSpinner(Panel::kChAScale, firstRange);
    SetSpinner(Panel::kTriggerLevel, firstLevel);
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
    Stop();
  };
  // What a run with the changed settings sends.
  ASSERT_NO_FATAL_FAILURE(change());
  const CString scale = panel->SpinnerText(Panel::kChAScale);
  const CString level = panel->SpinnerText(Panel::kTriggerLevel);
  ASSERT_STREQ(level.GetString(), "2.5V");
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  Stop();
  const sim::Bytes changed = onBoard->Board().State().lastSetup;

  // Each saves right after the change and is loaded with the first settings on the board.
  const struct {
    const char* name;
    std::function<void()> saveAndLoad;
  } snapshots[] = {
      {"slot 1 by Ctrl+F1 and F1",
       [&] {
         panel->OnHotKeyId(10);
         ASSERT_NO_FATAL_FAILURE(runWithFirstSettings());
         panel->OnHotKeyId(0);
       }},
      {"settings file",
       [&] {
         ASSERT_TRUE(scope::SaveSettingsFile(oss.c_str(), *panel, device).m_bOk);
         ASSERT_NO_FATAL_FAILURE(runWithFirstSettings());
         ASSERT_TRUE(scope::LoadSettingsFile(oss.c_str(), *panel, device).m_bOk);
       }},
      {"the tab left and shown again",
       [&] {
         ASSERT_TRUE(pane->Deactivate());
         pane->Activate(1);
       }},
  };
  for (const auto& snapshot : snapshots) {
    SCOPED_TRACE(snapshot.name);
    ASSERT_NO_FATAL_FAILURE(runWithFirstSettings());
    ASSERT_NO_FATAL_FAILURE(change());
    ASSERT_NO_FATAL_FAILURE(snapshot.saveAndLoad());
    hl::Pump();
    EXPECT_STREQ(panel->SpinnerText(Panel::kChAScale).GetString(), scale.GetString());
    EXPECT_STREQ(panel->SpinnerText(Panel::kTriggerLevel).GetString(), level.GetString());
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
    Stop();
    const sim::Bytes loaded = onBoard->Board().State().lastSetup;
    EXPECT_EQ(int{loaded.at(3)}, int{changed.at(3)}) << "Ch A range codes";
    EXPECT_EQ(int{loaded.at(9)}, int{changed.at(9)}) << "Ch A level codes";
    // The record's rising edge through the level shown lies at the trigger position.
    const double shownLevel = p.m_TriggerLevelMap.ToValue(p.m_nTriggerLevel);
    const CNxDoubleArray& v = GetTraceList()[0]->m_Values;
    const int trigger = static_cast<int>(p.m_dTriggerPosition * p.m_nRecordLength / 100.0);
    int crossing = -1;
    for (int k = 1; k < v.GetSize(); ++k)
      if (v[k - 1] < shownLevel && v[k] >= shownLevel &&
          (crossing < 0 || std::abs(k - trigger) < std::abs(crossing - trigger)))
        crossing = k;
    EXPECT_NEAR(crossing, trigger, 2) << "level " << shownLevel << " V";
    if (&snapshot == &snapshots[0]) Screenshot("scope-pane-slot-saved-before-its-changes-were-sent");
  }
}

// A recording through the recorder started while a change waits for the record on its way: at a
// slow time base ("Auto", a record a second) Ch A Scale/div one step up, and Record at once. The
// records are scaled by the range the panel shows, so the board must record with it: the set-up the
// recording's start sends holds the range code the runs after the recording send.
TEST_F(PaneScenariosOnBoard, ARecordingStartedBeforeAChangeWasSentRecordsWithIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  scope::ScopeState& state = scope::GetScopeState();
  AnswerRecordingQuestionNo();
  const int timeBase = SlowestNonRollingIndex();
  SetTimeBase(timeBase);
  if (!p.m_bRunning) {
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  }
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == timeBase; }, 60));
  ASSERT_LE(p.m_TimeBase.GetValueOrZero(), scope::CPanelRecording::kRecorderRateLimit);
  ASSERT_EQ(p.m_nSlowRateModifier, 0);
  const int changedRange = p.m_Channels[0].m_nRangeIndex - 1;
  ASSERT_EQ(p.m_Channels[0].AllowedRangeIndex(changedRange), changedRange);

  SetSpinner(Panel::kChAScale, changedRange);
  Press(Panel::kBtnRecord);
  ASSERT_EQ(state.ScopeRecording.load(), 1);
  ASSERT_EQ(state.RecordingThroughRecorder.load(), 1);
  const sim::Bytes recording = onBoard->Board().State().lastSetup;
  ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
  ASSERT_EQ(state.ScopeRecording.load(), 0);
  ASSERT_TRUE(p.m_bRunning);
  ASSERT_NO_FATAL_FAILURE(Records(1));
  Stop();
  EXPECT_EQ(int{recording.at(3)}, int{onBoard->Board().State().lastSetup.at(3)}) << "Ch A range codes";
}

// Record pressed at any moment after Run, at a time base the recorder records (Auto, a record every
// 20 ms), with Ch A Scale/div moved one step: on the stopped scope just before Run, or on the
// running scope just before a record brings the change back to the acquisition thread. Wherever the
// press lands on the thread's way to its next start, the recording starts without an error box, the
// board records with the range the panel shows, and the change is not lost: the run after the
// recording shows it too. Record pressed again at once ends the recording ("No": the records go,
// the scope runs again), and Run at once stops that run and starts the next, with no box either.
TEST_F(PaneScenariosOnBoard, RecordAtAnyMomentAfterRunRecordsWhatThePanelShowsWithoutAnErrorBox) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  scope::ScopeState& state = scope::GetScopeState();
  std::vector<std::string> boxes;
  kvp::SetMessageBoxResponder([&boxes](const kvp::MessageBoxCall& call) {
    if ((call.type & MB_YESNO) == MB_YESNO) return IDNO;
    boxes.push_back(call.text);
    return IDOK;
  });
  const int timeBase = IndexOfRate(50000.0);
  SetTimeBase(timeBase);
  if (!p.m_bRunning) {
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  }
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == timeBase; }, 60));
  ASSERT_LE(p.m_TimeBase.GetValueOrZero(), scope::CPanelRecording::kRecorderRateLimit);
  ASSERT_EQ(p.m_nSlowRateModifier, 0);
  ASSERT_EQ(p.m_nTriggerMode, 1);

  // The range code a run sends for each of two ranges of channel A.
  const int ranges[2] = {p.m_Channels[0].m_nRangeIndex, p.m_Channels[0].m_nRangeIndex - 1};
  ASSERT_EQ(p.m_Channels[0].AllowedRangeIndex(ranges[1]), ranges[1]);
  int codes[2] = {};
  for (int i : {1, 0}) {
    ASSERT_NO_FATAL_FAILURE(Stop());
    SetSpinner(Panel::kChAScale, ranges[i]);
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
    ASSERT_NO_FATAL_FAILURE(Records(2));
    codes[i] = onBoard->Board().State().lastSetup.at(3);
  }
  ASSERT_NE(codes[0], codes[1]);
  ASSERT_NO_FATAL_FAILURE(Stop());

  using Hold = CountingPane::Hold;
  const struct {
    const char* name;
    Hold hold;  // None: the thread is held before it reads the command
    bool running;
  } cases[] = {
      {"before the thread took Run", Hold::None, false},
      {"while it asks for the settings", Hold::BeforeQuery, false},
      {"while the start is in flight", Hold::AfterAnswer, false},
      {"while a record brings the change back", Hold::AfterRecord, true},
  };
  int shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown = 1 - shown;
    boxes.clear();
    unsigned reservation = 0;
    if (c.running) {
      ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
      ASSERT_NO_FATAL_FAILURE(Records(1));
      pane->HoldThread(Hold::None);
      pane->beforeNextRecord = [&] {
        SetSpinner(Panel::kChAScale, ranges[shown]);
        pane->HoldThread(c.hold);
      };
    } else {
      SetSpinner(Panel::kChAScale, ranges[shown]);
      ASSERT_TRUE(p.IsChanged());
      if (c.hold == Hold::None) {
        // The thread makes sure of the link before it reads the command: held there.
        reservation = Engine().ReserveLink(60000);
      } else {
        pane->HoldThread(c.hold);
      }
      ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
    }
    if (c.hold != Hold::None) {
      ASSERT_TRUE(pane->ThreadHeld());
      pane->LetThreadGo();
    }
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
    if (reservation) Engine().ReleaseLink(reservation);
    else ASSERT_TRUE(pane->ThreadPassed());
    ASSERT_EQ(state.ScopeRecording.load(), 1);
    ASSERT_EQ(state.RecordingThroughRecorder.load(), 1);
    const sim::BoardState board = onBoard->Board().State();
    EXPECT_TRUE(board.oscilloscope.recording);
    EXPECT_EQ(int{board.lastSetup.at(3)}, codes[shown]) << "Ch A range code of the recording";

    // Rec, and at once Run twice: the recording ends and the scope runs again, stops, and runs.
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
    ASSERT_EQ(state.ScopeRecording.load(), 0);
    ASSERT_TRUE(p.m_bRunning);
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
    const int seen = pane->records;
    ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->records >= seen + 2 || !boxes.empty(); }, 60));
    ASSERT_EQ(boxes, std::vector<std::string>{}) << ErrorLog();
    ASSERT_TRUE(p.m_bRunning);
    // A change lost here would make the next case's change none for the board.
    ASSERT_EQ(int{onBoard->Board().State().lastSetup.at(3)}, codes[shown]) << "Ch A range code after";
    ASSERT_NO_FATAL_FAILURE(Stop());
    EXPECT_EQ(boxes, std::vector<std::string>{}) << ErrorLog();
  }
}

// A start the board really refuses, with no recording in the way, is reported as before: the
// error box and its block in "ErrorOscMsg.log", and the run ends.
TEST_F(PaneScenariosOnBoard, ARunWhoseStartTheBoardRefusesShowsTheErrorBox) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  std::vector<std::string> boxes;
  kvp::SetMessageBoxResponder([&boxes](const kvp::MessageBoxCall& call) {
    boxes.push_back(call.text);
    return IDOK;
  });
  IOscilloscope_2* osc = Engine().GetBinding().Oscilloscope();
  ASSERT_NE(osc, nullptr);
  // A time base the board records at.
  const int timeBase = IndexOfRate(50000.0);
  SetTimeBase(timeBase);
  if (!p.m_bRunning) {
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  }
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == timeBase; }, 60));
  ASSERT_NO_FATAL_FAILURE(Stop());
  const struct {
    const char* name;
    bool boardRecording;  // else the board refuses every set-up
    const char* line;
  } cases[] = {
      {"the board refuses the set-up", false, "Error - cannot START MEASUREMENT [err code:"},
      {"the board records already", true, "Error - cannot START MEASUREMENT [err code:18]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    std::remove(pane->GetErrorLogPath().c_str());
    int32_t mode = 0;
    if (c.boardRecording) {
      // As a recording through the recorder starts it.
      ASSERT_EQ(osc->GetAcquisitionMode(&mode), 0);
      ASSERT_EQ(osc->SetAcquisitionMode(0), 0);
      ASSERT_EQ(osc->CheckSettings(), 0);
    } else {
      onBoard->Board().Update([](sim::BoardScenario& s) {
        s.commandFaults[0x10] = sim::CommandFault{sim::Fault{sim::FaultKind::Nack}, -1};
      });
    }
    // The set-up goes out again with a change.
    SetSpinner(Panel::kChAScale, p.m_Channels[0].m_nRangeIndex - 1);
    ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRun));
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !boxes.empty() && !p.m_bRunning; }, 60));
    EXPECT_EQ(boxes, std::vector<std::string>{scope::kOscErrorBoxText});
    EXPECT_NE(ErrorLog().find(c.line), std::string::npos) << ErrorLog();
    if (c.boardRecording) {
      uint32_t samples = 0;
      EXPECT_EQ(osc->StopMeasurement(&samples), 0);
      EXPECT_EQ(osc->SetAcquisitionMode(mode), 0);
    } else {
      onBoard->Board().Update([](sim::BoardScenario& s) { s.commandFaults.clear(); });
    }
  }
  boxes.clear();
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  ASSERT_NO_FATAL_FAILURE(Stop());
  EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(PaneScenariosOnBoard, SavedSignalsOpenedTwiceFillBothStripsInTheirColours) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  Stop();
  const std::string file = (folder / "twochannels.osg").string();
  AnswerFileDialog(file);
  Press(Panel::kBtnSave);
  ASSERT_TRUE(fs::exists(file));
  // The live channels off, so only the saved signals are drawn.
  ASSERT_NO_FATAL_FAILURE(ClickUntil(Panel::kChAOnOff, [] { return GetGlobalProps().m_Channels[0].m_nModeEnable == 0; }));
  ASSERT_NO_FATAL_FAILURE(ClickUntil(Panel::kChBOnOff, [] { return GetGlobalProps().m_Channels[1].m_nModeEnable == 0; }));

  AnswerFileDialog(file);
  Press(Panel::kBtnOpen);
  hl::Pump();
  EXPECT_TRUE(pane->m_stripSavedCD.IsWindowVisible());
  EXPECT_FALSE(pane->m_stripSavedEF.IsWindowVisible());
  EXPECT_EQ(Tooltip(pane->m_stripSavedCD), "twochannels.osg") << "the saved scope carries the file's name";
  EXPECT_GT(ChartPixels(GetSchemeColor(30)), 50);
  EXPECT_GT(ChartPixels(GetSchemeColor(31)), 50);
  // The strip gives the saved scope's time per division from the rate stored in the file.
  const CString perDiv = FormatSavedScopeTimePerDiv(GetSavedScopes()[0]) + "/div";
  EXPECT_STRNE(perDiv.GetString(), "---/div");
  kvp::StartTextLog();
  pane->m_stripSavedCD.Redraw();
  EXPECT_TRUE(Logged(pane->m_stripSavedCD.GetSafeHwnd(), perDiv.GetString())) << perDiv.GetString();

  // The "C" thumb carries the saved signal with it (channel A is off, so its thumb no longer sits
  // in front of C's at the zero line).
  CSavedSignal* c = GetSavedScopes()[0].FindSignal(0);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(GetGlobalProps().m_Styles[GlobalProps::STYLE_LEVEL_A].IsShown());
  int dropped = 0;
  ASSERT_NO_FATAL_FAILURE(DragThumb(3, 60, &dropped));
  EXPECT_GT(dropped, 50) << "dragged down: below the middle";
  EXPECT_EQ(c->m_nPosition, dropped);
  // It moved at the scale it was saved with: ten divisions of its volts per division.
  ASSERT_NE(c->m_pScale, nullptr);
  EXPECT_DOUBLE_EQ(c->m_pScale->m_dSpan, 10.0 * c->m_dPerDivision);
  Screenshot("scope-pane-saved-dragged");

  AnswerFileDialog(file);
  Press(Panel::kBtnOpen);
  hl::Pump();
  EXPECT_TRUE(pane->m_stripSavedCD.IsWindowVisible());
  EXPECT_TRUE(pane->m_stripSavedEF.IsWindowVisible());
  EXPECT_TRUE(pane->m_options & scope::CWndOsc::OPT_SAVED_CD);
  EXPECT_TRUE(pane->m_options & scope::CWndOsc::OPT_SAVED_EF);
  EXPECT_EQ(panel->Button(Panel::kBtnOpen)->data.enabled, 0) << "both saved scopes are taken";
  EXPECT_GT(ChartPixels(GetSchemeColor(30)), 50) << "C moved away from E";
  EXPECT_GT(ChartPixels(GetSchemeColor(32)), 50);
  Screenshot("scope-pane-saved");
}

// The "Pos." arrows move the channel as they point: up raises its zero line, down lowers it, a
// hundredth of the chart's height a click; the channel's thumb beside the chart goes along.
TEST_F(PaneScenariosOnBoard, ThePosUpArrowRaisesTheChannelAndTheDownArrowLowersIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  ASSERT_NO_FATAL_FAILURE(Stop());
  const GlobalProps& p = GetGlobalProps();
  ASSERT_EQ(p.m_Channels[0].m_nPosition, 50);
  const CScale& axis = GetOscScale().m_Vertical[COscScale::AXIS_A];
  const int division = pane->ChartRect().Height() / 10;
  const COscCursorRuler::CursorData* thumb = pane->m_cursorRuler.GetItem(1);
  ASSERT_EQ(thumb->m_nKind, 1);
  auto thumbRow = [&] { return (thumb->rect.top + thumb->rect.bottom) / 2; };
  const int zeroRow = axis.ValueToPixel(0.0), thumbAt = thumbRow();

  CRepeatCtrl& spinner = *panel->Spinner(Panel::kChAPos);
  CRect client;
  spinner.GetClientRect(&client);
  const auto arrows = LayoutArrows(client, spinner.orientation, false);
  auto click = [&](const RECT& r, int times) {
    for (int i = 0; i < times; ++i) hl::Click(spinner.GetSafeHwnd(), CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    hl::Pump();
  };
  click(arrows.first, 10);  // up
  EXPECT_EQ(p.m_Channels[0].m_nPosition, 40);
  EXPECT_NEAR(axis.ValueToPixel(0.0), zeroRow - division, 1) << "one division higher";
  EXPECT_NEAR(thumbRow(), thumbAt - division, 1);
  click(arrows.second, 20);  // down
  EXPECT_EQ(p.m_Channels[0].m_nPosition, 60);
  EXPECT_NEAR(axis.ValueToPixel(0.0), zeroRow + division, 1) << "one division lower";
  EXPECT_NEAR(thumbRow(), thumbAt + division, 1);
  EXPECT_EQ(p.m_Channels[1].m_nPosition, 50) << "channel B stays";
}

TEST_F(PaneScenariosOnBoard, TheChannelAThumbSetsThePositionAndTheSpinnerFollows) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  ASSERT_NO_FATAL_FAILURE(Stop());
  GlobalProps& p = GetGlobalProps();
  int dropped = 0;
  ASSERT_NO_FATAL_FAILURE(DragThumb(1, -60, &dropped));
  EXPECT_LT(dropped, 45) << "dragged up: above the middle";
  EXPECT_EQ(p.m_Channels[0].m_nPosition, dropped);
  EXPECT_EQ(panel->Spinner(Panel::kChAPos)->record.value, dropped);
  // The thumb stays where it was dropped.
  const COscCursorRuler::CursorData* thumb = pane->m_cursorRuler.GetItem(1);
  ASSERT_EQ(thumb->m_nKind, 1);
  EXPECT_NEAR((thumb->rect.top + thumb->rect.bottom) / 2.0, pane->ChartRect().Height() / 2.0 - 60, 2.0);
}

// A channel switched off takes its level thumb with it: not drawn, not grabbable; switched on
// again, the thumb is back. The other channel's thumb stays.
TEST_F(PaneScenariosOnBoard, ChannelLevelThumbsFollowTheChannelsOnOffButtons) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case {
    int button, kind, style, otherStyle;
  };
  const Case cases[] = {
      {Panel::kChAOnOff, 1, GlobalProps::STYLE_LEVEL_A, GlobalProps::STYLE_LEVEL_B},
      {Panel::kChBOnOff, 0, GlobalProps::STYLE_LEVEL_B, GlobalProps::STYLE_LEVEL_A},
  };
  GlobalProps& p = GetGlobalProps();
  COscCursorRuler& ruler = pane->m_cursorRuler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    int index = -1;
    for (int i = 0; i < ruler.GetCount(); ++i)
      if (ruler.GetItem(i)->m_nKind == c.kind) index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(p.m_Styles[c.style].IsShown());
    pane->RedrawAll();
    const RECT r = ruler.GetItem(index)->rect;
    ASSERT_LT(r.top, r.bottom) << "the thumb is placed";
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_EQ(ruler.HitTest(centre), index);

    ASSERT_NO_FATAL_FAILURE(Click(c.button));
    ASSERT_FALSE(panel->Control(c.button == Panel::kChAOnOff ? Panel::kChAPos : Panel::kChBPos)->IsWindowVisible());
    EXPECT_FALSE(p.m_Styles[c.style].IsShown());
    EXPECT_TRUE(p.m_Styles[c.otherStyle].IsShown());
    EXPECT_NE(ruler.HitTest(centre), index) << "an off channel's thumb cannot be grabbed";
    if (c.kind == 0) Screenshot("scope-pane-channel-b-off");

    ASSERT_NO_FATAL_FAILURE(Click(c.button));
    EXPECT_TRUE(p.m_Styles[c.style].IsShown());
    EXPECT_EQ(ruler.HitTest(centre), index);
  }
}

TEST_F(PaneScenariosOnBoard, PrintIsRefusedWhileRunningAndPrintsOnePageWhenStopped) {
  NoCups cups;
  kvp::print::CupsBackend* before = kvp::print::SetCupsBackend(&cups);
  CReg().WriteString(HKEY_CURRENT_USER, "SOFTWARE\\KV310Platform\\Printing", "PdfFolder", folder.c_str());
  ASSERT_NO_FATAL_FAILURE(Open());
  kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDOK; });
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  Press(Panel::kBtnPrint);
  std::vector<std::string> boxes;
  for (const kvp::MessageBoxCall& c : kvp::MessageBoxLog()) boxes.push_back(c.text);
  EXPECT_EQ(boxes, std::vector<std::string>{"First you have to stop Oscilloscope"});
  EXPECT_TRUE(kvp::print::LastPdfFile().empty() || !fs::exists(folder / fs::path(kvp::print::LastPdfFile()).filename()));

  Stop();
  bool asked = false;
  hl::RunInLoop([&] {
    asked = kvp::print::OpenPrintDialogWindow() != 0;
    hl::PressKey(VK_RETURN);
  });
  Press(Panel::kBtnPrint);
  kvp::print::SetCupsBackend(before);
  EXPECT_TRUE(asked);
  EXPECT_EQ(kvp::MessageBoxLog().size(), 1u) << "no second refusal";
  const std::string pdf = kvp::print::LastPdfFile();
  ASSERT_FALSE(pdf.empty());
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(fs::path(pdf).parent_path(), folder);
  if (!kvtest::HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  const std::string info = kvtest::CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
}

TEST_F(PaneScenariosOnBoard, InvertShowsInvertChAOnTheChart) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  // The chart writes the text when it first reads so (the text stays on the chart's picture until
  // it reads otherwise).
  kvp::StartTextLog();
  Press(Panel::kBtnInvert);
  EXPECT_EQ(scope::GetScopeState().InvertState, 1);
  EXPECT_TRUE(GetGlobalProps().m_Channels[0].m_bInverted);
  EXPECT_FALSE(GetGlobalProps().m_Channels[1].m_bInverted);
  pane->RedrawAll();
  EXPECT_TRUE(Logged(pane->m_chart.GetSafeHwnd(), "Invert ChA"));
}

TEST_F(PaneScenariosOnBoard, ZoomStepsTheFactorAndTheChartKeepsBothTraces) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  const int zoom = panel->GetZoom();
  Press(Panel::kBtnZoom);
  EXPECT_EQ(panel->GetZoom(), (zoom + 1) & 3);
  EXPECT_EQ(GetResourceHolder().m_nZoomType, (zoom + 1) & 3);
  // The next records come in at the zoomed scale.
  const int seen = pane->records;
  ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->records >= seen + 2; }, 60));
  EXPECT_GT(ChartPixels(GetSchemeColor(4)), 50);
  EXPECT_GT(ChartPixels(GetSchemeColor(5)), 50);
  Screenshot("scope-pane-zoomed");
}

// With the engine-tester module attached the channel button picks the module's next probe and
// refuses a second press for 500 ms.
class PaneOnEngineTester : public PaneScenariosOnBoard {
 protected:
  void SetUp() override {
    PaneScenariosOnBoard::SetUp();
    kvtest::InstallTesterFirmware();
    onBoard->Board().Update([](sim::BoardScenario& s) { s.engineTesterAttached = true; });
  }
};

TEST_F(PaneOnEngineTester, ChannelButtonStepsToTheNextProbeAndStaysDisabled500Ms) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(GetMotortesterDevice()->IsReady());
  // The module's probes on channel A, as the library lists them; after the last one comes "OFF",
  // after "OFF" the first one again.
  std::vector<std::string> probes;
  {
    scope::CEngineControlPanelDevice library(Engine());
    std::vector<scope::ProbeEntry> list;
    ASSERT_EQ(library.ReadProbeList(0, list), 0);
    for (const scope::ProbeEntry& e : list)
      if (e.m_nKind != 0) probes.push_back(e.m_strName);
  }
  ASSERT_FALSE(probes.empty());
  auto next = [&](const std::string& name) {
    for (size_t i = 0; i < probes.size(); ++i)
      if (probes[i] == name) return i + 1 < probes.size() ? probes[i + 1] : std::string("OFF");
    return probes.front();
  };
  Engine().StopAcquisitionThread();
  hl::Pump();
  kvp::ClockUseVirtual(true);
  std::string shown = panel->GetProbeName(0).GetString();
  EXPECT_EQ(shown, probes.front());
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    const std::string expected = next(shown);
    Click(Panel::kChAOnOff);
    EXPECT_EQ(std::string(panel->GetProbeName(0).GetString()), expected);
    EXPECT_EQ(std::string(panel->FaceText(Panel::kChAOnOff).GetString()), "Ch A\n" + expected);
    EXPECT_EQ(scope::GetScopeState().ChannelSwitchPending, 1);
    // A press during the hold changes nothing.
    hl::Advance(250);
    Click(Panel::kChAOnOff);
    EXPECT_EQ(std::string(panel->GetProbeName(0).GetString()), expected);
    hl::Advance(249);
    EXPECT_EQ(panel->Button(Panel::kChAOnOff)->data.enabled, 0);
    hl::Advance(1);
    EXPECT_EQ(panel->Button(Panel::kChAOnOff)->data.enabled, 1);
    shown = expected;
  }
  kvp::ClockUseVirtual(false);
}

// The pane as records, clicks and drags painted it, piece by piece, against the same pane painted
// whole from scratch (the chart's kept layers dropped, the screen wiped): pixel for pixel the same
// in every state the user meets.
class PaneRepaintOnBoard : public PaneScenariosOnBoard {
 protected:
  // From scratch, the time ruler lays its thumbs out again from their records as it paints.
  ::testing::AssertionResult PaintsAsWhole() {
    return kvtest::PaintsAsWhole(pane->GetSafeHwnd(), [this] {
      pane->m_chart.DropCaches();
      pane->m_timeRuler.m_rcClient = RECT{};
    });
  }
  // `count` more records shown.
  void Records(int count) {
    const int seen = pane->records;
    ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->records >= seen + count; }, 60));
  }
};

TEST_F(PaneRepaintOnBoard, RunningStoppedAndWithCursorsAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The program starts with its cursors on: the cursor panel's read-outs follow the records.
  ASSERT_TRUE(GetGlobalProps().m_bCursorsOn);
  ASSERT_TRUE(pane->m_cursorPanel.IsWindowVisible());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  ASSERT_NO_FATAL_FAILURE(Records(20));
  EXPECT_TRUE(PaintsAsWhole()) << "running with cursors";
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "running, after the whole repaint";

  // The right cursor moves, by its spinner.
  CRepeatCtrl& right = pane->m_cursorPanel.m_Right;
  const double before = right.record.value;
  CRect client;
  right.GetClientRect(&client);
  const RECT down = LayoutArrows(client, right.orientation, false).second;
  for (int click = 0; click < 3; ++click)
    hl::Click(right.GetSafeHwnd(), CPoint((down.left + down.right) / 2, (down.top + down.bottom) / 2));
  ASSERT_TRUE(kvtest::PumpUntil([&] { return right.record.value != before; }, 60));
  ASSERT_NO_FATAL_FAILURE(Records(2));
  EXPECT_TRUE(PaintsAsWhole()) << "a cursor moved";

  Press(Panel::kBtnCursor);
  ASSERT_FALSE(GetGlobalProps().m_bCursorsOn);
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "running, cursors off";

  Stop();
  hl::Pump();
  EXPECT_TRUE(PaintsAsWhole()) << "stopped";
  Press(Panel::kBtnCursor);
  ASSERT_TRUE(GetGlobalProps().m_bCursorsOn);
  hl::Pump();
  EXPECT_TRUE(PaintsAsWhole()) << "stopped, cursors on again";
}

TEST_F(PaneRepaintOnBoard, ZoomScaleAndTriggerChangesAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  Press(Panel::kBtnZoom);
  ASSERT_NO_FATAL_FAILURE(Records(5));
  EXPECT_TRUE(PaintsAsWhole()) << "zoomed";
  // Channel A one range up, channel B's position and the trigger level by their spinners.
  const struct {
    int id;
    bool up;
    const char* name;
  } steps[] = {{Panel::kChAScale, true, "channel A's range"},
               {Panel::kChBPos, true, "channel B's position"},
               {Panel::kTriggerLevel, false, "the trigger level"},
               {Panel::kTimeScale, true, "the time base"}};
  for (const auto& step : steps) {
    const double before = panel->Spinner(step.id)->record.value;
    ASSERT_NO_FATAL_FAILURE(ClickArrow(step.id, step.up));
    ASSERT_TRUE(kvtest::PumpUntil([&] { return panel->Spinner(step.id)->record.value != before; }, 60)) << step.name;
    ASSERT_NO_FATAL_FAILURE(Records(3));
    EXPECT_TRUE(PaintsAsWhole()) << step.name;
  }
  Stop();
  EXPECT_TRUE(PaintsAsWhole()) << "stopped after the changes";
}

// Rec at a time base the recorder records: the scope stops, and the display flags hide the cursor
// and level lines, the level thumbs and the time ruler's thumbs until the recording ends. Right
// after Rec and after the end the pane looks as it does painted whole. The trigger-position thumb
// dragged where it stood while recording moves nothing, and the scope runs on afterwards at the
// trigger position it had.
TEST_F(PaneRepaintOnBoard, ARecordingThroughTheRecorderHidesTheThumbsAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GlobalProps& p = GetGlobalProps();
  scope::ScopeState& state = scope::GetScopeState();
  AnswerRecordingQuestionNo();
  const int timeBase = IndexOfRate(50000.0);
  SetTimeBase(timeBase);
  if (!p.m_bRunning) {
    ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  }
  ASSERT_TRUE(kvtest::PumpUntil([&] { return GetCursorSettings().m_Settings.GetTimeBaseIndex() == timeBase; }, 60));
  // The second half of the record shown.
  SetSpinner(Panel::kTimePos, 10);
  ASSERT_NO_FATAL_FAILURE(Records(2));
  COscTimeRuler& ruler = pane->m_timeRuler;
  auto shown = [&] {
    std::vector<bool> v;
    for (int i = 0; i < ruler.m_Cursors.GetCount(); ++i)
      v.push_back(ruler.m_Cursors.GetItem(i)->IsVisible() != FALSE);
    return v;
  };
  const std::vector<bool> all(3, true), none(3, false);
  ASSERT_EQ(shown(), all);
  const double trigger = p.m_dTriggerPosition;
  const RECT t = ruler.m_Cursors.GetItem(2)->rect;
  const POINT at{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
  // The window thumb stands aside: a press at the trigger thumb's place finds no other thumb.
  ASSERT_FALSE(PointInItemRect(ruler.m_Thumb.rect, at));
  const int window = ruler.m_Params.m_nPosition;

  ASSERT_NO_FATAL_FAILURE(ClickUntil(Panel::kBtnRecord, [&] { return state.ScopeRecording.load() == 1; }));
  ASSERT_EQ(state.RecordingThroughRecorder.load(), 1);
  hl::Pump();
  EXPECT_EQ(shown(), none) << "recording";
  // A quarter of the strip to the right, as the user drags the thumb.
  const int quarter = (ruler.m_rcDraw.right - ruler.m_rcDraw.left) / 4;
  hl::MoveMouseTo(ruler.GetSafeHwnd(), at);
  hl::PressButton(hl::Button::Left);
  hl::MoveMouseTo(ruler.GetSafeHwnd(), POINT{at.x + quarter / 2, at.y});
  hl::MoveMouseTo(ruler.GetSafeHwnd(), POINT{at.x + quarter, at.y});
  hl::ReleaseButton(hl::Button::Left);
  hl::MoveMouse(POINT{5, 5});
  hl::Pump();
  EXPECT_EQ(p.m_dTriggerPosition, trigger) << "dragged while recording";
  EXPECT_EQ(ruler.m_Params.m_nPosition, window);
  EXPECT_TRUE(PaintsAsWhole()) << "recording";
  Screenshot("scope-pane-recording-through-the-recorder");

  ASSERT_NO_FATAL_FAILURE(Press(Panel::kBtnRecord));
  ASSERT_EQ(state.ScopeRecording.load(), 0);
  ASSERT_TRUE(p.m_bRunning);
  ASSERT_NO_FATAL_FAILURE(Records(2));
  EXPECT_EQ(shown(), all) << "after the recording";
  EXPECT_TRUE(PaintsAsWhole()) << "after the recording";
  EXPECT_EQ(GetCursorSettings().m_Settings.m_dTriggerPosition, trigger) << "the run after the recording";
  Screenshot("scope-pane-after-recording-through-the-recorder");
  Stop();
}

// The same on the engine-tester path with a running engine: the engine tester takes the scope to
// its all-cylinders kV screen and back to the plain scope, as "Graph" and a change of tab do.
class PaneRepaintOnEngineTester : public PaneRepaintOnBoard {
 protected:
  void SetUp() override {
    PaneRepaintOnBoard::SetUp();
    kvtest::InstallTesterFirmware();
    onBoard->Board().Update([](sim::BoardScenario& s) {
      s.engineTesterAttached = true;
      s.engine.rpm = 3000;
      s.engine.cylinders = 4;
      s.engine.sparkKilovolts = 10.0;
    });
  }
  // The user leaves the tab while a record is on its way, as a click is served between two
  // records: the pane is deactivated before that record reaches it. The thread hands the record
  // over, finds the run stopped and starts nothing more, so what comes next on the GUI thread (the
  // engine tester's calls into the library) does not meet a start of the stopped run still inside
  // the library. Left at any other moment, the run's last start may still be under way there, and
  // the test's next calls come at once where the user's next click comes much later.
  void LeaveTabBeforeTheNextRecord() {
    bool left = false;
    pane->beforeNextRecord = [&] { left = pane->Deactivate() != FALSE; };
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !pane->beforeNextRecord; }, 60));
    ASSERT_TRUE(left);
  }
  // What the engine tester's "Graph" on the all-cylinders page does before it shows the scope.
  void ChooseAllCylindersScreen() {
    Engine().SetMTOscAcquisitionMode(7);
    GetMeasureType().SetType(measure::MeasureType::kSecondaryAll);
    NotifySystem(notify::kFromEngineTester, notify::kMeasureTypeChanged);
    GetMotortesterDevice()->SetEngineModeFlag(1);
  }
};

TEST_F(PaneRepaintOnEngineTester, AKilovoltScreenSetAndResetAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(GetMotortesterDevice()->IsReady());
  // Channel A's test lead measures; channel B is off, as the engine tester's scope starts.
  ASSERT_NO_FATAL_FAILURE(ClickUntil(Panel::kBtnRun, [] { return GetGlobalProps().m_bRunning != 0; }));
  ASSERT_TRUE(kvtest::PumpUntil([] { return TraceFilled(0); }, 60));
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "the plain scope";

  // To the engine tester's tab, and back by "Graph".
  ASSERT_NO_FATAL_FAILURE(LeaveTabBeforeTheNextRecord());
  ChooseAllCylindersScreen();
  pane->Activate(4);
  ASSERT_TRUE(GetGlobalProps().m_bRunning) << "the kV screen runs";
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "the kV screen";

  // To another tab and back: the plain scope again.
  ASSERT_NO_FATAL_FAILURE(LeaveTabBeforeTheNextRecord());
  EXPECT_EQ(GetMeasureType().m_nMeasureType.load(), 0);
  pane->Activate(1);
  ASSERT_TRUE(GetGlobalProps().m_bRunning);
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "the plain scope after the kV screen";
  Screenshot("scope-pane-after-kv-screen");
}

TEST_F(PaneRepaintOnBoard, UndockedAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The panel slides on its timer while records come: between records, however slow the machine.
  pane->PaceRecords(true);
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  pane->ToggleDock();
  ASSERT_TRUE(kvtest::PumpUntil([&] { return !(pane->m_options & scope::CWndOsc::OPT_PANEL_IN); }, 60));
  ASSERT_NO_FATAL_FAILURE(Records(5));
  EXPECT_TRUE(PaintsAsWhole()) << "undocked, panel out";
  // The panel slides in over the chart while records come.
  const int slidIn = pane->panelSlidIn;
  pane->OnMinimizeToggle();
  ASSERT_TRUE(kvtest::PumpUntil([&] { return pane->panelSlidIn > slidIn; }, 60));
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "undocked, panel in";
  pane->ToggleDock();
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "docked again";
}

TEST_F(PaneRepaintOnBoard, SavedSignalsAsWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  Stop();
  const std::string file = (folder / "repaint.osg").string();
  AnswerFileDialog(file);
  Press(Panel::kBtnSave);
  ASSERT_TRUE(fs::exists(file));
  AnswerFileDialog(file);
  Press(Panel::kBtnOpen);
  hl::Pump();
  ASSERT_TRUE(pane->m_stripSavedCD.IsWindowVisible());
  EXPECT_TRUE(PaintsAsWhole()) << "a saved scope, stopped";
  // The live traces run over the saved signals.
  ASSERT_NO_FATAL_FAILURE(RunUntilBothTraces());
  ASSERT_NO_FATAL_FAILURE(Records(5));
  EXPECT_TRUE(PaintsAsWhole()) << "a saved scope, running";
  // The "C" thumb moves its saved signal.
  int dropped = 0;
  ASSERT_NO_FATAL_FAILURE(DragThumb(3, 40, &dropped));
  ASSERT_NO_FATAL_FAILURE(Records(3));
  EXPECT_TRUE(PaintsAsWhole()) << "the saved signal moved";
  Stop();
  AnswerFileDialog(file);
  Press(Panel::kBtnOpen);
  hl::Pump();
  ASSERT_TRUE(pane->m_stripSavedEF.IsWindowVisible());
  EXPECT_TRUE(PaintsAsWhole()) << "two saved scopes, stopped";
}

}  // namespace
