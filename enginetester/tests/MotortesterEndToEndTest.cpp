// The engine-tester pane end to end: the real measurement library on the simulated board behind
// the in-process link, the engine tester attached, four cylinders at 3000 rpm with cylinder 3 weak
// (5 kV of 10), on the headless display with the virtual clock. Petrol, the secondary winding menu
// and all cylinders through the pane's own buttons, then the switch to the scope; the printed
// report of all cylinders, the probe message, the parameters' Set and Reset, and the board's
// refusal of the variant reference probe; what every kV page and polled page shows and prints
// before it has measured, and with the engine standing.
#include <enginetester/Motortester.h>
#include <enginetester/PanelCommon.h>
#include <ui/print/PrintItemType.h>

#include <ui/dialogs/CommentDlg.h>
#include <ui/dialogs/DialogResources.h>
#include <ui/dialogs/MessageDlg.h>
#include <ui/print/PrintDlg.h>
#include <ui/print/PrintQueue.h>

#include <core/ColorScheme.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>
#include <core/Messages.h>
#include <core/MotortesterData.h>
#include <core/Reg.h>

#include <kvtest/CoreGlobals.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Screenshots.h>
#include <kvtest/Shell.h>
#include <kvtest/WhenOpen.h>

#include <platform/display.h>
#include <platform/print.h>
#include <platform/registry.h>
#include <platform/textlog.h>

#include <gtest/gtest.h>

#include <sim/ZlinkSim.h>

#include "EtBoardFixture.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace hl = kvp::headless;

// A click in the middle of a button, posted: it is handled by the loop of the dialog that is open
// then, so a dialog the click opens runs its own loop.
void PostClick(CWnd& button) {
  CRect r;
  ::GetClientRect(button.GetSafeHwnd(), &r);
  const LPARAM at = MAKELPARAM(r.Width() / 2, r.Height() / 2);
  ::PostMessage(button.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessage(button.GetSafeHwnd(), WM_LBUTTONUP, 0, at);
}

using ettest::ClickCentre;
using kvtest::PumpWithClockUntil;
using ettest::NoCups;
using kvtest::WithClock;

// The library's high-voltage meter behind a gate: every arm waits until the test lets one through
// (or opens the gate for good), as a board that has not answered yet holds the batch; every other
// call goes straight to the library. The gate opens when it is destroyed.
class GatedMeter final : public IMTHiVoltage_14 {
 public:
  explicit GatedMeter(IMTHiVoltage_14* meter) : meter_(meter) {}
  ~GatedMeter() { Open(); }
  GatedMeter(const GatedMeter&) = delete;
  GatedMeter& operator=(const GatedMeter&) = delete;

  int ReadProbe(ProbeDescriptor* probe) override { return meter_->ReadProbe(probe); }
  int GetMode(int32_t* mode) override { return meter_->GetMode(mode); }
  int SetMode(int32_t mode) override { return meter_->SetMode(mode); }
  int Rearm() override { return meter_->Rearm(); }
  int TogglePolarity() override { return meter_->TogglePolarity(); }
  int Arm() override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++waiting_;
      wake_.wait(lock, [&] { return open_ || permits_ > 0; });
      --waiting_;
      if (!open_) --permits_;
      ++passed_;
    }
    return meter_->Arm();
  }
  int ReadFrame() override { return meter_->ReadFrame(); }
  int GetCylinderRecordCount(uint16_t* count) override { return meter_->GetCylinderRecordCount(count); }
  int GetCylinderValues(uint16_t cylinder, CylinderValue* values) override {
    return meter_->GetCylinderValues(cylinder, values);
  }
  int GetEngineSpeed(MeasuredValue* speed) override { return meter_->GetEngineSpeed(speed); }

  // Lets `n` more arms through.
  void Let(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    permits_ += n;
    wake_.notify_all();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    wake_.notify_all();
  }
  int Passed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return passed_;
  }
  // A batch waits at the gate after `passed` arms went through: the batches before it have ended
  // and their panel has repainted (it starts the next one only then).
  bool Holds(int passed) {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_ == 1 && passed_ == passed;
  }

 private:
  IMTHiVoltage_14* meter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
  int permits_ = 0;
  int waiting_ = 0;
  int passed_ = 0;
};

// The texts a kV panel draws over its bars, left to right, on a repaint now.
std::vector<std::string> OverBars(CWndMotortester_HiVoltage& panel) {
  kvp::StartTextLog();
  panel.Redraw();
  std::vector<std::string> texts;
  for (const kvp::DrawnText& t : kvp::DrawnTexts(panel.GetSafeHwnd()))
    if ((t.flags & DT_BOTTOM) && (t.flags & DT_CENTER)) texts.push_back(t.text);
  kvp::StopTextLog();
  return texts;
}

// The cylinder's word under the bar of the selected-cylinder panel on a repaint now.
std::string WordUnderTheBar(CWndMotortester_SelectedCylinder& panel) {
  kvp::StartTextLog();
  panel.Redraw();
  std::string word;
  for (const kvp::DrawnText& t : kvp::DrawnTexts(panel.GetSafeHwnd()))
    for (const char* w : {"first", "second", "third", "fourth"})
      if (t.text == w) word = w;
  kvp::StopTextLog();
  return word;
}

// The number after `name = ` in a printed line; -1 without one.
double NumberAfter(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + " = ");
  return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + name.size() + 3);
}

class MotortesterEndToEndTest : public ettest::BoardTest {
 protected:
  void SetUp() override {
    ettest::BoardTest::SetUp();
    m_pBoard->Update([](sim::BoardScenario& s) { RunningEngine(s); });
    main.CreateTop(0, 0, 1000, 720);
    ASSERT_NO_FATAL_FAILURE(StandUp());
  }
  void TearDown() override {
    // A batch held at the gate goes on, so the pane's end joins its worker; the clock moves on
    // for a worker in the library when a test ended without leaving the pane.
    if (gate) gate->Open();
    WithClock([&] { pane.reset(); });
    gate.reset();
    main.DestroyWindow();
    ettest::BoardTest::TearDown();
  }

