// The ammeter tab against the current through the clamp, end to end: the ammeter pane on the
// program's engine over the real measurement library and the in-process simulated board behind
// "zlinksim.dll", on the headless display with the virtual clock. With the engine-tester module
// attached the pane reads the module's current channel: through a clamp even before the
// voltage-and-current page has chosen one, and on the module's common clamp scale once the page
// has told it which clamp it reads. Without the module it reads the board's channel B.
#include <enginetester/WndMotortester_VoltageCurrent.h>

#include <meters/WndVoltmeter.h>

#include <core/EngineRecords.h>
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>

#include <kvtest/CoreGlobals.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Pump.h>
#include <kvtest/Screenshots.h>
#include <kvtest/TesterFirmware.h>

#include <platform/clock.h>
#include <platform/display.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <sim/ZlinkSim.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace hl = kvp::headless;

constexpr uint8_t kLeadCode = 3;       // 400 V test lead
constexpr uint8_t kClamp50ACode = 4;   // 50 A clamp
constexpr uint8_t kClamp500ACode = 5;  // 500 A clamp

class AmmeterOnEngineTesterTest : public kvtest::CoreTest {
 protected:
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    kvtest::SetMachineString("Software\\KELO\\Kv310", "DLL name", "zlinksim.dll");
    kvtest::InstallTesterFirmware();
    for (const char* key : {"SOFTWARE\\KELO\\KV310\\Parameter\\Spark", "SOFTWARE\\KELO\\KV310\\Parameter\\Diesel"})
      RegDeleteKey(HKEY_CURRENT_USER, key);
    sim_ = LoadLibrary(sim::kZlinkSimModule);
    ASSERT_NE(sim_, 0u);
    auto board = reinterpret_cast<sim::ZlinkSimBoardProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(sim_, sim::kZlinkSimBoardExport)));
    ASSERT_NE(board, nullptr);
    board_ = board();
    main_.CreateTop(0, 0, 1000, 720);
  }
  void TearDown() override {
    main_.DestroyWindow();
    if (sim_) FreeLibrary(sim_);
    kvtest::CoreTest::TearDown();
  }

  enum Visit { kNoVisit, kPageFirstClamp, kPageSecondClamp };

  // The voltage-and-current page visited as `visit` says (it measures through a clamp; its
  // second input button chooses the other clamp), then the ammeter tab: it shows `amps`, named by
  // `clamp`.
  void MeasureAfterVisit(CMeasureEngine& engine, bool engineTester, Visit visit, double amps, const char* clamp,
                         const char* screenshot) {
    using VC = CWndMotortester_VoltageCurrent;
    ASSERT_EQ(GetMotortesterDevice()->IsReady() != FALSE, engineTester);
    if (visit != kNoVisit) {
      VC page;
      ASSERT_TRUE(page.Create("vc", WS_CHILD, CRect(0, 0, 900, 600), &main_, 1041));
      kvtest::WithClock([&] { page.ShowWindow(SW_SHOW); });
      ASSERT_EQ(page.m_bPolling, 1);
      if (visit == kPageSecondClamp) {
        ASSERT_TRUE(page.m_Child[VC::ID_PROBEB].IsWindowVisible());
        kvtest::WithClock([&] { page.OnClick(&page.m_Child[VC::ID_PROBEB].data, &page.m_Child[VC::ID_PROBEB]); });
      }
      ASSERT_TRUE(kvtest::PumpWithClockUntil([&] {
        hl::Advance(VC::POLL_MS);
        return page.m_bError[VC::ERROR_CURRENT] == 0 && page.m_dCurrent != 0.0 &&
               page.m_dCurrent != novalue::kCurrent && page.m_pCurrent &&
               std::string(page.m_pCurrent->GetProbeName()) == clamp;
      })) << (LPCSTR)page.m_strCurrent;
      EXPECT_NEAR(page.m_dCurrent, amps, 0.5) << (LPCSTR)page.m_strCurrent;
      kvtest::WithClock([&] { page.ShowWindow(SW_HIDE); });
    }

    CWndVoltmeter ammeter(&engine);
    ammeter.m_nMode = CWndVoltmeter::ROLE_AMMETER;
    ASSERT_TRUE(ammeter.Create("Amperemeter", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 720), &main_, 1011));
    kvtest::WithClock([&] { ammeter.Activate(0); });
    for (int tick = 0; tick < 2; ++tick) kvtest::WithClock([&] { hl::Advance(CWndVoltmeter::POLL_MS); });
    const double shown = ammeter.m_dLastValue;
    const std::string text(ammeter.m_strValue);
    const std::string title(ammeter.TitleText());
    const int error = ammeter.m_bErrorShown;
    const double fullScale = ammeter.m_pReading ? ammeter.m_pReading->GetFullScaleValue() : 0.0;
    if (screenshot) {
      ammeter.RedrawWindow();
      hl::Pump();
      EXPECT_TRUE(kvp::SaveWindowPng(ammeter.GetSafeHwnd(), kvtest::ScreenshotPath(screenshot).c_str()));
    }
    kvtest::WithClock([&] { ammeter.Deactivate(); });
    ammeter.DestroyWindow();

    ASSERT_EQ(error, 0) << text;
    EXPECT_EQ(title, std::string("Ampermeter ") + clamp);
    // One step of the 12-bit converter on the reported range (full scale in amperes); the text
    // rounds to the clamp's display decimals (none for the 500 A clamp).
    const double step = fullScale / 2048.0;
    EXPECT_GT(fullScale, amps) << "a range that holds the current";
    EXPECT_NEAR(shown, amps, step) << text;
    EXPECT_NEAR(std::atof(text.c_str()), amps, step + 0.5) << text;
  }

  kvp::HeadlessWorld world_;
  HMODULE sim_ = 0;
  sim::BoardModel* board_ = nullptr;
  kvtest::HostWindow main_;
};

