// A leak check left running while the user looks at the voltmeter: the special tests pane and the
// voltmeter pane on one acquisition engine, the real measurement library on the simulated board
// behind the in-process link "zlinksim.dll", the engine tester attached with its default probes,
// on the headless display with the virtual clock. The voltmeter is the link's second user: shown
// while the board records, it waits for the recording to be read instead of ending it, then
// measures; back on the special tests tab the leak check shows its bars. And the leak check on a
// board that hangs busy for a while: the start on the hung board fails, and once the board answers
// again the next starts on the same page measure.
#include <enginetester/SpecialTests.h>

#include <meters/WndVoltmeter.h>

#include <ui/dialogs/DialogResources.h>
#include <ui/dialogs/DlgTurnOn.h>

#include <core/EngineRecords.h>
#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/Reg.h>
#include <core/TextIds.h>

#include <kvtest/CoreGlobals.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Pump.h>
#include <kvtest/Screenshots.h>
#include <kvtest/TesterFirmware.h>

#include <platform/clock.h>
#include <platform/controls.h>
#include <platform/display.h>
#include <platform/module.h>
#include <platform/registry.h>
#include <platform/textlog.h>

#include <gtest/gtest.h>

#include <sim/ZlinkSim.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace hl = kvp::headless;

class LeakCheckAcrossTabsTest : public kvtest::CoreTest {
 protected:
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDOK; });
    kvtest::SetMachineString("Software\\KELO\\Kv310", "DLL name", "zlinksim.dll");
    kvtest::InstallTesterFirmware();
    for (const char* key : {"SOFTWARE\\KELO\\KV310\\Parameter\\Spark", "SOFTWARE\\KELO\\KV310\\Parameter\\Diesel"})
      RegDeleteKey(HKEY_CURRENT_USER, key);
    CReg().WriteDword(HKEY_CURRENT_USER, CDlgTurnOn::kBehaviourKey, CDlgTurnOn::kShowMessage, 0);
    ui_dialogs::RegisterDialogTemplates();

    sim_ = LoadLibrary(sim::kZlinkSimModule);
    ASSERT_NE(sim_, 0u);
    auto board = reinterpret_cast<sim::ZlinkSimBoardProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(sim_, sim::kZlinkSimBoardExport)));
    ASSERT_NE(board, nullptr);
    board_ = board();
    // Four cylinders cranked with cylinder 3 weak; the recording takes a second of busy replies.
    board_->Update([](sim::BoardScenario& s) {
      s.engineTesterAttached = true;
      s.instantAcquisition = true;
      s.engine.rpm = 3000;
      s.engine.batteryVolts = 13.8;
      s.leak.weakCylinder = 3;
      s.leak.noiseCounts = 20.0;
      s.leak.recordingPolls = 10;
    });
    int present = 0;
    kvtest::WithClock([&] { present = engine_.OpenMeasuringDevice(0); });
    ASSERT_EQ(present, 1);
    ASSERT_TRUE(GetMotortesterDevice()->IsReady());
    main_.CreateTop(0, 0, 1000, 720);
  }
  void TearDown() override {
    if (special_) kvtest::WithClock([&] { special_->m_leakCheck.StopLeakTest(); });
    special_.reset();
    voltmeter_.reset();
    main_.DestroyWindow();
    kvtest::WithClock([&] { engine_.CoreShutdown(); });
    GetMotortesterDevice()->SetInterfaces(nullptr, nullptr, nullptr);
    if (sim_) FreeLibrary(sim_);
    kvtest::CoreTest::TearDown();
  }

  CWndSpecialTest_LeakCheck& Leak() { return special_->m_leakCheck; }
  // Tab 5: Petrol, Next, the leak check, on the board's default probes.
  void OpenTheLeakCheck() {
    special_ = std::make_unique<CWndSpecialTests>();
    const CKelo_DLL& library = engine_.GetBinding();
    special_->m_leakCheck.SetLibrary(library.MTLeakTest(), library.Communication(), &engine_);
    ASSERT_TRUE(special_->Create("SpecialTests", WS_CHILD, CRect(0, 0, 1000, 720), &main_, 1020));
    special_->Init();
    kvtest::WithClock([&] { special_->Activate(0); });
    ASSERT_NO_FATAL_FAILURE(Press(CWndSpecialTests::kPetrol));
    ASSERT_NO_FATAL_FAILURE(Press(CWndSpecialTests::kNext));
    ASSERT_NO_FATAL_FAILURE(Press(CWndSpecialTests::kLeakCheck));
    ASSERT_EQ(special_->Page(), 9);
  }
  void Press(int id) {
    ASSERT_TRUE(special_->ButtonById(id)->IsWindowVisible()) << id << " on page " << special_->Page();
    kvtest::WithClock([&] { special_->OnButtonClicked(id); });
    hl::Pump();
  }
  std::vector<std::string> DrawnByLeakCheck() {
    kvp::StartTextLog();
    Leak().Redraw();
    kvp::StopTextLog();
    std::vector<std::string> out;
    for (const auto& t : kvp::DrawnTexts(Leak().GetSafeHwnd())) out.push_back(t.text);
    return out;
  }

  kvp::HeadlessWorld world_;
  HMODULE sim_ = 0;
  sim::BoardModel* board_ = nullptr;
  CMeasureEngine engine_;
  kvtest::HostWindow main_;
  std::unique_ptr<CWndSpecialTests> special_;
  std::unique_ptr<CWndVoltmeter> voltmeter_;
};

