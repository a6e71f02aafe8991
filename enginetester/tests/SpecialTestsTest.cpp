// The special tests pane on the headless display with the virtual clock: pages and navigation
// with and without the engine-tester board, the component tests and presets with their probe
// check, the leak check page, printing, and the leak check across tab changes.
#include <ui/print/PrintItemType.h>
#include <enginetester/SpecialTests.h>

#include <ui/dialogs/DialogResources.h>
#include <ui/print/PrintQueue.h>

#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>
#include <core/Messages.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/Notify.h>
#include <core/Reg.h>

#include <ui/dialogs/DlgTurnOn.h>

#include <kvtest/CoreGlobals.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Pump.h>
#include <kvtest/Screenshots.h>

#include <platform/display.h>
#include <platform/textlog.h>

#include <kv310/Kv310.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "EtTestSupport.h"

namespace {

namespace hl = kvp::headless;

// Turns each system notification into a tuple of three ints, so the tests can compare the whole
// list with literals such as {9, 49, 0}.
struct Sink : ISystemNotify {
  std::vector<std::tuple<int, int, int>> seen;
  void OnSystemNotify(notify::Sender sender, notify::Code code, int value) override {
    seen.emplace_back(notify::ToInt(sender), notify::ToInt(code), value);
  }
};

// A board stub that always reports ready. Create(true) installs it before the pane exists, so the
// pane starts on page 0 instead of page 6.
struct ReadyBoard final : ettest::StubMotortester_6 {
  bool IsReady() override { return true; }
};

class SpecialTestsTest : public kvtest::CoreTest {
 protected:
  // Answering every message box with IDOK keeps modal prompts from blocking the headless run. The
  // sink is registered here, so notifications from every test land in sink.seen.
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDOK; });
    host.CreateTop(0, 0, 800, 600);
    SetSystemNotify(&sink);
  }
  // The pane is a child of host, so it is reset before the host window is destroyed. Clearing the
  // interfaces and the print queue keeps one test's board and queued items out of the next test.
  void TearDown() override {
    pane.reset();
    host.DestroyWindow();
    GetMotortesterDevice()->SetInterfaces(nullptr, nullptr, nullptr);
    GetPrintQueue()->Clear();
    kvtest::CoreTest::TearDown();
  }
  // The board goes in before the pane is constructed, so Init and Activate see it. The probe check
  // records each id it is asked about and answers with probesThere; tests use it to see which
  // measurement was checked and to simulate missing probes.
  void Create(bool board) {
    if (board) GetMotortesterDevice()->SetInterfaces(&readyBoard, nullptr, nullptr);
    pane = std::make_unique<CWndSpecialTests>();
    pane->SetProbeCheck([this](int id) {
      checked.push_back(id);
      return probesThere;
    });
    ASSERT_TRUE(pane->Create("SpecialTests", WS_CHILD, CRect(0, 0, 780, 580), &host, 1020));
    pane->Init();
    pane->Activate(-1);
    hl::Pump();
  }
  // Asserts that the button is visible before clicking, so a press aimed at a button not on the
  // current page fails at once. The click lands on the centre of the client rect and goes through
  // the window's own message path.
  void Press(int id) {
    CXPCtrlBtn* b = pane->ButtonById(id);
    ASSERT_TRUE(b->IsWindowVisible()) << "button " << id << " is not on page " << pane->Page();
    CRect r;
    b->GetClientRect(&r);
    hl::Click(b->GetSafeHwnd(), r.CenterPoint());
  }
  // The ids of the visible buttons (the title included) and 29 for the leak panel.
  std::set<int> Visible() {
    // The set is compared whole, so any extra visible button also fails a navigation step.
    std::set<int> ids;
    for (int id : CWndSpecialTests::kButtonIds)
      if (pane->ButtonById(id)->IsWindowVisible()) ids.insert(id);
    if (pane->m_leakCheck.IsWindowVisible()) ids.insert(29);
    return ids;
  }

  kvp::HeadlessWorld world;
  ettest::TabsWindow host;
  Sink sink;
  ReadyBoard readyBoard;
  std::unique_ptr<CWndSpecialTests> pane;
  // Ids passed to the probe check, in call order.
  std::vector<int> checked;
  // What the probe check answers; a test sets it to false to simulate absent probes.
  bool probesThere = true;
};

