// The multimeter panes end to end: the real measurement library "Kv310.dll" on the simulated board
// behind the in-process link "zlinksim.dll", on the headless display with the virtual clock. The
// panes poll through their 250 ms timer; the tests read their texts, the board's requests and the
// sounds, and save the screenshots of the main states.
#include "../../measurement/tests/LinkTestSupport.h"

#include <meters/WndOhmeter.h>
#include <meters/WndVoltmeter.h>

#include <ui/print/PrintDlg.h>
#include <ui/print/PrintItemType.h>
#include <ui/print/PrintQueue.h>

#include <core/EngineRecords.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>

#include <kvtest/ClockDrive.h>
#include <kvtest/Pump.h>
#include <kvtest/Screenshots.h>
#include <kvtest/WhenOpen.h>

#include <platform/clock.h>
#include <platform/display.h>
#include <platform/sound.h>
#include <platform/textlog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace hl = kvp::headless;

const char* HostClass() {
  WNDCLASS known{};
  if (!GetClassInfo(0, "MeterE2eHost", &known)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "MeterE2eHost";
    AfxRegisterClass(&wc);
  }
  return "MeterE2eHost";
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class MeterPanesEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvp::ClockUseVirtual(true);
    kvp::OpenHeadlessDisplay(1024, 768);
    kv310::testing::SetLinkLibrary("zlinksim.dll");
    kv310::testing::SetSerialBlockSizeValue(-1);
    zlink_ = std::make_unique<kv310::testing::ZlinkSimBoard>();
    Board().Reset();
    Board().Update([](sim::BoardScenario& s) {
      s.instantAcquisition = true;
      s.channelSignals[0] = sim::SignalSource{sim::Waveform::Dc, 0.0, 12.5, 50.0};
    });
    GetMeasureType().m_nMeasureType = 0;
    GetMeasureType().m_nAngleMode = 0;
    engine_ = std::make_unique<CMeasureEngine>();
    ASSERT_EQ(engine_->OpenMeasuringDevice(0), 1);
    host_ = CreateWindowEx(0, HostClass(), "host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, 0, 0, 0, 0);
  }
  void TearDown() override {
    if (host_) DestroyWindow(host_);
    if (engine_) engine_->CoreShutdown();
    engine_.reset();
    zlink_.reset();
    kvp::CloseDisplay();
    kvp::ClockUseVirtual(false);
  }
  template <typename Pane>
  void Create(Pane& pane) {
    ASSERT_TRUE(pane.Create("pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 600), CWnd::FromHandle(host_), 1010));
    hl::Pump();
  }
  void Click(CXPCtrlBtn& b) {
    CRect r;
    ::GetClientRect(b.GetSafeHwnd(), &r);
    hl::Click(b.GetSafeHwnd(), POINT{r.Width() / 2, r.Height() / 2});
  }
  void Shot(CWnd& pane, const char* name) {
    pane.RedrawWindow();
    hl::Pump();
    EXPECT_TRUE(kvp::SaveWindowPng(pane.GetSafeHwnd(), kvtest::ScreenshotPath(name).c_str()));
  }

  sim::BoardModel& Board() { return zlink_->Board(); }

  std::unique_ptr<kv310::testing::ZlinkSimBoard> zlink_;
  std::unique_ptr<CMeasureEngine> engine_;
  HWND host_ = 0;
};

TEST_F(MeterPanesEndToEndTest, VoltmeterShowsDcAcAndResets) {
  CWndVoltmeter pane(engine_.get());
  Create(pane);
  pane.Activate(0);
  hl::Advance(250);
  hl::Advance(250);
  ASSERT_EQ(pane.m_bErrorShown, 0) << pane.m_strValue;
  EXPECT_TRUE(EndsWith(std::string(pane.m_strValue), "V =")) << pane.m_strValue;
  EXPECT_NEAR(pane.m_dLastValue, 12.5, 0.2);
  EXPECT_FALSE(pane.m_strMin.IsEmpty());
  Shot(pane, "voltmeter-dc");

  Board().Update([](sim::BoardScenario& s) { s.channelSignals[0] = sim::SignalSource{sim::Waveform::Sine, 5.0, 0.0, 50.0}; });
  Click(pane.m_Child[CWndVoltmeter::ID_ACDC]);
  EXPECT_EQ(pane.m_pReading->m_bAC, 1);
  EXPECT_EQ(pane.m_pReading->m_bMinMaxSet, 0);
  hl::Advance(250);
  hl::Advance(250);
  EXPECT_TRUE(EndsWith(std::string(pane.m_strValue), "V ~")) << pane.m_strValue;
  EXPECT_NEAR(pane.m_dLastValue, 3.54, 0.2);
  Shot(pane, "voltmeter-ac");

  // Four ticks of zeros without a single measurement request reaching the board.
  Click(pane.m_Child[CWndVoltmeter::ID_ZERO]);
  Board().ClearLog();
  hl::Advance(250);
  Shot(pane, "voltmeter-reset");
  hl::Advance(750);
  EXPECT_EQ(Board().CountRequests(0x21), 0u);
  EXPECT_EQ(pane.m_pReading->m_bMinMaxSet, 0);
  hl::Advance(250);
  EXPECT_GT(Board().CountRequests(0x21), 0u);
  EXPECT_EQ(pane.m_pReading->m_bMinMaxSet, 1);
  pane.Deactivate();
}

TEST_F(MeterPanesEndToEndTest, ClampOnTheVoltmeterIsABadProbeAndTheAmmeterNamesIt) {
  Board().Update([](sim::BoardScenario& s) { s.channelProbeCodes = {4, 4}; });
  CWndVoltmeter volts(engine_.get());
  Create(volts);
  volts.Activate(0);
  for (int tick = 0; tick < 2; ++tick) {
    hl::Advance(250);
    EXPECT_EQ(std::string(volts.m_strValue), "Bad probe on channel") << tick;
    EXPECT_EQ(volts.m_bErrorShown, 1);
  }
  volts.Deactivate();
  volts.DestroyWindow();

  CWndVoltmeter amps(engine_.get());
  amps.m_nMode = CWndVoltmeter::ROLE_AMMETER;
  Create(amps);
  amps.Activate(0);
  hl::Advance(250);
  hl::Advance(250);
  EXPECT_EQ(amps.m_bErrorShown, 0) << amps.m_strValue;
  EXPECT_TRUE(EndsWith(std::string(amps.m_strValue), "A =")) << amps.m_strValue;
  const std::string title(amps.TitleText());
  EXPECT_EQ(title.rfind("Ampermeter", 0), 0u);
  EXPECT_GT(title.size(), std::string("Ampermeter ").size()) << title;
  EXPECT_EQ(title, "Ampermeter 50A");
  amps.Deactivate();
}

// The current through the clamp, as the board reports it, is the value the ammeter shows: the
// 50 A clamp (code 4) and the 500 A clamp (code 5), each read on its own scale.
TEST_F(MeterPanesEndToEndTest, AmmeterShowsTheClampCurrent) {
  struct Case {
    const char* name;
    uint8_t clamp;              // probe code on channel B
    sim::SignalSource current;  // amperes through the clamp on channel B
    int ac;                     // the "=/~" button's value
    double value;               // the reading (RMS for AC)
    const char* text;
    const char* min;  // since the last clear of the statistics (switching AC/DC or the probe clears them)
    const char* max;
    const char* title;
    const char* screenshot;
  } const cases[] = {
      {"7.5 A DC", 4, {sim::Waveform::Dc, 0.0, 7.5, 50.0}, 0, 7.5, "  7.5A =", "  7.5A", "  7.5A", "Ampermeter 50A",
       "ammeter"},
      {"-12.3 A DC", 4, {sim::Waveform::Dc, 0.0, -12.3, 50.0}, 0, -12.3, "-12.3A =", "-12.3A", "  7.5A",
       "Ampermeter 50A", nullptr},
      {"10 A peak at 50 Hz, AC", 4, {sim::Waveform::Sine, 10.0, 0.0, 50.0}, 1, 10.0 / std::sqrt(2.0), "  7.1A ~",
       "  7.1A", "  7.1A", "Ampermeter 50A", nullptr},
      {"120 A DC through the 500 A clamp", 5, {sim::Waveform::Dc, 0.0, 120.0, 50.0}, 0, 120.0, "120A =", "120A", "120A",
       "Ampermeter 500A", nullptr},
  };
  CWndVoltmeter amps(engine_.get());
  amps.m_nMode = CWndVoltmeter::ROLE_AMMETER;
  Create(amps);
  amps.Activate(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board().Update([&](sim::BoardScenario& s) {
      s.channelProbeCodes = {3, c.clamp};
      s.channelSignals[1] = c.current;
    });
    if (amps.m_Child[CWndVoltmeter::ID_ACDC].data.value != c.ac) Click(amps.m_Child[CWndVoltmeter::ID_ACDC]);
    ASSERT_EQ(amps.m_pReading->m_bAC, c.ac);
    hl::Advance(250);
    kvp::StartTextLog();
    hl::Advance(250);
    const std::vector<kvp::DrawnText> shown = kvp::DrawnTexts(amps.m_Child[CWndVoltmeter::ID_CURRENT].GetSafeHwnd());
    kvp::StopTextLog();
    ASSERT_EQ(amps.m_bErrorShown, 0) << amps.m_strValue;
    EXPECT_NEAR(amps.m_dLastValue, c.value, 0.1);
    EXPECT_EQ(std::string(amps.m_strValue), c.text);
    EXPECT_EQ(std::string(amps.m_strMin), c.min);
    EXPECT_EQ(std::string(amps.m_strMax), c.max);
    EXPECT_EQ(std::string(amps.TitleText()), c.title);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text, c.text) << "the value field draws the reading";
    if (c.screenshot) Shot(amps, c.screenshot);
  }
  amps.Deactivate();
}

TEST_F(MeterPanesEndToEndTest, VoltmeterWithoutAProbe) {
  Board().Update([](sim::BoardScenario& s) { s.channelProbeCodes = {0, 0}; });
  CWndVoltmeter pane(engine_.get());
  Create(pane);
  pane.Activate(0);
  hl::Advance(250);
  EXPECT_EQ(pane.m_bErrorShown, 1);
  Shot(pane, "voltmeter-no-probe");
  EXPECT_EQ(std::string(pane.m_strValue), "No probe on channel");
  EXPECT_TRUE(pane.m_strMin.IsEmpty());
  pane.Deactivate();
}

TEST_F(MeterPanesEndToEndTest, VoltmeterWithoutAnAnswerFromTheBoard) {
  CWndVoltmeter pane(engine_.get());
  Create(pane);
  pane.Activate(0);
  Board().Update([](sim::BoardScenario& s) { s.commandFaults[0x21] = sim::CommandFault{{sim::FaultKind::Silence}, -1}; });
  // The library waits for the answer on the clock: a helper moves the virtual clock on while the
  // tick waits, as time would pass for the user.
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      if (kvp::ClockTimedWaiters() > 0) kvp::ClockAdvance(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  pane.Poll();
  done = true;
  clock.join();
  EXPECT_EQ(pane.m_bErrorShown, 1);
  EXPECT_EQ(std::string(pane.m_strValue), "No response");
  pane.Deactivate();
}

// Runs one tick of the pane on this (GUI) thread while nobody moves the virtual clock; true when
// the tick returned without waiting for the board.
bool TickWithoutWaitingForTheBoard(CPolledMeterPane& pane) {
  return kvtest::ReturnsWithoutTheClock([&] { pane.OnTimer(CPolledMeterPane::TIMER_POLL); });
}

// The board's firmware hangs busy (every request held behind busy replies that allow no abort)
// when a meter tab is opened: the link gives each held request up, and the engine holds the link
// once its recovery was held too. While it is held a tick asks the board nothing and says
// "No response". At the end of each hold-off the board is tried again off the GUI thread: the
// tick neither waits for it nor asks the board itself, and a board still busy holds the link for
// another hold-off. Once the board answers again, the first tick after that retry starts the
// reading again (the ohmmeter's ranges, without which no resistance is right) and shows the value.
TEST_F(MeterPanesEndToEndTest, AMeterOnABoardThatHangsBusyReadsAgainOnceItAnswers) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CPolledMeterPane>(CMeasureEngine*)> make;
    std::function<double()> value;
    double expected;
  } cases[] = {
      {"voltmeter", [](CMeasureEngine* e) { return std::make_unique<CWndVoltmeter>(e); },
       [&] { return engine_->GetMeterReading(0).m_dValue; }, 12.5},
      {"ohmmeter", [](CMeasureEngine* e) { return std::make_unique<CWndOhmeter>(e); },
       [&] { return engine_->GetOhmReading().m_dValue; }, 1000.0},
  };
  // The library waits for the board on the clock: a helper moves the virtual clock on while a
  // call waits, as time would pass for the user.
  auto withClock = [](const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        if (kvp::ClockTimedWaiters() > 0) kvp::ClockAdvance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    call();
    done = true;
    clock.join();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CPolledMeterPane> pane = c.make(engine_.get());
    Create(*pane);
    Board().Update([](sim::BoardScenario& s) {
      for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{std::numeric_limits<int>::max(), false};
    });
    withClock([&] { pane->Activate(0); });
    EXPECT_TRUE(engine_->IsLinkHeld());
    EXPECT_EQ(pane->m_bStartAgain, 1);

    Board().ClearLog();
    pane->Poll();
    EXPECT_EQ(pane->m_bErrorShown, 1);
    EXPECT_EQ(std::string(pane->m_strValue), "No response");
    EXPECT_TRUE(Board().Requests().empty()) << "the board was asked while the link is held";
    Shot(*pane, (std::string(c.name) + "-board-hung").c_str());

    // The hold-off ends on a board that is still busy: the tick leaves the retry to a thread of its
    // own, which asks the board and holds the link again.
    kvp::ClockAdvance(CMeasureEngine::LINK_HOLD_OFF_MS);
    Board().ClearLog();
    EXPECT_TRUE(TickWithoutWaitingForTheBoard(*pane)) << "the tick waited for the busy board";
    EXPECT_EQ(std::string(pane->m_strValue), "No response");
    EXPECT_EQ(pane->m_bStartAgain, 1);
    EXPECT_TRUE(engine_->IsLinkHeld()) << "held while the board is tried again";
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return !engine_->IsHeldLinkRetrying(); }));
    EXPECT_FALSE(Board().Requests().empty()) << "the board was not tried again";
    EXPECT_TRUE(engine_->IsLinkHeld()) << "a board still busy holds the link for another hold-off";

    Board().UpdateBoard([](sim::BoardScenario& s, sim::BoardState& b) {
      for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{};
      if (b.busyPending) b.pollsLeft = 0;
    });
    kvp::ClockAdvance(CMeasureEngine::LINK_HOLD_OFF_MS);
    EXPECT_TRUE(TickWithoutWaitingForTheBoard(*pane));
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return !engine_->IsLinkHeld(); })) << "the board answers again";
    withClock([&] { pane->OnTimer(CPolledMeterPane::TIMER_POLL); });
    EXPECT_EQ(pane->m_bStartAgain, 0);
    EXPECT_EQ(pane->m_bErrorShown, 0) << pane->m_strValue;
    EXPECT_NEAR(c.value(), c.expected, c.expected * 0.02);
    pane->Deactivate();
    pane->DestroyWindow();
  }
}

