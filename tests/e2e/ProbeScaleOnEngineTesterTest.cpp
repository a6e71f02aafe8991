// One value through a probe on the engine tester, on every screen that shows its channel: the
// voltage-and-current page, the ammeter or voltmeter tab and the scope's record, all on one engine
// over the real measurement library and the in-process simulated board behind "zlinksim.dll", on
// the headless display with the virtual clock. The module is told which clamp the current channel
// reads only for the 50 A and the 500 A clamp and brings both onto the 50 A clamp's scale; every
// other probe (the 5 A clamp, the capacitive high-voltage probe) reaches the converter on its own
// scale. Each screen must read every probe by that one rule and show the value put through.
#include <enginetester/WndMotortester_VoltageCurrent.h>

#include <meters/WndVoltmeter.h>

#include <core/EngineRecords.h>
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/ProbeKind.h>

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
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace hl = kvp::headless;

constexpr uint8_t kLeadCode = 3;          // 400 V test lead
constexpr uint8_t kClamp50ACode = 4;      // 50 A clamp
constexpr uint8_t kClamp500ACode = 5;     // 500 A clamp
constexpr uint8_t kClamp5ACode = 20;      // 5 A clamp
constexpr uint8_t kCapacitiveCode = 18;   // capacitive high-voltage probe "HV/C"

// What a screen showed of the channel.
struct Shown {
  double value = 0.0;
  double fullScale = 0.0;  // of the range it read on, in the probe's units
  std::string text;
};

class ProbeScaleOnEngineTesterTest : public kvtest::CoreTest {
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

  // The voltage-and-current page: the channel's reading once it names the probe.
  Shown OnThePage(bool current, const char* probe, const char* screenshot) {
    using VC = CWndMotortester_VoltageCurrent;
    Shown shown;
    VC page;
    EXPECT_TRUE(page.Create("vc", WS_CHILD, CRect(0, 0, 900, 600), &main_, 1041));
    kvtest::WithClock([&] { page.ShowWindow(SW_SHOW); });
    EXPECT_EQ(page.m_bPolling, 1);
    const int error = current ? VC::ERROR_CURRENT : VC::ERROR_VOLTAGE;
    const bool named = kvtest::PumpWithClockUntil([&] {
      hl::Advance(VC::POLL_MS);
      const MeterReading* r = current ? page.m_pCurrent : page.m_pVoltage;
      const double v = current ? page.m_dCurrent : page.m_dVoltage;
      const double none = current ? novalue::kCurrent : novalue::kVoltage;
      return page.m_bError[error] == 0 && v != 0.0 && v != none && r && std::string(r->GetProbeName()) == probe;
    });
    EXPECT_TRUE(named) << (LPCSTR)(current ? page.m_strCurrent : page.m_strVoltage);
    const MeterReading* r = current ? page.m_pCurrent : page.m_pVoltage;
    shown.value = current ? page.m_dCurrent : page.m_dVoltage;
    shown.fullScale = r ? r->GetFullScaleValue() : 0.0;
    shown.text = current ? (LPCSTR)page.m_strCurrent : (LPCSTR)page.m_strVoltage;
    if (screenshot) {
      page.RedrawWindow();
      hl::Pump();
      EXPECT_TRUE(kvp::SaveWindowPng(page.GetSafeHwnd(), kvtest::ScreenshotPath(screenshot).c_str()));
    }
    kvtest::WithClock([&] { page.ShowWindow(SW_HIDE); });
    page.DestroyWindow();
    return shown;
  }

  // The ammeter tab (current) or the voltmeter tab (voltage) after two polls.
  Shown OnTheMeterTab(CMeasureEngine& engine, bool current, const char* probe) {
    Shown shown;
    CWndVoltmeter meter(&engine);
    meter.m_nMode = current ? CWndVoltmeter::ROLE_AMMETER : CWndVoltmeter::ROLE_VOLTMETER;
    EXPECT_TRUE(meter.Create(current ? "Amperemeter" : "Voltmeter", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 720),
                             &main_, 1011));
    kvtest::WithClock([&] { meter.Activate(0); });
    for (int tick = 0; tick < 2; ++tick) kvtest::WithClock([&] { hl::Advance(CWndVoltmeter::POLL_MS); });
    EXPECT_EQ(meter.m_bErrorShown, 0) << (LPCSTR)meter.m_strValue;
    if (current) {
      EXPECT_EQ(std::string(meter.TitleText()), std::string("Ampermeter ") + probe);
    }
    shown.value = meter.m_dLastValue;
    shown.fullScale = meter.m_pReading ? meter.m_pReading->GetFullScaleValue() : 0.0;
    shown.text = (LPCSTR)meter.m_strValue;
    kvtest::WithClock([&] { meter.Deactivate(); });
    meter.DestroyWindow();
    return shown;
  }

  // The scope: the engine-tester oscilloscope's channel (A for the voltage input, B for the clamp
  // inputs) alone, on the smallest range of its probe that holds the value with a fifth to spare;
  // the mean of a record's samples as the scope stores them.
  Shown OnTheScope(CMeasureEngine& engine, int channel, const char* probe, double value) {
    Shown shown;
    CMeasureProps settings;
    settings.m_nRecordLength = CMeasureEngine::MAX_SAMPLES;
    CStringArrayEx lines;
    BOOL read = FALSE;
    kvtest::WithClock([&] {
      engine.SetMTOscAcquisitionMode(0);
      read = engine.ReadChannelInfo(settings, lines);
    });
    EXPECT_TRUE(read) << (lines.GetSize() ? (LPCSTR)lines[0] : "");
    CChannelProps& c = settings.m_Channels[channel];
    EXPECT_EQ(std::string(c.m_Ranges.m_strLabel), probe);
    int lowest = 0, highest = 0;
    c.GetRangeLimits(lowest, highest);
    int fitting = -1;
    for (int i = lowest; i <= highest; ++i)
      if (c.m_Ranges[i] >= 1.2 * value && (fitting < 0 || c.m_Ranges[i] < c.m_Ranges[fitting])) fitting = i;
    EXPECT_GE(fitting, 0) << "a range of the probe that holds the value";
    if (fitting < 0) return shown;
    settings.m_Channels[0].SetChannelOption(channel == 0 ? 1 : 0);
    settings.m_Channels[1].SetChannelOption(channel == 1 ? 1 : 0);
    c.SetRangeIndex(fitting, Send::Always);
    c.SetChannelMode(0, Send::Always);

    AcquisitionRecord record;
    kvtest::WithClock([&] {
      ASSERT_TRUE(engine.ApplyDeviceSettings(settings, lines)) << (LPCSTR)lines[0];
      record.m_Settings = settings;
      ASSERT_EQ(engine.StartMeasurementCmd(record.m_Settings, lines), 1) << (lines.GetSize() ? (LPCSTR)lines[0] : "");
      HANDLE idle = engine.GetBinding().Communication()->GetIdleEvent();
      ASSERT_EQ(WaitForSingleObject(idle, 10000), WAIT_OBJECT_0);
      ASSERT_TRUE(engine.ReadBoardSignals(record, lines)) << (lines.GetSize() ? (LPCSTR)lines[0] : "");
    });
    const CSignalData& signal = record.m_Signal[channel];
    EXPECT_TRUE(signal.m_bValid);
    double sum = 0.0;
    for (int i = 0; i < signal.GetCount(); ++i) sum += signal.m_Values[i];
    shown.value = signal.GetCount() > 0 ? sum / signal.GetCount() : 0.0;
    shown.fullScale = c.m_Ranges[fitting];
    return shown;
  }

  kvp::HeadlessWorld world_;
  HMODULE sim_ = 0;
  sim::BoardModel* board_ = nullptr;
  kvtest::HostWindow main_;
};

