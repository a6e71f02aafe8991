// The printed report: the title and value lines of every item type, and whole reports printed to
// the "PDF file" printer and read back with poppler's tools (page count and texts), the header
// dialog before the first report, and the box when there is no default printer.
#include <gtest/gtest.h>

#include "UiTest.h"

#include <ui/print/PrintQueue.h>

#include <core/Reg.h>

#include <kvtest/CoreGlobals.h>
#include <kvtest/Shell.h>

#include <platform/print.h>
#include <platform/textlog.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace uitest;

namespace {

// ---- title and value lines ---------------------------------------------------------------------

struct LineCase {
  // Label passed to SCOPED_TRACE, so a failing row names its case in the gtest output.
  const char* name;
  int type;
  // Up to six readings. Aggregate initialisation zeroes any entry a row leaves out, so {230} means
  // 230, 0, 0, 0, 0, 0.
  double v[6];
  // Two whole-number settings: the cylinder count for type 12, and the last two int arguments of
  // SetValues6 for the other value types. Rows with {} pass zeros.
  double n[2];
  // Expected texts from ItemTexts. An empty line2 means the type prints a single value line.
  const char* title;
  const char* line1;
  const char* line2;
};

// Fills a CPrintItemData of the row's type through the setter its type uses, converting the
// flag-like doubles to int. Every comment argument is empty, so ItemTexts sees values only.
CPrintItemData Record(const LineCase& c) {
  CPrintItemData d(c.type);
  switch (c.type) {
    case 0:
    // In the table, rows with v[3] and v[4] both 1 are the ones that print "~" and the min/max
    // part; with zeros the line is just "U = 230V".
    case 1: d.SetMeterValues(c.v[0], c.v[1], c.v[2], static_cast<int>(c.v[3]), static_cast<int>(c.v[4]), ""); break;
    // Resistance takes one reading only. v[1] onward are ignored for type 2.
    case 2: d.SetValue1(c.v[0], ""); break;
    case 3:
      // For type 3 the table shows n {0, 0} giving plain lines, n {1, 1} adding "~" and min/max,
      // and n {0, 1} adding min/max without "~".
      d.SetValues6(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], static_cast<int>(c.n[0]), static_cast<int>(c.n[1]),
                   "");
      break;
    case 12:
      // n[0] is the cylinder count. Counts 3 and 6 print that many results, while 7 prints an
      // empty line, although six values are still set.
      d.SetCountValues6(static_cast<int>(c.n[0]), c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], "");
      break;
    default:
      // Types 4 to 11 read their values positionally from v. For example, advance uses v[0] for
      // degrees, v[1] for the temperature and v[2] for the speed.
      d.SetValues6(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5], static_cast<int>(c.n[0]), static_cast<int>(c.n[1]),
                   "");
      break;
  }
  return d;
}