TEST_F(MeterPanesEndToEndTest, OhmmeterRangesOpenCircuitDiodeAndContinuity) {
  kvp::SoundRecording sounds;
  CWndOhmeter pane(engine_.get());
  Create(pane);
  pane.Activate(0);
  hl::Advance(250);
  ASSERT_EQ(pane.m_bErrorShown, 0) << pane.m_strValue;
  EXPECT_NEAR(engine_->GetOhmReading().m_dValue, 1000.0, 20.0);
  Shot(pane, "ohmmeter-auto");
  Board().Update([](sim::BoardScenario& s) { s.resistanceOhms = 220000.0; });
  hl::Advance(250);
  hl::Advance(250);
  EXPECT_NEAR(engine_->GetOhmReading().m_dValue, 220000.0, 5000.0) << pane.m_strValue;

  // Zero: taken on the second tick, when the raw value lies within 5 ohms (bounds included).
  struct Zero {
    double raw;
    bool taken;
  } zeros[] = {{5.0, true}, {-5.0, true}, {5.01, false}};
  for (const Zero& z : zeros) {
    COhmReading& r = engine_->GetOhmReading();
    r.m_dOffset = 0.0;
    const size_t before = sounds.Events().size();
    Click(pane.m_Child[CWndOhmeter::ID_ZERO]);
    hl::Advance(250);
    r.m_dRawValue = z.raw;
    hl::Advance(250);
    EXPECT_DOUBLE_EQ(r.m_dOffset, z.taken ? z.raw : 0.0) << z.raw;
    EXPECT_EQ(sounds.Events().size(), before + (z.taken ? 0 : 1)) << z.raw;
  }
  engine_->GetOhmReading().m_dOffset = 0.0;

  Board().Update([](sim::BoardScenario& s) { s.resistanceOhms = std::numeric_limits<double>::infinity(); });
  hl::Advance(250);
  EXPECT_EQ(std::string(pane.m_strValue), "Circuit open");
  Shot(pane, "ohmmeter-open");

  Click(pane.m_Child[CWndOhmeter::ID_DIODE]);
  EXPECT_FALSE(pane.m_Child[CWndOhmeter::ID_ZERO].IsWindowEnabled());
  hl::Advance(250);
  EXPECT_EQ(pane.m_bErrorShown, 0) << pane.m_strValue;
  EXPECT_NEAR(engine_->GetOhmReading().m_dValue, 0.65, 0.05);
  Shot(pane, "ohmmeter-diode");
  Click(pane.m_Child[CWndOhmeter::ID_OHM]);
  EXPECT_TRUE(pane.m_Child[CWndOhmeter::ID_ZERO].IsWindowEnabled());

  Board().Update([](sim::BoardScenario& s) {
    s.resistanceOhms = 1000.0;
    s.ohmmeterStatus = 2;
  });
  hl::Advance(250);
  EXPECT_EQ(std::string(pane.m_strValue), "External voltage");
  Board().Update([](sim::BoardScenario& s) { s.ohmmeterStatus = 0; });

  // Continuity: 2 ohms tone 0, 8 ohms tone 1, 50 ohms silence; a steady tone is not restarted.
  Click(pane.m_Child[CWndOhmeter::ID_CONDUC]);
  struct Step {
    double ohms;
    int tone;
    const char* event;  // the one sound event of the tick, null for none
  } steps[] = {{2.0, 0, "resource:148"}, {2.0, 0, nullptr}, {8.0, 1, "resource:149"},
               {50.0, -1, "stop"},        {2.0, 0, "resource:148"}};
  for (const Step& s : steps) {
    Board().Update([&](sim::BoardScenario& sc) { sc.resistanceOhms = s.ohms; });
    const size_t before = sounds.Events().size();
    hl::Advance(250);
    EXPECT_EQ(pane.m_nTone, s.tone) << s.ohms << " " << pane.m_strValue;
    const auto events = sounds.Events();
    if (!s.event) {
      EXPECT_EQ(events.size(), before) << s.ohms;
      continue;
    }
    ASSERT_EQ(events.size(), before + 1) << s.ohms;
    if (std::string(s.event) == "stop") {
      EXPECT_EQ(events.back().kind, kvp::SoundEvent::Kind::Stop);
    } else {
      EXPECT_EQ(events.back().source, s.event) << s.ohms;
      EXPECT_TRUE(events.back().loop);
      EXPECT_TRUE(events.back().async);
    }
  }
  Shot(pane, "ohmmeter-continuity");
  const size_t before = sounds.Events().size();
  EXPECT_TRUE(pane.Deactivate());
  ASSERT_EQ(sounds.Events().size(), before + 1);
  EXPECT_EQ(sounds.Events().back().kind, kvp::SoundEvent::Kind::Stop);
}