TEST_F(SpecialTestsTest, PagesAndNavigationWithTheBoard) {
  Create(true);
  struct Step {
    int press;  // -1: none
    int page, layout;
    std::set<int> shown;
  };
  // Each row is a press, then the expected page, layout code and visible set. For example, 26
  // pages forward (1 to 2 to 3), 27 pages back and 28 returns to page 0. Pressing 20 on page 4
  // opens page 9, where 29 marks the leak panel, and 28 from there goes back to page 4, the page
  // it was opened from.
  const std::vector<Step> steps = {
      {-1, 0, 0, {0, 1, 2}},
      {1, 1, 4160, {0, 5, 6, 8, 7, 9, 4, 10, 11, 12, 28, 26}},
      {26, 2, 12352, {0, 19, 17, 15, 18, 3, 20, 13, 14, 16, 27, 28, 26}},
      {26, 3, 8256, {0, 21, 22, 27, 28}},
      {27, 2, 12352, {0, 19, 17, 15, 18, 3, 20, 13, 14, 16, 27, 28, 26}},
      {27, 1, 4160, {0, 5, 6, 8, 7, 9, 4, 10, 11, 12, 28, 26}},
      {28, 0, 0, {0, 1, 2}},
      {2, 4, 64, {0, 19, 17, 8, 18, 3, 20, 23, 24, 28}},
      {20, 9, 2112, {29, 28, 30}},
      {28, 4, 64, {0, 19, 17, 8, 18, 3, 20, 23, 24, 28}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.press);
    if (s.press >= 0) Press(s.press);
    EXPECT_EQ(pane->Page(), s.page);
    EXPECT_EQ(pane->LayoutCode(), s.layout);
    EXPECT_EQ(Visible(), s.shown);
  }
}

// Without the board, the pane starts on page 6 with layout 4096, and 26 and 27 walk through pages
// 6, 7 and 8. Before every press, buttons 1, 2 and 28 are checked to be hidden.
TEST_F(SpecialTestsTest, WithoutTheBoardTheReducedPagesNeverOfferEngineChoiceOrBack) {
  Create(false);
  EXPECT_EQ(pane->Page(), 6);
  EXPECT_EQ(pane->LayoutCode(), 4096);
  const std::vector<std::pair<int, int>> walk = {{26, 7}, {26, 8}, {27, 7}, {27, 6}};
  for (auto [button, page] : walk) {
    for (int id : {1, 2, 28}) EXPECT_FALSE(pane->ButtonById(id)->IsWindowVisible()) << id << " on " << pane->Page();
    Press(button);
    EXPECT_EQ(pane->Page(), page);
  }
  Press(26);
  Press(20);  // the leak check from page 7
  // SavedPage holds the page the leak check was opened from, which is where 28 returns.
  EXPECT_EQ(pane->SavedPage(), 7);
  EXPECT_TRUE(pane->ButtonById(28)->IsWindowVisible());
  Press(28);
  EXPECT_EQ(pane->Page(), 7);
  EXPECT_EQ(pane->LayoutCode(), 12288);
}

// Button 5 on page 1 asks the probe check about id 28. It then sets the help mode to 28, the
// measure type to 13 and the engine mode flag to 1, sends one notification, and asks the host for
// tab 0.
TEST_F(SpecialTestsTest, AComponentTestSetsThePresetNotifiesAndSwitchesToTheScope) {
  Create(true);
  Press(1);
  Press(5);  // "Injector"
  EXPECT_EQ(checked, (std::vector<int>{28}));
  EXPECT_EQ(GetMotortesterDevice()->GetHelpMode(), 28);
  EXPECT_EQ(GetMeasureType().m_nMeasureType.load(), 13);
  EXPECT_EQ(GetMotortesterDevice()->GetEngineModeFlag(), 1) << "synchronised with the board";
  EXPECT_EQ(std::string(GetMeasureEngine().GetMeasureTitle()), "Injector");
  EXPECT_EQ(sink.seen, (std::vector<std::tuple<int, int, int>>{{9, 49, 0}}));
  EXPECT_EQ(host.tabs, (std::vector<WPARAM>{0}));
}