// Each row is one item type or formatting edge: unit prefixes (0.25 gives 250mV, 1500 gives 1.5kV,
// 2.5e9 gives 2.5G), rounding (12.26 gives 12.3V, 850.9 rpm gives 850), Fahrenheit conversion, and
// the cylinder-count limit of the leak check.
TEST(ItemTexts, TitleAndValueLinesOfEveryType) {
  const LineCase cases[] = {
      {"below one volt", 0, {0.25}, {}, "Measure of voltage", "U = 250mV", ""},
      {"whole volts", 0, {230}, {}, "Measure of voltage", "U = 230V", ""},
      {"kilovolts", 0, {1500}, {}, "Measure of voltage", "U = 1.5kV", ""},
      {"alternating with min and max", 0, {12.5, 0.5, 14, 1, 1}, {}, "Measure of voltage",
       "U = 12.5V~  ( min 500mV~  max 14V~ )", ""},
      {"current", 1, {2.125}, {}, "Measure of current", "I = 2.125A", ""},
      {"resistance", 2, {2200}, {}, "Measure of resistance", "R = 2.2k", ""},
      {"resistance of giga-ohms", 2, {2.5e9}, {}, "Measure of resistance", "R = 2.5G", ""},
      {"voltage and current", 3, {12.26, 0, 0, 0.5, 0, 0}, {0, 0}, "Measure of voltage and current", "U = 12.3V",
       "I = 500mA"},
      {"voltage and current, AC min max", 3, {2, 1, 3, 4, 2, 5}, {1, 1}, "Measure of voltage and current",
       "U = 2V~  ( min 1V~  max 3V~ )", "I = 4A~  ( min 2A~  max 5A~ )"},
      {"advance", 4, {12.34, 20, 850.9}, {}, "Measure of advance",
       "Advance = 12.3\xB0" "CS     T = 20 \xB0" "C (68 \xB0" "F)     Speed = 850 RPM", ""},
      {"dwell", 5, {45, -10.5, 1000}, {}, "Measure of dwell angle",
       "Dwell Angle = 45.0%     T = -10 \xB0" "C (14 \xB0" "F)     Speed = 1000 RPM", ""},
      {"high voltage", 6, {12500, 900}, {}, "Measure of high-voltage one cylinder", "U = 12.5kV     Speed = 900 RPM",
       ""},
      {"double coil", 7, {9000, 11000, 800}, {}, "Measure of high-voltage one cylinder - double coil",
       "U1 = 9kV    U2 = 11kV    Speed = 800 RPM", ""},
      {"all cylinders", 8, {10000, 11000, 12000, 13000, 700}, {}, "Measure of high-voltage all cylinders",
       "first = 10kV    second = 11kV    third = 12kV    fourth = 13kV   Speed = 700 RPM", ""},
      {"temperature", 10, {20, 780}, {}, "Measure of temperature",
       "T = 20 \xB0" "C (68 \xB0" "F)     Speed = 780 RPM", ""},
      // Degrees Fahrenheit are the whole part of T * 9 / 5 + 32: 98.6, 28.4 and 1.4.
      {"temperature, Fahrenheit with a fraction", 10, {37, 780}, {}, "Measure of temperature",
       "T = 37 \xB0" "C (98 \xB0" "F)     Speed = 780 RPM", ""},
      {"temperature below zero", 10, {-2, 780}, {}, "Measure of temperature",
       "T = -2 \xB0" "C (28 \xB0" "F)     Speed = 780 RPM", ""},
      {"temperature below zero, just above 0 F", 10, {-17, 780}, {}, "Measure of temperature",
       "T = -17 \xB0" "C (1 \xB0" "F)     Speed = 780 RPM", ""},
      {"preinjection", 11, {3.05, 90, 2000}, {}, "Measure of preinjection",
       "Preinjection = 3.0\xB0" "CS     T = 90 \xB0" "C (194 \xB0" "F)     Speed = 2000 RPM", ""},
      {"leak of three", 12, {10, 20, 30}, {3}, "Measure of leak cylinders", "1 = 10.0%    2 = 20.0%    3 = 30.0%", ""},
      {"leak of six", 12, {1, 2, 3, 4, 5, 6}, {6}, "Measure of leak cylinders",
       "1 = 1.0%    2 = 2.0%    3 = 3.0%    4 = 4.0%    5 = 5.0%    6 = 6.0%", ""},
      {"leak of seven is empty", 12, {1, 2, 3, 4, 5, 6}, {7}, "Measure of leak cylinders", "", ""},
  };
  for (const LineCase& c : cases) {
    // Each row is checked in the same loop, so the trace tells which row a failure belongs to.
    SCOPED_TRACE(c.name);
    CString title, line1, line2;
    // ASSERT stops this test at the first row ItemTexts refuses, because its output strings would
    // then be meaningless to compare.
    ASSERT_TRUE(CPrintQueue::ItemTexts(Record(c), title, line1, line2));
    EXPECT_STREQ(title, c.title);
    EXPECT_STREQ(line1, c.line1);
    EXPECT_STREQ(line2, c.line2);
  }
  CString title, line1, line2;
  // Type 13 is past the last type in the tables. ItemTexts returns false, so the caller draws
  // nothing for it.
  EXPECT_FALSE(CPrintQueue::ItemTexts(CPrintItemData(13), title, line1, line2)) << "type 13 draws nothing";
}

