// The chart's printout: through the scripted print dialog into a PDF (one landscape page, the
// title, the legend lines of the shown channels and occupied saved scopes, a long name shortened,
// cancel prints nothing), the grid's width by shown divisions and live traces kept inside the grid
// on an image-surface printer, and the saved scope's time per division.
#include "ChartScene.h"

#include <scope/chart/OscChartWnd.h>
#include <scope/SavedScopeFill.h>
#include <scope/ScopeFiles.h>
#include <scope/SignalFile.h>
#include <scope/SavedScopeText.h>

#include <core/ColorScheme.h>
#include <core/MeasureType.h>
#include <core/Reg.h>

#include <kvtest/CoreGlobals.h>
#include <kvtest/HostWindow.h>
#include <kvtest/Screenshots.h>
#include <kvtest/Shell.h>

#include <platform/display.h>
#include <platform/gdi_surface.h>
#include <platform/print.h>
#include <platform/textlog.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace hl = kvp::headless;

class NoCups : public kvp::print::CupsBackend {
 public:
  bool DefaultDestination(kvp::print::CupsDestination*) override { return false; }
  bool Submit(const std::string&, const std::string&, const std::string&, int) override { return false; }
};

const std::string kLongFileName =
    "Ignition secondary, cylinder one, warm engine at idle, before the new plugs were fitted.osg";

class ChartPrintTest : public kvtest::CoreTest {
 protected:
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    chartscene::ResetScopeState();
    chartscene::SetTimeBase(10);
    chartscene::SetVerticalAxes();
    chartscene::SetupStyles();
    before = kvp::print::SetCupsBackend(&cups);
    folder = fs::path(std::getenv("HOME")) / "chart-prints";
    fs::remove_all(folder);
    fs::create_directories(folder);
    CReg().WriteString(HKEY_CURRENT_USER, "SOFTWARE\\KV310Platform\\Printing", "PdfFolder", folder.c_str());
    ASSERT_TRUE(host.CreateTop(0, 0, 440, 340));
    ASSERT_TRUE(chart.Create(&host, CRect(0, 0, 400, 300)));
    chart.ShowWindow(SW_SHOW);
    hl::Pump();
  }
  void TearDown() override {
    kvp::StopTextLog();
    chart.DestroyWindow();
    host.DestroyWindow();
    kvp::print::SetCupsBackend(before);
    chartscene::ResetScopeState();
    kvtest::CoreTest::TearDown();
  }

  // A signal file of channel A in AC coupling (value(i) at 1000 points) saved at `perDivision` and
  // `rate`, written as `name` and opened into the first free saved scope as the open command does.
  void OpenSaved(const std::string& name, int rate, double perDivision, const std::function<double(int)>& value) {
    scope::SignalFile file;
    file.m_nChannelsStored = 1;
    file.m_nSampleRate = rate;
    scope::SignalChannel& a = file.m_Channels[0];
    a.m_bPresent = true;
    a.m_nCoupling = 0;
    a.m_dPerDivision = perDivision;
    a.m_dFullScale = 10 * perDivision;
    a.m_nUnit = 0;
    for (int i = 0; i < 1000; ++i) a.m_Points.push_back({value(i), scope::kPointValid});
    const fs::path path = folder / name;
    const std::vector<uint8_t> bytes = scope::EncodeOsgFile(file);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    scope::SignalFile read;
    ASSERT_TRUE(scope::ReadSignalFile(path.string().c_str(), read).m_bOk);
    fs::remove(path);
    ASSERT_TRUE(scope::LoadIntoSavedScope(read, name.c_str(), fs::path(name).stem().string().c_str()));
  }

  // Channel A on (DC coupling, 2 V/div), B off; 1 ms/div; saved scope C (AC, 500 mV/div) opened
  // from a file with a long name.
  void Scene() {
    GlobalProps& p = GetGlobalProps();
    p.m_bInitialized = 1;
    for (int ch = 0; ch < 2; ++ch) {
      CChannelProps& c = p.m_Channels[ch];
      c.m_Ranges.Add(16.0);
      c.m_Ranges.m_dScale = 1.0;
      c.m_Ranges.m_nUnit = 0;
      c.m_nRangeIndex = 0;
      c.m_nModeEnable = ch == 0 ? 1 : 0;
      c.m_nCoupling = 1;
    }
    p.m_TimeBase.m_Rates.Add(100000.0);
    p.m_TimeBase.m_nSelected = 0;
    p.m_nRecordLength = 2000;
    chartscene::FillTrace(0, chartscene::Sine);
    GetGlobalProps().m_Channels[1].m_nModeEnable = 0;
    OpenSaved(kLongFileName, 100000, 0.5, chartscene::Square);
  }

  // Letters of the legend lines in order, with their colours.
  static std::vector<std::pair<std::string, COLORREF>> LegendLetters() {
    std::vector<std::pair<std::string, COLORREF>> out;
    for (const kvp::DrawnText& t : kvp::DrawnTexts()) {
      if (t.text == "A" || t.text == "B" || t.text == "C" || t.text == "D" || t.text == "E" || t.text == "F") {
        if (t.flags & DT_BOTTOM) continue;  // the level marks' labels
        out.emplace_back(t.text, t.color);
      }
    }
    return out;
  }

  static bool Logged(const std::string& text) {
    for (const kvp::DrawnText& t : kvp::DrawnTexts()) {
      if (t.text == text) return true;
    }
    return false;
  }

  kvp::HeadlessWorld world;
  kvtest::HostWindow host;
  COscChartWnd chart;
  NoCups cups;
  kvp::print::CupsBackend* before = nullptr;
  fs::path folder;
};