TEST_F(LeakCheckAcrossTabsTest, TheVoltmeterWaitsForARunningLeakCheckWhoseBarsStay) {
  ASSERT_NO_FATAL_FAILURE(OpenTheLeakCheck());

  voltmeter_ = std::make_unique<CWndVoltmeter>(&engine_);
  ASSERT_TRUE(voltmeter_->Create("Voltmeter", WS_CHILD, CRect(0, 0, 1000, 720), &main_, 1010));

  // "Start Test"; once the board records, the user opens the voltmeter tab.
  board_->ClearLog();
  kvtest::WithClock([&] { Leak().StartLeakTest(); });
  ASSERT_TRUE(Leak().Running());
  ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return board_->CountRequests(0xFD) >= 2; })) << "the board is recording";
  kvtest::WithClock([&] {
    special_->Deactivate();
    voltmeter_->Activate(5);
  });
  EXPECT_EQ(board_->CountRequests(0x05), 0u) << "the recording was not aborted";
  EXPECT_FALSE(engine_.IsLinkReserved()) << "the voltmeter went on once the recording was read";

  // The voltmeter measures the battery on the engine tester's voltage input.
  for (int tick = 0; tick < 8 && voltmeter_->m_dLastValue == 0.0; ++tick) hl::Advance(CWndVoltmeter::POLL_MS);
  EXPECT_EQ(voltmeter_->m_bErrorShown, 0) << (LPCSTR)voltmeter_->m_strValue;
  EXPECT_NEAR(voltmeter_->m_dLastValue, 13.8, 0.2);

  // Back on tab 5: the bars of the test, the weak cylinder first.
  voltmeter_->Deactivate();
  kvtest::WithClock([&] { special_->Activate(1); });
  ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return !Leak().Running(); }));
  hl::Pump();
  EXPECT_FALSE(Leak().ErrorShown());
  int count = 0;
  float r[6] = {};
  Leak().GetLeakResults(&count, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
  ASSERT_EQ(count, 4);
  EXPECT_LT(r[0], 70.0f);
  for (int i = 1; i < 4; ++i) EXPECT_GT(r[i], 90.0f) << i;
  const std::vector<std::string> texts = DrawnByLeakCheck();
  for (int i = 0; i < 4; ++i) {
    CString label;
    label.Format("%.1f%%", r[i]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(label)), texts.end()) << (LPCSTR)label;
  }
  EXPECT_EQ(std::find(texts.begin(), texts.end(), std::string(GetGlobalProps().GetText(kTextError))), texts.end());
  special_->RedrawWindow();
  hl::Pump();
  EXPECT_TRUE(kvp::SaveWindowPng(main_.GetSafeHwnd(), kvtest::ScreenshotPath("leak-result-after-voltmeter").c_str()));
}