// A value that holds its no-value mark (speed -1, advance or preinjection -1000, dwell angle -1,
// temperature -1, a cylinder's leak result -1, a kV cylinder's volts -1, the voltage and current
// page's readings -1e9) prints as its field shows it, "---" with its unit; the values beside it,
// and a value next to a mark (0 rpm, -1.5 degrees C, -999.9 degrees, a leak result of 0 %), print
// as numbers. All cylinders prints the cylinders its panel showed.
TEST(ItemTexts, NoValueMarksPrintAsDashesWithTheirUnit) {
  // Each mark is tested both alone and beside real values. Values one step from a mark (-999.9,
  // -1.5, 0) must still print as numbers, so a maintainer changing the mark comparison sees
  // equality, not a range, is expected.
  const LineCase cases[] = {
      {"advance, nothing measured", 4, {-1000, -1, -1}, {}, "Measure of advance",
       "Advance = --- \xB0" "CS     T = --- \xB0" "C (--- \xB0" "F)     Speed = --- RPM", ""},
      {"advance, the engine standing", 4, {-1000, 80, -1}, {}, "Measure of advance",
       "Advance = --- \xB0" "CS     T = 80 \xB0" "C (176 \xB0" "F)     Speed = --- RPM", ""},
      {"advance next to the marks", 4, {-999.9, -1.5, 0}, {}, "Measure of advance",
       "Advance = -999.9\xB0" "CS     T = -1 \xB0" "C (30 \xB0" "F)     Speed = 0 RPM", ""},
      {"preinjection, nothing measured", 11, {-1000, -1, -1}, {}, "Measure of preinjection",
       "Preinjection = --- \xB0" "CS     T = --- \xB0" "C (--- \xB0" "F)     Speed = --- RPM", ""},
      {"dwell angle, no dwell and no speed", 5, {-1, 85, -1}, {}, "Measure of dwell angle",
       "Dwell Angle = --- %     T = 85 \xB0" "C (185 \xB0" "F)     Speed = --- RPM", ""},
      {"dwell angle, no temperature", 5, {40, -1, 3000}, {}, "Measure of dwell angle",
       "Dwell Angle = 40.0%     T = --- \xB0" "C (--- \xB0" "F)     Speed = 3000 RPM", ""},
      {"temperature, no speed", 10, {80, -1}, {}, "Measure of temperature",
       "T = 80 \xB0" "C (176 \xB0" "F)     Speed = --- RPM", ""},
      {"temperature, no probe", 10, {-1, 780}, {}, "Measure of temperature",
       "T = --- \xB0" "C (--- \xB0" "F)     Speed = 780 RPM", ""},
      {"one cylinder, no speed", 6, {10000, -1}, {}, "Measure of high-voltage one cylinder",
       "U = 10kV     Speed = --- RPM", ""},
      {"double coil, no speed", 7, {9000, 11000, -1}, {}, "Measure of high-voltage one cylinder - double coil",
       "U1 = 9kV    U2 = 11kV    Speed = --- RPM", ""},
      {"all cylinders, no speed", 8, {10000, 11000, 12000, 13000, -1}, {4}, "Measure of high-voltage all cylinders",
       "first = 10kV    second = 11kV    third = 12kV    fourth = 13kV   Speed = --- RPM", ""},
      {"selected cylinder, no speed", 9, {12500, -1}, {}, "Measure of high-voltage selected cylinder",
       "U = 12.5kV     Speed = --- RPM", ""},
      {"all cylinders, three shown", 8, {10000, 10000, 5100, 0, 3000}, {3}, "Measure of high-voltage all cylinders",
       "first = 10kV    second = 10kV    third = 5.1kV   Speed = 3000 RPM", ""},
      {"all cylinders, two shown", 8, {10000, 9000, 0, 0, 800}, {2}, "Measure of high-voltage all cylinders",
       "first = 10kV    second = 9kV   Speed = 800 RPM", ""},
      {"all cylinders, one without a value", 8, {10000, -1, 12000, 0, 3000}, {4},
       "Measure of high-voltage all cylinders",
       "first = 10kV    second = --- V    third = 12kV    fourth = 0V   Speed = 3000 RPM", ""},
      {"double coil, one spark without a value", 7, {-1, 11000, 800}, {},
       "Measure of high-voltage one cylinder - double coil", "U1 = --- V    U2 = 11kV    Speed = 800 RPM", ""},
      {"leak check, nothing measured", 12, {-1, -1, -1, -1, -1, -1}, {4}, "Measure of leak cylinders",
       "1 = --- %    2 = --- %    3 = --- %    4 = --- %", ""},
      {"leak check, a dead cylinder beside no values", 12, {-1, 0, 87.5, -1, -1, -1}, {3}, "Measure of leak cylinders",
       "1 = --- %    2 = 0.0%    3 = 87.5%", ""},
      {"leak check, a value next to the mark", 12, {-0.5, -1, 0, 0, 0, 0}, {3}, "Measure of leak cylinders",
       "1 = -0.5%    2 = --- %    3 = 0.0%", ""},
      {"voltage and current, nothing measured", 3, {-1e9, -1e9, -1e9, -1e9, -1e9, -1e9}, {0, 0},
       "Measure of voltage and current", "U = --- V", "I = --- A"},
      {"voltage and current, AC min max, nothing measured", 3, {-1e9, -1e9, -1e9, -1e9, -1e9, -1e9}, {1, 1},
       "Measure of voltage and current", "U = --- V  ( min --- V  max --- V )", "I = --- A  ( min --- A  max --- A )"},
      {"voltage read, current a status", 3, {12.26, 11, 13, -1e9, 0, 0}, {1, 1}, "Measure of voltage and current",
       "U = 12.3V~  ( min 11V~  max 13V~ )", "I = --- A  ( min 0A~  max 0A~ )"},
      {"min and max not yet made", 3, {-2, -1e9, -1e9, 0, -1e9, -1e9}, {0, 1}, "Measure of voltage and current",
       "U = -2V  ( min --- V  max --- V )", "I = 0A  ( min --- A  max --- A )"},
  };
  // Same comparison loop as above, over the no-value rows.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CString title, line1, line2;
    ASSERT_TRUE(CPrintQueue::ItemTexts(Record(c), title, line1, line2));
    EXPECT_STREQ(title, c.title);
    EXPECT_STREQ(line1, c.line1);
    EXPECT_STREQ(line2, c.line2);
  }
}