// Each probe the module accepts on its channels, with a value through it: the page, the meter tab
// and the scope show that value, within a step of their converters (12 bits for the meters, 8 for
// the scope's samples).
TEST_F(ProbeScaleOnEngineTesterTest, EveryScreenShowsTheValueThroughTheProbe) {
  struct Case {
    const char* name;
    int input;     // the module's input the probe sits on (0 voltage, 2 and 3 the clamps)
    uint8_t code;  // its probe code
    double value;  // amperes through a clamp, volts on the voltage input
    const char* probe;
    const char* pageText;  // what the page shows (the clamps' texts; null: not compared)
    const char* screenshot;
  } const cases[] = {
      {"50 A clamp on input 2", 2, kClamp50ACode, 30.0, "50A", " 30.0A =", nullptr},
      {"50 A clamp on input 3", 3, kClamp50ACode, 30.0, "50A", " 30.0A =", nullptr},
      {"500 A clamp on input 3", 3, kClamp500ACode, 60.0, "500A", "60A =", nullptr},
      {"500 A clamp on input 2", 2, kClamp500ACode, 60.0, "500A", "60A =", nullptr},
      {"5 A clamp on input 2", 2, kClamp5ACode, 4.0, "5A", "4.00A =", "et-voltage-current-5A-clamp"},
      {"5 A clamp on input 3", 3, kClamp5ACode, 4.0, "5A", "4.00A =", nullptr},
      {"capacitive high-voltage probe on input 0", 0, kCapacitiveCode, 8000.0, "HV/C", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool current = c.input != 0;
    board_->Reset();
    board_->Update([&](sim::BoardScenario& s) {
      s.instantAcquisition = true;
      s.engineTesterAttached = true;
      s.engine.rpm = 3000;
      s.engine.batteryVolts = current ? 13.8 : c.value;
      s.engine.clampAmps = current ? c.value : 0.0;
      // The probe alone on its channel: the scope's channel B takes the first input with a probe.
      s.inputProbeCodes[0] = kLeadCode;
      s.inputProbeCodes[1] = 0;
      s.inputProbeCodes[2] = 0;
      s.inputProbeCodes[3] = 0;
      s.inputProbeCodes[static_cast<size_t>(c.input)] = c.code;
    });
    CMeasureEngine engine;
    int present = 0;
    kvtest::WithClock([&] { present = engine.OpenMeasuringDevice(0); });
    ASSERT_EQ(present, 1);
    ASSERT_TRUE(GetMotortesterDevice()->IsReady());

    const Shown page = OnThePage(current, c.probe, c.screenshot);
    const Shown meter = OnTheMeterTab(engine, current, c.probe);
    const Shown scope = OnTheScope(engine, current ? 1 : 0, c.probe, c.value);
    kvtest::WithClock([&] { engine.CoreShutdown(); });
    GetMotortesterDevice()->SetInterfaces(nullptr, nullptr, nullptr);

    const struct {
      const char* screen;
      const Shown& shown;
      double step;  // one converter step on the range it read on
    } screens[] = {{"page", page, page.fullScale / 2048.0},
                   {"meter tab", meter, meter.fullScale / 2048.0},
                   {"scope", scope, 2 * scope.fullScale / 128.0}};
    for (const auto& s : screens) {
      SCOPED_TRACE(s.screen);
      EXPECT_GT(s.shown.fullScale, c.value) << "a range that holds the value";
      EXPECT_NEAR(s.shown.value, c.value, s.step) << s.shown.text;
    }
    if (c.pageText) {
      EXPECT_EQ(page.text, c.pageText);
    }
  }
}

}  // namespace
