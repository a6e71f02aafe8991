// bin/KV310 with the engine tester on the simulated board (four cylinders at 3000 rpm, sparks of
// 10 kV on the coil's secondary), under a private Xvfb whose desktop focuses each new window,
// driven by real clicks and keys (XTest) as a user drives it. A fresh program, whose scope has not
// measured before: Petrol, Coil - Secondary Winding, All cylinders, Graph; the chart draws the
// sparks. Rec, a few records, Rec, "Yes" to viewing the record: the record analyzer draws it, and
// its Save writes it to a file. Read back, the file holds every engine record whole: each part as
// long as the record (1000 samples), with the four cylinders' sparks peaking at 10 kV; none holds
// only its gap marker. The screens of the sparks on the scope and in the analyzer go to the
// screenshots, the saved record and its figures to KV_ARTIFACT_DIR.
#include <gtest/gtest.h>

#include "MainWindowLayout.h"

#include <enginetester/Motortester.h>

#include <meters/Record.h>
#include <meters/RecordFile.h>
#include <meters/analyzer/WndAnalyzerTools.h>
#include <meters/analyzer/WndRecordAnalyzer.h>

#include <core/ColorScheme.h>
#include <core/Messages.h>
#include <core/TextIds.h>
#include <core/Texts.h>

#include <platform/display.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "EngineTesterProgram.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using P = CWndMotortester;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Where the user clicks and what the test looks at, in screen coordinates, as bin/KV310 lays out
// its maximised main window on a screen of that size: the engine tester's buttons on the way to
// the all-cylinders page and its Graph, the scope's chart and Rec, the record analyzer's chart and
// Save; the colours of the cylinders' segments on the scope's chart and of the first record in the
// analyzer.
struct Places : kvtest::ScreenPlaces {
  CRect scopeChart{0, 0, 0, 0};
  CRect analyzerChart{0, 0, 0, 0};
  uint32_t recordColour = 0;
};

Places FindPlaces() {
  Places places;
  kvtest::LookAtMainWindow(kScreenWidth, kScreenHeight,
                           [&](CMainWndDlg& main, scope::CWndOscPane* scope, CWndOsc_ControlPanel* panel) {
    places.at["Rec"] = kvtest::ScopePanelButtonCentre(panel, scope::PanelControlIds::kBtnRecord);
    if (scope && scope->m_chart.IsWindowVisible()) scope->m_chart.GetWindowRect(&places.scopeChart);
    kvtest::LookAtEngineTester(main, [&](CWndMotortester& pane) {
      const auto button = [&](const char* name, int id) { places.at[name] = kvtest::Centre(pane.ButtonById(id)); };
      button("Petrol", P::kPetrol);
      pane.OnButtonClicked(P::kPetrol);
      button("Secondary", P::kSecondary);
      pane.OnButtonClicked(P::kSecondary);
      button("All cylinders", P::kAllCylinders);
      pane.OnButtonClicked(P::kAllCylinders);
      button("Graph", P::kGraph);
      pane.OnButtonClicked(P::kBack);
    });
    main.SendMessage(WM_SELECTTAB, CWndRecordAnalyzer::kTab, 0);
    kvp::headless::Pump();
    if (auto* analyzer = dynamic_cast<CWndRecordAnalyzer*>(main.Pane(CWndRecordAnalyzer::kTab))) {
      places.at["Save"] = kvtest::Centre(&analyzer->m_Tools.m_Buttons[CWndAnalyzer_Tools::kSave]);
      if (analyzer->m_Chart.IsWindowVisible()) analyzer->m_Chart.GetWindowRect(&places.analyzerChart);
    }
    places.recordColour = Rgb(GetSchemeColor(0));
  });
  return places;
}

// Pixels of a picture in the colour (0xRRGGBB).
int PixelsOf(const kvtest::Picture& p, uint32_t colour) {
  return static_cast<int>(std::count(p.pixels.begin(), p.pixels.end(), colour));
}

