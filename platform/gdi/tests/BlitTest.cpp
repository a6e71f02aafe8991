// Bitmaps, memory DCs, block transfers, colour keys, image lists and icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kvtest/Canvas.h>

using gditest::Canvas;
using gditest::kBackground;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// One step below pure red in the red channel only, so a colour-keyed copy can show that the key
// must match exactly.
constexpr COLORREF kNearRed = RGB(254, 0, 0);

// A 32-bit bitmap from a picture: one character per pixel, by the legend.
HBITMAP Picture(const std::vector<std::string>& rows) {
  // Legend: 'R', 'G', 'M' and 'n' give their colours and any other character, such as '.', gives
  // black; for example 'R' becomes 0x00FF0000.
  auto pixel = [](char ch) -> uint32_t {
    COLORREF c = ch == 'R' ? kRed : ch == 'G' ? kGreen : ch == 'M' ? kMagenta : ch == 'n' ? kNearRed : RGB(0, 0, 0);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);  // B, G, R, A bytes in memory
  };
  std::vector<uint32_t> bits;
  for (const auto& row : rows)
    for (char ch : row) bits.push_back(pixel(ch));
  // The width comes from the first row, so every row must be as long as it and there must be at
  // least one row; the pixels go in row by row from the top.
  return CreateBitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1, 32, bits.data());
}

