// The engine-tester pane on the headless display with the virtual clock: pages, Back and layout
// codes, the reduced variant, the oscilloscope presets and "Graph" with a main window that
// deactivates the pane inside the tab switch, the parameter buttons, the kV mode refusal, the
// activation box and printing by page.
#include <enginetester/Motortester.h>
#include <ui/print/PrintItemType.h>

#include <ui/dialogs/DialogResources.h>
#include <ui/print/PrintQueue.h>

#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>
#include <core/Messages.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/Notify.h>

#include <kvtest/CoreGlobals.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Screenshots.h>

#include <platform/display.h>
#include <platform/textlog.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "HiVoltageFakes.h"
#include "Kv310Stubs.h"

#include <kvtest/Pump.h>

#include <chrono>
#include <thread>

namespace {

namespace hl = kvp::headless;
using P = CWndMotortester;
using S = HiVoltageBatchState;

// Scripted board for the pane. Each parameter call counts itself through the comma operator and
// then returns the code the test chose. FindReferenceProbe writes `reference` out and returns 0,
// so the secondary menu's subtitle follows whatever code a test sets.
struct Board final : ettest::StubMotortester_6 {
  // IsReady returns this; tests set it false to get the "not connected" box on activation and to
  // skip the probe instruction dialog.
  bool ready = true;
  int setAllRc = 0;
  int defaultsRc = 0;
  // Written out by FindReferenceProbe; the subtitle test sets 110, 111 and 112 and compares the
  // caption each produces.
  int32_t reference = 111;
  int setAllCalls = 0, getAllCalls = 0, waitReadyCalls = 0, referenceCalls = 0;
  bool IsReady() override { return ready; }
  // Counts the call even when it returns a refusal, so a test can check that one SetAllParams was
  // sent either way.
  int SetAllParams(EngineParameterBlock) override { return ++setAllCalls, setAllRc; }
  int GetAllParams(EngineParameterBlock*) override { return ++getAllCalls, 0; }
  int GetDefaultParams(EngineParameterBlock*) override { return defaultsRc; }
  int FindReferenceProbe(int32_t* code) override { return ++referenceCalls, *code = reference, 0; }
  int WaitReady() override { return ++waitReadyCalls, 0; }
};

// Scripted kV meter. It records every mode the pane asks for, answers SetMode with `modeRc` and
// counts re-arms and polarity toggles. Its remaining calls return fixed codes.
struct Meter final : IMTHiVoltage_14 {
  int modeRc = 0;
  // Each SetMode argument in call order; tests read back() for the mode chosen by the last page
  // entry.
  std::vector<int> modes;
  int rearms = 0, toggles = 0;
  int ReadProbe(ProbeDescriptor*) override { return 0; }
  int GetMode(int32_t*) override { return 0; }
  // A nonzero `modeRc` (12 in the refusal test) makes the pane show "Bad params of engine!" and
  // open the parameters page instead of the kV page.
  int SetMode(int32_t mode) override { return modes.push_back(mode), modeRc; }
  int Rearm() override { return ++rearms, 0; }
  int TogglePolarity() override { return ++toggles, 0; }
  int Arm() override { return 1; }
  int ReadFrame() override { return 1; }
  int GetCylinderRecordCount(uint16_t*) override { return 1; }
  int GetCylinderValues(uint16_t, CylinderValue*) override { return 1; }
  int GetEngineSpeed(MeasuredValue*) override { return 1; }
};

// Collects every system notification as a triple of ints, so tests can compare against literal
// tuples and count how many arrived before a tab request.
struct Sink : ISystemNotify {
  std::vector<std::tuple<int, int, int>> seen;
  void OnSystemNotify(notify::Sender sender, notify::Code code, int value) override {
    seen.emplace_back(notify::ToInt(sender), notify::ToInt(code), value);
  }
};

// What the main window saw when it was asked for a tab.
struct TabRequest {
  // The tab index exactly as passed in WM_SELECTTAB's wParam; the preset and scope tests expect 0.
  WPARAM tab;
  // The global measure settings at the moment of the request, so a test sees whether the pane set
  // them before or after asking for the tab.
  int measureType, engineMode, pressure, plain;
  std::string title;
  // How many notifications the sink held at request time; a value of 1 shows the notification came
  // before the switch.
  size_t notifications;
};

// The main window's stand-in: records the tab requests and, like the real one, deactivates the
// engine-tester pane inside the request.
class MainWindow : public kvtest::HostWindow {
 public:
  std::vector<TabRequest> requests;
  P* pane = nullptr;
  Sink* sink = nullptr;
  // On WM_SELECTTAB it takes a snapshot of the global state, then deactivates the pane while the
  // pane's own click handler is still on the stack. All other messages go to CWnd's default
  // handling.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SELECTTAB) {
      const MeasureType& t = GetMeasureType();
      requests.push_back({wParam, t.m_nMeasureType.load(), GetMotortesterDevice()->GetEngineModeFlag(),
                          GetMotortesterDevice()->m_bPressure.load(), t.m_nSubmode.load(),
                          std::string(GetMeasureEngine().GetMeasureTitle()), sink->seen.size()});
      // Null unless a test wires it up, so the tests that don't set it see the request without a
      // nested deactivation.
      if (pane) pane->Deactivate();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Pane subclass that reports itself as the reduced variant; it is created through Create's
// optional argument.
class ReducedPane : public P {
 protected:
  BOOL ReducedVariant() const override { return TRUE; }
};

// Fixture holding one headless world, one host window and one pane at a time. The tests that loop
// over cases reset `pane` and call Create again for each case, so every case starts on a freshly
// initialised pane.
class MotortesterTest : public kvtest::CoreTest {
 protected:
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    // Message boxes never block. Each one's text and type are recorded and the call is answered
    // with IDOK, so BoxShown and the box-type checks can inspect them afterwards.
    kvp::SetMessageBoxResponder([this](const kvp::MessageBoxCall& call) {
      boxes.push_back(call.text);
      boxTypes.push_back(call.type);
      return IDOK;
    });
    // Same size as the pane's own rectangle, so the pane fills the host window in screenshots.
    main.CreateTop(0, 0, 1000, 720);
    main.sink = &sink;
    // Routes the pane's system notifications into `sink`; TearDown clears it again before `sink`
    // is destroyed.
    SetSystemNotify(&sink);
    // Only the first interface is set; the other two stay null for every test.
    GetMotortesterDevice()->SetInterfaces(&board, nullptr, nullptr);
  }
  // The pane is a WS_CHILD of `main`, so it is destroyed through its own object before the parent
  // window goes. The device interfaces are cleared because `board` dies with the fixture, and the
  // print queue is emptied so no item outlives the test.
  void TearDown() override {
    pane.reset();
    main.DestroyWindow();
    SetSystemNotify(nullptr);
    GetMotortesterDevice()->SetInterfaces(nullptr, nullptr, nullptr);
    GetPrintQueue()->Clear();
    kvtest::CoreTest::TearDown();
  }
  // Takes an optional subclass instance (ReducedPane). It installs the scripted dialogs and the
  // meter before Create/Init, so the first activation already uses them. It then activates with
  // previous tab -1 and pumps until idle.
  void Create(std::unique_ptr<P> made = nullptr) {
    pane = made ? std::move(made) : std::make_unique<P>();
    // Records each probe id the pane checks, in order, and answers with `probesThere`; tests
    // compare `checked` against the single id they expect.
    pane->SetProbeCheck([this](int id) {
      checked.push_back(id);
      return probesThere ? TRUE : FALSE;
    });
    // An answer of 1 is treated as accepted and 2 as cancelled by the tests. The counters show
    // whether a dialog ran at all.
    pane->SetInstructionDialog([this] { return ++instructions, instructionResult; });
    pane->SetProbeSetupDialog([this] { return ++setups, setupResult; });
    pane->SetHiVoltageMeter(&meter);
    ASSERT_TRUE(pane->Create("Motortester", WS_CHILD, CRect(0, 0, 1000, 720), &main, 1015));
    pane->Init();
    // With the board ready by default, no "not connected" box appears here whatever the previous
    // tab is.
    pane->Activate(-1);
    hl::Pump();
  }
  // A click on a button of the current page (a direct call: the modal runs are scripted).
  void Press(int id) {
    // The visibility assertion makes a wrong path fail at the first hidden button, instead of
    // driving the handler for a button the user could not see.
    CXPCtrlBtn* b = pane->ButtonById(id);
    ASSERT_TRUE(b->IsWindowVisible()) << "button " << id << " is not on page " << pane->Page();
    pane->OnButtonClicked(id);
    hl::Pump();
  }
  void PressAll(const std::vector<int>& ids) {
    for (int id : ids) {
      Press(id);
      // Stops at the first fatal failure so the remaining presses don't run against an unexpected
      // page.
      if (HasFatalFailure()) return;
    }
  }
  // The ids of the buttons and panels with their visible flag set (also while the pane is hidden).
  std::set<int> Visible() {
    std::set<int> ids;
    for (int id : P::kButtonIds)
      if (pane->ButtonById(id)->GetStyle() & WS_VISIBLE) ids.insert(id);
    for (int id = P::kParamsPanel; id <= P::kThermometerPanel; ++id)
      if (pane->PanelById(id)->GetStyle() & WS_VISIBLE) ids.insert(id);
    return ids;
  }
  bool BoxShown(const std::string& text) const {
    for (const std::string& b : boxes)
      if (b == text) return true;
    return false;
  }

