// bin/KV310 on the simulated board with the engine tester attached, under a private Xvfb whose
// desktop focuses each new window, driven by real clicks and keys (XTest) as a user drives it.
// Each report is printed to a PDF (no print server) and read back with poppler:
// - the engine running and a board slow to answer (400 ms): Petrol, Coil - Secondary Winding,
//   Single cylinder and Print at once, before the page's first measurement has come: the report's
//   line is "---", not a voltage of 0 and a speed of -1;
// - the engine standing: the Advance Meter, once it has read, prints "Advance = --- " with its
//   degree text and "Speed = --- RPM" beside the oil temperature, as its fields show them, not
//   -1000 degrees and -1 rpm.
// Every print adds its item (the comment dialog left with Escape), then a second print prints the
// queue (the header dialog left with Escape). The pictures of the pages and the reports' texts go
// to KV_ARTIFACT_DIR.
#include <gtest/gtest.h>

#include "MainWindowLayout.h"

#include <enginetester/Motortester.h>

#include <ui/print/PrintDlg.h>
#include <ui/print/PrintItemType.h>
#include <ui/print/PrintQueue.h>

#include <core/Messages.h>

#include <kvtest/Shell.h>
#include <kvtest/WhenOpen.h>

#include <platform/display.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "EngineTesterProgram.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using P = CWndMotortester;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Where the user clicks, in screen coordinates, as bin/KV310 lays out its maximised main window on
// the engine-tester tab: the pane's buttons on the pages the user goes through, and the print
// dialog's Add and Print.
using Places = kvtest::ScreenPlaces;

Places FindPlaces() {
  Places places;
  const auto look = [&](CMainWndDlg& main, scope::CWndOscPane*, CWndOsc_ControlPanel*) {
    kvtest::LookAtEngineTester(main, [&](CWndMotortester& pane) {
      const auto button = [&](const char* name, int id) { places.at[name] = kvtest::Centre(pane.ButtonById(id)); };
      button("Petrol", P::kPetrol);
      pane.OnButtonClicked(P::kPetrol);
      button("Secondary", P::kSecondary);
      button("Advance", P::kAdvance);
      pane.OnButtonClicked(P::kAdvance);
      button("Print on the advance page", P::kPrint);
      pane.OnButtonClicked(P::kBack);
      pane.OnButtonClicked(P::kSecondary);
      button("Single cylinder", P::kOneCylinder);
      pane.OnButtonClicked(P::kOneCylinder);
      button("Print on the kV page", P::kPrint);
      kvtest::WhenOpen<CPrintDlg>([&](CPrintDlg& dlg) {
        places.at["Add"] = kvtest::Centre(&dlg.m_BtnAdd);
        ::PostMessage(dlg.GetSafeHwnd(), WM_CLOSE, 0, 0);
      });
      pane.OnButtonClicked(P::kPrint);
      // The dialog of a print with an item queued already: its Print is enabled.
      int index = -1;
      GetPrintQueue()->AddItem(kPrintItemOneCylinder, &index, 1);
      kvtest::WhenOpen<CPrintDlg>([&](CPrintDlg& dlg) {
        places.at["Print in the dialog"] = kvtest::Centre(&dlg.m_BtnPrint);
        ::PostMessage(dlg.GetSafeHwnd(), WM_CLOSE, 0, 0);
      });
      pane.OnButtonClicked(P::kPrint);
      GetPrintQueue()->Clear();
      pane.OnButtonClicked(P::kBack);
    });
  };
  kvtest::LookAtMainWindow(kScreenWidth, kScreenHeight, look);
  return places;
}

// A window may go between the look at the tree and the look at it: no error then.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Top-level windows shown on the screen (mapped and viewable, the pop-ups of lists and tips aside).
int CountShownWindows(Display* dpy) {
  XSync(dpy, False);
  XErrorHandler before = XSetErrorHandler(IgnoreXErrors);
  const int shown = [&] {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return -1;
  int shown = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && !a.override_redirect) ++shown;
  }
  if (children) XFree(children);
  return shown;
  }();
  XSync(dpy, False);
  XSetErrorHandler(before);
  return shown;
}

// The engine the simulated board measures.
struct Engine {
  int rpm;
  int replyDelayMs;
};