// The pens of the first, second and fourth cylinders' segments on the scope's chart (red, green,
// violet); the third's blue is also the left time cursor's.
constexpr uint32_t kSegmentColours[] = {0xFF0000, 0x00FF00, 0xB44DBF};

// A spark rises through half of the simulated secondary's 10 kV.
constexpr double kSparkVolts = 5000.0;

template <typename T>
T Least(const std::vector<T>& v) {
  return v.empty() ? T() : *std::min_element(v.begin(), v.end());
}
template <typename T>
T Most(const std::vector<T>& v) {
  return v.empty() ? T() : *std::max_element(v.begin(), v.end());
}

// A record read back from its file, cut into the parts the acquisition appended: the samples
// before each gap marker.
struct Parts {
  int records = 0;
  std::vector<int> samples;   // per part
  std::vector<double> peaks;  // per part, in the record's unit (volts); 0 for a part without samples
  std::vector<int> sparks;    // per part: rises through kSparkVolts
  std::string Figures() const {
    std::ostringstream text;
    text << records << " record(s), " << samples.size() << " parts, samples per part " << Least(samples) << ".."
         << Most(samples) << ", peaks " << Least(peaks) << ".." << Most(peaks) << " V, sparks per part "
         << Least(sparks) << ".." << Most(sparks);
    return text.str();
  }
};

Parts ReadParts(const fs::path& file) {
  Parts parts;
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::unique_ptr<CRecord>> records;
  if (!ParseRecordFile(bytes.data(), bytes.size(), records)) return parts;
  parts.records = static_cast<int>(records.size());
  if (records.empty()) return parts;
  const CRecord& r = *records[0];
  int samples = 0, sparks = 0;
  double peak = 0.0, last = 0.0;
  const auto endPart = [&] {
    parts.samples.push_back(samples);
    parts.peaks.push_back(peak);
    parts.sparks.push_back(sparks);
    samples = sparks = 0;
    peak = last = 0.0;
  };
  for (int i = 0; i < r.GetSampleCount(); ++i) {
    if (i + 1 < r.GetSampleCount() && CRecord::IsGapAt(r.GetRaw(i), r.GetRaw(i + 1))) {
      endPart();
      ++i;
      continue;
    }
    const double value = r.GetPointValue(i);
    if (value >= kSparkVolts && last < kSparkVolts) ++sparks;
    ++samples;
    peak = std::max(peak, value);
    last = value;
  }
  // Samples after the last marker: a part cut short (the acquisition appends each part with its
  // marker).
  if (samples > 0) endPart();
  return parts;
}