  // Declared first, so it is constructed before the windows and destroyed after every other
  // member.
  kvp::HeadlessWorld world;
  MainWindow main;
  Sink sink;
  Board board;
  Meter meter;
  // Declared after the board and meter it points to, so it is destroyed first even if TearDown's
  // reset were skipped.
  std::unique_ptr<P> pane;
  std::vector<int> checked;
  std::vector<std::string> boxes;
  std::vector<UINT> boxTypes;
  // Default: probes present, so no instruction dialog runs unless a test clears it.
  bool probesThere = true;
  int instructions = 0, setups = 0;
  // Both dialogs accept by default.
  INT_PTR instructionResult = 1, setupResult = 1;
};

// Each case starts a fresh pane, presses its path and checks the page, the layout code and the
// exact set of visible children. For example, {0, 2} lands on page 4 with {30, 20, 44}, and adding
// button 20 (Back) returns to page 1 with the petrol menu.
TEST_F(MotortesterTest, PagesBackAndLayoutCodes) {
  struct Case {
    std::vector<int> presses;
    int page, layout;
    std::set<int> shown;
  };
  // Shown sets shared by several cases; every page but the start page includes 20, the Back
  // button.
  const std::set<int> petrolMenu = {2, 3, 4, 5, 6, 7, 14, 39, 20, 21};
  const std::set<int> dieselMenu = {8, 9, 10, 11, 12, 13, 20, 21, 39};
  const std::set<int> voltage = {31, 20, 24, 25, 26, 27, 44};
  const std::set<int> secondary = {15, 16, 17, 39, 40, 20, 21};
  const std::set<int> params = {20, 22, 23, 29};
  const Case cases[] = {
      {{}, 0, 0, {0, 1, 39}},
      {{0}, 1, 65, petrolMenu},
      {{0, 20}, 0, 0, {0, 1, 39}},
      {{1}, 2, 65, dieselMenu},
      {{0, 2}, 4, 2112, {30, 20, 44}},
      {{0, 2, 20}, 1, 65, petrolMenu},
      {{0, 3}, 5, 2424, voltage},
      {{0, 3, 20}, 1, 65, petrolMenu},
      {{0, 6}, 9, 2112, {37, 20, 44}},
      {{0, 4}, 6, 64, {18, 19, 20, 39}},
      {{0, 4, 19}, 16, 2112, {32, 20, 44}},
      {{0, 4, 19, 20}, 6, 64, {18, 19, 20, 39}},
      {{0, 4, 20}, 1, 65, petrolMenu},
      {{0, 5}, 7, 65, secondary},
      {{0, 5, 15}, 11, 3264, {33, 20, 43, 28, 44}},
      {{0, 5, 16}, 12, 3264, {34, 20, 28, 43, 44}},
      {{0, 5, 17}, 13, 3264, {35, 20, 28, 43, 44}},
      {{0, 5, 17, 20}, 7, 65, secondary},
      {{0, 5, 20}, 1, 65, petrolMenu},
      {{1, 8}, 17, 2112, {30, 20, 44}},
      {{1, 8, 20}, 2, 65, dieselMenu},
      {{1, 9}, 18, 2424, voltage},
      {{1, 9, 20}, 2, 65, dieselMenu},
      {{1, 11}, 20, 2112, {37, 20, 44}},
      {{1, 11, 20}, 2, 65, dieselMenu},
      // The parameters page and Back to the page it was opened from.
      {{0, 21}, 3, 70, params},
      {{0, 21, 20}, 1, 65, petrolMenu},
      {{1, 21, 20}, 2, 65, dieselMenu},
      {{0, 5, 21}, 3, 70, params},
      {{0, 5, 21, 20}, 7, 65, secondary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.presses));
    Create();
    PressAll(c.presses);
    if (HasFatalFailure()) return;
    EXPECT_EQ(pane->Page(), c.page);
    EXPECT_EQ(pane->LayoutCode(), c.layout);
    EXPECT_EQ(Visible(), c.shown);
    // Destroys this case's pane so the next Create starts from page 0.
    pane.reset();
  }
}

// Back from the all-cylinders page calls WaitReady exactly once, while entering it calls it not at
// all; Back still lands on the secondary menu, page 7.
TEST_F(MotortesterTest, BackFromAKvPageWaitsForTheBoard) {
  Create();
  PressAll({0, 5, 16});
  EXPECT_EQ(board.waitReadyCalls, 0);
  Press(20);
  EXPECT_EQ(board.waitReadyCalls, 1);
  EXPECT_EQ(pane->Page(), 7);
}

// Page 4 on the petrol side and page 17 on the diesel side show the same advance panel; only the
// engine chosen from the start page switches its diesel mode.
TEST_F(MotortesterTest, AdvancePanelFollowsTheEngine) {
  Create();
  PressAll({0, 2});
  EXPECT_FALSE(pane->m_Advance.IsDieselMode());
  PressAll({20, 20, 1, 8});
  EXPECT_TRUE(pane->m_Advance.IsDieselMode());
}

// All eight ids in `disabled` are off both as windows and in their button data, and every other
// button stays on. A normal pane created afterwards has the same eight enabled.
TEST_F(MotortesterTest, ReducedVariantDisablesTheScopeButtonsFromCreation) {
  Create(std::make_unique<ReducedPane>());
  // The seven oscilloscope buttons and "Graph": the reduced board has no scope tab to go to.
  const std::set<int> disabled = {5, 7, 14, 18, 10, 12, 13, 28};
  for (int id : P::kButtonIds) {
    SCOPED_TRACE(id);
    const bool off = disabled.count(id) != 0;
    EXPECT_EQ(pane->ButtonById(id)->IsWindowEnabled(), off ? FALSE : TRUE);
    EXPECT_EQ(pane->ButtonById(id)->data.enabled, off ? 0 : 1);
  }
  pane.reset();
  Create();
  for (int id : disabled) EXPECT_TRUE(pane->ButtonById(id)->IsWindowEnabled()) << id;
}