// With the probes reported absent, only the help mode has changed, to 27. The measure type keeps
// the 0 set here, and neither a tab switch nor a notification happens.
TEST_F(SpecialTestsTest, MissingProbesAndACancelledInstructionLeaveTypeAndTab) {
  Create(false);
  GetMeasureType().m_nMeasureType = 0;
  probesThere = false;
  Press(4);  // "Oxygen Sensor"
  EXPECT_EQ(GetMotortesterDevice()->GetHelpMode(), 27) << "the id stays changed";
  EXPECT_EQ(GetMeasureType().m_nMeasureType.load(), 0);
  EXPECT_TRUE(host.tabs.empty());
  EXPECT_TRUE(sink.seen.empty());
}

TEST_F(SpecialTestsTest, PresetsAndThePlainScopeByTheirTables) {
  struct Case {
    int button;
    int measurementId, measureType, synchronised, plain;
    bool notified;
  };
  // A column of -1 means the field is left at the sentinel 7. Button 25 sets id 10 and measure
  // type 0, touches neither flag nor submode and notifies nobody, yet still switches to tab 0.
  const std::vector<Case> cases = {
      {21, 10, 1, 0, 1, true}, {22, 25, 2, 1, 0, true}, {23, 21, 4, 0, 1, true},
      {24, 25, 5, 1, 0, true}, {25, 10, 0, -1, -1, false},
  };
  Create(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    sink.seen.clear();
    host.tabs.clear();
    // The sentinel 7 is written before each case, so a case that leaves a field alone is told
    // apart from one that writes it.
    GetMotortesterDevice()->SetEngineModeFlag(7);
    GetMeasureType().m_nSubmode = 7;
    // Calls the handler directly, since buttons 21 to 25 are spread over different pages.
    pane->OnButtonClicked(c.button);
    EXPECT_EQ(GetMotortesterDevice()->GetHelpMode(), c.measurementId);
    EXPECT_EQ(GetMeasureType().m_nMeasureType.load(), c.measureType);
    EXPECT_EQ(GetMotortesterDevice()->GetEngineModeFlag(), c.synchronised < 0 ? 7 : c.synchronised);
    EXPECT_EQ(GetMeasureType().m_nSubmode.load(), c.plain < 0 ? 7 : c.plain);
    EXPECT_EQ(sink.seen.size(), c.notified ? 1u : 0u) << "the plain scope notifies nobody";
    EXPECT_EQ(host.tabs, (std::vector<WPARAM>{0}));
  }
}

TEST_F(SpecialTestsTest, ARunningLeakCheckSurvivesATabChangeAndBackStopsIt) {
  Create(false);
  Press(26);
  Press(20);
  ASSERT_EQ(pane->Page(), 9);
  // A test that never ends by itself: a scripted leak test whose recording stays under way.
  struct Leak final : IMTLeakTest_15 {
    int SelectInput(uint8_t) override { return 0; }
    int GetInput(uint8_t*) override { return 0; }
    // Sets the probe kind to 3 and returns 0 through the comma operator.
    int ReadProbe(ProbeDescriptor* p) override { return p->kind = 3, 0; }
    int Start() override { return 0; }
    int Read(uint8_t, float*) override { return 0; }
  } leak;
  struct Link final : ettest::StubCommunication_1 {
    // A manual-reset event created unsignalled and never set, so the recording never finishes by
    // itself.
    HANDLE idle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ~Link() { CloseHandle(idle); }
    HANDLE GetIdleEvent() override { return idle; }
  } link;
  CReg().WriteDword(HKEY_CURRENT_USER, CDlgTurnOn::kBehaviourKey, CDlgTurnOn::kShowMessage, 0);
  pane->m_leakCheck.SetLibrary(&leak, &link);
  pane->m_leakCheck.StartLeakTest();
  ASSERT_TRUE(pane->m_leakCheck.Running());

  // Deactivate answers true while the test runs, and the test keeps running through Deactivate and
  // Activate(0). Only the page change from pressing 28 stops it.
  EXPECT_TRUE(pane->Deactivate());
  hl::Pump();
  EXPECT_TRUE(pane->m_leakCheck.Running()) << "leaving the tab does not stop it";
  pane->Activate(0);
  hl::Pump();
  EXPECT_TRUE(pane->m_leakCheck.Running()) << "coming back does not stop it either";
  kvp::SaveWindowPng(host.GetSafeHwnd(), kvtest::ScreenshotPath("special-tests-leak-check").c_str());

  Press(28);
  EXPECT_FALSE(pane->m_leakCheck.Running()) << "a page change does";
  EXPECT_EQ(pane->Page(), 7);
}