TEST_F(ChartPrintTest, OneLandscapePageWithTitleGridAndLegend) {
  Scene();
  kvp::StartTextLog();
  bool asked = false;
  hl::RunInLoop([&] {
    asked = kvp::print::OpenPrintDialogWindow() != 0;
    hl::PressKey(VK_RETURN);
  });
  chart.OnSystemNotify(notify::kFromControlPanel, notify::kPrintChart, 0);
  EXPECT_TRUE(asked);
  const std::string pdf = kvp::print::LastPdfFile();
  ASSERT_FALSE(pdf.empty());
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(fs::path(pdf).parent_path(), folder);

  const auto letters = LegendLetters();
  ASSERT_EQ(letters.size(), 2u) << "channel B is off, the second saved scope empty";
  EXPECT_EQ(letters[0], std::make_pair(std::string("A"), GetSchemeColor(0)));
  EXPECT_EQ(letters[1], std::make_pair(std::string("C"), GetSchemeColor(30)));
  EXPECT_TRUE(Logged("2V/div")) << "DC coupling: no tilde";
  EXPECT_TRUE(Logged("1ms"));
  EXPECT_TRUE(Logged("~500mV/div")) << "AC coupling, saved as the live channels: the tilde";
  EXPECT_TRUE(Logged("500\xB5s")) << "the saved scope's time per division: 1000 / (20 * rate)";
  bool nameLogged = false;
  for (const kvp::DrawnText& t : kvp::DrawnTexts()) {
    if (t.text == kLongFileName) {
      nameLogged = true;
      EXPECT_EQ(t.flags, static_cast<UINT>(DT_SINGLELINE | DT_RIGHT | DT_PATH_ELLIPSIS));
    }
  }
  EXPECT_TRUE(nameLogged);

  if (!kvtest::HaveTool("pdfinfo") || !kvtest::HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
  const std::string info = kvtest::CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("841.92 x 595.32"), std::string::npos) << "landscape A4\n" << info;
  const std::string text = kvtest::CommandOutput("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Dravix Scope - Oscilloscope chart"), std::string::npos) << text;
  EXPECT_NE(text.find("~500mV/div"), std::string::npos) << text;
  EXPECT_NE(text.find("Ignition"), std::string::npos) << text;
  EXPECT_NE(text.find("fitted.osg"), std::string::npos) << "both ends of the file's name stay\n" << text;
  EXPECT_EQ(text.find("warm engine at idle"), std::string::npos) << "the middle is shortened\n" << text;
}