// A click on a button that leads to the scope tab: on the reduced variant the button is off and the
// click does nothing; on the full board it asks the main window for tab 0.
TEST_F(MotortesterTest, ScopeButtonsReachTheScopeOnlyOnTheFullBoard) {
  struct Case {
    int button;
    std::vector<int> path;  // through the dispatcher: the reduced variant's kV pages too
  };
  const Case cases[] = {{7, {0}},  {14, {0}}, {18, {0, 4}},      {10, {1}},
                        {12, {1}}, {13, {1}}, {28, {0, 5, 16}}};
  // Each case runs on both variants. The path goes through OnButtonClicked directly because button
  // 5 is disabled on the reduced variant, and a real click could not open the secondary menu
  // there.
  for (bool reduced : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (reduced ? "reduced " : "full ") << c.button);
      Create(reduced ? std::make_unique<ReducedPane>() : nullptr);
      main.pane = pane.get();
      for (int id : c.path) pane->OnButtonClicked(id);
      hl::Pump();
      CXPCtrlBtn* b = pane->ButtonById(c.button);
      ASSERT_TRUE(b->IsWindowVisible()) << "page " << pane->Page();
      EXPECT_EQ(b->IsWindowEnabled() != FALSE, !reduced);
      main.requests.clear();
      CRect r;
      b->GetClientRect(&r);
      // A real headless click at the button's centre, unlike Press: a disabled window must swallow
      // it, so the reduced variant must produce no request.
      hl::Click(b->GetSafeHwnd(), r.CenterPoint());
      hl::Pump();
      if (reduced) {
        EXPECT_TRUE(main.requests.empty());
      } else {
        ASSERT_EQ(main.requests.size(), 1u);
        EXPECT_EQ(main.requests[0].tab, 0u);
      }
      main.pane = nullptr;
      pane.reset();
    }
  }
}

// A double coil with setup done gives layout 3776 and shows Sync; a simple coil gives 3264 without
// Sync. Either way the last meter mode set on entering pages 12 and 13 is 0.
TEST_F(MotortesterTest, SyncShownOnlyWithDoubleSparkCoils) {
  struct Case {
    int coil;
    int button;
    bool setupDone;
    int page, layout;
    bool sync;
  };
  const Case cases[] = {
      {0, 16, false, 12, 3264, false},
      {0, 17, false, 13, 3264, false},
      {1, 16, true, 12, 3776, true},
      {1, 17, true, 13, 3776, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + 100 * c.coil);
    GetMotortesterDevice()->SetCoilType(0, c.coil);
    // Set before Create so the double-coil cases enter the kV page without the probe setup dialog.
    GetMotortesterDevice()->m_bProbeSetupDone = c.setupDone ? 1 : 0;
    Create();
    PressAll({0, 5, c.button});
    EXPECT_EQ(pane->Page(), c.page);
    EXPECT_EQ(pane->LayoutCode(), c.layout);
    EXPECT_EQ(pane->ButtonById(P::kSync)->IsWindowVisible(), c.sync ? TRUE : FALSE);
    EXPECT_EQ(meter.modes.back(), 0);
    pane.reset();
  }
}

// Cancelling the probe setup (answer 2) keeps the secondary menu, sets no meter mode and leaves
// the setup flag at 0. Accepting opens page 12 and sets the flag to 1.
TEST_F(MotortesterTest, DoubleCoilWithoutSetupRunsTheProbeSetup) {
  GetMotortesterDevice()->SetCoilType(0, 1);
  Create();
  PressAll({0, 5});
  setupResult = 2;  // cancelled
  Press(16);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(pane->Page(), 7);
  EXPECT_TRUE(meter.modes.empty());
  EXPECT_EQ(GetMotortesterDevice()->m_bProbeSetupDone.load(), 0);
  setupResult = 1;
  Press(16);
  EXPECT_EQ(pane->Page(), 12);
  EXPECT_EQ(GetMotortesterDevice()->m_bProbeSetupDone.load(), 1);
  // Done once: the next entry turns automatic polarity on instead of asking again.
  PressAll({20, 17});
  // Two calls in total, the cancelled one and the accepted one: the third entry, on button 17, did
  // not ask again.
  EXPECT_EQ(setups, 2);
  EXPECT_EQ(GetMotortesterDevice()->m_bAutoPolarity.load(), 1);
}

// The coil type picks the probe id checked, the meter mode and the page: a simple coil gives
// 11/1/11, a double coil 14/2/14.
TEST_F(MotortesterTest, SingleCylinderModeByCoilType) {
  for (int coil : {0, 1}) {
    SCOPED_TRACE(coil);
    GetMotortesterDevice()->SetCoilType(0, coil);
    Create();
    checked.clear();
    PressAll({0, 5, 15});
    EXPECT_EQ(checked, std::vector<int>{coil ? 14 : 11});
    EXPECT_EQ(meter.modes.back(), coil ? 2 : 1);
    EXPECT_EQ(pane->Page(), coil ? 14 : 11);
    // "Sync": polarity on the double-coil page, re-arm elsewhere.
    pane->OnButtonClicked(P::kSync);
    EXPECT_EQ(meter.toggles, coil ? 1 : 0);
    EXPECT_EQ(meter.rearms, coil ? 0 : 1);
    // Counters are cleared by hand because the meter lives in the fixture and is shared by both
    // loop passes.
    meter.modes.clear();
    meter.rearms = meter.toggles = 0;
    pane.reset();
  }
}

// With any nonzero SetMode code, all three kV buttons end on the parameters page (3, layout 70)
// with the box shown; Back from there returns to the secondary menu.
TEST_F(MotortesterTest, RefusedMeterModeOpensTheParameters) {
  for (int button : {15, 16, 17}) {
    SCOPED_TRACE(button);
    Create();
    boxes.clear();
    meter.modeRc = 12;
    PressAll({0, 5, button});
    EXPECT_TRUE(BoxShown("Bad params of engine!"));
    EXPECT_EQ(pane->Page(), 3);
    EXPECT_EQ(pane->LayoutCode(), 70);
    EXPECT_EQ(Visible(), (std::set<int>{20, 22, 23, 29}));
    Press(20);
    EXPECT_EQ(pane->Page(), 7) << "Back returns to the secondary menu";
    pane.reset();
  }
}

// The instruction dialog runs only when probes are missing and the board is ready. Answer 2 keeps
// page 1, answer 1 opens page 4, and a board that isn't ready opens page 4 without asking.
// GetHelpMode reads 4 in every case.
TEST_F(MotortesterTest, ProbesMissingAsksForThemWhenTheBoardIsReady) {
  struct Case {
    bool ready;
    INT_PTR answer;
    int dialogs;
    int page;
  };
  const Case cases[] = {{true, 2, 1, 1}, {true, 1, 1, 4}, {false, 2, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ready * 10 + c.answer);
    Create();
    Press(0);
    probesThere = false;
    board.ready = c.ready;
    instructions = 0;
    instructionResult = c.answer;
    Press(2);
    EXPECT_EQ(instructions, c.dialogs);
    EXPECT_EQ(pane->Page(), c.page);
    EXPECT_EQ(GetMotortesterDevice()->GetHelpMode(), 4);
    board.ready = true;
    probesThere = true;
    pane.reset();
  }
}