  void CreatePane(bool scriptedProbes = false) { CreateMotortester(pane, main, scriptedProbes); }
  // Reports go to PDF files in a folder of the test's (no CUPS printer; the caller holds NoCups),
  // under a vehicle header, with the print dialogs' templates registered; the folder.
  std::string PrintToPdfFolder() {
    ui_dialogs::RegisterDialogTemplates();
    const std::string folder = std::string(std::getenv("HOME")) + "/et-pane-reports";
    std::filesystem::create_directories(folder);
    CReg().WriteString(HKEY_CURRENT_USER, "SOFTWARE\\KV310Platform\\Printing", "PdfFolder", folder.c_str());
    CPrintQueue* queue = GetPrintQueue();
    queue->m_strVehicle = "Test bench car";
    queue->m_strLicencePlate = "KV 310";
    return folder;
  }
  // The pane's kV panels measure through a gate of their own on the library.
  GatedMeter& GateKvPanels() {
    gate = std::make_unique<GatedMeter>(m_Kelo.MTHiVoltage());
    for (CWndMotortester_HiVoltage* kv : {static_cast<CWndMotortester_HiVoltage*>(&pane->m_OneCylinder),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_AllCylinders),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_SelectedCylinder),
                                          static_cast<CWndMotortester_HiVoltage*>(&pane->m_DblCoil)})
      kv->SetInterfaces(gate.get(), m_Kelo.Communication());
    return *gate;
  }
  // The pane left and destroyed, its gate open first; then the gate.
  void ClosePane() {
    if (gate) gate->Open();
    WithClock([&] { pane->Deactivate(); });
    pane.reset();
    gate.reset();
  }
  // Its polled panels on the library.
  void PolledPanelsOnTheLibrary() {
    pane->m_Advance.SetInterfaces(m_Kelo.MTAdvancemeter(), m_Kelo.Communication());
    pane->m_Dwell.SetInterfaces(m_Kelo.MTDwellanglemeter(), m_Kelo.Communication());
    pane->m_Thermometer.SetInterfaces(m_Kelo.MTTemperaturemeter(), m_Kelo.Communication());
  }
  // Lets one batch through the gate and waits until the next one waits there.
  void OneBatch(GatedMeter& gate) {
    const int passed = gate.Passed();
    gate.Let(1);
    ASSERT_TRUE(PumpWithClockUntil([&] { return gate.Holds(passed + 1); })) << "the batch did not end";
  }
  // What Print on the page shown now puts in the report: the value line of its item.
  std::string PrintedLine() {
    std::string line = "(no item)";
    kvtest::WhenOpen<CPrintDlg>([&](CPrintDlg& dlg) {
      const CPrintQueue::CPrintQueueItem* last = GetPrintQueue()->GetLastItem();
      if (last && last->data && !last->queued) {
        CString title, first, second;
        CPrintQueue::ItemTexts(*last->data, title, first, second);
        line = first.GetString();
      }
      ::PostMessage(dlg.GetSafeHwnd(), WM_CLOSE, 0, 0);
    });
    pane->OnButtonClicked(CWndMotortester::kPrint);
    return line;
  }
  void Press(int id) {
    ASSERT_TRUE(pane->ButtonById(id)->IsWindowVisible()) << id << " on page " << pane->Page();
    WithClock([&] { pane->OnButtonClicked(id); });
    hl::Pump();
  }
  // Petrol, the secondary winding, all cylinders; waits until the panel shows all four cylinders
  // and the speed.
  void MeasureAllCylinders() {
    Press(CWndMotortester::kPetrol);
    Press(CWndMotortester::kSecondary);
    Press(CWndMotortester::kAllCylinders);
    WaitForAllCylinders(*pane);
  }

  kvp::HeadlessWorld world;
  ettest::TabsWindow main;
  std::unique_ptr<GatedMeter> gate;  // outlives the pane, whose workers may wait in it
  std::unique_ptr<CWndMotortester> pane;
};

TEST_F(MotortesterEndToEndTest, AllCylindersAndGraph) {
  CreatePane();
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kSecondary);
  EXPECT_EQ(pane->Page(), 7);
  EXPECT_TRUE(kvp::SaveWindowPng(main.GetSafeHwnd(), kvtest::ScreenshotPath("et-pane-secondary-board").c_str()));
  Press(CWndMotortester::kAllCylinders);
  ASSERT_NO_FATAL_FAILURE(WaitForAllCylinders(*pane));
  CWndMotortester_AllCylinders& panel = pane->m_AllCylinders;
  const auto shown = panel.GetPrintValues();
  for (int i : {0, 1, 3}) EXPECT_NEAR(shown.values[i], 10000, 800) << i;
  EXPECT_NEAR(shown.values[2], 5000, 500);
  EXPECT_NEAR(shown.speed, 3000, 30);
  pane->RedrawWindow();
  hl::Pump();
  EXPECT_TRUE(kvp::SaveWindowPng(main.GetSafeHwnd(), kvtest::ScreenshotPath("et-pane-kv-all-board").c_str()));

  // What "Print" puts in the queue item: the four voltages and the speed as shown, the weak one 5 kV.
  EXPECT_NEAR(shown.values[2] / 1000.0, 5.0, 0.5);

  // Graph: the scope tab, posted, with the all-cylinders measure type.
  main.tabs.clear();
  WithClock([&] { pane->OnButtonClicked(CWndMotortester::kGraph); });
  hl::Pump();
  EXPECT_EQ(main.tabs, std::vector<WPARAM>{0});
  EXPECT_EQ(GetMeasureType().m_nMeasureType.load(), 8);
  WithClock([&] { pane->Deactivate(); });
  EXPECT_FALSE(panel.HasWorker());
}

