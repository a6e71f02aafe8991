// The advance, dwell-angle and thermometer panels and the probe set-up dialog on the real
// measurement library, talking to the simulated board through the in-process link
// "zlinksim.dll": the engine tester attached, 4 cylinders at 3000 rpm, 12 degrees of advance,
// 40 % dwell and 85 degrees of oil. Headless display with the real clock; the tests call the
// panels' ticks themselves.
#include <enginetester/VNProbeSetupDlg.h>
#include <enginetester/WndMotortester_AdvanceMeter.h>
#include <enginetester/WndMotortester_DwellAngleMeter.h>
#include <enginetester/WndMotortester_Thermometer.h>
#include <enginetester/WndMotortester_VoltageCurrent.h>

#include "LinkTestSupport.h"

#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>

#include <kvtest/ClockDrive.h>
#include <kvtest/CoreGlobals.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Pump.h>
#include <kvtest/Screenshots.h>
#include <kvtest/TesterFirmware.h>

#include <platform/clock.h>
#include <platform/display.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace hl = kvp::headless;

void SavePicture(HWND w, const std::string& name) {
  hl::Pump();
  EXPECT_TRUE(kvp::SaveWindowPng(w, kvtest::ScreenshotPath(name).c_str())) << name;
}

// Pumps the display in real time until the condition holds (at most 10 s).
template <typename Condition>
bool PumpUntil(Condition done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    hl::Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class EtPolledPanelsOnTheBoard : public kvtest::CoreTest {
 protected:
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    kvp::ClockUseVirtual(UsesVirtualClock());
    kvp::OpenHeadlessDisplay();
    kv310::testing::SetLinkLibrary("zlinksim.dll");
    kv310::testing::SetSerialBlockSizeValue(-1);
    // The firmware file names the version the simulated module runs, so no download happens.
    kvtest::InstallTesterFirmware();
    zlink_ = std::make_unique<kv310::testing::ZlinkSimBoard>();
    Board().Reset();
    Board().Update([](sim::BoardScenario& s) {
      s.instantAcquisition = true;
      s.engineTesterAttached = true;
      s.engine.rpm = 3000;
      s.engine.advanceDegrees = 12;
      s.engine.dwellPercent = 40;
      s.engine.temperatureCelsius = 85;
    });
    for (const char* key : {"SOFTWARE\\KELO\\KV310\\Parameter\\Spark", "SOFTWARE\\KELO\\KV310\\Parameter\\Diesel"})
      RegDeleteKey(HKEY_CURRENT_USER, key);
    ASSERT_EQ(kelo_.Load(), 1);
    ASSERT_EQ(kelo_.Communication()->Open(), 0);
    ASSERT_EQ(kelo_.Communication()->Start(), 0);
    ASSERT_EQ(kelo_.Motortester()->Detect(), 0);
    data().SetInterfaces(kelo_.Motortester(), kelo_.MTVoltmeter(), kelo_.Communication(), kelo_.Oscilloscope());
    ASSERT_EQ(data().LoadMotortesterParams(), 1);
    host_.CreateEx(0, kvtest::HostWindowClass(), "host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, 0, 0);
  }
  void TearDown() override {
    host_.DestroyWindow();
    // A probe set-up worker may still be inside the library.
    for (int i = 0; i < 1000 && CVNProbeSetupDlg::RunningWorkers() != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    data().SetInterfaces(nullptr, nullptr, nullptr, nullptr);
    kelo_.Unload();
    zlink_.reset();
    kvp::CloseDisplay();
    kvtest::CoreTest::TearDown();
  }
  // The real clock, unless a fixture moves the clock itself.
  virtual bool UsesVirtualClock() const { return false; }
  sim::BoardModel& Board() { return zlink_->Board(); }
  static CMotortesterData& data() { return *GetMotortesterDevice(); }
  // The pane's probe check before a kV measurement finds the high-voltage reference probe, whose
  // factor the polarity detection scales the sparks with (the board's default ignition pick-up on
  // input 9 triggers the engine frames).
  void FindReferenceProbe() {
    int32_t code = 0;
    ASSERT_EQ(kelo_.Motortester()->FindReferenceProbe(&code), 0);
    ASSERT_NE(code, 0);
  }
  template <typename Panel>
  void Show(Panel& panel) {
    ASSERT_TRUE(panel.Create("panel", WS_CHILD, CRect(0, 0, 900, 600), &host_, 1040));
    panel.ShowWindow(SW_SHOW);
    hl::Pump();
    panel.KillTimer(CMotortesterPolledPanel::TIMER_READ);  // the test ticks
  }

  std::unique_ptr<kv310::testing::ZlinkSimBoard> zlink_;
  CKelo_DLL kelo_;
  CWnd host_;
};

int SpeedOf(const CMotortesterPolledPanel& panel) {
  return std::atoi(panel.Text(CMotortesterPolledPanel::TEXT_SPEED));
}

TEST_F(EtPolledPanelsOnTheBoard, AdvancePanelAndItsProbeButton) {
  CWndMotortester_AdvanceMeter panel;
  panel.SetInterfaces(kelo_.MTAdvancemeter(), kelo_.Communication());
  Show(panel);
  EXPECT_EQ(panel.GetSelectedKind(), 9);
  panel.Tick();  // finds the speed sensor
  ASSERT_TRUE(panel.IsSpeedSensorFound());
  panel.Tick();
  EXPECT_NEAR(SpeedOf(panel), 3000, 30);
  EXPECT_EQ(std::string(panel.Text(CMotortesterPolledPanel::TEXT_VALUE)), "12.0\260CS");
  EXPECT_EQ(std::string(panel.Text(CMotortesterPolledPanel::TEXT_TEMPERATURE)), "85\260C");

  // The button on the probe freezes the values; the engine moves on underneath.
  Board().Update([](sim::BoardScenario& s) { s.engine.probeButton = true; });
  panel.Tick();
  ASSERT_TRUE(panel.IsHeld());
  Board().Update([](sim::BoardScenario& s) {
    s.engine.probeButton = false;
    s.engine.advanceDegrees = 20;
  });
  panel.Tick();
  EXPECT_TRUE(panel.IsHeld());
  EXPECT_EQ(std::string(panel.Text(CMotortesterPolledPanel::TEXT_VALUE)), "12.0\260CS");
  EXPECT_EQ(panel.ValueColor(), RGB(255, 0, 0));
  SavePicture(panel.GetSafeHwnd(), "et-advance");
  Board().Update([](sim::BoardScenario& s) { s.engine.probeButton = true; });
  panel.Tick();
  EXPECT_FALSE(panel.IsHeld());
  EXPECT_EQ(std::string(panel.Text(CMotortesterPolledPanel::TEXT_VALUE)), "20.0\260CS");
}

TEST_F(EtPolledPanelsOnTheBoard, DwellAndThermometerPanels) {
  CWndMotortester_DwellAngleMeter dwell;
  dwell.SetInterfaces(kelo_.MTDwellanglemeter(), kelo_.Communication());
  Show(dwell);
  dwell.Tick();
  EXPECT_EQ(std::string(dwell.Text(CMotortesterPolledPanel::TEXT_VALUE)), "40%");
  EXPECT_NEAR(SpeedOf(dwell), 3000, 30);
  EXPECT_EQ(std::string(dwell.Text(CMotortesterPolledPanel::TEXT_TEMPERATURE)), "85\260C");
  SavePicture(dwell.GetSafeHwnd(), "et-dwell");
  dwell.DestroyWindow();

  CWndMotortester_Thermometer thermometer;
  thermometer.SetInterfaces(kelo_.MTTemperaturemeter(), kelo_.Communication());
  Show(thermometer);
  thermometer.KillTimer(CWndMotortester_Thermometer::TIMER_PROBES);
  thermometer.Tick();
  EXPECT_EQ(std::string(thermometer.Text(CMotortesterPolledPanel::TEXT_TEMPERATURE)), "85\260C");
  EXPECT_NEAR(SpeedOf(thermometer), 3000, 30);
  SavePicture(thermometer.GetSafeHwnd(), "et-thermometer");
}

TEST_F(EtPolledPanelsOnTheBoard, ProbeSetUpFindsThePolarityAndEndsByItself) {
  data().SetCoilType(0, 1);
  ASSERT_EQ(data().ApplyMotortesterParams(0), 0);
  FindReferenceProbe();
  data().m_bAutoPolarity = 1;
  CVNProbeSetupDlg dlg(&host_);
  int state = -1;
  hl::RunInLoop([&] {
    PumpUntil([&] { return dlg.GetState() != CVNProbeSetupDlg::STATE_TAKING; });
    state = dlg.GetState();
    if (state != CVNProbeSetupDlg::STATE_DONE) dlg.EndDialog(IDABORT);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(state, CVNProbeSetupDlg::STATE_DONE);
  EXPECT_EQ(data().m_bAutoPolarity.load(), 0);
}

TEST_F(EtPolledPanelsOnTheBoard, ProbeSetUpWithoutNewEngineDataFails) {
  data().SetCoilType(0, 1);
  ASSERT_EQ(data().ApplyMotortesterParams(0), 0);
  FindReferenceProbe();
  // The module never reports a new ignition cycle after it was armed.
  Board().Update([](sim::BoardScenario& s) { s.engineFramesAfterArming = 1000000; });
  CVNProbeSetupDlg dlg(&host_);
  hl::RunInLoop([&] {
    SavePicture(dlg.GetSafeHwnd(), "et-probe-setup");
    EXPECT_TRUE(PumpUntil([&] { return dlg.Button(CVNProbeSetupDlg::ID_REPEAT).IsWindowVisible() != FALSE; }));
    EXPECT_EQ(dlg.GetState(), CVNProbeSetupDlg::STATE_FAILED);
    EXPECT_TRUE(dlg.Button(CVNProbeSetupDlg::ID_EXIT).IsWindowVisible());
    SavePicture(dlg.GetSafeHwnd(), "et-probe-setup-failed");
    dlg.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The board's firmware hangs busy (every request held behind busy replies that allow no abort)
// while the dialog takes the polarity: the link gives the request up and the set-up fails. Once
// the board answers again, "Repeat" brings the link back, asks the board and finds the polarity,
// and the dialog ends by itself.
TEST_F(EtPolledPanelsOnTheBoard, ProbeSetUpRepeatedOnceABoardThatHungBusyAnswersFindsThePolarity) {
  data().SetCoilType(0, 1);
  ASSERT_EQ(data().ApplyMotortesterParams(0), 0);
  FindReferenceProbe();
  data().m_bAutoPolarity = 1;
  Board().Update([](sim::BoardScenario& s) {
    for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{std::numeric_limits<int>::max(), false};
  });
  CVNProbeSetupDlg dlg(&host_);
  int failed = -1;
  int repeated = -1;
  size_t asked = 0;
  hl::RunInLoop([&] {
    CWnd& repeat = dlg.Button(CVNProbeSetupDlg::ID_REPEAT);
    PumpUntil([&] { return repeat.IsWindowVisible() != FALSE; });
    failed = dlg.GetState();
    Board().UpdateBoard([](sim::BoardScenario& s, sim::BoardState& b) {
      for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{};
      if (b.busyPending) b.pollsLeft = 0;
    });
    Board().ClearLog();
    CRect r;
    repeat.GetClientRect(&r);
    hl::Click(repeat.GetSafeHwnd(), r.CenterPoint());
    PumpUntil([&] { return dlg.GetState() != CVNProbeSetupDlg::STATE_TAKING; });
    repeated = dlg.GetState();
    asked = Board().Requests().size();
    if (repeated != CVNProbeSetupDlg::STATE_DONE) dlg.EndDialog(IDABORT);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(failed, CVNProbeSetupDlg::STATE_FAILED) << "on the hung board";
  EXPECT_EQ(repeated, CVNProbeSetupDlg::STATE_DONE) << "Repeat once the board answers";
  EXPECT_GT(asked, 0u) << "Repeat asked the board nothing";
  EXPECT_EQ(data().m_bAutoPolarity.load(), 0);
}

// ---- a board that stays busy ---------------------------------------------------------------------

// The same board on the virtual clock: the hold-offs pass when the test says so, and the library's
// waits for the board are moved on by a helper while a call waits.
class EtPanelsOnABusyBoard : public EtPolledPanelsOnTheBoard {
 protected:
  bool UsesVirtualClock() const override { return true; }
  // The board's firmware hangs busy: every request held behind busy replies that allow no abort.
  void Hang() {
    Board().Update([](sim::BoardScenario& s) {
      for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{std::numeric_limits<int>::max(), false};
    });
  }
  void Answer() {
    Board().UpdateBoard([](sim::BoardScenario& s, sim::BoardState& b) {
      for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{};
      if (b.busyPending) b.pollsLeft = 0;
    });
  }
};

// Runs one tick on this (GUI) thread while nobody moves the virtual clock; true when the tick
// returned without waiting for the board.
bool TickWithoutWaitingForTheBoard(const std::function<void()>& tick) { return kvtest::ReturnsWithoutTheClock(tick); }

// A page shown while the board hangs busy: its start (or its first tick) waits out the link's
// bound once, the recovery the board holds too makes the engine hold the link, and meanwhile a tick
// asks the board nothing. At the end of each hold-off the board is tried again off the GUI thread:
// the tick neither waits for it nor asks the board itself, and a board still busy holds the link
// for another hold-off. Once the board answers again, the page's start is made again (the advance
// page's stroboscope, without which no advance is accepted, and its speed sensor; the voltmeter's
// mode and clamp) and the page shows the engine's values.
TEST_F(EtPanelsOnABusyBoard, APageOnABoardThatHangsBusyKeepsTheGuiThreadFreeAndReadsAgainOnceItAnswers) {
  using Panel = CMotortesterPolledPanel;
  using VoltageCurrent = CWndMotortester_VoltageCurrent;
  struct Case {
    const char* name;
    std::function<CXPWndBaseColor*()> make;
    UINT_PTR timer;
    // What the page shows of the engine once it reads again; empty while it shows no reading.
    std::function<std::string(CWnd&)> reading;
    std::string expected;
  } cases[] = {
      {"advance",
       [&] {
         auto* p = new CWndMotortester_AdvanceMeter;
         p->SetInterfaces(kelo_.MTAdvancemeter(), kelo_.Communication());
         return p;
       },
       Panel::TIMER_READ,
       [](CWnd& w) {
         auto& p = static_cast<Panel&>(w);
         return p.IsError(Panel::TEXT_VALUE) || p.IsError(Panel::TEXT_SPEED) ? std::string()
                                                                            : std::string(p.Text(Panel::TEXT_VALUE));
       },
       "12.0\260CS"},
      {"dwell angle",
       [&] {
         auto* p = new CWndMotortester_DwellAngleMeter;
         p->SetInterfaces(kelo_.MTDwellanglemeter(), kelo_.Communication());
         return p;
       },
       Panel::TIMER_READ,
       [](CWnd& w) {
         auto& p = static_cast<Panel&>(w);
         return p.IsError(Panel::TEXT_VALUE) ? std::string() : std::string(p.Text(Panel::TEXT_VALUE));
       },
       "40%"},
      {"thermometer",
       [&] {
         auto* p = new CWndMotortester_Thermometer;
         p->SetInterfaces(kelo_.MTTemperaturemeter(), kelo_.Communication());
         return p;
       },
       Panel::TIMER_READ,
       [](CWnd& w) {
         auto& p = static_cast<Panel&>(w);
         return p.IsError(Panel::TEXT_TEMPERATURE) ? std::string() : std::string(p.Text(Panel::TEXT_TEMPERATURE));
       },
       "85\260C"},
      {"voltage and current", [] { return new VoltageCurrent; }, VoltageCurrent::TIMER_POLL,
       [](CWnd& w) {
         auto& p = static_cast<VoltageCurrent&>(w);
         return p.m_bError[VoltageCurrent::ERROR_VOLTAGE] ? std::string() : std::string(p.m_strVoltage);
       },
       "13.80V ="},
  };
  CMeasureEngine& engine = GetMeasureEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(engine.IsLinkHeld());
    std::unique_ptr<CXPWndBaseColor> page(c.make());
    ASSERT_TRUE(page->Create("panel", WS_CHILD, CRect(0, 0, 900, 600), &host_, 1040));
    const auto tick = [&] { page->OnTimer(c.timer); };
    Hang();
    kvtest::WithClock([&] { page->ShowWindow(SW_SHOW); });
    // The test ticks.
    page->KillTimer(c.timer);
    page->KillTimer(CWndMotortester_Thermometer::TIMER_PROBES);
    kvtest::WithClock(tick);
    ASSERT_TRUE(engine.IsLinkHeld()) << "the hung board did not make the engine hold the link";

    Board().ClearLog();
    EXPECT_TRUE(TickWithoutWaitingForTheBoard(tick));
    EXPECT_TRUE(Board().Requests().empty()) << "the board was asked while the link is held";
    EXPECT_EQ(c.reading(*page), "");

    // The hold-off ends on a board that is still busy: the tick leaves the retry to a thread of its
    // own, which asks the board and holds the link again.
    kvp::ClockAdvance(CMeasureEngine::LINK_HOLD_OFF_MS);
    Board().ClearLog();
    EXPECT_TRUE(TickWithoutWaitingForTheBoard(tick)) << "the tick waited for the busy board";
    EXPECT_TRUE(engine.IsLinkHeld()) << "held while the board is tried again";
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return !engine.IsHeldLinkRetrying(); }));
    EXPECT_FALSE(Board().Requests().empty()) << "the board was not tried again";
    EXPECT_TRUE(engine.IsLinkHeld()) << "a board still busy holds the link for another hold-off";

    // The board answers again: after the next hold-off the retry finds it, and the page reads.
    Answer();
    kvp::ClockAdvance(CMeasureEngine::LINK_HOLD_OFF_MS);
    EXPECT_TRUE(TickWithoutWaitingForTheBoard(tick)) << "the tick waited for the board tried again";
    ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return !engine.IsLinkHeld(); })) << "the board answers again";
    for (int i = 0; i < 3; ++i) kvtest::WithClock(tick);
    EXPECT_EQ(c.reading(*page), c.expected);
    page->DestroyWindow();
  }
}

}  // namespace