TEST_F(SpecialTestsTest, PrintQueuesTheLeakResultsAndOpensThePrintDialog) {
  // The dialog templates are registered, so the print dialog can be created.
  ui_dialogs::RegisterDialogTemplates();
  Create(false);
  Press(26);
  Press(20);
  bool dialogShown = false;
  int type = -1, count = -1;
  // The callback runs inside the print dialog's modal loop. It reads the active window and the
  // queued item, then posts WM_CLOSE, so OnButtonClicked returns.
  hl::RunInLoop([&] {  // inside the print dialog's modal loop
    HWND dialog = ::GetActiveWindow();
    dialogShown = dialog && dialog != host.GetSafeHwnd();
    if (GetPrintQueue()->GetCount() == 1 && GetPrintQueue()->GetItem(0)->data) {
      type = GetPrintQueue()->GetItem(0)->data->GetType();
      count = GetPrintQueue()->GetItem(0)->data->Number(1);
    }
    ::PostMessage(dialog, WM_CLOSE, 0, 0);
  });
  pane->OnButtonClicked(CWndSpecialTests::kPrint);
  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(type, kPrintItemLeakCheck);
  // Number(1) on the leak check item holds the cylinder count, which is 4 on a pane just created.
  EXPECT_EQ(count, 4) << "the panel's cylinder count";
}