// Every measurement of the pane on the probes the simulated board has by default: the program's
// own probe check asks the board and lets each choice through to its page, without asking the
// user to connect anything.
TEST_F(MotortesterEndToEndTest, TheDefaultProbesPassEveryMeasurementsProbeCheck) {
  using P = CWndMotortester;
  struct Case {
    const char* name;
    std::vector<int> path;
    int page;
  };
  const Case cases[] = {
      {"advance", {P::kPetrol, P::kAdvance}, 4},
      {"voltage and current", {P::kPetrol, P::kVoltCurrent}, 5},
      {"thermometer", {P::kPetrol, P::kThermometer}, 9},
      {"dwell angle", {P::kPetrol, P::kPrimary, P::kDwell}, 16},
      {"single cylinder", {P::kPetrol, P::kSecondary, P::kOneCylinder}, 11},
      {"all cylinders", {P::kPetrol, P::kSecondary, P::kAllCylinders}, 12},
      {"selected cylinder", {P::kPetrol, P::kSecondary, P::kSelectedCylinder}, 13},
      {"preinjection", {P::kDiesel, P::kPreinjection}, 17},
      {"diesel voltage and current", {P::kDiesel, P::kDieselVoltCurrent}, 18},
      {"diesel thermometer", {P::kDiesel, P::kDieselThermometer}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreatePane();
    int asked = 0;
    pane->SetInstructionDialog([&] { return ++asked, INT_PTR{IDCANCEL}; });
    for (int id : c.path) Press(id);
    EXPECT_EQ(asked, 0) << "the user was asked to connect probes";
    EXPECT_EQ(pane->Page(), c.page);
    WithClock([&] { pane->Deactivate(); });
    pane.reset();
  }
}

// Print on the all-cylinders page: the all-cylinders item holds the four voltages and the speed the
// panel shows; added with a comment, the next print makes a PDF report of it, read back with
// poppler and kept for people.
TEST_F(MotortesterEndToEndTest, AllCylindersPrintToAPdfReport) {
  ASSERT_TRUE(kvtest::HaveTool("pdftotext"));
  NoCups cups;
  const std::string folder = PrintToPdfFolder();
  CPrintQueue* queue = GetPrintQueue();

  CreatePane();
  ASSERT_NO_FATAL_FAILURE(MeasureAllCylinders());
  // The pending item as the print dialog finds it, then Add with a comment.
  int type = -1;
  double item[6] = {};
  kvtest::WhenOpen<CPrintDlg>([&](CPrintDlg& dlg) {
    if (const CPrintQueue::CPrintQueueItem* last = queue->GetLastItem(); last && last->data && !last->queued) {
      type = last->data->GetType();
      for (int i = 0; i < 6; ++i) item[i] = last->data->Value(i + 1);
    }
    PostClick(dlg.m_BtnAdd);
    kvtest::WhenOpen<CCommentDlg>([](CCommentDlg& comment) {
      ::SetDlgItemText(comment.GetSafeHwnd(), 1050, "Cylinder 3 weak");
      ClickCentre(comment.m_BtnOK);
    });
  });
  Press(CWndMotortester::kPrint);
  ASSERT_EQ(type, kPrintItemAllCylinders);
  // Volts, as the panel shows them; the fifth value is the speed.
  for (int i : {0, 1, 3}) EXPECT_NEAR(item[i], 10000, 800) << i;
  EXPECT_NEAR(item[2], 5000, 500);
  EXPECT_NEAR(item[4], 3000, 30);
  EXPECT_EQ(item[5], 0.0);
  ASSERT_EQ(queue->CountFilled(), 1);

  // The next print prints the queue and drops its own pending item.
  const std::string lastBefore = kvp::print::LastPdfFile();
  kvtest::WhenOpen<CPrintDlg>([](CPrintDlg& dlg) { ClickCentre(dlg.m_BtnPrint); });
  Press(CWndMotortester::kPrint);
  WithClock([&] { pane->Deactivate(); });
  EXPECT_EQ(queue->GetCount(), 1);

  const std::string pdf = kvp::print::LastPdfFile();
  ASSERT_NE(pdf, lastBefore) << "a report was printed";
  const std::string text = kvtest::CommandOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  for (const char* expected : {"Measure of high-voltage all cylinders", "Test bench car", "Cylinder 3 weak"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // One line with the four voltages in kV and the speed, as the item holds them.
  const std::regex line(R"(first = ([0-9.]+)kV\s+second = ([0-9.]+)kV\s+third = ([0-9.]+)kV\s+)"
                        R"(fourth = ([0-9.]+)kV\s+Speed = ([0-9]+) RPM)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, line)) << text;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::stod(m[i + 1].str()), item[i] / 1000.0, 0.051) << i;
  EXPECT_NEAR(std::stoi(m[5].str()), item[4], 1.0);
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 1)
      << "the pending item of the second print is not printed";

  const char* artifacts = std::getenv("KV_ARTIFACT_DIR");
  ASSERT_NE(artifacts, nullptr);
  std::filesystem::create_directories(artifacts);
  std::filesystem::copy_file(pdf, std::string(artifacts) + "/et-pane-report.pdf",
                             std::filesystem::copy_options::overwrite_existing);
}

// All cylinders without the reference probe: the probe message opens over the pane, and its OK
// asks the board again. Connected meanwhile, the measurement goes on; still missing, the choice
// ends on the menu.
TEST_F(MotortesterEndToEndTest, AllCylindersWithoutTheReferenceProbe) {
  ui_dialogs::RegisterDialogTemplates();
  struct Case {
    const char* name;
    bool connectWhileOpen;
    int page;
  } cases[] = {
      {"connected while the message is open", true, 12},
      {"still missing", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The probes of the measurement on the board, but no reference probe on input 4.
    m_pBoard->Update([](sim::BoardScenario& s) {
      s.inputProbeCodes[4] = 0;
      s.inputProbeCodes[9] = 85;
    });
    CreatePane();
    Press(CWndMotortester::kPetrol);
    Press(CWndMotortester::kSecondary);
    int opened = 0;
    kvtest::WhenOpen<CMessageDlg>([&](CMessageDlg& dlg) {
      ++opened;
      dlg.RedrawWindow();
      if (c.connectWhileOpen) {
        EXPECT_TRUE(kvp::SaveWindowPng(dlg.GetSafeHwnd(), kvtest::ScreenshotPath("et-pane-probes-missing").c_str()));
        m_pBoard->Update([](sim::BoardScenario& s) { s.inputProbeCodes[4] = 36; });
      }
      ClickCentre(dlg.m_BtnOK);
    });
    Press(CWndMotortester::kAllCylinders);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(pane->Page(), c.page);
    EXPECT_EQ(pane->m_AllCylinders.IsWindowVisible() != FALSE, c.page == 12);
    WithClock([&] { pane->Deactivate(); });
    pane.reset();
  }
}

// The parameters page over the real library: Reset brings the library's defaults into the
// controls; Set hands the values to the library, says so for two seconds and stores them in the
// user's registry.
TEST_F(MotortesterEndToEndTest, ParamsResetAndSet) {
  using P = CWndMotortester_Params;
  CMotortesterData* data = GetMotortesterDevice();
  EngineParameterBlock defaults{};
  ASSERT_EQ(m_Kelo.Motortester()->GetDefaultParams(&defaults), 0);
  CreatePane();
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kParams);
  ASSERT_EQ(pane->Page(), 3);
  CRepeatCtrl* cylinders = pane->m_Params.Control(P::ID_CYLINDERS);
  ASSERT_TRUE(cylinders->IsWindowVisible());
  const auto step = [&](int times) {
    for (int i = 0; i < times; ++i) {
      StepValueUp(&cylinders->record, cylinders->record.step);
      cylinders->ReportValue();
    }
  };
  // Reset: the library's default count, in the control and the data object.
  data->SetNumberCylinders(CMotortesterData::ENGINE_SPARK, defaults.sparkNumberCylinders);
  pane->m_Params.Reload();
  step(2);
  ASSERT_EQ(data->GetNumberCylinders(CMotortesterData::ENGINE_SPARK), defaults.sparkNumberCylinders + 2);
  Press(CWndMotortester::kReset);
  EXPECT_EQ(static_cast<int>(cylinders->record.value), defaults.sparkNumberCylinders);
  EXPECT_EQ(data->GetNumberCylinders(CMotortesterData::ENGINE_SPARK), defaults.sparkNumberCylinders);

  // Set: the library takes the new count, the title says so, the registry holds it.
  step(1);
  const int wanted = defaults.sparkNumberCylinders + 1;
  kvp::StartTextLog();
  Press(CWndMotortester::kSet);
  hl::Pump();
  CXPCtrlBtn* title = pane->ButtonById(CWndMotortester::kSetParamsTitle);
  EXPECT_TRUE(title->IsWindowVisible());
  bool drawn = false;
  for (const kvp::DrawnText& t : kvp::DrawnTexts(title->GetSafeHwnd())) drawn |= t.text == "Params were successfully setting.";
  kvp::StopTextLog();
  EXPECT_TRUE(drawn);
  // And seen: the note lies over the parameters panel, in the title colour.
  CRect note;
  title->GetWindowRect(&note);
  main.ScreenToClient(&note);
  int noteText = 0;
  for (int x = note.left; x < note.right; ++x)
    noteText += kvp::WindowPixel(main.GetSafeHwnd(), x, note.CenterPoint().y) == GetSchemeColor(et::kTitleTextScheme);
  EXPECT_GT(noteText, 0);
  EXPECT_TRUE(kvp::SaveWindowPng(main.GetSafeHwnd(), kvtest::ScreenshotPath("et-pane-params-set").c_str()));
  EngineParameterBlock taken{};
  taken.engineType = CMotortesterData::ENGINE_SPARK;
  ASSERT_EQ(m_Kelo.Motortester()->GetAllParams(&taken), 0);
  EXPECT_EQ(taken.sparkNumberCylinders, wanted);
  DWORD stored = 0;
  EXPECT_EQ(CReg().ReadDword(HKEY_CURRENT_USER, "SOFTWARE\\KELO\\KV310\\Parameter\\Spark", "NumberCylinders", stored),
            CReg::OK);
  EXPECT_EQ(static_cast<int>(stored), wanted);
  hl::Advance(CWndMotortester::SET_TITLE_MS);
  EXPECT_FALSE(title->IsWindowVisible());
}

// A six-cylinder engine on "All cylinders": the board sends a pair of samples per cylinder while
// the meter reports at most four cylinders, so it refuses the frame's values; the panel shows its
// error state with the engine speed and draws no bars, batch after batch.
TEST_F(MotortesterEndToEndTest, AllCylindersOfASixCylinderEngineShowsTheErrorState) {
  m_pBoard->Update([](sim::BoardScenario& s) { s.engine.cylinders = 6; });
  ASSERT_NO_FATAL_FAILURE(ApplySpark(6));
  CreatePane();
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kSecondary);
  Press(CWndMotortester::kAllCylinders);
  ASSERT_EQ(pane->Page(), 12);
  CWndMotortester_AllCylinders& panel = pane->m_AllCylinders;
  using S = HiVoltageBatchState;
  int batches = 0;
  int last = panel.State().running.load();
  ASSERT_TRUE(PumpWithClockUntil([&] {
    const int now = panel.State().running.load();
    if (last == 1 && now == 0) {
      ++batches;
      EXPECT_EQ(panel.State().status.load(), S::STATUS_ERROR) << "batch " << batches;
    }
    last = now;
    return batches >= 3;
  }));
  EXPECT_NEAR(panel.State().speed.load(), 3000, 30);
  kvp::StartTextLog();
  panel.Redraw();
  std::vector<std::string> texts;
  int barValues = 0;  // the values above the bars, bottom-aligned unlike the scale's labels
  for (const kvp::DrawnText& t : kvp::DrawnTexts(panel.GetSafeHwnd())) {
    texts.push_back(t.text);
    barValues += (t.flags & DT_BOTTOM) && !t.text.empty() && t.text.back() == 'V';
  }
  kvp::StopTextLog();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Error"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "3000 RPM"), texts.end());
  EXPECT_EQ(barValues, 0);
  for (const char* cylinder : {"1", "2", "3", "4"})
    EXPECT_EQ(std::find(texts.begin(), texts.end(), cylinder), texts.end()) << cylinder;
  WithClock([&] { pane->Deactivate(); });
}

// A six-cylinder engine on "Selected cylinder": the meter asks the board for the chosen cylinder
// alone, so the page draws that cylinder's bar with the engine speed; only a batch that changed
// the choice may meet a frame of all six cylinders, and shows no value then.
TEST_F(MotortesterEndToEndTest, SelectedCylinderOfASixCylinderEngineDrawsItsBar) {
  m_pBoard->Update([](sim::BoardScenario& s) { s.engine.cylinders = 6; });
  ASSERT_NO_FATAL_FAILURE(ApplySpark(6));
  CreatePane();
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kSecondary);
  Press(CWndMotortester::kSelectedCylinder);
  ASSERT_EQ(pane->Page(), 13);
  CWndMotortester_SelectedCylinder& panel = pane->m_SelectedCylinder;
  // Batches until the panel holds a value in the band, at most twelve of them.
  const auto measures = [&](int low, int high) {
    int batches = 0;
    int last = panel.State().running.load();
    const bool ended = PumpWithClockUntil([&] {
      const int now = panel.State().running.load();
      if (last == 1 && now == 0) ++batches;
      last = now;
      const int volts = panel.State().status.load();
      return (volts >= low && volts <= high && panel.State().speed.load() > 0) || batches >= 12;
    });
    return ended && batches < 12;
  };
  EXPECT_EQ(panel.State().engine->GetCurrentChannelMode(), 1);
  ASSERT_TRUE(measures(9200, 10800)) << "status " << panel.State().status.load();
  EXPECT_NEAR(panel.State().speed.load(), 3000, 30);

  // The weak third cylinder.
  CRect r;
  ::GetClientRect(panel.m_Channel[2].GetSafeHwnd(), &r);
  hl::Click(panel.m_Channel[2].GetSafeHwnd(), r.CenterPoint());
  ASSERT_TRUE(measures(4500, 5500)) << "status " << panel.State().status.load();
  EXPECT_EQ(panel.BarCount(), 1);
  EXPECT_NEAR(panel.BarValue(0), 5000, 500);
  kvp::StartTextLog();
  panel.Redraw();
  std::vector<std::string> texts;
  std::vector<double> barValues;  // the value above the bar, bottom-aligned unlike the scale's labels
  for (const kvp::DrawnText& t : kvp::DrawnTexts(panel.GetSafeHwnd())) {
    texts.push_back(t.text);
    if ((t.flags & DT_BOTTOM) && t.text.size() > 2 && t.text.compare(t.text.size() - 2, 2, "kV") == 0)
      barValues.push_back(std::atof(t.text.c_str()));
  }
  kvp::StopTextLog();
  for (const char* shown : {"third", "3000 RPM"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Error"), texts.end());
  ASSERT_EQ(barValues.size(), 1u);
  EXPECT_NEAR(barValues[0], 5.0, 0.5);
  pane->RedrawWindow();
  hl::Pump();
  EXPECT_TRUE(kvp::SaveWindowPng(main.GetSafeHwnd(), kvtest::ScreenshotPath("et-pane-kv-selected-six").c_str()));
  WithClock([&] { pane->Deactivate(); });
}

// Every kV page right after it opens, its first batch held at the gate (a board that has not
// answered yet): no value over its bars and "---" printed, never the 0 kV and -1 rpm of a
// measurement not made; once the batch is let through, the values measured and the speed.
TEST_F(MotortesterEndToEndTest, EveryKvPageShowsAndPrintsNoValueUntilItsFirstBatch) {
  ui_dialogs::RegisterDialogTemplates();
  using P = CWndMotortester;
  const std::string kv = R"(\d+(\.\d)?kV)";
  struct Case {
    const char* name;
    int coil;  // the spark CoilType: 1 makes "Single cylinder" the double-coil page
    int button;
    int page;
    int panel;
    size_t bars;  // drawn before the first batch (all cylinders knows its count from the board only)
    std::string measured;
  };
  const Case cases[] = {
      {"single cylinder", 0, P::kOneCylinder, 11, P::kOneCylinderPanel, 1, "U = " + kv + R"(     Speed = \d+ RPM)"},
      {"double coil", 1, P::kOneCylinder, 14, P::kDblCoilPanel, 2,
       "U1 = " + kv + "    U2 = " + kv + R"(    Speed = \d+ RPM)"},
      {"all cylinders", 0, P::kAllCylinders, 12, P::kAllCylindersPanel, 0,
       "first = " + kv + "    second = " + kv + "    third = " + kv + "    fourth = " + kv + R"(   Speed = \d+ RPM)"},
      {"selected cylinder", 0, P::kSelectedCylinder, 13, P::kSelectedCylinderPanel, 1,
       "U = " + kv + R"(     Speed = \d+ RPM)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_pBoard->Update([&](sim::BoardScenario& s) { s.engine.wastedSpark = c.coil == 1; });
    CMotortesterData* data = GetMotortesterDevice();
    data->SetCoilType(CMotortesterData::ENGINE_SPARK, c.coil);
    ASSERT_EQ(data->ApplyMotortesterParams(CMotortesterData::ENGINE_SPARK), 0);
    CreatePane();
    GatedMeter& gate = GateKvPanels();
    Press(P::kPetrol);
    Press(P::kSecondary);
    Press(c.button);
    ASSERT_EQ(pane->Page(), c.page);
    auto& panel = dynamic_cast<CWndMotortester_HiVoltage&>(*pane->PanelById(c.panel));
    ASSERT_TRUE(PumpWithClockUntil([&] { return gate.Holds(0); })) << "no batch started";

    EXPECT_EQ(OverBars(panel), std::vector<std::string>(c.bars, "---"));
    EXPECT_EQ(PrintedLine(), "---");
    if (c.page == 11) ettest::SavePicture(main.GetSafeHwnd(), "et-pane-kv-single-opened");

    gate.Open();
    ASSERT_TRUE(PumpWithClockUntil([&] {
      const auto p = panel.GetPrintValues();
      bool values = p.count > 0 && p.status >= 0 && p.speed > 0;
      for (int i = 0; i < p.count; ++i) values = values && p.values[i] > 0;
      return values;
    })) << "status " << panel.State().status.load();
    const std::string line = PrintedLine();
    EXPECT_TRUE(std::regex_match(line, std::regex(c.measured))) << line;
    EXPECT_NEAR(NumberAfter(line, "Speed"), 3000, 30) << line;
    for (const std::string& text : OverBars(panel)) EXPECT_NE(text, "---");
    ClosePane();
  }
}

// "Selected cylinder" on engines of more than four cylinders: the page's first batch may meet a
// frame the board measured for all cylinders, which the library cannot read; it asks for the
// chosen cylinder with the next arm. That batch shows and prints no value, not "Error", and the
// next ones the cylinder's value. Each batch is let through the gate one at a time.
TEST_F(MotortesterEndToEndTest, SelectedCylinderOnMoreThanFourCylindersShowsNoErrorBeforeItsValue) {
  ui_dialogs::RegisterDialogTemplates();
  struct Case {
    int cylinders, rpm;
  } const cases[] = {{6, 800}, {6, 3000}, {8, 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cylinders) + " cylinders at " + std::to_string(c.rpm) + " rpm");
    m_pBoard->Update([&](sim::BoardScenario& s) {
      s.engine.cylinders = c.cylinders;
      s.engine.rpm = c.rpm;
    });
    ASSERT_NO_FATAL_FAILURE(ApplySpark(c.cylinders));
    CreatePane();
    GatedMeter& gate = GateKvPanels();
    Press(CWndMotortester::kPetrol);
    Press(CWndMotortester::kSecondary);
    Press(CWndMotortester::kSelectedCylinder);
    ASSERT_EQ(pane->Page(), 13);
    CWndMotortester_SelectedCylinder& panel = pane->m_SelectedCylinder;
    ClickCentre(panel.m_Channel[0]);
    hl::Pump();
    ASSERT_EQ(panel.State().engine->GetCurrentChannelMode(), 1);
    ASSERT_TRUE(PumpWithClockUntil([&] { return gate.Holds(0); }));
    std::vector<std::string> shown;  // after each batch: the text over the bar, or the state drawn instead
    const auto measured = [&] { return panel.GetPrintValues().status > 9000 && panel.State().speed.load() > 0; };
    for (int batch = 0; batch < 6 && !measured(); ++batch) {
      ASSERT_NO_FATAL_FAILURE(OneBatch(gate));
      const LPCSTR state = panel.StateText();
      shown.push_back(state ? state : "value");
      const std::vector<std::string> over = OverBars(panel);
      EXPECT_EQ(over.size(), 1u) << shown.back();
      if (state) {
        EXPECT_EQ(PrintedLine(), "---");
      }
    }
    for (const std::string& text : shown) EXPECT_TRUE(text == "---" || text == "value") << text;
    ASSERT_GT(panel.GetPrintValues().status, 9000) << ::testing::PrintToString(shown);
    EXPECT_NEAR(panel.State().speed.load(), c.rpm, 30);
    ClosePane();
  }
}

// Clicks on other cylinders: the batch armed for the cylinder before reads the new one from a
// frame that holds nothing of it. From the click until the chosen cylinder has a valid value the
// page shows no value over its empty bar and a print prints none, never another cylinder's value
// or 0 kV: a click on the weak third cylinder, then away to the second and back to the third
// with a batch between the clicks (its history cleared by each), each batch let through the gate
// one at a time.
TEST_F(MotortesterEndToEndTest, ANewlyChosenCylinderShowsAndPrintsNoValueUntilItIsMeasured) {
  ui_dialogs::RegisterDialogTemplates();
  CreatePane();
  GatedMeter& gate = GateKvPanels();
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kSecondary);
  Press(CWndMotortester::kSelectedCylinder);
  ASSERT_EQ(pane->Page(), 13);
  CWndMotortester_SelectedCylinder& panel = pane->m_SelectedCylinder;
  HiVoltageBatchState& state = panel.State();
  ClickCentre(panel.m_Channel[0]);
  hl::Pump();
  ASSERT_EQ(state.engine->GetCurrentChannelMode(), 1);
  ASSERT_TRUE(PumpWithClockUntil([&] { return gate.Holds(0); }));
  for (int i = 0; i < 6 && !(panel.GetPrintValues().status > 9000 && state.speed.load() > 0); ++i)
    ASSERT_NO_FATAL_FAILURE(OneBatch(gate));
  ASSERT_GT(panel.GetPrintValues().status, 9000);
  EXPECT_NEAR(NumberAfter(PrintedLine(), "U"), 10.0, 0.8);

  struct Step {
    const char* what;
    int click;  // the cylinder whose button is clicked; 0: none, one batch is let through instead
    const char* word;
    double kV;  // over the bar and printed; 0: "---" over the empty bar and printed
  };
  const Step steps[] = {
      {"a click on the third cylinder", 3, "third", 0},
      {"the batch armed for the first reads the third", 0, "third", 0},
      {"the third measured", 0, "third", 5.0},
      {"a click away, on the second", 2, "second", 0},
      {"the batch armed for the third reads the second", 0, "second", 0},
      {"a click back on the third", 3, "third", 0},
      {"the batch armed for the second reads the third", 0, "third", 0},
      {"the third measured again", 0, "third", 5.0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.click) {
      ClickCentre(panel.m_Channel[step.click - 1]);
      hl::Pump();
      ASSERT_EQ(state.engine->GetCurrentChannelMode(), step.click);
    } else {
      ASSERT_NO_FATAL_FAILURE(OneBatch(gate));
    }
    const std::vector<std::string> over = OverBars(panel);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(WordUnderTheBar(panel), step.word);
    const std::string printed = PrintedLine();
    if (step.kV == 0) {
      EXPECT_EQ(over[0], "---");
      EXPECT_EQ(panel.BarValue(0), 0);
      EXPECT_EQ(printed, "---");
    } else {
      EXPECT_NEAR(std::atof(over[0].c_str()), step.kV, 0.5) << over[0];
      EXPECT_NEAR(NumberAfter(printed, "U"), step.kV, 0.5) << printed;
      EXPECT_NEAR(NumberAfter(printed, "Speed"), 3000, 30) << printed;
    }
    if (step.click == 3 && step.kV == 0 && std::string(step.what).find("back") != std::string::npos)
      ettest::SavePicture(main.GetSafeHwnd(), "et-pane-kv-selected-after-click");
  }
  ClosePane();
}

// An engine of three cylinders: the selected-cylinder page, its fourth cylinder chosen before
// (on four cylinders, or on the scope), gives way to the first, with three buttons, "first"
// pressed; all cylinders shows three bars and prints the three, not a fourth of 0 V.
TEST_F(MotortesterEndToEndTest, OnThreeCylindersAllCylindersPrintsThreeAndTheChosenFourthGivesWay) {
  ui_dialogs::RegisterDialogTemplates();
  m_pBoard->Update([](sim::BoardScenario& s) { s.engine.cylinders = 3; });
  ASSERT_NO_FATAL_FAILURE(ApplySpark(3));
  CreatePane();
  CWndMotortester_SelectedCylinder& selected = pane->m_SelectedCylinder;
  selected.State().engine->SetSelectedChannel(4);
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kSecondary);
  Press(CWndMotortester::kSelectedCylinder);
  ASSERT_EQ(pane->Page(), 13);
  EXPECT_EQ(selected.State().engine->GetCurrentChannelMode(), 1);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(selected.m_Channel[i].IsWindowVisible() != FALSE, i < 3);
    EXPECT_EQ(selected.m_Channel[i].data.state, i == 0 ? 1 : 0);
  }
  ASSERT_TRUE(PumpWithClockUntil([&] { return selected.GetPrintValues().status > 9000; }))
      << selected.State().status.load();
  EXPECT_EQ(WordUnderTheBar(selected), "first");

  Press(CWndMotortester::kBack);
  Press(CWndMotortester::kAllCylinders);
  ASSERT_EQ(pane->Page(), 12);
  CWndMotortester_AllCylinders& all = pane->m_AllCylinders;
  ASSERT_TRUE(PumpWithClockUntil([&] {
    const auto p = all.GetPrintValues();
    return p.count == 3 && p.values[0] > 0 && p.values[1] > 0 && p.values[2] > 0 && p.speed > 0;
  })) << "status " << all.State().status.load();
  EXPECT_EQ(OverBars(all).size(), 3u);
  const std::string line = PrintedLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(first = ([0-9.]+)kV    second = ([0-9.]+)kV    )"
                                                   R"(third = ([0-9.]+)kV   Speed = ([0-9]+) RPM)")))
      << line;
  EXPECT_NEAR(std::stod(m[1].str()), 10.0, 0.8);
  EXPECT_NEAR(std::stod(m[2].str()), 10.0, 0.8);
  EXPECT_NEAR(std::stod(m[3].str()), 5.0, 0.5);
  EXPECT_NEAR(std::stoi(m[4].str()), 3000, 30);
  ettest::SavePicture(main.GetSafeHwnd(), "et-pane-kv-all-three");
  WithClock([&] { pane->Deactivate(); });
}

