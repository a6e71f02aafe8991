// Printing: PDF documents read back with poppler's tools, the print dialog driven by injected
// input, the default-printer rules, the CUPS path through a recording backend, and documents that
// must leave nothing behind.
#include <platform/afxgdi.h>
#include <platform/afxwin.h>
#include <platform/display.h>
#include <platform/print.h>
#include <platform/registry.h>

#include <kvtest/Shell.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "print/PrintInternal.h"

namespace fs = std::filesystem;
namespace hl = kvp::headless;

namespace {

// Records what would have gone to CUPS.
class RecordingCups : public kvp::print::CupsBackend {
 public:
  // The name DefaultDestination hands out. Leaving it empty makes the fake report that the print
  // server has no default, so the PDF folder becomes the default printer.
  std::string destination;  // empty: no CUPS destination
  bool letter = false;
  struct Job {
    std::string destination, title, file, head;
    int copies;
    bool fileExisted;
  };
  std::vector<Job> jobs;

  // Fills in `dest` only when a destination is preset, copying the paper flag with it. It returns
  // false when none is set.
  bool DefaultDestination(kvp::print::CupsDestination* dest) override {
    if (destination.empty()) return false;
    dest->name = destination;
    dest->letter = letter;
    return true;
  }
  // Reads the spooled file while Submit is running and records whether it existed then. A later
  // test checks that the file is gone once the job is done. Every call is recorded and always
  // reports success, so the job cannot fail here.
  bool Submit(const std::string& dest, const std::string& title, const std::string& file, int copies) override {
    std::ifstream in(file, std::ios::binary);
    // Five NUL bytes to start with, so a file shorter than five bytes leaves zeros at the end of
    // `head` instead of garbage.
    std::string head(5, '\0');
    in.read(head.data(), 5);
    jobs.push_back({dest, title, file, head, copies, fs::exists(file)});
    return true;
  }
};

// One field of pdfinfo's output ("Pages", "Page size", ...), trimmed.
std::string Field(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line)) {
    // A prefix test: `rfind` anchored at 0 matches only lines that begin with the key and a colon.
    // So "Page" would not match "Page size:".
    if (line.rfind(key + ":", 0) != 0) continue;
    // Skips the spaces after the colon. For "Pages:          2" the result is "2". Only the first
    // matching line counts, and a key that is missing or has nothing after it gives an empty
    // string.
    size_t start = line.find_first_not_of(' ', key.size() + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

void SetPdfFolder(const std::string* folder) {
  // Null deletes the whole Printing key. That leaves no PdfFolder value at all, which is the case
  // the Documents-folder test relies on.
  if (!folder) {
    RegDeleteKey(HKEY_CURRENT_USER, "SOFTWARE\\KV310Platform\\Printing");
    return;
  }
  HKEY key;
  // An ASSERT inside a void helper returns only from this helper. The test that called it carries
  // on.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\KV310Platform\\Printing", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating NUL, so an empty folder stores one byte.
  RegSetValueEx(key, "PdfFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
                static_cast<DWORD>(folder->size() + 1));
  RegCloseKey(key);
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  // The PDF folder is only created when something prints, so a missing folder means no files
  // rather than an exception from directory_iterator.
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

fs::path ArtifactDir() {
  const char* dir = getenv("KV_ARTIFACT_DIR");
  // KV_ARTIFACT_DIR unset or empty falls back to "artifacts" under the current directory. The
  // "print" subfolder is created every time.
  fs::path p = fs::path(dir && dir[0] ? dir : "artifacts") / "print";
  fs::create_directories(p);
  return p;
}

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with no pdf-out folder, so counting files in it afterwards shows exactly
    // what that test wrote.
    folder_ = fs::current_path() / "pdf-out";
    fs::remove_all(folder_);
    // The recording backend stays installed for the whole test. The old one is kept so TearDown
    // can put it back.
    previous_ = kvp::print::SetCupsBackend(&cups_);
    std::string f = folder_.string();
    SetPdfFolder(&f);
  }
  // Undoes SetUp in reverse: restores the previous backend, then deletes the Printing key the test
  // wrote.
  void TearDown() override {
    kvp::print::SetCupsBackend(previous_);
    SetPdfFolder(nullptr);
  }
  // The default printer's DC through PrintDlg, as the report printing asks for it.
  HDC DefaultDC() {
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    // PD_RETURNDEFAULT with PD_RETURNDC shows no window and hands back a DC for the default
    // printer.
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE |
               PD_HIDEPRINTTOFILE;
    EXPECT_TRUE(PrintDlg(&pd));
    // Only the DC is used, so both handles are freed at once. The caller owns the returned DC and
    // must delete it.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
    return pd.hDC;
  }

  // Tests set its destination and paper flag before they make a DC. The fixture's SetUp leaves the
  // destination empty.
  RecordingCups cups_;
  kvp::print::CupsBackend* previous_ = nullptr;
  fs::path folder_;
};

void WriteLine(HDC dc, int x, int y, const char* text) {
  // The text goes to TextOut as raw bytes, so bytes above 0x7F reach the printer DC unchanged.
  TextOut(dc, x, y, text, static_cast<int>(strlen(text)));
}

TEST_F(Printing, TwoPageMetricJobBecomesAnA4PdfInTheFolder) {
  HDC dc = DefaultDC();
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  // A4 at 600 dots per inch: 210 mm / 25.4 × 600 = 4960.6, rounded to 4961, and 297 mm gives
  // 7015.7, rounded to 7016.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4961);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 7016);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4961);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 7016);
  // The printable area is the whole sheet: physical size equals HORZRES/VERTRES and the offset is
  // 0.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0);
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);
  EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 297);

  CDC cdc;
  cdc.Attach(dc);
  // MM_LOMETRIC works in tenths of a millimetre with y growing upward. The A4 page therefore clips
  // to x 0..2100 and y 0..-2970.
  cdc.SetMapMode(MM_LOMETRIC);
  CRect clip;
  cdc.GetClipBox(&clip);
  EXPECT_EQ(clip, CRect(0, 0, 2100, -2970));
  EXPECT_TRUE(cdc.IsPrinting());

  CFont font;
  font.CreateFont(-60, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  ASSERT_GT(cdc.StartDoc("KV310 test report"), 0);
  for (int page = 1; page <= 2; ++page) {
    ASSERT_GT(cdc.StartPage(), 0);
    CFont* old = cdc.SelectObject(&font);
    // A frame 1 cm inside each edge: 100 to 2000 across and -100 to -2870 down.
    cdc.Rectangle(100, -100, 2000, -2870);
    // Page one carries two bytes above 0x7F. Further down, pdftotext must give them back as UTF-8
    // text.
    WriteLine(dc, 200, -200, page == 1 ? "KV310 page 1 \xB5\xB0" : "KV310 page 2");
    cdc.SelectObject(old);
    ASSERT_GT(cdc.EndPage(), 0);
  }
  ASSERT_GT(cdc.EndDoc(), 0);
  cdc.DeleteDC();

  auto files = FilesIn(folder_);
  // Exactly one file: the document appears only at EndDoc, and the two pages go into that single
  // PDF.
  ASSERT_EQ(files.size(), 1u);
  const fs::path pdf = files[0];
  EXPECT_EQ(pdf, fs::path(kvp::print::LastPdfFile()));
  EXPECT_EQ(pdf.filename().string().rfind("KV310 test report ", 0), 0u) << pdf;
  EXPECT_EQ(pdf.extension(), ".pdf");
  // The PDF is kept as an artifact before the poppler check, so it is saved even when the tools
  // are missing and the test skips.
  fs::copy_file(pdf, ArtifactDir() / "two-pages.pdf", fs::copy_options::overwrite_existing);

  if (!kvtest::HaveTool("pdfinfo") || !kvtest::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  const std::string info = kvtest::CommandOutput("pdfinfo '" + pdf.string() + "'");
  EXPECT_EQ(Field(info, "Pages"), "2") << info;
  // Dots become PDF points at 72 per inch: 4961 / 600 × 72 = 595.32 and 7016 / 600 × 72 = 841.92.
  EXPECT_EQ(Field(info, "Page size"), "595.32 x 841.92 pts (A4)") << info;  // portrait
  EXPECT_EQ(Field(info, "Title"), "KV310 test report") << info;
  const std::string page1 = kvtest::CommandOutput("pdftotext -f 1 -l 1 '" + pdf.string() + "' -");
  const std::string page2 = kvtest::CommandOutput("pdftotext -f 2 -l 2 '" + pdf.string() + "' -");
  EXPECT_NE(page1.find("KV310 page 1 \xC2\xB5\xC2\xB0"), std::string::npos) << page1;
  EXPECT_NE(page2.find("KV310 page 2"), std::string::npos) << page2;
  EXPECT_EQ(page2.find("page 1"), std::string::npos) << page2;
  const std::string fonts = kvtest::CommandOutput("pdffonts '" + pdf.string() + "'");
  // pdffonts prints "yes" in its emb column for an embedded font. One match is enough.
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << "fonts are embedded:\n" << fonts;
}

TEST_F(Printing, LandscapeJobThroughThePrintDialogDrivenByInput) {
  kvp::HeadlessWorld world;
  CPrintDialog dlg(FALSE, PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIESANDCOLLATE);
  bool shown = false;
  // RunInLoop is called before DoModal, and the lambda's work runs while DoModal below has the
  // dialog open. Its ASSERTs end only the lambda.
  hl::RunInLoop([&] {
    HWND box = kvp::print::OpenPrintDialogWindow();
    ASSERT_NE(box, 0u);
    shown = true;
    const RECT& r = kvp::print::layout::kLandscape;
    // Clicks 4 px inside the landscape row's left edge at mid-height, which is (28, 106).
    hl::Click(box, POINT{r.left + 4, (r.top + r.bottom) / 2});
    const RECT& copies = kvp::print::layout::kCopiesBox;
    // Clicking the copies box at its centre, (300, 84), gives it the focus. Up then raises the
    // count from 1 to 2.
    hl::Click(box, POINT{(copies.left + copies.right) / 2, (copies.top + copies.bottom) / 2});
    hl::PressKey(VK_UP);  // two copies
    const char* dir = getenv("KV_SCREENSHOT_DIR");
    fs::path shots = fs::path(dir && dir[0] ? dir : "screenshots") / "platform";
    fs::create_directories(shots);
    EXPECT_TRUE(kvp::SaveWindowPng(box, (shots / "print-dialog.png").c_str()));
    const RECT& ok = kvp::print::layout::kOk;
    hl::Click(box, POINT{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(shown);
  // No destination is set on the recording backend, so the PDF printer is the only printer and is
  // chosen.
  EXPECT_EQ(dlg.GetDeviceName(), kvp::print::kPdfPrinterName);
  LPDEVMODE dm = dlg.GetDevMode();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm->dmCopies, 2);
  EXPECT_EQ(dlg.GetCopies(), 2);
  // With PD_USEDEVMODECOPIESANDCOLLATE the count lives in the DEVMODE. GetCopies reads 2 from
  // there, while m_pd.nCopies stays 1.
  EXPECT_EQ(dlg.m_pd.nCopies, 1);
  HDC dc = dlg.GetPrinterDC();
  ASSERT_NE(dc, 0u);
  const int w = GetDeviceCaps(dc, HORZRES);
  const int h = GetDeviceCaps(dc, VERTRES);
  // Landscape swaps the A4 dots: 7016 wide by 4961 tall.
  EXPECT_EQ(w, 7016);
  EXPECT_EQ(h, 4961);
  // MM_TEXT works in dots: a clip box of the whole page.
  RECT clip;
  GetClipBox(dc, &clip);
  EXPECT_EQ(CRect(clip), CRect(0, 0, w, h));
  DOCINFO info{sizeof(DOCINFO), "Dravix Scope", nullptr, nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  StartPage(dc);
  // A title font 1/36 of the page height, -137 dots here. The title band at 290 has the same
  // height.
  HFONT font = CreateFont(-h / 36, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  RECT title{0, 0, w, h / 36};
  DrawText(dc, "Dravix Scope - Oscilloscope chart", -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(font);
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(0, 0, 0));
  old = SelectObject(dc, pen);
  // The chart frame spans 10%–90% of the width and 20%–90% of the height, in dots.
  Rectangle(dc, w / 10, h / 5, w * 9 / 10, h * 9 / 10);
  SelectObject(dc, old);
  DeleteObject(pen);
  EndPage(dc);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // DoModal leaves both handles for the caller to free.
  GlobalFree(dlg.m_pd.hDevMode);
  GlobalFree(dlg.m_pd.hDevNames);

  // LastPdfFile names the document just written.
  const fs::path pdf = kvp::print::LastPdfFile();
  ASSERT_TRUE(fs::exists(pdf));
  fs::copy_file(pdf, ArtifactDir() / "landscape.pdf", fs::copy_options::overwrite_existing);
  if (!kvtest::HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils not installed";
  const std::string info2 = kvtest::CommandOutput("pdfinfo '" + pdf.string() + "'");
  EXPECT_EQ(Field(info2, "Page size"), "841.92 x 595.32 pts (A4)") << info2;  // wider than tall
  EXPECT_EQ(Field(info2, "Pages"), "1") << info2;
}

fs::path PlatformScreenshot(const char* name) {
  // Uses the same screenshot folder rule as the landscape test: KV_SCREENSHOT_DIR, or
  // "screenshots", then "platform", created on demand.
  const char* dir = getenv("KV_SCREENSHOT_DIR");
  fs::path shots = fs::path(dir && dir[0] ? dir : "screenshots") / "platform";
  fs::create_directories(shots);
  return shots / name;
}

// A key as the user presses it: the key, its modifiers and the character it types.
struct Key {
  UINT vk;
  UINT modifiers = 0;
  char ch = 0;
};
// Enter and Space also carry the character they type, and PressKey is given it. Tab, Shift+Tab, Up
// and Down pass no character.
const Key kTab{VK_TAB}, kBackTab{VK_TAB, MOD_SHIFT}, kUp{VK_UP}, kDown{VK_DOWN}, kEnter{VK_RETURN, 0, '\r'},
    kSpace{VK_SPACE, 0, ' '};

void Press(const Key& k) { hl::PressKey(k.vk, k.modifiers, k.ch); }

// The print set-up dialog over two printers: the print server's default first, then the PDF folder.
class PrintDialogKeys : public Printing {
 protected:
  void SetUp() override {
    Printing::SetUp();
    // Gives the dialog two printers: "Office" from the server, listed first as the default, then
    // the PDF folder.
    cups_.destination = "Office";
  }
  // The id of the control that holds the focus in the open dialog (0: none of its controls).
  static int FocusedId(HWND box) {
    HWND focus = ::GetFocus();
    // Counts only direct children of the dialog, so focus anywhere else, or nowhere, reads as 0.
    return focus && ::GetParent(focus) == box ? ::GetDlgCtrlID(focus) : 0;
  }
  // The push button that wears the default frame (0: none).
  static int FramedButton(HWND box) {
    // Only OK and Cancel are checked. If neither has BS_DEFPUSHBUTTON, the result is 0.
    for (int id : {IDOK, IDCANCEL}) {
      if ((::GetWindowLong(::GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return id;
    }
    return 0;
  }

  kvp::HeadlessWorld world;
};

TEST_F(PrintDialogKeys, TabAndShiftTabWalkTheControlsAndTheDefaultFrameFollows) {
  using namespace kvp::print::layout;
  struct Step {
    const char* name;
    Key key;
    int focus;   // the control focused afterwards
    int framed;  // the button that wears the default frame afterwards
  };
  // The orientation pair is one tab stop that lands on whichever button is checked. Cancel wears
  // the default frame only while it has the focus.
  const Step steps[] = {
      {"Tab from the printer list to the orientation checked", kTab, kIdPortrait, IDOK},
      {"Tab to the copies", kTab, kIdCopies, IDOK},
      {"Tab to OK", kTab, IDOK, IDOK},
      {"Tab to Cancel, which takes the frame", kTab, IDCANCEL, IDCANCEL},
      {"Tab wraps to the printer list, the frame back on OK", kTab, kIdPrinter, IDOK},
      {"Shift+Tab wraps back to Cancel", kBackTab, IDCANCEL, IDCANCEL},
      {"Shift+Tab to OK", kBackTab, IDOK, IDOK},
      {"Shift+Tab to the copies", kBackTab, kIdCopies, IDOK},
      {"Shift+Tab to the orientation", kBackTab, kIdPortrait, IDOK},
      {"Down checks and focuses landscape", kDown, kIdLandscape, IDOK},
      {"Shift+Tab leaves the group for the printer list", kBackTab, kIdPrinter, IDOK},
      {"Tab comes back to the orientation now checked", kTab, kIdLandscape, IDOK},
  };
  std::vector<std::string> walked;
  hl::RunInLoop([&] {
    HWND box = kvp::print::OpenPrintDialogWindow();
    ASSERT_NE(box, 0u);
    EXPECT_EQ(FocusedId(box), kIdPrinter) << "the dialog opens on the printer list";
    for (const Step& step : steps) {
      Press(step.key);
      walked.push_back(step.name);
      EXPECT_EQ(FocusedId(box), step.focus) << step.name;
      EXPECT_EQ(FramedButton(box), step.framed) << step.name;
    }
    // Escape ends the dialog, so the DoModal below returns IDCANCEL.
    hl::PressKey(VK_ESCAPE);
  });
  CPrintDialog dlg(TRUE);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Every step ran, so no ASSERT cut the lambda short.
  EXPECT_EQ(walked.size(), std::size(steps));
}

TEST_F(PrintDialogKeys, PrinterAndOrientationChosenByKeysAlone) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool ok;
    const char* printer;  // what the dialog's result names
    short orientation;
    int copies;
  };
  // A digit key that types its character into the copies box.
  const Key three{'3', 0, '3'};
  // Down in the list moves from "Office" to the PDF printer. Down in the orientation group moves
  // to landscape, and from landscape wraps back to portrait.
  const Case cases[] = {
      {"Down in the list, Tab, Down in the options, Enter prints", {kDown, kTab, kDown, kEnter}, true,
       kvp::print::kPdfPrinterName, DMORIENT_LANDSCAPE, 1},
      {"Space on the focused OK, two copies by Up", {kDown, kTab, kDown, kTab, kUp, kTab, kSpace}, true,
       kvp::print::kPdfPrinterName, DMORIENT_LANDSCAPE, 2},
      {"Up in the list goes back, Down twice in the options wraps to portrait",
       {kDown, kUp, kTab, kDown, kDown, kEnter}, true, "Office", DMORIENT_PORTRAIT, 1},
      {"digits typed over the copies", {kTab, kTab, three, kEnter}, true, "Office", DMORIENT_PORTRAIT, 3},
      {"Enter on the focused Cancel cancels", {kDown, kTab, kDown, kBackTab, kBackTab, kEnter}, false, "", 0, 0},
      {"Space on the focused Cancel cancels", {kDown, kTab, kTab, kTab, kTab, kSpace}, false, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens a new dialog and ends it with its own DoModal.
    hl::RunInLoop([&] {
      HWND box = kvp::print::OpenPrintDialogWindow();
      ASSERT_NE(box, 0u);
      for (const Key& k : c.keys) Press(k);
      // A dialog the keys left open ends the other way than the case expects (an ended one takes
      // nothing more), so the result tells.
      ::PostMessage(box, WM_COMMAND, MAKEWPARAM(c.ok ? IDCANCEL : IDOK, 0), 0);
    });
    // PD_USEDEVMODECOPIESANDCOLLATE puts the copies into the DEVMODE, which is where GetCopies
    // reads them.
    CPrintDialog dlg(TRUE, PD_USEDEVMODECOPIESANDCOLLATE);
    const INT_PTR result = dlg.DoModal();
    if (!c.ok) {
      EXPECT_EQ(result, IDCANCEL);
      // A cancelled dialog hands back no DEVMODE.
      EXPECT_EQ(dlg.m_pd.hDevMode, 0u);
      GlobalFree(dlg.m_pd.hDevMode);
      GlobalFree(dlg.m_pd.hDevNames);
      continue;
    }
    EXPECT_EQ(result, IDOK);
    // After a failed expectation, the DEVMODE checks would only add noise, so the case stops.
    if (result != IDOK) continue;
    EXPECT_EQ(dlg.GetDeviceName(), c.printer);
    LPDEVMODE dm = dlg.GetDevMode();
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->dmOrientation, c.orientation);
    GlobalUnlock(dlg.m_pd.hDevMode);
    EXPECT_EQ(dlg.GetCopies(), c.copies);
    GlobalFree(dlg.m_pd.hDevMode);
    GlobalFree(dlg.m_pd.hDevNames);
  }
  // Only choosing in the dialog: nothing was submitted to the server and nothing was written to
  // the folder.
  EXPECT_TRUE(cups_.jobs.empty());
  EXPECT_TRUE(FilesIn(folder_).empty());
}

TEST_F(PrintDialogKeys, ScreenshotWithTheFocusOnTheOrientation) {
  hl::RunInLoop([&] {
    HWND box = kvp::print::OpenPrintDialogWindow();
    ASSERT_NE(box, 0u);
    Press(kDown);
    Press(kTab);
    Press(kDown);
    EXPECT_EQ(FocusedId(box), kvp::print::layout::kIdLandscape);
    EXPECT_TRUE(kvp::SaveWindowPng(box, PlatformScreenshot("print-dialog-focus-orientation.png").c_str()));
    hl::PressKey(VK_ESCAPE);
  });
  CPrintDialog dlg(TRUE);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(Printing, CancelGivesNoDcAndPrintsNothing) {
  kvp::HeadlessWorld world;
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC;
  hl::RunInLoop([&] { hl::PressKey(VK_ESCAPE); });
  EXPECT_FALSE(PrintDlg(&pd));
  // An extended error of 0 marks a cancel by the user, as opposed to a failure.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(pd.hDC, 0u);
  EXPECT_EQ(pd.hDevMode, 0u);
  // The close box cancels as well; Enter confirms.
  hl::RunInLoop([&] { ::PostMessage(kvp::print::OpenPrintDialogWindow(), WM_CLOSE, 0, 0); });
  EXPECT_FALSE(PrintDlg(&pd));
  // Enter confirms the preset printer. The DC it returns has no document started, so nothing is
  // written.
  hl::RunInLoop([&] { hl::PressKey(VK_RETURN); });
  EXPECT_TRUE(PrintDlg(&pd));
  EXPECT_NE(pd.hDC, 0u);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  EXPECT_TRUE(FilesIn(folder_).empty());
}

TEST_F(Printing, NoCupsAndAnEmptyFolderMeansNoDefaultPrinter) {
  const std::string empty;
  // The recording backend has no destination and the folder value is empty, so there is no printer
  // at all.
  SetPdfFolder(&empty);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  EXPECT_FALSE(PrintDlg(&pd));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEFAULTPRN));
  EXPECT_EQ(pd.hDC, 0u);
  CPrintDialog dlg(FALSE);
  EXPECT_FALSE(dlg.GetDefaults());
  EXPECT_EQ(dlg.GetPrinterDC(), 0u);
  // A wrong record size is told apart.
  PRINTDLG bad{};
  // 12 is not sizeof(PRINTDLG), so PrintDlg refuses the record before doing anything.
  bad.lStructSize = 12;
  EXPECT_FALSE(PrintDlg(&bad));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(Printing, MissingFolderValueMeansTheDocumentsFolder) {
  SetPdfFolder(nullptr);
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  // With no PdfFolder value, the folder is $HOME/Documents.
  EXPECT_EQ(kvp::print::PdfFolder(), std::string(home) + "/Documents");
}

TEST_F(Printing, CupsDefaultDestinationTakesTheJob) {
  cups_.destination = "Office";
  cups_.letter = true;
  CPrintDialog dlg(FALSE);
  ASSERT_TRUE(dlg.GetDefaults());
  EXPECT_EQ(dlg.GetDeviceName(), "Office");
  HDC dc = dlg.GetPrinterDC();
  ASSERT_NE(dc, 0u);
  // Letter at 600 dpi: 8.5 in × 600 = 5100 and 11 in × 600 = 6600.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100);  // Letter at 600 dpi
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 6600);
  DOCINFO info{sizeof(DOCINFO), "Dravix Scope Report", nullptr, nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  StartPage(dc);
  TextOut(dc, 100, 100, "report", 6);
  EndPage(dc);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  ASSERT_EQ(cups_.jobs.size(), 1u);
  EXPECT_EQ(cups_.jobs[0].destination, "Office");
  EXPECT_EQ(cups_.jobs[0].title, "Dravix Scope Report");
  EXPECT_TRUE(cups_.jobs[0].fileExisted);
  EXPECT_EQ(cups_.jobs[0].head, "%PDF-");
  // The spool file existed when Submit ran but is removed once the job is handed over. It never
  // goes to the PDF folder either.
  EXPECT_FALSE(fs::exists(cups_.jobs[0].file));  // the spool copy is gone
  EXPECT_TRUE(FilesIn(folder_).empty());
  GlobalFree(dlg.m_pd.hDevMode);
  GlobalFree(dlg.m_pd.hDevNames);
}

TEST_F(Printing, AbortedOrAbandonedDocumentsLeaveNothing) {
  cups_.destination = "Office";
  struct Case {
    const char* printer;
    bool deleteInstead;  // the DC is deleted mid-document instead of AbortDoc
  };
  // The first case aborts a print-server job and the second aborts a PDF job. The third drops the
  // PDF DC mid-document with no AbortDoc at all.
  for (Case c : {Case{"Office", false}, Case{kvp::print::kPdfPrinterName, false},
                 Case{kvp::print::kPdfPrinterName, true}}) {
    HDC dc = CreateDC("winspool", c.printer, nullptr, nullptr);
    ASSERT_NE(dc, 0u) << c.printer;
    DOCINFO info{sizeof(DOCINFO), "aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    StartPage(dc);
    TextOut(dc, 100, 100, "never", 5);
    EndPage(dc);
    if (!c.deleteInstead) {
      EXPECT_GT(AbortDoc(dc), 0);
      // After AbortDoc, no document is open, so EndDoc fails.
      EXPECT_EQ(EndDoc(dc), SP_ERROR);  // nothing left to end
    }
    DeleteDC(dc);
    // A deleted DC handle is dead: page calls on it fail rather than restart a document.
    EXPECT_EQ(StartPage(dc), SP_ERROR);
  }
  // A DC made afterwards sweeps the abandoned job away without writing it.
  DeleteDC(CreateDC("winspool", kvp::print::kPdfPrinterName, nullptr, nullptr));
  EXPECT_TRUE(cups_.jobs.empty());
  EXPECT_TRUE(FilesIn(folder_).empty());
  // An unknown printer name gives no DC.
  EXPECT_EQ(CreateDC("winspool", "No such printer", nullptr, nullptr), 0u);
}

TEST_F(Printing, DocumentsOfTheSameNameNeverOverwriteEachOther) {
  for (int i = 0; i < 3; ++i) {
    HDC dc = CreateDC("winspool", kvp::print::kPdfPrinterName, nullptr, nullptr);
    // A slash in the title is turned into "_" in the file name. Three documents with the same
    // title still make three separate files.
    DOCINFO info{sizeof(DOCINFO), "Same/Name", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    StartPage(dc);
    EndPage(dc);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
  }
  auto files = FilesIn(folder_);
  ASSERT_EQ(files.size(), 3u);
  for (const auto& f : files) {
    EXPECT_EQ(f.filename().string().rfind("Same_Name ", 0), 0u) << f;
    // A file larger than 100 bytes, so each one holds a written document and is not an empty
    // placeholder.
    EXPECT_GT(fs::file_size(f), 100u);
  }
}

TEST(GlobalMemory, BlocksLockSizeAndFree) {
  // GHND memory comes back zeroed, and GlobalSize reports the exact 40 bytes asked for.
  HGLOBAL mem = GlobalAlloc(GHND, 40);
  ASSERT_NE(mem, 0u);
  EXPECT_EQ(GlobalSize(mem), 40u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(mem));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[39], 0);  // zero-initialised
  EXPECT_EQ(GlobalLock(mem), bytes);  // never moves
  EXPECT_TRUE(GlobalUnlock(mem));     // one lock remains
  EXPECT_FALSE(GlobalUnlock(mem));
  // Freeing returns 0 on success. A second free at 601 fails by returning the handle itself.
  EXPECT_EQ(GlobalFree(mem), 0u);
  EXPECT_EQ(GlobalLock(mem), nullptr);  // a freed handle fails cleanly
  EXPECT_EQ(GlobalSize(mem), 0u);
  EXPECT_EQ(GlobalFree(mem), mem);
}

}  // namespace