// A leak check printed in its error state says "Error", not a zero result per cylinder.
TEST(ItemTexts, ALeakCheckTakenInItsErrorStatePrintsTheState) {
  // A four-cylinder leak check with all results zero. Without the state, these would print as
  // "0.0%" per cylinder.
  CPrintItemData d(12);
  d.SetCountValues6(4, 0, 0, 0, 0, 0, 0, "");
  // The state text replaces the whole value line, so no "%" may appear anywhere in it.
  d.SetState("Error");
  CString title, line1, line2;
  ASSERT_TRUE(CPrintQueue::ItemTexts(d, title, line1, line2));
  EXPECT_STREQ(line1, "Error");
  EXPECT_EQ(line1.Find("%"), -1);
}

// A kV item taken while its panel showed a state prints the state instead of values, and the
// comment the user adds later does not replace it.
TEST(ItemTexts, KvItemsTakenInAStatePrintTheState) {
  // Types 6 to 9 are the four kV item kinds: one cylinder, double coil, all cylinders and selected
  // cylinder.
  for (int type : {6, 7, 8, 9}) {
    SCOPED_TRACE(type);
    CPrintItemData d(type);
    // The values, including 900 rpm, are set and must still be hidden when a state is present.
    d.SetValues6(0, 0, 0, 0, 900, 0, 0, 0, "");
    d.SetState("no sensor");
    // The comment is stored separately from the state. Setting it must neither overwrite the state
    // nor be changed by ItemTexts.
    d.SetComment("Cylinder 3 weak");
    CString title, line1, line2;
    ASSERT_TRUE(CPrintQueue::ItemTexts(d, title, line1, line2));
    EXPECT_STREQ(line1, "no sensor");
    EXPECT_EQ(line1.Find("kV"), -1);
    EXPECT_STREQ(d.GetComment(), "Cylinder 3 weak");
  }
}