// The voltmeter tab opened while the board records waits for the recording before it can paint:
// the wait cursor shows while it waits, and the arrow is back once it measures.
TEST_F(LeakCheckAcrossTabsTest, ATabOpenedWhileTheBoardRecordsShowsTheWaitCursor) {
  ASSERT_NO_FATAL_FAILURE(OpenTheLeakCheck());
  voltmeter_ = std::make_unique<CWndVoltmeter>(&engine_);
  ASSERT_TRUE(voltmeter_->Create("Voltmeter", WS_CHILD, CRect(0, 0, 1000, 720), &main_, 1010));
  const HCURSOR wait = LoadCursor(0, IDC_WAIT);
  EXPECT_NE(GetCursor(), wait);

  kvtest::WithClock([&] { Leak().StartLeakTest(); });
  ASSERT_TRUE(Leak().Running());
  ASSERT_TRUE(kvtest::PumpWithClockUntil([&] { return board_->CountRequests(0xFD) >= 2; })) << "the board is recording";
  EXPECT_EQ(kvp::WaitCursorHolds(), 0) << "the leak check itself shows no wait cursor";

  // While the GUI thread opens the voltmeter, another thread moves the clock on and looks at the
  // cursor each time it does. The clock first moves once the GUI thread waits for the link (its
  // wait cursor held), so the recording cannot end before the tab has come to wait for it on a
  // slow machine; should no wait come at all, it moves after a few seconds so the test ends.
  std::atomic<bool> done{false};
  std::atomic<int> waitSeen{0};
  std::thread clock([&] {
    const auto noWaitBound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool moving = false;
    while (!done.load()) {
      const bool waiting = kvp::WaitCursorHolds() > 0;
      moving = moving || waiting || std::chrono::steady_clock::now() > noWaitBound;
      if (kvp::ClockTimedWaiters() > 0 && moving) {
        if (waiting && GetCursor() == wait) ++waitSeen;
        kvp::ClockAdvance(10);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  special_->Deactivate();
  voltmeter_->Activate(5);
  done = true;
  clock.join();
  EXPECT_FALSE(engine_.IsLinkReserved());
  EXPECT_GT(waitSeen.load(), 0) << "the wait cursor while the tab waited for the recording";
  hl::Pump();
  EXPECT_EQ(kvp::WaitCursorHolds(), 0);
  EXPECT_NE(GetCursor(), wait);
  voltmeter_->Deactivate();
}

// The board's firmware hangs busy (every request held behind busy replies that allow no abort)
// between two leak tests, as the simulated board's busy file makes it: "Start Test" on the hung
// board fails with "Some error command." and the panel shows "Error" instead of the bars measured
// before it. Once the board answers again, "Start Test" on the same page brings the link back,
// sends the test to the board and shows the new bars, each time, without leaving the page.
TEST_F(LeakCheckAcrossTabsTest, StartTestMeasuresAgainOnceABoardThatHungBusyAnswers) {
  ASSERT_NO_FATAL_FAILURE(OpenTheLeakCheck());
  std::vector<std::string> boxes;
  kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
    boxes.push_back(call.text);
    return IDOK;
  });
  const std::string error = GetGlobalProps().GetText(kTextError);
  auto results = [&] {
    int count = 0;
    std::vector<float> r(6, -1.0f);
    Leak().GetLeakResults(&count, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    r.resize(std::max(count, 0));
    return r;
  };
  auto drawn = [&](const std::string& text) {
    const std::vector<std::string> texts = DrawnByLeakCheck();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  auto label = [](float value) {
    CString text;
    text.Format("%.1f%%", value);
    return std::string(text);
  };
  // One "Start Test" that measures: the recording asked of the board, the bars drawn, no box.
  auto measure = [&](const char* what, double weakCompression) {
    SCOPED_TRACE(what);
    board_->Update([&](sim::BoardScenario& s) { s.leak.weakCompression = weakCompression; });
    board_->ClearLog();
    boxes.clear();
    kvtest::WithClock([&] { Leak().StartLeakTest(); });
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(Leak().Running());
    EXPECT_TRUE(kvtest::PumpWithClockUntil([&] { return !Leak().Running(); }));
    hl::Pump();
    EXPECT_EQ(board_->CountRequests(0x22), 1u) << "the test was not sent to the board";
    EXPECT_FALSE(Leak().ErrorShown());
    const std::vector<float> r = results();
    EXPECT_EQ(r.size(), 4u);
    if (r.size() != 4u) return r;
    EXPECT_LT(r[0], 90.0f) << "the weak cylinder first";
    for (int i = 1; i < 4; ++i) EXPECT_GT(r[i], 90.0f) << i;
    for (float v : r) EXPECT_TRUE(drawn(label(v))) << label(v);
    EXPECT_FALSE(drawn(error));
    return r;
  };

  const std::vector<float> before = measure("before the hang", 0.5);
  ASSERT_EQ(before.size(), 4u);

  // The board hangs: the probe query the start makes is held until the link gives it up.
  board_->Update([](sim::BoardScenario& s) {
    for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{std::numeric_limits<int>::max(), false};
  });
  boxes.clear();
  kvtest::WithClock([&] { Leak().StartLeakTest(); });
  EXPECT_EQ(boxes, std::vector<std::string>{"Some error command."});
  EXPECT_FALSE(Leak().Running());
  EXPECT_TRUE(Leak().ErrorShown());
  EXPECT_TRUE(drawn(error));
  EXPECT_FALSE(drawn(label(before[0]))) << "the bars of the test before are drawn as if measured";
  EXPECT_EQ(results(), std::vector<float>(4, static_cast<float>(novalue::kLeak)));

  // The board answers again (its busy file removed): two starts on the same page, a while apart.
  board_->UpdateBoard([](sim::BoardScenario& s, sim::BoardState& b) {
    for (sim::BusyPlan& plan : s.busy) plan = sim::BusyPlan{};
    if (b.busyPending) b.pollsLeft = 0;
  });
  ASSERT_EQ(special_->Page(), 9);
  const std::vector<float> first = measure("first start after the board answers", 0.3);
  hl::Advance(18000);
  const std::vector<float> second = measure("second start after the board answers", 0.7);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_LT(first[0], second[0]) << "each start measured the board anew";
  special_->RedrawWindow();
  hl::Pump();
  EXPECT_TRUE(kvp::SaveWindowPng(main_.GetSafeHwnd(), kvtest::ScreenshotPath("leak-result-after-busy-board").c_str()));
}

}  // namespace