// The preset buttons set the measure type, engine mode, pressure flag, submode and title, and send
// one notification, all before the tab request. TabRequest's snapshot lets each of these be
// checked as it stood at the moment of the request.
TEST_F(MotortesterTest, PresetsSetEverythingBeforeTheTabSwitch) {
  struct Case {
    int button;
    std::vector<int> path;
    int id, measureType, engineMode, pressure, plain, angle;
    const char* title;
  };
  const Case cases[] = {
      {7, {0}, 10, 1, 0, 0, 1, 0, "Oscilloscope"},
      {14, {0}, 25, 2, 1, 0, 0, 0, "Osciloscope with turn"},
      {18, {0, 4}, 15, 3, 1, 0, 0, 1, "Measure voltage on primary winding"},
      {10, {1}, 19, 6, 1, 1, 0, 1, "Measure signal of pressure sensor"},
      {12, {1}, 21, 4, 0, 0, 1, 0, "Oscilloscope"},
      {13, {1}, 25, 5, 1, 0, 0, 0, "Osciloscope with turn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Create();
    main.pane = pane.get();
    PressAll(c.path);
    const int pageBefore = pane->Page();
    // Sentinels: 99 matches no case, and angle 0 is what the angle-0 cases expect, so only a press
    // can produce the values checked.
    GetMeasureType().m_nMeasureType = 99;
    GetMeasureType().m_nAngleMode = 0;
    sink.seen.clear();
    main.requests.clear();
    boxes.clear();
    checked.clear();
    Press(c.button);
    EXPECT_EQ(checked, std::vector<int>{c.id});
    ASSERT_EQ(main.requests.size(), 1u);
    const TabRequest& r = main.requests[0];
    EXPECT_EQ(r.tab, 0u);
    EXPECT_EQ(r.measureType, c.measureType);
    EXPECT_EQ(r.engineMode, c.engineMode);
    EXPECT_EQ(r.pressure, c.pressure);
    EXPECT_EQ(r.plain, c.plain);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.notifications, 1u) << "notified before the switch";
    EXPECT_EQ(sink.seen, (std::vector<std::tuple<int, int, int>>{{9, 49, 0}}));
    // The three cases with angle 1 also expect exactly one box, since the angle change warns.
    EXPECT_EQ(GetMeasureType().m_nAngleMode.load(), c.angle);
    // No board to read the rate table from: the angle change warns, the switch happens anyway.
    EXPECT_EQ(boxes.size(), c.angle ? 1u : 0u);
    // Deactivated inside the send: nothing shown again afterwards, the page unchanged.
    EXPECT_FALSE(pane->IsWindowVisible());
    EXPECT_TRUE(Visible().empty());
    EXPECT_EQ(pane->Page(), pageBefore);
    main.pane = nullptr;
    pane.reset();
  }
}

// Probes missing and the instruction dialog cancelled: no tab request, the measure type keeps its
// sentinel 99 and nothing is notified.
TEST_F(MotortesterTest, PresetCancelledAtTheProbeDialogKeepsTheTab) {
  Create();
  Press(0);
  probesThere = false;
  instructionResult = 2;
  GetMeasureType().m_nMeasureType = 99;
  Press(7);
  EXPECT_TRUE(main.requests.empty());
  EXPECT_EQ(GetMeasureType().m_nMeasureType.load(), 99);
  EXPECT_TRUE(sink.seen.empty());
}

// Graph posts the tab switch instead of sending it. Right after the click there is no request, yet
// the measure type, title, notifications, engine mode 1 and cleared pressure flag are already in
// place; one pump then delivers the request.
TEST_F(MotortesterTest, GraphPostsTheTabSwitchByPage) {
  struct Case {
    int coil, button, page, measureType;
    const char* title;
    std::vector<std::tuple<int, int, int>> notes;
  };
  const Case cases[] = {
      {0, 15, 11, 7, "Measure VN of single cylinder", {{9, 49, 0}}},
      {0, 16, 12, 8, "Measure VN of all cylinders", {{9, 49, 0}}},
      {0, 17, 13, 9, "Measure VN of selected cylinder", {{9, 48, 0}, {9, 49, 0}}},
      {1, 15, 14, 10, "Measure VN of single cylinder", {{9, 49, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    GetMotortesterDevice()->SetCoilType(0, c.coil);
    Create();
    PressAll({0, 5, c.button});
    ASSERT_EQ(pane->Page(), c.page);
    sink.seen.clear();
    main.requests.clear();
    // Set to 1 first, so the later check for 0 proves Graph cleared it.
    GetMotortesterDevice()->m_bPressure = 1;
    pane->OnButtonClicked(P::kGraph);
    EXPECT_TRUE(main.requests.empty()) << "posted, not sent";
    EXPECT_EQ(GetMeasureType().m_nMeasureType.load(), c.measureType);
    EXPECT_EQ(std::string(GetMeasureEngine().GetMeasureTitle()), c.title);
    // Page 13 (selected cylinder) sends two notifications, 48 then 49; the others send only 49.
    EXPECT_EQ(sink.seen, c.notes);
    EXPECT_EQ(GetMotortesterDevice()->GetEngineModeFlag(), 1);
    EXPECT_EQ(GetMotortesterDevice()->m_bPressure.load(), 0);
    hl::Pump();
    ASSERT_EQ(main.requests.size(), 1u);
    EXPECT_EQ(main.requests[0].tab, 0u);
    pane.reset();
  }
}

// Set sends the parameter block once and reads back twice. The confirmation title, timed on the
// virtual clock, is still up at 1990 ms and gone by 2010 ms.
TEST_F(MotortesterTest, SetShowsTheConfirmationForTwoSeconds) {
  Create();
  PressAll({0, 21});
  const int sent = board.setAllCalls, read = board.getAllCalls;
  Press(22);
  EXPECT_EQ(board.setAllCalls - sent, 1);
  EXPECT_EQ(board.getAllCalls - read, 2) << "both sets saved";
  CXPCtrlBtn* title = pane->ButtonById(P::kSetParamsTitle);
  EXPECT_TRUE(title->IsWindowVisible());
  hl::Advance(1990);
  EXPECT_TRUE(title->IsWindowVisible());
  hl::Advance(20);
  EXPECT_FALSE(title->IsWindowVisible());
}

// A nonzero SetAllParams code (29) shows no confirmation, but both read-backs still happen.
TEST_F(MotortesterTest, SetRefusedShowsNoConfirmationButSaves) {
  Create();
  PressAll({0, 21});
  board.setAllRc = 29;
  const int read = board.getAllCalls;
  Press(22);
  EXPECT_FALSE(pane->ButtonById(P::kSetParamsTitle)->IsWindowVisible());
  EXPECT_EQ(board.getAllCalls - read, 2) << "saved all the same";
}

// The handler returns 1 for WM_KVREFUSED and opens the parameters page from the kV page; Back goes
// to the secondary menu, not back to the kV page.
TEST_F(MotortesterTest, KvRefusalOpensTheParameters) {
  Create();
  PressAll({0, 5, 16});
  EXPECT_EQ(pane->SendMessage(WM_KVREFUSED, 0, 0), 1);
  EXPECT_EQ(pane->Page(), 3);
  EXPECT_EQ(pane->LayoutCode(), 70);
  EXPECT_EQ(Visible(), (std::set<int>{20, 22, 23, 29}));
  Press(20);
  EXPECT_EQ(pane->Page(), 7);
}

// Back on the parameters goes by the page they were opened from (here through a refusal, which
// reaches every page): a menu or a polled meter page gets its page again with Back and Params in
// the row, a kV page the secondary menu, any other page the start.
TEST_F(MotortesterTest, BackFromTheParametersByTheOpeningPage) {
  struct Case {
    int coil;
    std::vector<int> path;
    int page, layout;
  };
  const Case cases[] = {
      {0, {}, 0, 0},          {0, {0}, 1, 65},         {0, {1}, 2, 65},         {0, {0, 2}, 4, 65},
      {0, {0, 3}, 0, 0},      {0, {0, 4}, 0, 0},       {0, {0, 5}, 7, 65},      {0, {0, 6}, 9, 65},
      {0, {0, 5, 15}, 7, 65}, {0, {0, 5, 16}, 7, 65},  {0, {0, 5, 17}, 7, 65},  {1, {0, 5, 15}, 7, 65},
      {0, {0, 4, 19}, 0, 0},  {0, {1, 8}, 17, 65},     {0, {1, 9}, 0, 0},       {0, {1, 11}, 20, 65},
  };
  // Setup is marked done so the double-coil path opens page 14 without the dialog. Traced: {0, 2}
  // returns to page 4 with layout 65, {0, 5, 16} to page 7, and {0, 3} to the start page with
  // layout 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path) + (c.coil ? " double coil" : ""));
    GetMotortesterDevice()->SetCoilType(0, c.coil);
    GetMotortesterDevice()->m_bProbeSetupDone = 1;
    Create();
    PressAll(c.path);
    if (HasFatalFailure()) return;
    pane->SendMessage(WM_KVREFUSED, 0, 0);
    ASSERT_EQ(pane->Page(), 3);
    Press(P::kBack);
    EXPECT_EQ(pane->Page(), c.page);
    EXPECT_EQ(pane->LayoutCode(), c.layout);
    pane.reset();
  }
}

// The advance page (4) and the parameters page (3) leave the title caption empty.
TEST_F(MotortesterTest, TitleByPage) {
  struct Case {
    std::vector<int> path;
    const char* title;
  };
  const Case cases[] = {
      {{}, "Motortester"},
      {{0}, "Spark Ignition Engine"},
      {{1}, "Diesel Engine"},
      {{0, 4}, "Coil - Primary Winding"},
      {{0, 5}, "Coil - Secondary Winding"},
      {{0, 2}, ""},
      {{0, 21}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    Create();
    PressAll(c.path);
    if (HasFatalFailure()) return;
    EXPECT_EQ(std::string(pane->Caption(P::kTitle)), c.title);
    pane.reset();
  }
}

// A single pane is shared by all cases: each one deactivates and reactivates it with a previous
// tab. The box appears only when the board is not ready and the previous tab is not 9. The pane
// opens on the start page either way.
TEST_F(MotortesterTest, NotConnectedBoxExceptFromTheSystemTab) {
  struct Case {
    bool ready;
    int previousTab;
    bool box;
  };
  const Case cases[] = {{false, 0, true}, {false, 3, true}, {false, 9, false}, {true, 0, false}};
  Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previousTab + 100 * c.ready);
    board.ready = c.ready;
    pane->Deactivate();
    boxes.clear();
    boxTypes.clear();
    pane->Activate(c.previousTab);
    EXPECT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes[0], "Motortester is not connect");
      // Checked as the exact combination of the two flags, not either one alone.
      EXPECT_EQ(boxTypes[0], static_cast<UINT>(MB_ICONINFORMATION | MB_TOPMOST));
    }
    EXPECT_TRUE(pane->IsWindowVisible()) << "the pane shows all the same";
    EXPECT_EQ(Visible(), (std::set<int>{0, 1, 39}));
  }
}