// Every polled page starts each visit with "---" in its fields, and a print at once, before the
// first reading, prints "---" for each value, not the zeros of the show nor the last visit's
// values; once read, the values. The voltage and current page does the same after its AC/DC
// switch, until it reads in the new mode.
TEST_F(MotortesterEndToEndTest, APolledPageShowsAndPrintsNoValueUntilItsFirstReading) {
  ui_dialogs::RegisterDialogTemplates();
  using P = CWndMotortester;
  const std::string t = "T = --- \xB0" "C (--- \xB0" "F)";
  const std::string read = R"(T = \d+ \xB0C \(\d+ \xB0F\)     Speed = \d+ RPM)";
  struct Case {
    const char* name;
    int engine;  // the petrol or the diesel menu
    std::vector<int> menu;
    int button;
    int panel;
    std::string atOnce;
    std::string measured;
    bool speed;  // the printed line ends with the speed
    int modeButton;  // a switch of the measuring mode, 0 none
    std::string measuredSwitched;  // the line once read in the new mode
  };
  const Case cases[] = {
      {"advance", P::kPetrol, {}, P::kAdvance, P::kAdvancePanel,
       "Advance = --- \xB0" "CS     " + t + "     Speed = --- RPM", R"(Advance = \d+\.\d\xB0CS     )" + read, true, 0, ""},
      {"dwell angle", P::kPetrol, {P::kPrimary}, P::kDwell, P::kDwellPanel,
       "Dwell Angle = --- %     " + t + "     Speed = --- RPM", R"(Dwell Angle = \d+\.\d%     )" + read, true, 0,
       ""},
      {"thermometer", P::kPetrol, {}, P::kThermometer, P::kThermometerPanel, t + "     Speed = --- RPM", read, true, 0,
       ""},
      {"preinjection", P::kDiesel, {}, P::kPreinjection, P::kAdvancePanel,
       "Preinjection = --- \xB0" "CS     " + t + "     Speed = --- RPM", R"(Preinjection = \d+\.\d\xB0CS     )" + read,
       true, 0, ""},
      {"voltage and current", P::kPetrol, {}, P::kVoltCurrent, P::kVoltCurrentPanel, "U = --- V",
       R"(U = \d+(\.\d+)?V)", false, P::kACDC, R"(U = \d+(\.\d+)?V~)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreatePane();
    PolledPanelsOnTheLibrary();
    CWnd* shown = pane->PanelById(c.panel);
    auto* polled = dynamic_cast<CMotortesterPolledPanel*>(shown);
    auto* vc = dynamic_cast<CWndMotortester_VoltageCurrent*>(shown);
    ASSERT_TRUE(polled || vc);
    // The texts of the page's fields, and one tick of its timer.
    const auto fields = [&] {
      std::vector<std::string> texts;
      if (polled) {
        for (int text = 0; text < CMotortesterPolledPanel::TEXTS; ++text) texts.emplace_back(polled->Text(text));
      } else {
        for (const CString* text : {&vc->m_strVoltage, &vc->m_strCurrent, &vc->m_strSpeed}) texts.emplace_back(*text);
      }
      return texts;
    };
    const auto tick = [&] {
      WithClock([&] {
        if (polled)
          polled->OnReadTimer(CMotortesterPolledPanel::TIMER_READ);
        else
          vc->OnTimer(CWndMotortester_VoltageCurrent::TIMER_POLL);
      });
    };
    const auto noValue = [&](const std::string& line) {
      EXPECT_EQ(line, c.atOnce);
      for (const std::string& text : fields()) EXPECT_EQ(text.rfind("---", 0), 0u) << text;
    };
    Press(c.engine);
    for (int id : c.menu) Press(id);
    for (const char* visit : {"first visit", "visit after a reading"}) {
      SCOPED_TRACE(visit);
      // The page opened and printed at once: no tick of its timer in between.
      std::string line;
      WithClock([&] {
        pane->OnButtonClicked(c.button);
        line = PrintedLine();
      });
      noValue(line);
      if (std::string(visit) == "first visit" && (c.button == P::kAdvance || c.button == P::kVoltCurrent))
        ettest::SavePicture(main.GetSafeHwnd(),
                            c.button == P::kAdvance ? "et-pane-advance-opened" : "et-pane-voltage-current-opened");

      // Two ticks: the advance page finds the speed sensor with the first and reads with the second.
      for (int n = 0; n < 2; ++n) tick();
      line = PrintedLine();
      EXPECT_TRUE(std::regex_match(line, std::regex(c.measured))) << line;
      if (c.speed) {
        EXPECT_NEAR(NumberAfter(line, "Speed"), 3000, 30) << line;
      }
      if (c.modeButton && std::string(visit) == "visit after a reading") {
        SCOPED_TRACE("mode switched");
        Press(c.modeButton);
        noValue(PrintedLine());
        tick();
        line = PrintedLine();
        EXPECT_TRUE(std::regex_match(line, std::regex(c.measuredSwitched))) << line;
      }
      Press(P::kBack);
    }
    WithClock([&] { pane->Deactivate(); });
    pane.reset();
  }
}

// The engine standing: the Advance Meter shows "--- RPM", "---" before its degree text and the oil
// temperature, and its printed report says so, "---" with the units, not the -1000 degrees and
// -1 rpm that stand for no value. Added with a comment and printed as a PDF, read back with
// poppler and kept for people.
TEST_F(MotortesterEndToEndTest, TheAdvanceMeterWithTheEngineStandingPrintsNoValueForWhatItHasNot) {
  ASSERT_TRUE(kvtest::HaveTool("pdftotext"));
  NoCups cups;
  const std::string folder = PrintToPdfFolder();
  CPrintQueue* queue = GetPrintQueue();
  m_pBoard->Update([](sim::BoardScenario& s) {
    s.engine.rpm = 0;
    s.engine.temperatureCelsius = 80;
  });

  CreatePane();
  PolledPanelsOnTheLibrary();
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kAdvance);
  CWndMotortester_AdvanceMeter& panel = pane->m_Advance;
  for (int tick = 0; tick < 2; ++tick) WithClock([&] { panel.OnReadTimer(CMotortesterPolledPanel::TIMER_READ); });
  EXPECT_EQ(std::string(panel.Text(CMotortesterPolledPanel::TEXT_SPEED)), "--- ");
  EXPECT_EQ(std::string(panel.Text(CMotortesterPolledPanel::TEXT_VALUE)), "--- \xB0" "CS");
  EXPECT_EQ(std::string(panel.Text(CMotortesterPolledPanel::TEXT_TEMPERATURE)), "80\xB0" "C");
  ettest::SavePicture(main.GetSafeHwnd(), "et-pane-advance-engine-standing");

  kvtest::WhenOpen<CPrintDlg>([&](CPrintDlg& dlg) {
    PostClick(dlg.m_BtnAdd);
    kvtest::WhenOpen<CCommentDlg>([](CCommentDlg& comment) {
      ::SetDlgItemText(comment.GetSafeHwnd(), 1050, "Engine standing");
      ClickCentre(comment.m_BtnOK);
    });
  });
  Press(CWndMotortester::kPrint);
  ASSERT_EQ(queue->CountFilled(), 1);
  const std::string lastBefore = kvp::print::LastPdfFile();
  kvtest::WhenOpen<CPrintDlg>([](CPrintDlg& dlg) { ClickCentre(dlg.m_BtnPrint); });
  Press(CWndMotortester::kPrint);
  WithClock([&] { pane->Deactivate(); });

  const std::string pdf = kvp::print::LastPdfFile();
  ASSERT_NE(pdf, lastBefore) << "a report was printed";
  const std::string text = kvtest::CommandOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(text.find("Measure of advance"), std::string::npos) << text;
  const std::regex line(R"(Advance = --- \S*CS\s+T = 80 \S*C \(176 \S*F\)\s+Speed = --- RPM)");
  EXPECT_TRUE(std::regex_search(text, line)) << text;
  for (const char* mark : {"-1000", "-1 RPM"}) EXPECT_EQ(text.find(mark), std::string::npos) << mark << "\n" << text;
  const char* artifacts = std::getenv("KV_ARTIFACT_DIR");
  ASSERT_NE(artifacts, nullptr);
  std::filesystem::create_directories(artifacts);
  std::filesystem::copy_file(pdf, std::string(artifacts) + "/et-pane-advance-standing-report.pdf",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(std::string(artifacts) + "/et-pane-advance-standing-report.txt") << text;
}

// The variant reference probe (code 67) works only with a wasted-spark coil on four cylinders:
// on six, the board refuses the all-cylinders measurement, the panel says "Bad params of engine!"
// and the pane opens the parameters page.
TEST_F(MotortesterEndToEndTest, VariantReferenceProbeOnSixCylindersOpensTheParams) {
  std::vector<kvp::MessageBoxCall> boxes;
  kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
    boxes.push_back(call);
    return IDOK;
  });
  m_pBoard->Update([](sim::BoardScenario& s) {
    s.inputProbeCodes[4] = 67;
    s.engine.cylinders = 6;
  });
  CMotortesterData* data = GetMotortesterDevice();
  data->SetNumberCylinders(CMotortesterData::ENGINE_SPARK, 6);
  ASSERT_EQ(data->ApplyMotortesterParams(CMotortesterData::ENGINE_SPARK), 0);
  // The probe check would stop at the variant probe already; the board's refusal is what is shown.
  CreatePane(true);
  Press(CWndMotortester::kPetrol);
  Press(CWndMotortester::kSecondary);
  EXPECT_EQ(pane->ReferenceProbeCode(), 112);
  Press(CWndMotortester::kAllCylinders);
  ASSERT_TRUE(PumpWithClockUntil([&] { return pane->Page() == 3; })) << "page " << pane->Page();
  kvp::SetMessageBoxResponder(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Bad params of engine!");
  EXPECT_TRUE(boxes[0].type & MB_ICONEXCLAMATION);
  EXPECT_EQ(pane->LayoutCode(), 70);
  EXPECT_TRUE(pane->m_Params.IsWindowVisible());
  EXPECT_FALSE(pane->m_AllCylinders.IsWindowVisible());
  EXPECT_EQ(pane->m_AllCylinders.GetPrintValues().count, 0) << "no values measured";
}

}  // namespace