// A meter item taken while its pane showed a text instead of a reading ("Bad probe on channel",
// "Circuit open", the diode test's voltage line) prints that text alone, without values.
TEST(ItemTexts, MeterItemsTakenInAStatePrintTheTextAlone) {
  // Each case gives a type, the pane text stored as state, and the title that must stay unchanged.
  const struct {
    int type;
    const char* state;
    const char* title;
  } cases[] = {
      {0, "No probe on channel", "Measure of voltage"},
      {1, "Bad probe on channel", "Measure of current"},
      {2, "Circuit open", "Measure of resistance"},
      {2, "U = 650mV", "Measure of resistance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    CPrintItemData d(c.type);
    // Resistance is filled through SetValue1 and the meter types through SetMeterValues with the
    // "~" and min/max flags on. That way a state must override even the longest value line.
    if (c.type == 2)
      d.SetValue1(0.65, "");
    else
      d.SetMeterValues(0, 0, 0, 1, 1, "");
    d.SetState(c.state);
    d.SetComment("lead checked");
    CString title, line1, line2;
    ASSERT_TRUE(CPrintQueue::ItemTexts(d, title, line1, line2));
    EXPECT_STREQ(title, c.title);
    EXPECT_STREQ(line1, c.state);
    // A state line stands alone: line2 stays empty even for types that could have a second line.
    EXPECT_TRUE(line2.IsEmpty());
  }
}

// ---- whole reports -----------------------------------------------------------------------------

int PageCount(const std::string& pdf) {
  // The path is single-quoted for the shell and stderr is discarded, so a missing file or tool
  // yields text without "Pages:".
  const std::string info = kvtest::CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  // atoi skips the blanks after "Pages:" (6 characters). -1 marks output in which no page count
  // was found.
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  // The same page is given as first (-f) and last (-l), so only that page is extracted. "-layout"
  // keeps the page's horizontal order, and "-" writes the text to stdout.
  return kvtest::CommandOutput("pdftotext -layout -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null");
}

// Records what would go to a CUPS server: never has a destination.
class NoCups : public kvp::print::CupsBackend {
 public:
  // Counts Submit calls. The report tests expect it to stay 0, because DefaultDestination always
  // fails.
  int submitted = 0;
  // Reporting no CUPS destination makes the print code fall back to the PDF printer or to the
  // no-printer box.
  bool DefaultDestination(kvp::print::CupsDestination*) override { return false; }
  bool Submit(const std::string&, const std::string&, const std::string&, int) override {
    ++submitted;
    return true;
  }
};

class ReportTest : public kvtest::CoreTest {
 protected:
  kvp::HeadlessWorld world;
  NoCups cups;
  // The backend that was installed before SetUp, put back in TearDown so later tests see the
  // original one.
  kvp::print::CupsBackend* before = nullptr;
  // HOME/reports, emptied for each test. The test without a default printer relies on it starting
  // empty.
  std::string folder;
  // Declared after world and cups, so it is built after them and destroyed before them.
  CPrintQueue queue;

  void SetUp() override {
    kvtest::CoreTest::SetUp();
    // SetCupsBackend returns the previous backend, which is saved so TearDown can restore it.
    before = kvp::print::SetCupsBackend(&cups);
    folder = std::string(std::getenv("HOME")) + "/reports";
    // remove_all and then create_directories leave an existing, empty folder even when a previous
    // run left PDFs in it.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The registry value names the PDF output folder. An empty value (see the no-printer test)
    // leaves no default printer.
    SetPdfFolder(folder.c_str());
  }
  void TearDown() override {
    kvp::print::SetCupsBackend(before);
    kvtest::CoreTest::TearDown();
  }
  static void SetPdfFolder(const char* path) {
    CReg().WriteString(HKEY_CURRENT_USER, "SOFTWARE\\KV310Platform\\Printing", "PdfFolder", path);
  }
  // queued 0 keeps an item pending and include 0 excludes it. Neither is printed in the report
  // tests.
  void Add(int type, int queued, int include, LPCSTR comment, double v1 = 12.0) {
    int index = -1;
    // AddItem returns the new item and writes its position to index, which is used to reach the
    // queue entry that carries include.
    CPrintItemData* d = queue.AddItem(type, &index, queued);
    // A failed ASSERT here only returns from Add. The calling test continues and then fails on its
    // own checks.
    ASSERT_NE(d, nullptr);
    d->SetValues6(v1, 1, 2, 3, 4, 5, 4, 1, comment);
    // Meter types are refilled with SetMeterValues because SetValues6 does not give them their
    // meter layout. The flags 0 and 1 give a line without "~".
    if (type == 0 || type == 1) d->SetMeterValues(v1, 1, 2, 0, 1, comment);
    queue.GetItem(index)->include = include;
  }
  std::string Printed() {
    // The path of the PDF written by the most recent print. An empty path means nothing was
    // printed.
    const std::string pdf = kvp::print::LastPdfFile();
    EXPECT_FALSE(pdf.empty());
    return pdf;
  }
};

// With one item that is only pending, the report still prints the title, the header box with the
// vehicle and plate, and page number 1, on exactly one page.
TEST_F(ReportTest, WithoutQueuedItemsTheReportHasTitleHeaderAndPageOne) {
  queue.m_strVehicle = "Octavia";
  queue.m_strLicencePlate = "2AB 1234";
  // queued 0: this item must stay out of the report.
  Add(0, 0, 1, "pending comment");
  queue.PrintReport();
  const std::string pdf = Printed();
  EXPECT_EQ(PageCount(pdf), 1);
  const std::string text = PageText(pdf, 1);
  for (const char* expected : {"Dravix Scope Report", "Vehicle", "Licence plate", "Date and time", "Octavia",
                               "2AB 1234", "1"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(text.find("pending comment"), std::string::npos) << "the pending item is not printed";
  // Printing went to the PDF folder because NoCups has no destination.
  EXPECT_EQ(cups.submitted, 0) << "no destination: nothing goes to CUPS";
}

TEST_F(ReportTest, ItemsFlowOntoNumberedPagesLeavingOutExcludedAndPending) {
  // A long vehicle text checks that the header box copes with more than a short model name.
  queue.m_strVehicle = "Felicia 1.3 MPI, long-term test vehicle of the workshop";
  queue.m_strLicencePlate = "3C4 5678";
  const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Two rounds of the 13 value types give 26 printed items, enough to overflow the first page.
  // Each comment names its type and round so each can be found in the text.
  for (int round = 0; round < 2; ++round) {
    for (int type : types) {
      CString comment;
      comment.Format("item %d of round %d", type, round);
      // 1500 gives every type a value that needs a unit prefix.
      Add(type, 1, 1, comment, 1500.0);
    }
  }
  // Added queued but with include 0: in the queue, yet not printed.
  Add(2, 1, 0, "excluded item");
  Add(4, 0, 1, "pending item");
  queue.PrintReport();
  const std::string pdf = Printed();
  const int pages = PageCount(pdf);
  EXPECT_GE(pages, 2);
  std::string all;
  // All pages' text is concatenated so the checks do not depend on where the page breaks fall.
  for (int p = 1; p <= pages; ++p) all += PageText(pdf, p);
  EXPECT_NE(all.find("item 0 of round 0"), std::string::npos);
  EXPECT_NE(all.find("item 12 of round 1"), std::string::npos);
  EXPECT_NE(all.find("Measure of leak cylinders"), std::string::npos);
  EXPECT_EQ(all.find("excluded item"), std::string::npos);
  EXPECT_EQ(all.find("pending item"), std::string::npos);
  EXPECT_EQ(PageText(pdf, 2).find("Vehicle"), std::string::npos) << "the header box is on page 1 only";
  // Page 2 carries its page number "2" even though the header box is absent there.
  EXPECT_NE(PageText(pdf, 2).find("2"), std::string::npos);
  // 26 round items, plus the excluded one and the pending one, gives 28. PrintReport must not drop
  // the items it printed or skipped.
  EXPECT_EQ(queue.GetCount(), 28) << "printing changes nothing in the queue";
  // The PDF is kept as a build artifact so the layout can be looked at by eye.
  std::filesystem::create_directories(KV_ARTIFACT_DIR);
  std::filesystem::copy_file(pdf, std::string(KV_ARTIFACT_DIR) + "/report.pdf",
                             std::filesystem::copy_options::overwrite_existing);
}

// A comment word longer than the printed line (an address, a part number) breaks at the page's
// edge and goes on in the next line: the whole of it is on the page, and the item after it starts
// below it.
TEST_F(ReportTest, ACommentWordLongerThanTheLineIsPrintedWhole) {
  queue.m_strVehicle = "Octavia";
  queue.m_strLicencePlate = "2AB 1234";
  // Padding appends the last digit of the current length, so the word grows to 95 characters with
  // no blank the layout could break at.
  std::string token = "https://parts.example.com/catalogue/ignition/coil-packs/";
  while (token.size() < 95) token += std::to_string(token.size() % 10);
  // The item's comment is the long word with ordinary words before and after it.
  Add(0, 1, 1, ("see " + token + " for the coil").c_str());
  Add(2, 1, 1, "next item");
  queue.PrintReport();
  const std::string text = PageText(Printed(), 1);
  // The check ignores whitespace, because the forced break puts a line end inside the word and
  // pdftotext may add blanks.
  std::string joined;  // the page's text without its blanks and line ends
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) joined += c;
  }
  EXPECT_NE(joined.find("see" + token + "forthecoil"), std::string::npos) << text;
  // The last ten characters of the word, found in the layout text, mark the end of the comment's
  // final line.
  const size_t tail = text.find(token.substr(token.size() - 10));
  const size_t next = text.find("Measure of resistance");
  ASSERT_NE(tail, std::string::npos) << text;
  // If the wrapped lines overlapped the next item, the word's tail could appear after that item's
  // title.
  EXPECT_LT(tail, next) << "the next item is printed below the whole comment";
}

TEST_F(ReportTest, EmptyHeaderTextsAskFirstAndAskAgainAfterCancel) {
  // Neither m_strVehicle nor m_strLicencePlate is set, so PrintReport asks for the header texts
  // first.
  Add(5, 1, 1, "dwell");
  int asked = 0;
  for (int run = 0; run < 2; ++run) {
    // Whenever an active window exists, the callback counts it as the header dialog, saves a
    // screenshot of it, and cancels it with Escape.
    hl::RunInLoop([&] {
      HWND active = ::GetActiveWindow();
      if (active) {
        ++asked;
        std::filesystem::create_directories(KV_SCREENSHOT_DIR);
        hl::Pump();
        kvp::SaveWindowPng(active, ScreenshotPath("header-open.png").c_str());
        hl::PressKey(VK_ESCAPE);
      }
    });
    queue.PrintReport();
    // Cancel leaves both header texts empty, so the second run has to ask again. That is why asked
    // must reach 2.
    EXPECT_TRUE(queue.m_strVehicle.IsEmpty());
    EXPECT_TRUE(queue.m_strLicencePlate.IsEmpty());
  }
  EXPECT_EQ(asked, 2);
  // Even after both dialogs were cancelled, a one-page report was written.
  EXPECT_EQ(PageCount(Printed()), 1);
}

TEST_F(ReportTest, WithoutADefaultPrinterABoxAndNothingPrinted) {
  // An empty PDF folder, together with NoCups, leaves no printer at all.
  SetPdfFolder("");
  // A header text that is set, to show that the failed print leaves the header untouched.
  queue.m_strVehicle = "kept";
  Add(0, 1, 1, "x");
  const std::string lastBefore = kvp::print::LastPdfFile();
  queue.PrintReport();
  const auto log = kvp::MessageBoxLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "You no default printer has been found!");
  // The low four bits of a message box type select its buttons, and MB_OK is the value 0 in that
  // field.
  EXPECT_EQ(log.back().type & 0xF, static_cast<UINT>(MB_OK));
  // Comparing with the path before the call shows no new PDF was written. Checking only for an
  // empty path would not show that.
  EXPECT_EQ(kvp::print::LastPdfFile(), lastBefore);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_STREQ(queue.m_strVehicle, "kept");
  EXPECT_EQ(cups.submitted, 0);
}