// The leak check shows and prints what a test measured, and nothing before: on the page just
// opened, after the cylinder count changed, after an abort and after a recording whose current
// could not be evaluated, every cylinder shows "--- %" and the report line reads "N = --- %", not
// a compression of 0 % that reads as a dead cylinder. The item keeps its six results in place, the
// ones without a value holding their mark. A test that measured shows and prints its values.
TEST_F(SpecialTestsTest, TheLeakCheckShowsAndPrintsNoValueUntilATestMeasured) {
  ui_dialogs::RegisterDialogTemplates();
  CReg().WriteDword(HKEY_CURRENT_USER, CDlgTurnOn::kBehaviourKey, CDlgTurnOn::kShowMessage, 0);
  struct Leak final : IMTLeakTest_15 {
    int SelectInput(uint8_t) override { return 0; }
    int GetInput(uint8_t*) override { return 0; }
    int ReadProbe(ProbeDescriptor* p) override { return p->kind = 3, 0; }
    int Start() override { return 0; }
    // Copies the first count scripted values, then returns the scripted code, so one stub serves
    // both the measured case and the failed-analysis case.
    int Read(uint8_t count, float* r) override {
      for (int i = 0; i < count; ++i) r[i] = values[i];
      return code;
    }
    int code = kv310::kOk;
    float values[6] = {82.5f, 100.0f, 0.0f, 96.0f, 50.0f, 50.0f};
  } leak;
  struct Link final : ettest::StubCommunication_1 {
    // Created signalled, unlike the link in the tab-change test, so a started recording can
    // finish.
    HANDLE idle = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    ~Link() { CloseHandle(idle); }
    HANDLE GetIdleEvent() override { return idle; }
  } link;
  auto leakCheck = [&]() -> CWndSpecialTest_LeakCheck& { return pane->m_leakCheck; };
  // Sets the idle event again before starting, because an earlier abort step may have reset it.
  // Then it pumps until the test stops, so the result is handled before drawing.
  auto runTest = [&](int code) {
    leak.code = code;
    SetEvent(link.idle);
    leakCheck().StartLeakTest();
    ASSERT_TRUE(kvtest::PumpUntil([&] { return !leakCheck().Running(); }));
    hl::Pump();
  };
  auto measured = [&] { runTest(kv310::kOk); };
  // Writes the count as if it had been entered, and ReportValue passes it on to the panel.
  auto setCount = [&](int count) {
    leakCheck().m_cylinderCount.record.value = count;
    leakCheck().m_cylinderCount.ReportValue();
  };
  auto aborted = [&] {
    ResetEvent(link.idle);  // the board records until the user aborts
    leakCheck().StartLeakTest();
    ASSERT_TRUE(leakCheck().Running());
    leakCheck().StopLeakTest();
    hl::Pump();
  };

  const std::vector<std::string> none4(4, "--- %");
  const std::string dashes4 = "1 = --- %    2 = --- %    3 = --- %    4 = --- %";
  struct Case {
    const char* what;
    std::function<void()> steps;
    std::vector<std::string> shown;  // over the bars, in cylinder order
    std::string printed;
    const char* picture = nullptr;
  };
  // Each case runs on a fresh pane. In the measured case, four cylinders show the first four
  // values with one decimal. The fifth and sixth values, 50 and 50, are neither shown nor printed,
  // and 0.0% stays a measured value, unlike "--- %".
  const Case cases[] = {
      {"the page just opened", [] {}, none4, dashes4, "leak-check-opened"},
      {"the count changed after a test measured", [&] { measured(); setCount(5); }, std::vector<std::string>(5, "--- %"),
       "1 = --- %    2 = --- %    3 = --- %    4 = --- %    5 = --- %"},
      {"a test aborted after one measured", [&] { measured(); aborted(); }, none4, dashes4},
      {"the current could not be evaluated", [&] { runTest(kv310::kLeakAnalysisFailed); }, none4, dashes4},
      {"a test measured", measured, {"82.5%", "100.0%", "0.0%", "96.0%"},
       "1 = 82.5%    2 = 100.0%    3 = 0.0%    4 = 96.0%", "leak-check-measured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The queue is cleared first, so the GetCount() == 1 check can only find this case's item.
    GetPrintQueue()->Clear();
    // Replaces the previous case's pane; the host window stays.
    Create(false);
    pane->m_leakCheck.SetLibrary(&leak, &link);
    Press(26);
    Press(20);
    ASSERT_EQ(pane->Page(), 9);
    c.steps();
    ASSERT_FALSE(leakCheck().Running());
    EXPECT_FALSE(leakCheck().ErrorShown());

    // Records the strings drawn during Redraw. The scale labels 100%, 75%, 50% and 25% are
    // filtered out, which leaves only the texts over the bars.
    kvp::StartTextLog();
    leakCheck().Redraw();
    kvp::StopTextLog();
    std::vector<std::string> shown;
    for (const auto& t : kvp::DrawnTexts(leakCheck().GetSafeHwnd()))
      if (t.text != "100%" && t.text != "75%" && t.text != "50%" && t.text != "25%") shown.push_back(t.text);
    EXPECT_EQ(shown, c.shown);
    if (c.picture) kvp::SaveWindowPng(host.GetSafeHwnd(), kvtest::ScreenshotPath(c.picture).c_str());

    CString title, line1, line2;
    int count = -1;
    std::vector<double> values;
    hl::RunInLoop([&] {  // inside the print dialog's modal loop
      HWND dialog = ::GetActiveWindow();
      if (GetPrintQueue()->GetCount() == 1 && GetPrintQueue()->GetItem(0)->data) {
        const CPrintItemData& item = *GetPrintQueue()->GetItem(0)->data;
        EXPECT_TRUE(CPrintQueue::ItemTexts(item, title, line1, line2));
        EXPECT_TRUE(item.GetState().IsEmpty());
        count = item.Number(1);
        for (int i = 1; i <= 6; ++i) values.push_back(item.Value(i));
      }
      ::PostMessage(dialog, WM_CLOSE, 0, 0);
    });
    pane->OnButtonClicked(CWndSpecialTests::kPrint);
    EXPECT_STREQ(line1, c.printed.c_str());
    // The printed count must match the bars shown: 4, or 5 after the count changed.
    EXPECT_EQ(count, static_cast<int>(c.shown.size()));
    ASSERT_EQ(values.size(), 6u);
    // Only the first count of the six results are compared. Each one must hold novalue::kLeak
    // exactly when its bar shows "--- %".
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(values[i] == novalue::kLeak, c.shown[i] == "--- %") << "result " << i + 1 << " = " << values[i];
  }
}

// Saves the engine choice page, then the page that button 1 opens.
TEST_F(SpecialTestsTest, Screenshots) {
  Create(true);
  kvp::SaveWindowPng(host.GetSafeHwnd(), kvtest::ScreenshotPath("special-tests-engine-choice").c_str());
  Press(1);
  kvp::SaveWindowPng(host.GetSafeHwnd(), kvtest::ScreenshotPath("special-tests-petrol").c_str());
}

}  // namespace