// bin/KV310 started on the engine-tester tab in a folder of its own: the serial link to the
// simulated board with the engine tester attached (four cylinders, 10 kV, the third weak at 5 kV,
// oil at the board's temperature), the board's request log, reports as PDF files in the folder.
class Program : public kvtest::EngineTesterProgram {
 public:
  Program(const std::string& name, const Engine& engine, kvtest::UserDesktop& x)
      : EngineTesterProgram(fs::absolute("print_" + name), Registry(fs::absolute("print_" + name), engine), x) {}

  bool Start() {
    fs::create_directories(folder_ / "reports");
    return EngineTesterProgram::Start({{"CUPS_SERVER", (folder_ / "no-print-server").string()}});
  }
  int Requests() {
    std::ifstream in(folder_ / "requests.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // Escape on the window that has the focus (a dialog).
  void Escape() { x_.keyboard.Press(XK_Escape); }
  int ShownWindows() { return CountShownWindows(x_.keyboard.Connection()); }
  // The reports printed so far, oldest first.
  std::vector<fs::path> Reports() const {
    std::vector<fs::path> pdfs;
    for (const auto& entry : fs::directory_iterator(folder_ / "reports"))
      if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
    std::sort(pdfs.begin(), pdfs.end());
    return pdfs;
  }
  // Print on the page, Add in its dialog, Escape in the comment dialog (the item is queued with no
  // comment); Print again and Print in its dialog, Escape in the header dialog: the report's text
  // (pdftotext -layout), empty when none was printed.
  std::string PrintReport(const Places& places, const std::string& pagePrint) {
    const size_t before = Reports().size();
    if (!Click(places[pagePrint], true)) return "(no print dialog)";
    if (!Click(places["Add"], true)) return "(no comment dialog)";
    Escape();
    if (!WaitFocusBack()) return "(the comment dialog stays)";
    if (!Click(places[pagePrint], true)) return "(no second print dialog)";
    if (!Click(places["Print in the dialog"], true)) return "(no header dialog)";
    Escape();
    if (!kvtest::WaitFor(60, [&] { return Reports().size() > before; })) return "(no report)";
    const fs::path pdf = Reports().back();
    std::string text;
    // The file is complete once pdftotext reads its end.
    kvtest::WaitFor(30, [&] {
      text = kvtest::CommandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
      return text.find("Dravix Scope Report") != std::string::npos;
    });
    return text;
  }

 private:
  // The engine tester on the engine, the board's reply delay, and the folder the reports go to.
  static std::string Registry(const fs::path& folder, const Engine& engine) {
    std::ostringstream reg;
    reg << "\"SimulatedEngineTester\"=dword:00000007\n"
        << std::hex << "\"SimulatedEngineRpm\"=dword:" << engine.rpm << "\n"
        << "\"SimulatedEngineCylinders\"=dword:4\n"
        << "\"SimulatedWeakCylinder\"=dword:3\n"
        << "\"SimulatedWeakCylinderKilovolts\"=dword:5\n"
        << "\"SimulatedReplyDelayMs\"=dword:" << engine.replyDelayMs << "\n\n"
        << "[HKEY_CURRENT_USER\\SOFTWARE\\KV310Platform\\Printing]\n"
        << "\"PdfFolder\"=\"" << (folder / "reports").string() << "\"\n";
    return reg.str();
  }
  // The dialogs are closed: the main window is the one window shown on the screen again.
  bool WaitFocusBack() {
    return kvtest::WaitFor(30, [&] { return CountShownWindows(x_.keyboard.Connection()) == 1; });
  }
};

// Runs of blanks as one, for comparing a line as poppler lays it out.
std::string Squeezed(std::string text) {
  text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }), text.end());
  return text;
}

// The value lines of the report's items of a title, in order: the line after each title, its
// blanks squeezed.
std::vector<std::string> LinesAfter(const std::string& report, const std::string& title) {
  std::istringstream lines(report);
  std::vector<std::string> values;
  bool next = false;
  for (std::string line; std::getline(lines, line);) {
    if (next && line.find_first_not_of(" \f") != std::string::npos) {
      const size_t first = line.find_first_not_of(' ');
      values.push_back(Squeezed(line.substr(first, line.find_last_not_of(' ') - first + 1)));
      next = false;
      continue;
    }
    next = line.find(title) != std::string::npos;
  }
  return values;
}

void Keep(const std::string& name, const std::string& report) { std::ofstream(kvtest::Artifacts() + "/" + name) << report; }