// ---- drawing on screen ------------------------------------------------------------------------

// On screen (y down, positive heights) an item occupies its title row, its value row and, with a
// comment, one more row; nothing is drawn below.
TEST(DrawItemOnScreen, RowsFollowTheLineHeight) {
  // Each test builds its own headless world and window, since these tests do not use the
  // ReportTest fixture.
  kvp::HeadlessWorld world;
  Host host;
  host.fill = RGB(255, 255, 255);
  CPrintQueue queue;
  int index = -1;
  // The first item has no comment and the second has one, so the two item heights differ by one
  // row.
  queue.AddItem(0, &index, 1)->SetMeterValues(230, 0, 0, 1, 0, "");
  queue.AddItem(2, &index, 1)->SetValue1(2200, "with a comment");
  // f is the font size passed to DrawItem. lh is the row height the pixel checks expect for that
  // size, so the rows start at 10, 42 and 74 for the first item.
  const int f = 20, lh = 32;
  host.onPaint = [&](CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    // The rectangle gives only the width (600) and the horizontal centre. The top comes from the y
    // argument, 10 and 200 here.
    queue.DrawItem(dc, queue.GetItem(0), 10, CRect(0, 0, 600, 0), f);
    queue.DrawItem(dc, queue.GetItem(1), 200, CRect(0, 0, 600, 0), f);
  };
  ASSERT_TRUE(host.CreateTop(0, 0, 600, 400));
  hl::Pump();
  std::filesystem::create_directories(KV_SCREENSHOT_DIR);
  kvp::SaveWindowPng(host.GetSafeHwnd(), ScreenshotPath("items-screen.png").c_str());
  // Returns true if any pixel in the half-open box [x0, x1) by [y0, y1) differs from the white
  // fill.
  auto inked = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (Pixel(host, x, y) != RGB(255, 255, 255)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inked(0, 120, 10, 10 + lh)) << "title at the left of the first row";
  EXPECT_FALSE(inked(400, 600, 10, 10 + lh)) << "the title is not centred";
  // 250 to 350 surrounds x = 300, the middle of the 600-wide rectangle.
  EXPECT_TRUE(inked(250, 350, 10 + lh, 10 + 2 * lh)) << "value line centred in the second row";
  // The first item's two rows end at 74. The space down to 190, just above the second item at 200,
  // must stay white.
  EXPECT_FALSE(inked(0, 600, 10 + 2 * lh, 190)) << "nothing below an item without comment";
  EXPECT_TRUE(inked(130, 600, 200 + 2 * lh, 200 + 3 * lh)) << "the comment row";
  // 4 pixels of slack below the comment row allow for glyph descenders.
  EXPECT_FALSE(inked(0, 600, 200 + 3 * lh + 4, 400));
}