TEST_F(ChartPrintTest, CancelPrintsNothing) {
  Scene();
  const std::string before = kvp::print::LastPdfFile();
  hl::RunInLoop([] { hl::PressKey(VK_ESCAPE); });
  chart.OnSystemNotify(notify::kFromControlPanel, notify::kPrintChart, 0);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(kvp::print::LastPdfFile(), before);
}

// The page drawn on an image surface standing in for the printer, one dot per pixel; its pixels
// as 0xRRGGBB.
struct PageImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

PageImage RenderPage(COscChartWnd& chart, int width, int height, const char* screenshot = nullptr) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  CDC dc;
  dc.Attach(kvp::CreatePrinterDC(surface, 72, SIZE{width, height}));  // one dot per pixel
  chart.DrawPrintedPage(&dc);
  ::DeleteDC(dc.Detach());
  cairo_surface_flush(surface);
  PageImage image;
  image.width = width;
  image.height = height;
  image.pixels.reserve(static_cast<size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
  if (screenshot) cairo_surface_write_to_png(surface, screenshot);
  cairo_surface_destroy(surface);
  return image;
}

// The grid rectangle of a page of W x H dots with `shown` divisions, as the page lays it out.
CRect PrintedGrid(int W, int H, int shown) {
  const int g = static_cast<int>(0.7 * H);
  const int top = H / 36 + H / 50;
  const int left = W / 2 - shown * g / 20;
  return CRect(left, top, left + shown * g / 10, top + g);
}

uint32_t Rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// The page's frame: its left and right edges on the grid's middle row.
struct Page {
  int frameLeft = -1;
  int frameRight = -1;
};

Page DrawOnImage(COscChartWnd& chart, int width, int height, const char* screenshot = nullptr) {
  const PageImage image = RenderPage(chart, width, height, screenshot);
  Page page;
  const int H = height;
  const int y = H / 36 + H / 50 + static_cast<int>(0.7 * H) / 2;
  for (int x = 0; x < width; ++x) {
    if (image.At(x, y) == 0) {
      if (page.frameLeft < 0) page.frameLeft = x;
      page.frameRight = x;
    }
  }
  return page;
}

TEST_F(ChartPrintTest, TheGridIsTwiceAsWideAt20DivisionsAndCentred) {
  const int W = 842, H = 595;  // A4 landscape at 72 dots per inch
  const Page ten = DrawOnImage(chart, W, H);
  chartscene::SetTimeBase(20);
  const Page twenty = DrawOnImage(chart, W, H);
  const int g = static_cast<int>(0.7 * H);
  EXPECT_NEAR(ten.frameRight - ten.frameLeft, g, 6);
  EXPECT_NEAR(twenty.frameRight - twenty.frameLeft, 2 * g, 6);
  EXPECT_NEAR((ten.frameLeft + ten.frameRight) / 2, W / 2, 3);
  EXPECT_NEAR((twenty.frameLeft + twenty.frameRight) / 2, W / 2, 3);
}