// A print queues what the value field shows and the report prints it: a reading as its values, a
// status, probe or open-circuit text as that text alone (no value, no minimum or maximum), the
// diode test's voltage as a voltage line. Each case polls a fresh pane twice, then presses Print;
// the pending item is read while the print dialog is open, which Escape then closes.
TEST_F(MeterPanesEndToEndTest, PrintsWhatTheValueFieldShows) {
  enum PaneKind { kOhmmeter, kVoltmeter, kAmmeter };
  struct Case {
    const char* name;
    PaneKind pane;
    std::function<void(sim::BoardScenario&)> scenario;
    int button;         // the ohmmeter's mode button pressed after activation, -1 none
    bool resetPending;  // Reset Min/Max pressed, its first tick passed, before printing
    const char* shown;  // the value field's text when it shows no reading; null: a reading
    int type;
    const char* title;
    const char* line;  // the report's value line; a trailing '*' matches the start only
    const char* lineEnd;
  } const cases[] = {
      {"a resistance", kOhmmeter, [](sim::BoardScenario& s) { s.resistanceOhms = 1000.0; }, -1, false, nullptr,
       kPrintItemResistance, "Measure of resistance", "R = *", ""},
      {"an open circuit", kOhmmeter,
       [](sim::BoardScenario& s) { s.resistanceOhms = std::numeric_limits<double>::infinity(); }, -1, false,
       "Circuit open", kPrintItemResistance, "Measure of resistance", "Circuit open", ""},
      {"continuity above 15 ohms", kOhmmeter, [](sim::BoardScenario& s) { s.resistanceOhms = 50.0; },
       CWndOhmeter::ID_CONDUC, false, "Circuit open", kPrintItemResistance, "Measure of resistance", "Circuit open",
       ""},
      {"the diode test", kOhmmeter, [](sim::BoardScenario& s) { s.diodeForwardVolts = 0.65; }, CWndOhmeter::ID_DIODE,
       false, nullptr, kPrintItemResistance, "Measure of resistance", "U = 6*", "mV"},
      {"a status", kOhmmeter, [](sim::BoardScenario& s) { s.ohmmeterStatus = 2; }, -1, false, "External voltage",
       kPrintItemResistance, "Measure of resistance", "External voltage", ""},
      {"a voltage", kVoltmeter, [](sim::BoardScenario&) {}, -1, false, nullptr, kPrintItemVoltage,
       "Measure of voltage", "U = 12.*", ")"},
      {"no probe", kVoltmeter, [](sim::BoardScenario& s) { s.channelProbeCodes = {0, 0}; }, -1, false,
       "No probe on channel", kPrintItemVoltage, "Measure of voltage", "No probe on channel", ""},
      {"a clamp on the voltmeter", kVoltmeter, [](sim::BoardScenario& s) { s.channelProbeCodes = {4, 4}; }, -1, false,
       "Bad probe on channel", kPrintItemVoltage, "Measure of voltage", "Bad probe on channel", ""},
      {"a current", kAmmeter,
       [](sim::BoardScenario& s) {
         s.channelProbeCodes = {3, 4};
         s.channelSignals[1] = sim::SignalSource{sim::Waveform::Dc, 0.0, 7.5, 50.0};
       },
       -1, false, nullptr, kPrintItemCurrent, "Measure of current", "I = 7.*", ")"},
      {"no clamp", kAmmeter, [](sim::BoardScenario& s) { s.channelProbeCodes = {3, 3}; }, -1, false,
       "Bad probe on channel", kPrintItemCurrent, "Measure of current", "Bad probe on channel", ""},
      {"no clamp, a reset pending", kAmmeter, [](sim::BoardScenario& s) { s.channelProbeCodes = {3, 3}; }, -1, true,
       "Bad probe on channel", kPrintItemCurrent, "Measure of current", "Bad probe on channel", ""},
  };
  kvp::SoundRecording sounds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board().Update([&](sim::BoardScenario& s) {
      s.channelProbeCodes = {3, 3};
      s.channelSignals[0] = sim::SignalSource{sim::Waveform::Dc, 0.0, 12.5, 50.0};
      s.resistanceOhms = 1000.0;
      s.ohmmeterStatus = 0;
      c.scenario(s);
    });
    engine_->m_nOhmMode = CMeasureEngine::OHM_AUTO;
    std::unique_ptr<CPolledMeterPane> pane;
    CXPCtrlBtn* print = nullptr;
    if (c.pane == kOhmmeter) {
      auto ohm = std::make_unique<CWndOhmeter>(engine_.get());
      Create(*ohm);
      ohm->Activate(0);
      if (c.button >= 0) Click(ohm->m_Child[c.button]);
      print = &ohm->m_Child[CWndOhmeter::ID_PRINT];
      pane = std::move(ohm);
    } else {
      auto volt = std::make_unique<CWndVoltmeter>(engine_.get());
      if (c.pane == kAmmeter) volt->m_nMode = CWndVoltmeter::ROLE_AMMETER;
      Create(*volt);
      volt->Activate(0);
      print = &volt->m_Child[CWndVoltmeter::ID_PRINT];
      pane = std::move(volt);
    }
    hl::Advance(250);
    hl::Advance(250);
    if (c.resetPending) {
      Click(static_cast<CWndVoltmeter&>(*pane).m_Child[CWndVoltmeter::ID_ZERO]);
      hl::Advance(250);
    }
    if (c.shown) {
      EXPECT_EQ(std::string(pane->m_strValue), c.shown);
    }

    // The pending item, read in the print dialog.
    bool opened = false;
    int type = -1;
    std::string state, title, line;
    double values[3] = {1, 1, 1};
    int minMax = -1;
    {
      CRect r;
      ::GetClientRect(print->GetSafeHwnd(), &r);
      const LPARAM at = MAKELPARAM(r.Width() / 2, r.Height() / 2);
      ::PostMessage(print->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
      ::PostMessage(print->GetSafeHwnd(), WM_LBUTTONUP, 0, at);
    }
    kvtest::WhenOpen<CPrintDlg>([&](CPrintDlg&) {
      opened = true;
      const CPrintQueue::CPrintQueueItem* last = GetPrintQueue()->GetLastItem();
      if (last && last->data && !last->queued) {
        const CPrintItemData& d = *last->data;
        type = d.GetType();
        state = d.GetState().GetString();
        CString t, l1, l2;
        if (CPrintQueue::ItemTexts(d, t, l1, l2)) {
          title = t.GetString();
          line = l1.GetString();
        }
        int ac = 0;
        CString comment;
        if (type == kPrintItemResistance) {
          values[0] = d.Value(1);
          values[1] = values[2] = 0.0;
          minMax = 0;
        } else {
          d.GetMeterValues(values[0], values[1], values[2], ac, minMax, comment);
        }
      }
      hl::PressKey(VK_ESCAPE);
    });
    hl::Pump();
    ASSERT_TRUE(opened);
    EXPECT_EQ(GetPrintQueue()->GetCount(), 0) << "Escape dropped the pending item";
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(title, c.title);
    const std::string expected(c.line);
    if (!expected.empty() && expected.back() == '*') {
      EXPECT_EQ(line.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << line;
      EXPECT_TRUE(EndsWith(line, c.lineEnd)) << line;
    } else {
      EXPECT_EQ(line, expected);
    }
    if (c.shown) {
      // The text alone: no value, minimum or maximum stored beside it.
      EXPECT_EQ(state, c.shown);
      EXPECT_EQ(values[0], 0.0);
      EXPECT_EQ(values[1], 0.0);
      EXPECT_EQ(values[2], 0.0);
      EXPECT_EQ(minMax, 0);
    } else if (c.type == kPrintItemResistance && c.button != CWndOhmeter::ID_DIODE) {
      EXPECT_TRUE(state.empty()) << state;
      EXPECT_NEAR(values[0], 1000.0, 20.0);
    } else if (c.type == kPrintItemResistance) {
      EXPECT_NEAR(values[0], 0.65, 0.01) << "the diode's voltage is kept as the value";
    }
    pane->Deactivate();
    pane->DestroyWindow();
  }
}

// A slow board (400 ms per answer): the meter tab opened, the user prints before the first
// reading has come, while the value field shows none. The report prints the no-value mark alone,
// not a reading of 0, and on a later visit not the reading of the visit before; once read, the
// reading. The mode switched after a reading (the ohmmeter's diode test, the meters' AC/DC) shows
// and prints no value again until the first reading in the new mode, not the other mode's reading
// with the new unit or mark. The test polls itself.
TEST_F(MeterPanesEndToEndTest, AMeterPrintedBeforeItsFirstReadingOnASlowBoardPrintsNoValue) {
  enum Role { kOhmmeter, kVoltmeter, kAmmeter };
  struct Case {
    const char* name;
    Role role;
    const char* title;
    const char* read;  // the start of the value line once read
    int modeButton;    // the mode switch
    const char* readSwitched;  // the start of the value line once read in the new mode
  } const cases[] = {
      {"ohmmeter", kOhmmeter, "Measure of resistance", "R = 1k", CWndOhmeter::ID_DIODE, "U = "},
      {"voltmeter", kVoltmeter, "Measure of voltage", "U = 12.5V", CWndVoltmeter::ID_ACDC, "U = 12.5V~"},
      {"ammeter", kAmmeter, "Measure of current", "I = 30A", CWndVoltmeter::ID_ACDC, "I = 30A~"},
  };
  Board().Update([](sim::BoardScenario& s) {
    s.replyDelayMs = 400;
    s.resistanceOhms = 1000.0;
    s.channelProbeCodes = {3, 4};
    s.channelSignals[1] = sim::SignalSource{sim::Waveform::Dc, 0.0, 30.0, 50.0};
  });
  // The board answers at once again however the test ends: the engine's shutdown waits for it on
  // the virtual clock, which nothing moves on then.
  struct Prompt {
    sim::BoardModel& board;
    ~Prompt() {
      board.Update([](sim::BoardScenario& s) { s.replyDelayMs = 0; });
    }
  } prompt{Board()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CPolledMeterPane> pane;
    CXPCtrlBtn* print = nullptr;
    CXPCtrlBtn* mode = nullptr;
    if (c.role == kOhmmeter) {
      auto ohm = std::make_unique<CWndOhmeter>(engine_.get());
      Create(*ohm);
      print = &ohm->m_Child[CWndOhmeter::ID_PRINT];
      mode = &ohm->m_Child[c.modeButton];
      pane = std::move(ohm);
    } else {
      auto meter = std::make_unique<CWndVoltmeter>(engine_.get());
      meter->m_nMode = c.role == kAmmeter ? CWndVoltmeter::ROLE_AMMETER : CWndVoltmeter::ROLE_VOLTMETER;
      Create(*meter);
      print = &meter->m_Child[CWndVoltmeter::ID_PRINT];
      mode = &meter->m_Child[c.modeButton];
      pane = std::move(meter);
    }
    // The pending item's state and value line, read in the print dialog, which Escape closes.
    const auto printed = [&] {
      std::pair<std::string, std::string> item{"(none)", "(none)"};
      CRect r;
      ::GetClientRect(print->GetSafeHwnd(), &r);
      const LPARAM at = MAKELPARAM(r.Width() / 2, r.Height() / 2);
      ::PostMessage(print->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
      ::PostMessage(print->GetSafeHwnd(), WM_LBUTTONUP, 0, at);
      kvtest::WhenOpen<CPrintDlg>([&](CPrintDlg&) {
        const CPrintQueue::CPrintQueueItem* last = GetPrintQueue()->GetLastItem();
        if (last && last->data && !last->queued) {
          CString title, line1, line2;
          CPrintQueue::ItemTexts(*last->data, title, line1, line2);
          EXPECT_EQ(std::string(title), c.title);
          item = {last->data->GetState().GetString(), line1.GetString()};
        }
        hl::PressKey(VK_ESCAPE);
      });
      hl::Pump();
      return item;
    };
    const auto poll = [&] { kvtest::WithClock([&] { pane->OnTimer(CPolledMeterPane::TIMER_POLL); }); };
    for (const char* visit : {"first visit", "visit after a reading"}) {
      SCOPED_TRACE(visit);
      kvtest::WithClock([&] { pane->Activate(0); });
      pane->KillTimer(CPolledMeterPane::TIMER_POLL);  // the test polls
      EXPECT_TRUE(pane->m_strValue.IsEmpty()) << pane->m_strValue;
      if (std::string(visit) == "first visit") Shot(*pane, (std::string(c.name) + "-before-first-reading").c_str());
      const auto before = printed();
      EXPECT_EQ(before.first, "---");
      EXPECT_EQ(before.second, "---");

      poll();
      ASSERT_EQ(pane->m_bErrorShown, 0) << pane->m_strValue;
      const auto after = printed();
      EXPECT_EQ(after.first, "");
      EXPECT_EQ(after.second.rfind(c.read, 0), 0u) << after.second;
      pane->Deactivate();
    }

    SCOPED_TRACE("mode switched after a reading");
    kvtest::WithClock([&] { pane->Activate(0); });
    pane->KillTimer(CPolledMeterPane::TIMER_POLL);
    poll();
    ASSERT_EQ(printed().second.rfind(c.read, 0), 0u);
    kvtest::WithClock([&] { Click(*mode); });
    EXPECT_TRUE(pane->m_strValue.IsEmpty()) << pane->m_strValue;
    EXPECT_EQ(pane->m_bErrorShown, 0);
    Shot(*pane, (std::string(c.name) + "-after-mode-switch").c_str());
    const auto switched = printed();
    EXPECT_EQ(switched.first, "---");
    EXPECT_EQ(switched.second, "---");
    poll();
    ASSERT_EQ(pane->m_bErrorShown, 0) << pane->m_strValue;
    const auto read = printed();
    EXPECT_EQ(read.second.rfind(c.readSwitched, 0), 0u) << read.second;
    pane->Deactivate();
    pane->DestroyWindow();
  }
}

}  // namespace