// The engine running, the board slow to answer: the kV page opened and printed at once.
TEST(ProgramPrint, AKvPagePrintedRightAfterItOpensPrintsNoValue) {
  ASSERT_TRUE(kvtest::HaveTool("pdftotext"));
  const Places places = FindPlaces();
  for (const char* place :
       {"Petrol", "Secondary", "Single cylinder", "Print on the kV page", "Add", "Print in the dialog"})
    ASSERT_GE(places[place].x, 0) << place;
  kvtest::UserDesktop x;
  ASSERT_TRUE(x.Ready()) << "no Xvfb";
  Program program("kv", Engine{3000, 400}, x);
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.WaitShown()) << "the main window never showed";

  // The program takes the clicks one after another, each on the page the one before opened; the
  // print follows the last one at once, while the board measures the page's first batch.
  ASSERT_EQ(program.ShownWindows(), 1);
  for (const char* place : {"Petrol", "Secondary", "Single cylinder"})
    ASSERT_TRUE(program.Click(places[place])) << place;
  const std::string report = program.PrintReport(places, "Print on the kV page");
  Keep("program-print-kv-page.txt", report);
  const std::string title = "Measure of high-voltage one cylinder";
  EXPECT_EQ(LinesAfter(report, title), std::vector<std::string>{"---"}) << report;

  // A moment later the page has measured: the next report adds the spark and the speed.
  ASSERT_TRUE(kvtest::WaitFor(60, [&] { return program.Count(" 11") >= 4; })) << "the page does not measure";
  kvtest::SavePng(program.Grab(CRect(0, 0, kScreenWidth, kScreenHeight)), kvtest::Artifacts() + "/program-print-kv-page.png");
  const std::string later = program.PrintReport(places, "Print on the kV page");
  Keep("program-print-kv-page-later.txt", later);
  const std::vector<std::string> lines = LinesAfter(later, title);
  ASSERT_EQ(lines.size(), 2u) << later;
  EXPECT_EQ(lines[0], "---");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, std::regex(R"(U = ([0-9.]+)kV Speed = ([0-9]+) RPM)"))) << lines[1];
  EXPECT_NEAR(std::stod(m[1].str()), 10.0, 0.8);
  EXPECT_NEAR(std::stoi(m[2].str()), 3000, 30);
  EXPECT_EQ(program.Quit(), 0);
}

// The engine standing: the Advance Meter, after its first readings, printed.
TEST(ProgramPrint, TheAdvanceMeterWithTheEngineStandingPrintsNoValueForWhatItHasNot) {
  ASSERT_TRUE(kvtest::HaveTool("pdftotext"));
  const Places places = FindPlaces();
  for (const char* place : {"Petrol", "Advance", "Print on the advance page", "Add", "Print in the dialog"})
    ASSERT_GE(places[place].x, 0) << place;
  kvtest::UserDesktop x;
  ASSERT_TRUE(x.Ready()) << "no Xvfb";
  Program program("advance", Engine{0, 0}, x);
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.WaitShown()) << "the main window never showed";
  ASSERT_EQ(program.ShownWindows(), 1);
  for (const char* place : {"Petrol", "Advance"}) ASSERT_TRUE(program.Click(places[place])) << place;
  // The page reads four times a second: a few readings.
  const int requests = program.Requests();
  ASSERT_TRUE(kvtest::WaitFor(60, [&] { return program.Requests() > requests + 12; }));
  kvtest::SavePng(program.Grab(CRect(0, 0, kScreenWidth, kScreenHeight)),
                  kvtest::Artifacts() + "/program-print-advance-standing.png");
  const std::string report = program.PrintReport(places, "Print on the advance page");
  Keep("program-print-advance-standing.txt", report);
  const std::vector<std::string> lines = LinesAfter(report, "Measure of advance");
  ASSERT_EQ(lines.size(), 1u) << report;
  const std::string& line = lines[0];
  EXPECT_EQ(line.rfind("Advance = --- ", 0), 0u) << report;
  EXPECT_NE(line.find("Speed = --- RPM"), std::string::npos) << report;
  EXPECT_EQ(line.find("-1000"), std::string::npos) << report;
  EXPECT_EQ(line.find("-1 RPM"), std::string::npos) << report;
  EXPECT_EQ(program.Quit(), 0);
}

}  // namespace