TEST_F(ChartPrintTest, PageOfTheLiveSceneForPeople) {
  Scene();
  chartscene::FillTrace(1, chartscene::Square);
  CSavedSignal* c = GetSavedScopes()[0].m_Signals[0];
  c->m_bShowLevel1 = 1;
  c->m_dLevel1 = 2.0;
  GetGlobalProps().m_Styles[GlobalProps::STYLE_LEVEL_B].m_dValue = -3.5;
  GetGlobalProps().m_Channels[1].m_nModeEnable = 1;
  // The E/F scope was saved without a time base (rate 0).
  OpenSaved("no time base.osg", 0, 1.0, [](int i) { return chartscene::Sine(i) / 2 - 1.0; });
  scope::GetScopeState().ScopeRecording = 0;
  scope::GetScopeState().InvertState = 1;
  kvp::StartTextLog();
  DrawOnImage(chart, 1684, 1190, kvtest::ScreenshotPath("scope-print-page").c_str());
  EXPECT_TRUE(Logged("Dravix Scope - Oscilloscope chart"));
  EXPECT_FALSE(Logged("Invert ChA")) << "the invert text stays on the screen";
  const auto letters = LegendLetters();
  ASSERT_EQ(letters.size(), 4u);
  EXPECT_EQ(letters[3], std::make_pair(std::string("E"), GetSchemeColor(32)));
  EXPECT_TRUE(Logged("---"));
  EXPECT_TRUE(Logged("no time base.osg"));
}

// A channel moved off the middle puts a large signal beyond the grid's top or bottom edge; on
// paper its trace stops at the grid's edge as on the screen, and runs neither over the title
// above nor over the legend below. The traces get colours nothing else on the page has, so any
// pixel of theirs outside the grid is one drawn there.
TEST_F(ChartPrintTest, LiveTracesStayInsideTheGrid) {
  const int W = 1684, H = 1190;  // A4 landscape at 144 dots per inch
  const CRect grid = PrintedGrid(W, H, 10);
  const COLORREF colours[2] = {RGB(0xE0, 0x10, 0x90), RGB(0x10, 0x90, 0xE0)};
  struct Case {
    int positionA, positionB;
  } cases[] = {{0, 100}, {100, 0}, {20, 80}, {80, 20}};
  Scene();
  GlobalProps& p = GetGlobalProps();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "positions A " << c.positionA << ", B " << c.positionB);
    ASSERT_TRUE(p.SetChannelPosition(0, c.positionA));
    ASSERT_TRUE(p.SetChannelPosition(1, c.positionB));
    // 2 V per division: +-6 V reach 3 divisions either way of the zero line, +-1 beyond an edge
    // at 20 or 80.
    for (int ch = 0; ch < 2; ++ch) {
      chartscene::FillTrace(ch, [ch](int i) { return (ch == 0 ? 2.0 : -2.0) * chartscene::Sine(i); })->m_crColor =
          colours[ch];
    }
    const PageImage page = RenderPage(chart, W, H);
    for (int ch = 0; ch < 2; ++ch) {
      const uint32_t colour = Rgb(colours[ch]);
      int outside = 0, inside = 0;
      CPoint first(-1, -1);
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          if (page.At(x, y) != colour) continue;
          if (grid.PtInRect(CPoint(x, y))) {
            ++inside;
          } else if (outside++ == 0) {
            first = CPoint(x, y);
          }
        }
      }
      EXPECT_GT(inside, 0) << "channel " << ch << " is drawn in the grid";
      EXPECT_EQ(outside, 0) << "channel " << ch << ": pixels outside the grid " << grid.left << "," << grid.top
                            << " .. " << grid.right << "," << grid.bottom << ", the first at " << first.x << ","
                            << first.y;
    }
  }
}