// On screen too a comment word longer than the line breaks at the page's right edge, and the
// item's height counts the lines it takes: nothing right of the page, nothing below the item.
TEST(DrawItemOnScreen, ALongCommentWordBreaksAtThePageEdgeWithinTheItemsHeight) {
  kvp::HeadlessWorld world;
  Host host;
  host.fill = RGB(255, 255, 255);
  CPrintQueue queue;
  int index = -1;
  // The comment is one word with no blank, far wider than the 400-pixel page at this font size.
  queue.AddItem(2, &index, 1)->SetValue1(2200, "PN-4711-0815-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-abcdefghijklmnopqrstuvwxyz-KLMNOPQRSTUVWXYZ");
  const int f = 20, lh = 32, page = 400;
  int height = 0;
  host.onPaint = [&](CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    // The height is measured with the same DC and font used for drawing, so the pixel checks below
    // match what DrawItem lays out.
    height = queue.GetItemHeight(dc, queue.GetItem(0), page, f);
    // The page is 400 wide inside a 600-wide window, so any ink right of the page edge would be
    // visible.
    queue.DrawItem(dc, queue.GetItem(0), 10, CRect(0, 0, page, 0), f);
  };
  ASSERT_TRUE(host.CreateTop(0, 0, 600, 400));
  hl::Pump();
  std::filesystem::create_directories(KV_SCREENSHOT_DIR);
  kvp::SaveWindowPng(host.GetSafeHwnd(), ScreenshotPath("item-long-comment-word.png").c_str());
  auto inked = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (Pixel(host, x, y) != RGB(255, 255, 255)) return true;
      }
    }
    return false;
  };
  // Title row, value row and at least two comment rows give at least 4 * 32 = 128 pixels.
  EXPECT_GE(height, 4 * lh) << "the comment takes at least two lines";
  // The comment's first row starts at 10 + 2 * lh. This box starts one row lower, so ink there can
  // only come from a continuation line.
  EXPECT_TRUE(inked(100, page, 10 + 3 * lh, 10 + height)) << "the comment goes on in the next line";
  // 2 pixels of slack past the page edge allow for the last glyph's overhang.
  EXPECT_FALSE(inked(page + 2, 600, 0, 400)) << "nothing runs off the page";
  EXPECT_FALSE(inked(0, 600, 10 + height + 2, 400)) << "nothing below the item's height";
}