// Deactivate keeps the engine type chosen on this pane (diesel, 1). Activate writes it back over
// the change made meanwhile and reopens the diesel menu, page 2.
TEST_F(MotortesterTest, ActivationAppliesTheKeptEngineType) {
  Create();
  Press(1);  // diesel
  pane->Deactivate();
  EXPECT_EQ(pane->KeptEngineType(), 1);
  GetMotortesterDevice()->SetEngineType(0);  // another tab changed it
  pane->Activate(0);
  EXPECT_EQ(GetMotortesterDevice()->GetEngineType(), 1);
  EXPECT_EQ(pane->Page(), 2);
}

// One pane enters the secondary menu three times, with two Backs to the start page in between.
// Each entry calls FindReferenceProbe once, for three in total, and the subtitle combines the coil
// type with the reference code.
TEST_F(MotortesterTest, SecondaryMenuSubtitleByReferenceProbe) {
  struct Case {
    int32_t code;
    int coil;
    const char* subtitle;
  };
  const Case cases[] = {
      {110, 0, "Type of HV coil: Simple,  Count of HV sensors: 4(C4)"},
      {111, 1, "Type of HV coil: Double,  Count of HV sensors: 1(N)"},
      {112, 0, "Type of HV coil: Simple,  Count of HV sensors: 4(N4)"},
  };
  Create();
  for (const Case& c : cases) {
    board.reference = c.code;
    GetMotortesterDevice()->SetCoilType(0, c.coil);
    PressAll({0, 5});
    EXPECT_EQ(pane->ReferenceProbeCode(), c.code);
    EXPECT_EQ(std::string(pane->Caption(P::kSubtitle)), c.subtitle);
    PressAll({20, 20});
  }
  EXPECT_EQ(board.referenceCalls, 3);
}

// On the voltage page, AC/DC flips the AC flag of both the voltage and current channels. Zeroing
// and zero-min/max each set their counter to 4, and zero-min/max also clears the stored max and
// its set flag.
TEST_F(MotortesterTest, VoltageButtons) {
  Create();
  PressAll({0, 3});
  CMotortesterData* data = GetMotortesterDevice();
  MeterReading& v = data->GetChannel(CMotortesterData::CHANNEL_VOLTAGE).m_Reading;
  const int ac = v.m_bAC;
  Press(P::kACDC);
  EXPECT_EQ(v.m_bAC, !ac);
  EXPECT_EQ(data->GetChannel(CMotortesterData::CHANNEL_CURRENT).m_Reading.m_bAC, !ac);
  Press(P::kMinMax);
  EXPECT_EQ(pane->m_VoltCurrent.m_bMinMax, 1);
  Press(P::kZeroing);
  EXPECT_EQ(pane->m_VoltCurrent.m_nZeroCount, 4);
  v.m_dMax = 14.2;
  v.m_bMinMaxSet = 1;
  Press(P::kZeroMinMax);
  EXPECT_EQ(pane->m_VoltCurrent.m_nResetCount, 4);
  EXPECT_EQ(v.m_dMax, 0.0);
  EXPECT_EQ(v.m_bMinMaxSet, 0);
}