TEST(ProgramKilovoltRecording, AllCylindersRecordedOnAFreshProgramHoldTheSparksTheChartShows) {
  const Places places = FindPlaces();
  for (const char* place : {"Petrol", "Secondary", "All cylinders", "Graph", "Rec", "Save"})
    ASSERT_GE(places[place].x, 0) << place;
  ASSERT_GT(places.scopeChart.Width(), 100);
  ASSERT_GT(places.analyzerChart.Width(), 100);

  kvtest::UserDesktop x;
  ASSERT_TRUE(x.Ready()) << "no Xvfb";
  kvtest::EngineTesterProgram program(fs::absolute("kv_recording"), kvtest::kEngineTesterAt3000Rpm, x);
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.WaitShown()) << "the main window never showed";

  // The all-cylinders page, measuring: it reads the board's engine records (request 11).
  for (const char* place : {"Petrol", "Secondary", "All cylinders"}) ASSERT_TRUE(program.Click(places[place])) << place;
  ASSERT_TRUE(kvtest::WaitFor(60, [&] { return program.Count(" 11") >= 2; })) << "the page does not measure";

  // Graph: the scope's chart draws the cylinders' sparks, segment by segment.
  ASSERT_TRUE(program.Click(places["Graph"]));
  int segments[3] = {};
  ASSERT_TRUE(kvtest::WaitFor(60, [&] {
    const kvtest::Picture chart = program.Grab(places.scopeChart);
    for (int i = 0; i < 3; ++i) segments[i] = PixelsOf(chart, kSegmentColours[i]);
    return segments[0] > 100 && segments[1] > 100 && segments[2] > 100;
  })) << "the chart draws no sparks: " << segments[0] << ", " << segments[1] << ", " << segments[2]
      << " pixels of the cylinders' pens";
  EXPECT_TRUE(program.SaveScreen("program-kv-all-cylinders-graph"));

  // Rec; the recording takes the engine records the scope reads (request 11), eight of them; Rec again.
  const auto records = [&] { return program.Count(" 11"); };
  const int before = records();
  ASSERT_TRUE(program.Click(places["Rec"]));
  ASSERT_TRUE(kvtest::WaitFor(60, [&] { return records() >= before + 8; }))
      << "the scope reads no records while recording: " << records() - before;
  ASSERT_TRUE(program.Click(places["Rec"], true)) << "no question after the recording";

  // "View record?": Enter answers Yes, the record analyzer opens with the record.
  ASSERT_TRUE(kvtest::WaitFor(30, [&] { return program.HasWindow("KvMessageBox"); }));
  x.keyboard.Press(XK_Return);
  ASSERT_TRUE(kvtest::WaitFor(30, [&] { return !program.Boxes().empty(); }));
  const std::string question = kvtest::Escaped(GetDefaultLanguageText(kTextViewRecordQuestion));
  EXPECT_EQ(program.Boxes(), std::vector<std::string>{"KV310\t" + question + "\tYes"});
  int traced = 0;
  EXPECT_TRUE(kvtest::WaitFor(30, [&] {
    traced = PixelsOf(program.Grab(places.analyzerChart), places.recordColour);
    return traced > 200;
  })) << "the analyzer draws no record: " << traced << " pixels of its colour";
  EXPECT_TRUE(program.SaveScreen("program-kv-all-cylinders-record-analyzer"));

  // Save: the file dialog, in the program's folder; a name and Enter. Save is enabled once the
  // analyzer has taken the record over: a click before that does nothing and is tried again.
  bool dialog = false;
  for (int attempt = 0; attempt < 10 && !dialog; ++attempt) {
    const int focused = x.desktop.Focused();
    program.Click(places["Save"]);
    dialog = kvtest::WaitFor(5, [&] { return program.HasWindowTitled("Save As") && x.desktop.Focused() > focused; });
  }
  ASSERT_TRUE(dialog) << "Save opened no file dialog\n" << program.WindowList();
  const fs::path saved = program.Folder() / "sparks.rec";
  x.keyboard.Type("sparks");
  x.keyboard.Press(XK_Return);
  ASSERT_TRUE(kvtest::WaitFor(30, [&] { return fs::exists(saved); })) << "no file saved";
  EXPECT_TRUE(kvtest::WaitFor(30, [&] { return !program.HasWindowTitled("Save As"); }));
  fs::copy_file(saved, kvtest::Artifacts() + "/program-kv-all-cylinders.rec", fs::copy_options::overwrite_existing);

  // Every part of the record holds a whole engine record: as many samples as the record's length,
  // the four cylinders' sparks of the chart, each peaking at 10 kV.
  const Parts parts = ReadParts(saved);
  std::ofstream(kvtest::Artifacts() + "/program-kv-all-cylinders.txt") << parts.Figures() << "\n";
  std::printf("saved All-cylinders record: %s\n", parts.Figures().c_str());
  EXPECT_EQ(parts.records, 1) << "channel A";
  EXPECT_GE(parts.samples.size(), 4u) << parts.Figures();
  EXPECT_GE(Least(parts.samples), 990) << parts.Figures();
  EXPECT_LE(Most(parts.samples), 1010) << parts.Figures();
  EXPECT_GE(Least(parts.peaks), 9000.0) << parts.Figures();
  EXPECT_LE(Most(parts.peaks), 11000.0) << parts.Figures();
  EXPECT_EQ(Least(parts.sparks), 4) << parts.Figures();
  EXPECT_EQ(Most(parts.sparks), 4) << parts.Figures();

  EXPECT_EQ(program.Quit(), 0);
}

}  // namespace