// The ohm sign (the Symbol face's "W") follows a resistance only: a resistance item that prints
// a state or the diode test's voltage line draws the line alone.
TEST(DrawItemOnScreen, TheOhmSignFollowsAResistanceOnly) {
  kvp::HeadlessWorld world;
  const struct {
    // A null state keeps the resistance reading, so the line is the formatted value.
    const char* state;  // null: the resistance
    const char* line;
    int ohmSigns;
  } cases[] = {{nullptr, "R = 2.2k", 1}, {"Circuit open", "Circuit open", 0}, {"U = 650mV", "U = 650mV", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh queue and window for each case keep the logged texts from mixing between cases.
    CPrintQueue queue;
    int index = -1;
    CPrintItemData* d = queue.AddItem(2, &index, 1);
    d->SetValue1(2200, "");
    if (c.state) d->SetState(c.state);
    Host host;
    host.onPaint = [&](CDC* dc) { queue.DrawItem(dc, queue.GetItem(0), 10, CRect(0, 0, 600, 0), 20); };
    // The text log is running only while the window is created and painted, so DrawnTexts holds
    // the texts of this one paint.
    kvp::StartTextLog();
    ASSERT_TRUE(host.CreateTop(0, 0, 600, 200));
    hl::Pump();
    kvp::StopTextLog();
    int signs = 0;
    bool line = false;
    for (const kvp::DrawnText& t : kvp::DrawnTexts(host.GetSafeHwnd())) {
      // Each drawn text equal to "W" is counted as one ohm sign. The expected line must also be
      // drawn as one whole text.
      signs += t.text == "W";
      line = line || t.text == c.line;
    }
    EXPECT_TRUE(line);
    EXPECT_EQ(signs, c.ohmSigns);
    // The window is destroyed before the next case creates its own window.
    host.DestroyWindow();
  }
}

}  // namespace