// The AC/DC button: the readings the voltage and current page shows are of the other mode, so it
// shows and prints no value until its next tick reads in the new one. The page's other buttons keep
// the readings.
TEST_F(MotortesterTest, AnAcDcSwitchShowsAndPrintsNoValueUntilTheNextReading) {
  ui_dialogs::RegisterDialogTemplates();
  struct Case {
    int button;
    bool cleared;
  } const cases[] = {{P::kACDC, true}, {P::kMinMax, false}, {P::kZeroing, false}};
  for (int page : {P::kVoltCurrent, P::kDieselVoltCurrent}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "page button " << page << ", button " << c.button);
      Create();
      // The page button is pressed from its own engine's menu: kVoltCurrent under kPetrol,
      // kDieselVoltCurrent under kDiesel.
      PressAll({page == P::kVoltCurrent ? P::kPetrol : P::kDiesel, page});
      // A reading shown (the board of this fixture has no voltmeter to poll).
      auto& vc = pane->m_VoltCurrent;
      vc.m_strVoltage = "13.80V =";
      vc.m_strCurrent = " 12.3A =";
      vc.m_strVoltageMin = vc.m_strVoltageMax = "13.80V";
      vc.m_dVoltage = vc.m_dVoltageMin = vc.m_dVoltageMax = 13.8;
      vc.m_dCurrent = vc.m_dCurrentMin = vc.m_dCurrentMax = 12.3;
      vc.m_bMinMax = 1;
      Press(c.button);
      EXPECT_EQ(std::string(vc.m_strVoltage), c.cleared ? "--- V" : "13.80V =");
      EXPECT_EQ(std::string(vc.m_strCurrent), c.cleared ? "--- A" : " 12.3A =");
      EXPECT_EQ(std::string(vc.m_strVoltageMax), c.cleared ? "--- V" : "13.80V");

      GetPrintQueue()->Clear();
      std::string line1, line2;
      // The callback runs inside the print dialog's modal loop, started by the kPrint click below.
      // It reads the single queued item and then posts WM_CLOSE to end the dialog; if no item is
      // there, the lines stay empty and the checks fail.
      hl::RunInLoop([&] {  // inside the print dialog's modal loop
        if (GetPrintQueue()->GetCount() == 1 && GetPrintQueue()->GetItem(0)->data) {
          CString title, l1, l2;
          CPrintQueue::ItemTexts(*GetPrintQueue()->GetItem(0)->data, title, l1, l2);
          line1 = l1.GetString();
          line2 = l2.GetString();
        }
        ::PostMessage(::GetActiveWindow(), WM_CLOSE, 0, 0);
      });
      pane->OnButtonClicked(P::kPrint);
      if (c.cleared) {
        EXPECT_EQ(line1, "U = --- V  ( min --- V  max --- V )");
        EXPECT_EQ(line2, "I = --- A  ( min --- A  max --- A )");
      } else {
        // rfind at position 0 is a prefix test, so only the start of each line is checked.
        EXPECT_EQ(line1.rfind("U = 13.8V", 0), 0u) << line1;
        EXPECT_EQ(line2.rfind("I = 12.3A", 0), 0u) << line2;
      }
      pane.reset();
    }
  }
}

// The caption names the action, not the state: with averaging on it reads ": Off"; after the press
// averaging is 0 and it reads ": On".
TEST_F(MotortesterTest, AverageToggleAndCaption) {
  Create();
  PressAll({0, 5, 16});
  GetMotortesterDevice()->m_bAveraging = 1;
  EXPECT_EQ(std::string(pane->Caption(P::kAverage)), ": Off");
  Press(P::kAverage);
  EXPECT_EQ(GetMotortesterDevice()->m_bAveraging.load(), 0);
  EXPECT_EQ(std::string(pane->Caption(P::kAverage)), ": On");
}

// GetDefaultParams returns 29, so Reset loads nothing and the cylinder count stays 6.
TEST_F(MotortesterTest, ResetReloadsUnlessRefused) {
  Create();
  PressAll({0, 21});
  GetMotortesterDevice()->SetNumberCylinders(0, 6);
  board.defaultsRc = 29;
  Press(P::kReset);
  EXPECT_EQ(GetMotortesterDevice()->GetNumberCylinders(0), 6);
}

// Each page prints one item of its type with the values its panel shows.
TEST_F(MotortesterTest, PrintByPage) {
  ui_dialogs::RegisterDialogTemplates();
  struct Case {
    int coil;
    std::vector<int> path;
    int type;
    std::vector<double> values;  // the item's first values (the kV panels' in volts)
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {0, {0, 2}, kPrintItemAdvance, {}, {}},
      {0, {0, 3}, kPrintItemVoltCurrent, {12.5, 11.0, 14.0, 3.5, 1.0, 4.0}, {1, 1}},
      {0, {0, 6}, kPrintItemThermometer, {}, {}},
      {0, {0, 4, 19}, kPrintItemDwell, {}, {}},
      {0, {1, 8}, kPrintItemPreinjection, {}, {}},
      {0, {1, 9}, kPrintItemVoltCurrent, {12.5, 11.0, 14.0, 3.5, 1.0, 4.0}, {1, 1}},
      {0, {1, 11}, kPrintItemThermometer, {}, {}},
      {0, {0, 5, 15}, kPrintItemOneCylinder, {9000, 3000}, {}},
      {0, {0, 5, 16}, kPrintItemAllCylinders, {9000, 10000, 5000, 11000, 3000}, {4, 0}},
      {0, {0, 5, 17}, kPrintItemSelectedCylinder, {9000, 3000}, {}},
      {1, {0, 5, 15}, kPrintItemDoubleCoil, {9000, 10000, 3000}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.path.back());
    GetMotortesterDevice()->SetCoilType(0, c.coil);
    GetMotortesterDevice()->m_bProbeSetupDone = 1;
    GetMotortesterDevice()->m_bAveraging = 0;
    Create();
    PressAll(c.path);
    // What the panels show.
    auto& vc = pane->m_VoltCurrent;
    vc.m_dVoltage = 12.5, vc.m_dVoltageMin = 11.0, vc.m_dVoltageMax = 14.0;
    vc.m_dCurrent = 3.5, vc.m_dCurrentMin = 1.0, vc.m_dCurrentMax = 4.0;
    vc.m_bMinMax = 1;
    // Set after the path so the panel values written here are the last ones before printing.
    GetMotortesterDevice()->SetACMode(1);
    // All four kV panels get the same state, so whichever kV page the path opened prints from
    // known values.
    for (CWndMotortester_HiVoltage* kv : {static_cast<CWndMotortester_HiVoltage*>(&pane->m_OneCylinder),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_AllCylinders),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_SelectedCylinder),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_DblCoil)}) {
      HiVoltageBatchState& s = kv->State();
      const int volts[4] = {9000, 10000, 5000, 11000};
      for (int i = 0; i < 4; ++i) s.values[i] = volts[i];
      s.measuredValues = 0xF;  // each a valid value of this visit
      s.status = 9000;
      s.shownCount = 4;
      s.speed = 3000;
      // Matching the engine's current channel mode, the same value the test reads from the engine.
      s.historyChannel = s.engine->GetCurrentChannelMode();  // the batch read the chosen cylinder
    }
    GetPrintQueue()->Clear();
    bool dialogShown = false;
    int type = -1;
    std::vector<double> values;
    std::vector<int> numbers;
    hl::RunInLoop([&] {  // inside the print dialog's modal loop
      HWND dialog = ::GetActiveWindow();
      // True only if some window other than the host was active, which shows a print dialog really
      // opened.
      dialogShown = dialog && dialog != main.GetSafeHwnd();
      if (GetPrintQueue()->GetCount() == 1 && GetPrintQueue()->GetItem(0)->data) {
        const CPrintItemData* d = GetPrintQueue()->GetItem(0)->data.get();
        type = d->GetType();
        for (size_t i = 1; i <= c.values.size(); ++i) values.push_back(d->Value(static_cast<int>(i)));
        for (size_t i = 1; i <= c.numbers.size(); ++i) numbers.push_back(d->Number(static_cast<int>(i)));
      }
      ::PostMessage(dialog, WM_CLOSE, 0, 0);
    });
    pane->OnButtonClicked(P::kPrint);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(numbers, c.numbers);
    pane.reset();
  }
}