// 120 A through either clamp of the engine tester and 420 A through the board's 500 A clamp: the
// ammeter shows the simulated current, named by its clamp, whether or not the voltage-and-current
// page chose a clamp first.
TEST_F(AmmeterOnEngineTesterTest, ShowsTheCurrentThroughTheClamp) {
  struct Case {
    const char* name;
    bool engineTester;
    uint8_t input2, input3;  // engine tester: the probe codes on the clamp inputs 2 and 3
    Visit visit;
    double amps;
    const char* clamp;
    const char* screenshot;
  } const cases[] = {
      {"engine tester, both clamps, no visit: the 50 A clamp", true, kClamp50ACode, kClamp500ACode, kNoVisit, 120.0,
       "50A", nullptr},
      {"engine tester, the page measured the 50 A clamp", true, kClamp50ACode, kClamp500ACode, kPageFirstClamp, 120.0,
       "50A", nullptr},
      {"engine tester, the page chose the 500 A clamp", true, kClamp50ACode, kClamp500ACode, kPageSecondClamp, 120.0,
       "500A", "ammeter-engine-tester-500A"},
      {"engine tester, only the 500 A clamp, no visit", true, 0, kClamp500ACode, kNoVisit, 120.0, "500A", nullptr},
      {"engine tester, only the 500 A clamp, the page measured it", true, 0, kClamp500ACode, kPageFirstClamp, 120.0,
       "500A", nullptr},
      {"board, the 500 A clamp on channel B", false, 0, 0, kNoVisit, 420.0, "500A", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_->Reset();
    board_->Update([&](sim::BoardScenario& s) {
      s.instantAcquisition = true;
      s.engineTesterAttached = c.engineTester;
      s.engine.rpm = 3000;
      s.engine.batteryVolts = 13.8;
      s.engine.clampAmps = c.amps;
      s.inputProbeCodes[1] = kLeadCode;
      s.inputProbeCodes[2] = c.input2;
      s.inputProbeCodes[3] = c.input3;
      s.channelProbeCodes = {kLeadCode, kClamp500ACode};
      s.channelSignals[1] = sim::SignalSource{sim::Waveform::Dc, 0.0, c.amps, 50.0};
    });
    CMeasureEngine engine;
    int present = 0;
    kvtest::WithClock([&] { present = engine.OpenMeasuringDevice(0); });
    ASSERT_EQ(present, 1);
    MeasureAfterVisit(engine, c.engineTester, c.visit, c.amps, c.clamp, c.screenshot);
    kvtest::WithClock([&] { engine.CoreShutdown(); });
    GetMotortesterDevice()->SetInterfaces(nullptr, nullptr, nullptr);
  }
}

}  // namespace