// The printed page with channel A moved to the top edge and B below the middle, for people: the
// picture of the page and the PDF the print dialog made. A's trace runs beyond the grid's top
// and stops at the frame; the title above stays clear of it.
TEST_F(ChartPrintTest, PageWithAChannelMovedOffTheMiddleForPeople) {
  Scene();
  GlobalProps& p = GetGlobalProps();
  ASSERT_TRUE(p.SetChannelPosition(0, 0));
  ASSERT_TRUE(p.SetChannelPosition(1, 80));
  chartscene::FillTrace(0, [](int i) { return 2.0 * chartscene::Sine(i); });
  chartscene::FillTrace(1, [](int i) { return 2.5 * chartscene::Square(i); });
  RenderPage(chart, 1684, 1190, kvtest::ScreenshotPath("scope-print-page-moved-channel").c_str());

  hl::RunInLoop([] { hl::PressKey(VK_RETURN); });
  chart.OnSystemNotify(notify::kFromControlPanel, notify::kPrintChart, 0);
  const std::string pdf = kvp::print::LastPdfFile();
  ASSERT_FALSE(pdf.empty());
  const char* artifacts = std::getenv("KV_ARTIFACT_DIR");
  ASSERT_NE(artifacts, nullptr);
  fs::create_directories(artifacts);
  fs::copy_file(pdf, fs::path(artifacts) / "scope-print-page-moved-channel.pdf", fs::copy_options::overwrite_existing);

  // The PDF at 72 dots per inch: no reddish pixel of A's trace above the grid, where the title
  // is black.
  if (!kvtest::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils not installed";
  const fs::path ppm = folder / "page";
  kvtest::CommandOutput("pdftoppm -r 72 -singlefile -png '" + pdf + "' '" + ppm.string() + "'");
  cairo_surface_t* png = cairo_image_surface_create_from_png((ppm.string() + ".png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
  const CRect grid = PrintedGrid(width, height, 10);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  int reddish = 0, reddishInGrid = 0;
  for (int y = 0; y < grid.bottom; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      if (((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 140 && (c & 0xFF) < 140) ++(y < grid.top - 3 ? reddish : reddishInGrid);
    }
  }
  cairo_surface_destroy(png);
  EXPECT_GT(reddishInGrid, 0) << "A's trace is on the page";
  EXPECT_EQ(reddish, 0) << "A's trace above the grid, over the title";
}

TEST(SavedScopeText, TimePerDivisionByModeAndRate) {
  kvtest::ResetCoreGlobals();
  CStepScale& grid = GetTimeStepScale();
  grid.m_nSteps = 20;
  grid.m_nCurrentStep = 10;
  struct Case {
    int roll;
    int angle;
    double rate;
    const char* text;
  } cases[] = {
      {0, 0, 100000.0, "500\xB5s"},  // 1000 / (20 * 1e5)
      {1, 0, 100.0, "500ms"},     // 500 / (100 * 10)
      {0, 1, 2.5, "20\xB0"},      // 1000 / (20 * 2.5)
      {0, 1, 3.0, "16\xB0"},      // 16.67 truncated
      {0, 0, 0.0, "---"},         // saved without a time base
      {1, 0, -5.0, "---"},
  };
  for (const Case& c : cases) {
    CSavedScope scope;
    scope.m_bRollMode = c.roll;
    scope.m_bAngleMode = c.angle;
    scope.m_dSampleRate = c.rate;
    EXPECT_EQ(std::string(FormatSavedScopeTimePerDiv(scope)), c.text) << c.rate;
  }
  grid.m_nSteps = 0;
  CSavedScope scope;
  scope.m_dSampleRate = 1000.0;
  EXPECT_EQ(std::string(FormatSavedScopeTimePerDiv(scope)), "---") << "no record divisions";
  kvtest::ResetCoreGlobals();
}

TEST(SavedScopeText, PerDivisionByMagnitude) {
  struct Case {
    double value;
    int unit;
    const char* text;
  } cases[] = {{0.5, 0, "500mV"}, {0.02, 1, "20mA"}, {2.0, 0, "2.000V"}, {50.0, 0, "50.0V"}, {-2.0, 2, "-2.000"}};
  for (const Case& c : cases) {
    CSavedSignal s;
    s.m_dPerDivision = c.value;
    s.m_nUnit = c.unit;
    EXPECT_EQ(std::string(FormatSavedSignalPerDiv(s)), c.text) << c.value;
  }
}

}  // namespace