// A kV panel that shows its state instead of bars prints that state, not the values it still
// holds from an earlier batch.
TEST_F(MotortesterTest, KvPanelsInTheirErrorStatePrintTheirState) {
  ui_dialogs::RegisterDialogTemplates();
  struct Case {
    int coil;
    std::vector<int> path;
    int type;
    int status;
    const char* state;
  };
  const Case cases[] = {
      {0, {0, 5, 16}, kPrintItemAllCylinders, S::STATUS_ERROR, "Error"},
      {0, {0, 5, 16}, kPrintItemAllCylinders, S::STATUS_NO_SENSOR, "no sensor"},
      {0, {0, 5, 15}, kPrintItemOneCylinder, S::STATUS_BAD_PROBE, "Bad probe"},
      {0, {0, 5, 17}, kPrintItemSelectedCylinder, S::STATUS_ERROR, "Error"},
      {1, {0, 5, 15}, kPrintItemDoubleCoil, S::STATUS_NO_SENSOR, "no sensor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    SCOPED_TRACE(c.type);
    GetMotortesterDevice()->SetCoilType(0, c.coil);
    GetMotortesterDevice()->m_bProbeSetupDone = 1;
    GetMotortesterDevice()->m_bAveraging = 0;
    Create();
    PressAll(c.path);
    for (CWndMotortester_HiVoltage* kv : {static_cast<CWndMotortester_HiVoltage*>(&pane->m_OneCylinder),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_AllCylinders),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_SelectedCylinder),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_DblCoil)}) {
      HiVoltageBatchState& s = kv->State();
      for (auto& v : s.values) v = 12000;  // an earlier batch's values
      s.status = c.status;
      s.shownCount = 4;
      s.speed = 3000;
    }
    GetPrintQueue()->Clear();
    std::vector<double> values;
    std::string state, comment, line1;
    hl::RunInLoop([&] {
      HWND dialog = ::GetActiveWindow();
      if (GetPrintQueue()->GetCount() == 1 && GetPrintQueue()->GetItem(0)->data) {
        const CPrintItemData* d = GetPrintQueue()->GetItem(0)->data.get();
        EXPECT_EQ(d->GetType(), c.type);
        for (int i = 1; i <= 4; ++i) values.push_back(d->Value(i));
        state = d->GetState().GetString();
        comment = d->GetComment().GetString();
        CString title, first, second;
        CPrintQueue::ItemTexts(*d, title, first, second);
        line1 = first.GetString();
      }
      ::PostMessage(dialog, WM_CLOSE, 0, 0);
    });
    pane->OnButtonClicked(P::kPrint);
    // How many of the four values are the panel's voltages: 4 for all cylinders, 2 for the double
    // coil, 1 otherwise.
    const int voltages = c.type == kPrintItemAllCylinders ? 4 : c.type == kPrintItemDoubleCoil ? 2 : 1;
    ASSERT_EQ(values.size(), 4u);
    for (int i = 0; i < voltages; ++i) EXPECT_EQ(values[i], 0.0) << "no bar, no value";
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(line1, c.state) << "the report prints the state, not 0kV";
    EXPECT_EQ(comment, "") << "the comment stays the user's";
    pane.reset();
  }
}