TEST(Blit, BitBltCopiesAMemoryDcOntoTheWindow) {
  Canvas c(30, 30);
  HDC mem = CreateCompatibleDC(c.dc());
  HBITMAP bmp = CreateCompatibleBitmap(c.dc(), 10, 6);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Selecting returns the object it replaces, which is selected back before the bitmap is deleted.
  ASSERT_NE(old, 0u);
  HBRUSH brush = CreateSolidBrush(kRed);
  RECT r{0, 0, 10, 6};
  FillRect(mem, &r, brush);
  ASSERT_TRUE(BitBlt(c.dc(), 5, 7, 10, 6, mem, 0, 0, SRCCOPY));
  RECT ink;
  // The 10 by 6 block gives 60 inked pixels, and its bounds run from (5, 7) to (15, 13) with the
  // right and bottom edges exclusive.
  EXPECT_EQ(c.CountInk(RECT{0, 0, 30, 30}, kBackground, &ink), 60);
  EXPECT_EQ(CRect(ink), CRect(5, 7, 15, 13));
  EXPECT_EQ(c.At(5, 7), kRed);
  BITMAP bm{};
  EXPECT_EQ(GetObject(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 10);
  EXPECT_EQ(bm.bmHeight, 6);
  SelectObject(mem, old);
  DeleteObject(brush);
  DeleteObject(bmp);
  DeleteDC(mem);
}

// A copy lands where the destination's origins put it, within its clip and its surface; what it
// takes from outside the source's bitmap is black. Each pixel of the window against that model.
TEST(Blit, BitBltHonoursOriginsClipsAndEdges) {
  constexpr int kSrcW = 6, kSrcH = 4;
  // Every source pixel has its own non-black colour (red 5 to 205, green 7 to 187), so a misplaced
  // pixel or one of the black fill shows as a mismatch.
  auto source = [](int x, int y) { return RGB(40 * x + 5, 60 * y + 7, 200); };
  const struct {
    const char* what;
    POINT origin;      // the window's client in its surface
    RECT baseClip;     // surface coordinates
    POINT viewport;    // the destination's viewport origin
    RECT userClip;     // logical; empty: none
    int x, y, sx, sy;  // destination and source corners
    int w, h;
  } cases[] = {
      {"plain", {0, 0}, {0, 0, 20, 16}, {0, 0}, {0, 0, 0, 0}, 3, 2, 0, 0, kSrcW, kSrcH},
      {"a part of the source", {0, 0}, {0, 0, 20, 16}, {0, 0}, {0, 0, 0, 0}, 3, 2, 2, 1, 3, 2},
      {"the window within its surface", {4, 3}, {0, 0, 24, 19}, {0, 0}, {0, 0, 0, 0}, 3, 2, 0, 0, kSrcW, kSrcH},
      {"a viewport origin", {0, 0}, {0, 0, 20, 16}, {5, 4}, {0, 0, 0, 0}, 3, 2, 0, 0, kSrcW, kSrcH},
      {"a clip of the window", {2, 1}, {4, 3, 9, 8}, {0, 0}, {0, 0, 0, 0}, 1, 1, 0, 0, kSrcW, kSrcH},
      {"a clip of the caller", {0, 0}, {0, 0, 20, 16}, {0, 0}, {4, 3, 7, 5}, 3, 2, 0, 0, kSrcW, kSrcH},
      {"past the window's edges", {0, 0}, {0, 0, 20, 16}, {0, 0}, {0, 0, 0, 0}, -2, 13, 0, 0, kSrcW, kSrcH},
      {"from past the source's edges", {0, 0}, {0, 0, 20, 16}, {0, 0}, {0, 0, 0, 0}, 3, 2, -2, 2, kSrcW, kSrcH},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    constexpr int kW = 20, kH = 16;
    Canvas c(kW, kH, k.origin, k.baseClip);
    HDC mem = CreateCompatibleDC(c.dc());
    HBITMAP bmp = CreateCompatibleBitmap(c.dc(), kSrcW, kSrcH);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (int y = 0; y < kSrcH; ++y)
      for (int x = 0; x < kSrcW; ++x) SetPixel(mem, x, y, source(x, y));
    SetViewportOrgEx(c.dc(), k.viewport.x, k.viewport.y, nullptr);
    // An empty rectangle in the table means no caller clip, so nothing is intersected.
    const bool userClip = k.userClip.right > k.userClip.left;
    if (userClip) IntersectClipRect(c.dc(), k.userClip.left, k.userClip.top, k.userClip.right, k.userClip.bottom);
    ASSERT_TRUE(BitBlt(c.dc(), k.x, k.y, k.w, k.h, mem, k.sx, k.sy, SRCCOPY));
    int wrong = 0;
    // The scan starts at minus the origin so it covers the whole surface, including pixels left of
    // and above the client. It stops after three mismatches to keep the failure output short.
    for (int y = -k.origin.y; y < kH && wrong < 3; ++y) {
      for (int x = -k.origin.x; x < kW && wrong < 3; ++x) {
        // Client pixel (x, y); the box and the caller's clip in client pixels.
        const int bx = x - (k.x + k.viewport.x), by = y - (k.y + k.viewport.y);
        const int sx = x + k.origin.x, sy = y + k.origin.y;  // in the surface
        const bool inBox = bx >= 0 && by >= 0 && bx < k.w && by < k.h;
        const bool inBase = sx >= k.baseClip.left && sx < k.baseClip.right && sy >= k.baseClip.top && sy < k.baseClip.bottom;
        // The caller's clip is logical, so the viewport origin shifts it into client pixels just
        // like the box.
        const bool inUser = !userClip || (x >= k.userClip.left + k.viewport.x && x < k.userClip.right + k.viewport.x &&
                                          y >= k.userClip.top + k.viewport.y && y < k.userClip.bottom + k.viewport.y);
        if (sx >= kW + k.origin.x || sy >= kH + k.origin.y) continue;
        COLORREF expected = kBackground;
        if (inBox && inBase && inUser) {
          const int px = k.sx + bx, py = k.sy + by;
          // In "from past the source's edges", sx = -2 makes the first two box columns read x = -2
          // and -1. sy = 2 makes the last two rows read y = 4 and 5, past the 4 source rows, so
          // all of these must be black.
          expected = px >= 0 && py >= 0 && px < kSrcW && py < kSrcH ? source(px, py) : RGB(0, 0, 0);
        }
        if (c.SurfaceAt(sx, sy) != expected) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << c.SurfaceAt(sx, sy) << " not " << expected;
          ++wrong;
        }
      }
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  }
}

TEST(Blit, ABitmapIsSelectedIntoOneDcAtATime) {
  HDC a = CreateCompatibleDC(0);
  HDC b = CreateCompatibleDC(0);
  HBITMAP bmp = CreateCompatibleBitmap(a, 4, 4);
  HGDIOBJ oldA = SelectObject(a, bmp);
  EXPECT_NE(oldA, 0u);
  // While DC a holds the bitmap, selecting it into b fails and returns 0.
  EXPECT_EQ(SelectObject(b, bmp), 0u);
  SelectObject(a, oldA);
  EXPECT_NE(SelectObject(b, bmp), 0u);
  DeleteDC(b);  // deleting the DC frees the bitmap for others
  EXPECT_NE(SelectObject(a, bmp), 0u);
  DeleteDC(a);
  DeleteObject(bmp);
  // A zero height and an oversized width are both refused with a null bitmap.
  EXPECT_EQ(CreateCompatibleBitmap(0, 0, 5), 0u);
  EXPECT_EQ(CreateCompatibleBitmap(0, 100000, 5), 0u);
}

TEST(Blit, ColourKeyedCopyLeavesOutPureRedOnly) {
  Canvas c(10, 4);
  HDC mem = CreateCompatibleDC(c.dc());
  HBITMAP bmp = Picture({"RGnR", "GRRG"});
  HGDIOBJ old = SelectObject(mem, bmp);
  // The 4 by 2 picture lands at (2, 1). Its 'R' pixels must leave the background showing, while
  // its 'G' and 'n' pixels must be drawn.
  ASSERT_TRUE(TransparentBlt(c.dc(), 2, 1, 4, 2, mem, 0, 0, 4, 2, RGB(255, 0, 0)));
  EXPECT_EQ(c.At(2, 1), kBackground);
  EXPECT_EQ(c.At(3, 1), kGreen);
  EXPECT_EQ(c.At(4, 1), kNearRed);  // only the exact key is transparent
  EXPECT_EQ(c.At(5, 1), kBackground);
  // In these expected rows '#' stands where the pixel equals the colour passed. Row 2 holds "GRRG"
  // at columns 2 to 5, so only columns 2 and 5 differ from the background.
  EXPECT_EQ(c.Row(2, 0, 10, kBackground), "##.##.####");
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

TEST(Blit, ImageListCutsTheStripAndDrawsWithoutTheMagentaKey) {
  Canvas c(20, 10);
  HBITMAP strip = Picture({"MGGMRRRR", "GGGGRMMR"});
  HIMAGELIST list = ImageList_Create(4, 2, ILC_COLOR32 | ILC_MASK, 2, 1);
  ASSERT_NE(list, 0u);
  // The 8-wide strip is cut into two 4-wide images, and the first of them gets index 0.
  EXPECT_EQ(ImageList_AddMasked(list, strip, kMagenta), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  ASSERT_TRUE(ImageList_Draw(list, 1, c.dc(), 3, 4, ILD_TRANSPARENT));
  // Image 1 is the right half, "RRRR" over "RMMR". Drawn at (3, 4), its magenta pixels at columns
  // 4 and 5 of row 5 stay as background.
  EXPECT_EQ(c.Row(4, 0, 10, kRed), "...####...");
  EXPECT_EQ(c.Row(5, 0, 10, kRed), "...#..#...");
  EXPECT_EQ(c.At(4, 5), kBackground);
  // Only indices 0 and 1 exist, so drawing index 2 fails.
  EXPECT_FALSE(ImageList_Draw(list, 2, c.dc(), 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  DeleteObject(strip);
}

TEST(Blit, IconDrawsItsColourThroughItsMask) {
  Canvas c(10, 10);
  HBITMAP color = Picture({"GGG", "GRG"});
  // Only the two 'M' pixels in the bottom row are transparent. They hide the colour bitmap's 'G'
  // and 'R' there, so only the green at column 4 of row 3 is drawn.
  HBITMAP mask = Picture({"...", "MM."});  // non-black mask pixels are transparent
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, 0u);
  ASSERT_TRUE(DrawIcon(c.dc(), 2, 2, icon));
  EXPECT_EQ(c.Row(2, 0, 6, kGreen), "..###.");
  EXPECT_EQ(c.Row(3, 0, 6, kBackground), "####.#");
  EXPECT_EQ(c.At(4, 3), kGreen);
  EXPECT_NE(kvp::IconSurface(icon), nullptr);
  EXPECT_TRUE(DestroyIcon(icon));
  // Once the icon is destroyed, its handle no longer draws.
  EXPECT_FALSE(DrawIcon(c.dc(), 2, 2, icon));
  DeleteObject(color);
  DeleteObject(mask);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  // A write callback for cairo's PNG stream: each chunk is appended to the string passed as the
  // closure, and the write never reports an error.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

TEST(Blit, BitmapFromPngBytes) {
  // A 3 by 2 all-green PNG is made in memory, so the test needs no image file.
  cairo_surface_t* art = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
  cairo_t* cr = cairo_create(art);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(art, AppendBytes, &png);
  cairo_surface_destroy(art);

  HBITMAP bmp = kvp::CreateBitmapFromPng(png.data(), png.size());
  ASSERT_NE(bmp, 0u);
  BITMAP bm{};
  GetObject(bmp, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  Canvas c(5, 5);
  HDC mem = CreateCompatibleDC(c.dc());
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(c.dc(), 0, 0, 3, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(2, 1), kGreen);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);

  // Half of the PNG's bytes must yield no bitmap, just as bytes that are no PNG at all do.
  EXPECT_EQ(kvp::CreateBitmapFromPng(png.data(), png.size() / 2), 0u) << "a cut PNG is refused";
  EXPECT_EQ(kvp::CreateBitmapFromPng("not a png", 9), 0u);
}

}  // namespace