// A kV page over a scripted meter, batch by batch: a cylinder (or a spark of the double coil)
// that has given no valid value since the page opened shows "---" over its empty bar and prints
// "---", whatever the others show: not the 0 kV of the show, not the value of an earlier visit,
// not the value it had before the count of cylinders left it out. Single cylinder keeps its last
// valid value for a record that is not valid.
TEST_F(MotortesterTest, AKvCylinderWithoutAValidValueOfThisVisitShowsAndPrintsNoValue) {
  ui_dialogs::RegisterDialogTemplates();
  using ettest::Cylinder;
  // A record with a third and fourth argument that the cases expect to be treated as not valid;
  // its 2000 never reaches a bar or a report.
  const auto invalid = [](uint16_t channel) { return Cylinder(2000, channel, 11, 0); };
  struct Batch {
    uint16_t reported;  // the cylinders the meter reports
    std::vector<CylinderValue> records;
    std::vector<std::string> over;  // the texts over the bars, left to right
    std::string printed;            // the report's value line
    // When set, the batch's drawing is also saved under this name.
    const char* picture = nullptr;
  };
  struct Case {
    const char* name;
    int coil, button, averaging;
    std::vector<std::vector<Batch>> visits;  // the page opened again for each
  };
  const std::string speed = "   Speed = 3000 RPM";
  const Case cases[] = {
      {"all cylinders, the second without a valid value", 0, P::kAllCylinders, 0,
       {{{4, {Cylinder(10000, 0), invalid(1), Cylinder(12000, 2), Cylinder(13000, 3)},
          {"10kV", "---", "12kV", "13kV"},
          "first = 10kV    second = --- V    third = 12kV    fourth = 13kV" + speed,
          "et-kv-all-one-without-value"},
         {4, {Cylinder(11000, 0), Cylinder(9000, 1), invalid(2), Cylinder(13000, 3)},
          {"11kV", "9kV", "12kV", "13kV"},
          "first = 11kV    second = 9kV    third = 12kV    fourth = 13kV" + speed}}}},
      {"all cylinders with averaging, the second without a valid value", 0, P::kAllCylinders, 1,
       {{{4, {Cylinder(10000, 0), invalid(1), Cylinder(12000, 2), Cylinder(13000, 3)},
          {"10kV", "---", "12kV", "13kV"},
          "first = 10kV    second = --- V    third = 12kV    fourth = 13kV" + speed}}}},
      {"all cylinders, the count changes", 0, P::kAllCylinders, 0,
       {{{3, {Cylinder(10000, 0), Cylinder(10000, 1), Cylinder(10000, 2), Cylinder(10000, 3)},
          {"10kV", "10kV", "10kV"},
          "first = 10kV    second = 10kV    third = 10kV" + speed},
         {4, {Cylinder(10000, 0), Cylinder(10000, 1), Cylinder(10000, 2), invalid(3)},
          {"10kV", "10kV", "10kV", "---"},
          "first = 10kV    second = 10kV    third = 10kV    fourth = --- V" + speed},
         {4, {Cylinder(10000, 0), Cylinder(10000, 1), Cylinder(10000, 2), Cylinder(13000, 3)},
          {"10kV", "10kV", "10kV", "13kV"},
          "first = 10kV    second = 10kV    third = 10kV    fourth = 13kV" + speed},
         {3, {Cylinder(10000, 0), Cylinder(10000, 1), Cylinder(10000, 2), Cylinder(13000, 3)},
          {"10kV", "10kV", "10kV"},
          "first = 10kV    second = 10kV    third = 10kV" + speed},
         {4, {Cylinder(10000, 0), Cylinder(10000, 1), Cylinder(10000, 2), invalid(3)},
          {"10kV", "10kV", "10kV", "---"},
          "first = 10kV    second = 10kV    third = 10kV    fourth = --- V" + speed}}}},
      {"double coil, the second spark valid in the visit before only", 1, P::kOneCylinder, 0,
       {{{2, {Cylinder(9000, 0), Cylinder(11000, 1)}, {"9kV", "11kV"}, "U1 = 9kV    U2 = 11kV " + speed}},
        {{2, {Cylinder(10000, 0), invalid(1)}, {"10kV", "---"}, "U1 = 10kV    U2 = --- V " + speed,
          "et-kv-dblcoil-one-without-value"},
         {2, {invalid(0), Cylinder(12000, 1)}, {"10kV", "12kV"}, "U1 = 10kV    U2 = 12kV " + speed}}}},
      {"single cylinder, a record not valid after a valid one", 0, P::kOneCylinder, 0,
       {{{4, {Cylinder(12000, 1)}, {"12kV"}, "U = 12kV  " + speed},
         {4, {invalid(1)}, {"12kV"}, "U = 12kV  " + speed, "et-kv-single-invalid-after-valid"}},
        {{4, {invalid(1)}, {"---"}, "---"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built per case, so each case's meter starts with no arms and no records; the panel is
    // pointed at them below.
    ettest::FakeLink link;
    ettest::FakeMeter kv{link};
    CMotortesterData* data = GetMotortesterDevice();
    data->SetNumberCylinders(CMotortesterData::ENGINE_SPARK, 4);
    data->SetCoilType(CMotortesterData::ENGINE_SPARK, c.coil);
    data->m_bProbeSetupDone = 1;
    data->m_bAveraging = c.averaging;
    // Off, so the double-coil sparks keep their order; each case also sets its own averaging, coil
    // and cylinder count before Create.
    data->m_bAutoPolarity = 0;
    Create();
    // The kV panel this case drives: all cylinders by button, otherwise the double-coil or the
    // single-cylinder panel by coil type.
    CWndMotortester_HiVoltage& panel =
        c.button == P::kAllCylinders ? static_cast<CWndMotortester_HiVoltage&>(pane->m_AllCylinders)
        : c.coil == 1                ? static_cast<CWndMotortester_HiVoltage&>(pane->m_DblCoil)
                                     : static_cast<CWndMotortester_HiVoltage&>(pane->m_OneCylinder);
    panel.SetInterfaces(&kv, &link);
    PressAll({P::kPetrol, P::kSecondary});
    // Each batch arms and then waits for the board, which answers when the test completes it: it
    // reads what the meter holds then, and its report starts the next batch, which waits in turn.
    int armed = 0;
    // True once the meter has been armed at least `armed` times and no call is inside the meter,
    // meaning the worker has moved on to wait for the next batch.
    const auto armedAll = [&] { return kv.arms.load() >= armed && kv.inside.load() == 0; };
    for (size_t visit = 0; visit < c.visits.size(); ++visit) {
      SCOPED_TRACE("visit " + std::to_string(visit + 1));
      Press(c.button);
      ASSERT_TRUE(panel.IsWindowVisible());
      // One arm is expected for each page entry and one for each completed batch.
      ++armed;
      ASSERT_TRUE(kvtest::PumpUntil(armedAll));
      for (size_t b = 0; b < c.visits[visit].size(); ++b) {
        SCOPED_TRACE("batch " + std::to_string(b + 1));
        const Batch& batch = c.visits[visit][b];
        // Counts and records are set before Complete, because the board's answer reads what the
        // meter holds at that moment.
        kv.reported.store(batch.reported);
        kv.SetRecords(batch.records);
        link.Complete();
        ++armed;
        ASSERT_TRUE(kvtest::PumpUntil(armedAll));

        // Text drawing is logged only around this redraw. Texts drawn with both DT_BOTTOM and
        // DT_CENTER are taken as the labels over the bars, left to right.
        kvp::StartTextLog();
        panel.Redraw();
        std::vector<std::string> over;
        for (const kvp::DrawnText& t : kvp::DrawnTexts(panel.GetSafeHwnd()))
          if ((t.flags & DT_BOTTOM) && (t.flags & DT_CENTER)) over.push_back(t.text);
        kvp::StopTextLog();
        EXPECT_EQ(over, batch.over);
        if (batch.picture) {
          EXPECT_TRUE(kvp::SaveWindowPng(panel.GetSafeHwnd(), kvtest::ScreenshotPath(batch.picture).c_str()));
        }

        GetPrintQueue()->Clear();
        // Starts as a marker that no expected line matches, so a missing print item fails visibly.
        std::string printed = "(no item)";
        hl::RunInLoop([&] {  // inside the print dialog's modal loop
          HWND dialog = ::GetActiveWindow();
          if (GetPrintQueue()->GetCount() == 1 && GetPrintQueue()->GetItem(0)->data) {
            CString title, first, second;
            CPrintQueue::ItemTexts(*GetPrintQueue()->GetItem(0)->data, title, first, second);
            printed = first.GetString();
          }
          ::PostMessage(dialog, WM_CLOSE, 0, 0);
        });
        pane->OnButtonClicked(P::kPrint);
        EXPECT_EQ(printed, batch.printed);
      }
      Press(P::kBack);  // hides the page and stops its worker
      ASSERT_FALSE(panel.HasWorker());
    }
    // The pane is deactivated and the meter's gate released while `link` and `kv` still exist;
    // both die at the end of this iteration.
    pane->Deactivate();
    SetEvent(kv.gate);
    pane.reset();
  }
}

// The parameters page has no print type, so the click queues no item and no dialog loop needs
// scripting.
TEST_F(MotortesterTest, PagesWithoutAPrintTypePrintNothing) {
  Create();
  PressAll({0, 21});
  GetPrintQueue()->Clear();
  pane->OnButtonClicked(P::kPrint);
  EXPECT_EQ(GetPrintQueue()->GetCount(), 0);
}

// Saves the host window at each stage: start, petrol, secondary menu (simple coil, reference 110),
// parameters, and then, after three Backs to the start page, the diesel menu.
TEST_F(MotortesterTest, Screenshots) {
  GetMotortesterDevice()->SetCoilType(0, 0);
  board.reference = 110;
  Create();
  const auto save = [this](const char* name) {
    hl::Pump();
    EXPECT_TRUE(kvp::SaveWindowPng(main.GetSafeHwnd(), kvtest::ScreenshotPath(name).c_str())) << name;
  };
  pane->ShowWindow(SW_SHOW);
  save("et-pane-start");
  Press(0);
  save("et-pane-petrol");
  Press(5);
  save("et-pane-secondary");
  Press(21);
  save("et-pane-params");
  PressAll({20, 20, 20, 1});
  save("et-pane-diesel");
}

// All cylinders over a scripted meter, the third cylinder weak.
TEST_F(MotortesterTest, AllCylindersScreenshot) {
  ettest::FakeLink link;
  ettest::FakeMeter kv{link};
  kv.SetRecords({ettest::Cylinder(10000, 0), ettest::Cylinder(10000, 1), ettest::Cylinder(5000, 2),
                 ettest::Cylinder(10000, 3)});
  CMotortesterData* data = GetMotortesterDevice();
  data->SetNumberCylinders(CMotortesterData::ENGINE_SPARK, 4);
  data->SetCoilType(CMotortesterData::ENGINE_SPARK, 0);
  data->m_bAveraging = 0;
  Create();
  pane->m_AllCylinders.SetInterfaces(&kv, &link);
  PressAll({0, 5, 16});
  ASSERT_TRUE(kvtest::PumpUntil([&] { return kv.arms.load() >= 1 && kv.inside.load() == 0; }));
  link.Complete();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pane->m_AllCylinders.State().running.load() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hl::Pump();
  const auto shown = pane->m_AllCylinders.GetPrintValues();
  EXPECT_EQ(shown.count, 4);
  EXPECT_EQ(shown.values[2], 5000);
  EXPECT_EQ(shown.speed, 3000);
  EXPECT_TRUE(kvp::SaveWindowPng(main.GetSafeHwnd(), kvtest::ScreenshotPath("et-pane-kv-all").c_str()));
  pane->Deactivate();  // stops the worker before the fakes go
  SetEvent(kv.gate);
  pane.reset();
}

}  // namespace
