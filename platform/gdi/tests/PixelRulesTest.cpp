// The pixel conventions the painting code relies on.
#include <gtest/gtest.h>

#include <algorithm>

#include <kvtest/Canvas.h>

using gditest::Canvas;
using gditest::kBackground;

namespace {

// Pen and brush colours, kept apart from each other and from the background, so a Row or Column
// read for one colour tells outline pixels from fill pixels.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Selects a red pen of the given style and width and a blue solid brush into dc for the life of
// the object, keeping what they replaced; shape calls made meanwhile draw red outlines and blue
// fills.
struct Objects {
  explicit Objects(HDC dc, int penStyle = PS_SOLID, int penWidth = 1) : dc_(dc) {
    pen_ = CreatePen(penStyle, penWidth, kRed);
    brush_ = CreateSolidBrush(kBlue);
    oldPen_ = SelectObject(dc, pen_);
    oldBrush_ = SelectObject(dc, brush_);
  }
  // Puts the replaced pen and brush back before deleting this object's own, so neither is deleted
  // while still selected in dc_; this also drops any pen a test selected in between.
  ~Objects() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    DeleteObject(pen_);
    DeleteObject(brush_);
  }
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ oldPen_, oldBrush_;
};

// RECT {2, 3, 7, 9} fills columns 2..6 and rows 3..8: five by six, the 30 pixels counted below,
// with column 7 and row 9 untouched.
TEST(PixelRules, FillRectCoversLeftTopButNotRightBottom) {
  Canvas c(20, 20);
  HBRUSH brush = CreateSolidBrush(kBlue);
  RECT r{2, 3, 7, 9};
  ASSERT_TRUE(FillRect(c.dc(), &r, brush));
  EXPECT_EQ(c.Row(5, 0, 10, kBlue), "..#####...");
  EXPECT_EQ(c.Column(4, 0, 12, kBlue), "...######...");
  EXPECT_EQ(c.CountInk(RECT{0, 0, 20, 20}), 5 * 6);
  DeleteObject(brush);
}

// With a one-pixel pen the outline takes columns 2 and 7 and rows 3 and 8, the last column and row
// before the box's right and bottom.
TEST(PixelRules, RectangleOutlineLiesInsideTheRectangle) {
  Canvas c(20, 20);
  Objects o(c.dc());
  ASSERT_TRUE(Rectangle(c.dc(), 2, 3, 8, 9));
  // Outline on columns 2..7 and rows 3..8; the inside is brush-filled; nothing reaches 8 or 9.
  EXPECT_EQ(c.Row(3, 0, 10, kRed), "..######..");
  EXPECT_EQ(c.Row(8, 0, 10, kRed), "..######..");
  EXPECT_EQ(c.Row(5, 0, 10, kRed), "..#....#..");
  EXPECT_EQ(c.Row(5, 0, 10, kBlue), "...####...");
  RECT ink;
  // The ink box ends one past the last ink, so an outline ending at column 7 and row 8 gives right
  // 8 and bottom 9, the very box passed to Rectangle.
  c.CountInk(RECT{0, 0, 20, 20}, kBackground, &ink);
  EXPECT_EQ(ink.left, 2);
  EXPECT_EQ(ink.top, 3);
  EXPECT_EQ(ink.right, 8);
  EXPECT_EQ(ink.bottom, 9);
}

// Without an outline the fill of (2, 2, 8, 8) still stops before the right and bottom edge:
// columns and rows 2..6, five by five, so 25 pixels, with row 2 blue from column 2.
TEST(PixelRules, RectangleWithoutPenFillsOnePixelLess) {
  Canvas c(20, 20);
  Objects o(c.dc());
  // NULL_PEN replaces the red pen; Objects still restores the DC's original pen on scope exit
  // because it saved that at construction.
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  Rectangle(c.dc(), 2, 2, 8, 8);
  EXPECT_EQ(c.CountInk(RECT{0, 0, 20, 20}), 5 * 5);
  EXPECT_EQ(c.Row(2, 0, 10, kBlue), "..#####...");
}

// Round shapes stay within [left, right-1] x [top, bottom-1] and touch each side.
TEST(PixelRules, EllipseAndRoundRectStayInsideTheirBox) {
  // Captureless lambdas convert to the plain function pointer draw, so both shapes run through the
  // same checks.
  struct Case {
    const char* name;
    BOOL (*draw)(HDC);
  } cases[] = {
      {"Ellipse", [](HDC dc) { return Ellipse(dc, 3, 4, 23, 18); }},
      {"RoundRect", [](HDC dc) { return RoundRect(dc, 3, 4, 23, 18, 16, 16); }},
  };
  for (const auto& cs : cases) {
    Canvas c(30, 30);
    Objects o(c.dc());
    ASSERT_TRUE(cs.draw(c.dc())) << cs.name;
    RECT ink;
    c.CountInk(RECT{0, 0, 30, 30}, kBackground, &ink);
    // For both shapes the ink box equals the call's box (3, 4, 23, 18) with right and bottom
    // exclusive, so the outline reaches column 22 and row 17 but never 23 or 18.
    EXPECT_EQ(ink.left, 3) << cs.name;
    EXPECT_EQ(ink.top, 4) << cs.name;
    EXPECT_EQ(ink.right, 23) << cs.name;
    EXPECT_EQ(ink.bottom, 18) << cs.name;
    // (13, 11) is the box centre, ((3 + 23) / 2, (4 + 18) / 2), well inside the outline.
    EXPECT_EQ(c.At(13, 11), kBlue) << cs.name;  // filled inside
  }
}

// Each case runs seven pixels from its start, e.g. (2, 2) to (9, 9) draws (2, 2)..(8, 8), so the
// count of 7 holds in every direction and the end point stays background.
TEST(PixelRules, LineToLeavesOutTheEndPointAndMovesThePosition) {
  struct Case {
    POINT from, to;
    POINT lastDrawn, notDrawn;
  } cases[] = {
      {{2, 5}, {9, 5}, {8, 5}, {9, 5}},    // right
      {{9, 5}, {2, 5}, {3, 5}, {2, 5}},    // left
      {{5, 2}, {5, 9}, {5, 8}, {5, 9}},    // down
      {{5, 9}, {5, 2}, {5, 3}, {5, 2}},    // up
      {{2, 2}, {9, 9}, {8, 8}, {9, 9}},    // diagonal
  };
  for (const auto& cs : cases) {
    Canvas c(12, 12);
    Objects o(c.dc());
    MoveToEx(c.dc(), cs.from.x, cs.from.y, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), cs.to.x, cs.to.y));
    EXPECT_EQ(c.At(cs.from.x, cs.from.y), kRed);
    EXPECT_EQ(c.At(cs.lastDrawn.x, cs.lastDrawn.y), kRed);
    EXPECT_EQ(c.At(cs.notDrawn.x, cs.notDrawn.y), kBackground);
    EXPECT_EQ(c.CountInk(RECT{0, 0, 12, 12}), 7);
    POINT cur;
    // MoveToEx reports the previous current position through cur, which LineTo must have moved to
    // the end point.
    MoveToEx(c.dc(), 0, 0, &cur);
    EXPECT_EQ(cur.x, cs.to.x);
    EXPECT_EQ(cur.y, cs.to.y);
  }
}

// Each segment draws from its start up to but not including its end: (2,4)-(15,4) gives 13 pixels,
// (15,4)-(15,12) gives 8 and (15,12)-(4,12) gives 11, so every corner is drawn once, by the
// segment leaving it.
TEST(PixelRules, OnePixelLinesAreCrispFullColourSingleRows) {
  Canvas c(20, 20);
  Objects o(c.dc());
  POINT pts[] = {{2, 4}, {15, 4}, {15, 12}, {4, 12}};
  ASSERT_TRUE(Polyline(c.dc(), pts, 4));
  // Every ink pixel has the pen's exact colour: no half-covered neighbours.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      COLORREF p = c.At(x, y);
      EXPECT_TRUE(p == kRed || p == kBackground) << x << "," << y;
    }
  EXPECT_EQ(c.Row(4, 0, 18, kRed), "..##############..");  // the corner (15,4) belongs to the line
  // Column 15 is inked at rows 4..12: rows 4..11 from the downward segment and row 12 as the start
  // of the last one; rows 3 and 13 stay background.
  EXPECT_EQ(c.Column(15, 3, 14, kRed), ".#########.");
  EXPECT_EQ(c.Row(12, 0, 18, kRed), ".....###########..");  // ends before (4,12)
  EXPECT_EQ(c.CountInk(RECT{0, 0, 20, 20}), 13 + 8 + 11);

  // A trace that stays put at its ends (repeated samples) still draws the first point whole and
  // leaves out the last.
  Canvas flat(20, 4);
  Objects o2(flat.dc());
  POINT trace[] = {{2, 1}, {2, 1}, {10, 1}, {10, 1}};
  Polyline(flat.dc(), trace, 4);
  EXPECT_EQ(flat.Row(1, 0, 12, kRed), "..########..");
  EXPECT_EQ(flat.CountInk(RECT{0, 0, 20, 4}), 8);
}

TEST(PixelRules, WidePensAndStyledPens) {
  {
    Canvas c(30, 10);
    Objects o(c.dc(), PS_SOLID, 2);
    MoveToEx(c.dc(), 2, 5, nullptr);
    LineTo(c.dc(), 20, 5);
    // find gives the index of the first two adjacent red rows in column 10, so 4 means rows 4 and
    // 5 carry the line drawn along y 5.
    EXPECT_EQ(c.Column(10, 0, 10, kRed).find("##"), 4u);  // two rows thick
  }
  {
    Canvas c(40, 4);
    Objects o(c.dc(), PS_DOT, 1);
    // TRANSPARENT leaves the gaps between dots untouched, so the row reads as runs of pen colour
    // and background.
    SetBkMode(c.dc(), TRANSPARENT);
    MoveToEx(c.dc(), 0, 1, nullptr);
    LineTo(c.dc(), 40, 1);
    std::string row = c.Row(1, 0, 12, kRed);
    EXPECT_EQ(row, "###...###...");  // gaps keep the background
  }
  {
    Canvas c(40, 4);
    Objects o(c.dc(), PS_DASH, 1);
    SetBkColor(c.dc(), RGB(0, 255, 0));  // opaque by default: gaps take the background colour
    MoveToEx(c.dc(), 0, 1, nullptr);
    LineTo(c.dc(), 40, 1);
    // (5, 1) lies inside the first dash and (20, 1) inside a gap, which the opaque mode paints
    // with the green background colour.
    EXPECT_EQ(c.At(5, 1), kRed);
    EXPECT_EQ(c.At(20, 1), RGB(0, 255, 0));
  }
}

TEST(PixelRules, PolygonIsClosedAndFilled) {
  Canvas c(20, 20);
  Objects o(c.dc());
  POINT tri[] = {{2, 2}, {16, 2}, {2, 16}};
  ASSERT_TRUE(Polygon(c.dc(), tri, 3));
  // The closing edge from (2, 16) back to (2, 2) passes (2, 10); (14, 14) lies beyond the
  // hypotenuse, where x + y = 28 exceeds 18.
  EXPECT_EQ(c.At(2, 10), kRed);    // closing edge drawn
  EXPECT_EQ(c.At(5, 5), kBlue);    // inside filled
  EXPECT_EQ(c.At(14, 14), kBackground);
}

// BF_RECT draws two rings one pixel wide, the outer at columns and rows 2 and 11, the inner at 3
// and 10, each coloured by the case's system colours for its top and left and for its bottom and
// right.
TEST(PixelRules, DrawEdgeColoursTopLeftAndBottomRight) {
  struct Case {
    UINT edge;
    int outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
  } cases[] = {
      {EDGE_SUNKEN, COLOR_3DSHADOW, COLOR_3DHILIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
      {EDGE_RAISED, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DHILIGHT, COLOR_3DSHADOW},
      {EDGE_BUMP, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
  };
  for (const auto& cs : cases) {
    Canvas c(20, 20);
    RECT r{2, 2, 12, 12};
    ASSERT_TRUE(DrawEdge(c.dc(), &r, cs.edge, BF_RECT));
    EXPECT_EQ(c.At(2, 6), GetSysColor(cs.outerTopLeft)) << cs.edge;
    EXPECT_EQ(c.At(6, 2), GetSysColor(cs.outerTopLeft)) << cs.edge;
    EXPECT_EQ(c.At(11, 6), GetSysColor(cs.outerBottomRight)) << cs.edge;
    EXPECT_EQ(c.At(6, 11), GetSysColor(cs.outerBottomRight)) << cs.edge;
    EXPECT_EQ(c.At(3, 6), GetSysColor(cs.innerTopLeft)) << cs.edge;
    EXPECT_EQ(c.At(10, 6), GetSysColor(cs.innerBottomRight)) << cs.edge;
    EXPECT_EQ(c.At(6, 6), kBackground) << cs.edge;  // the middle is left alone
    // Column 12 is the rectangle's exclusive right edge, so the edge leaves it alone.
    EXPECT_EQ(c.At(12, 6), kBackground) << cs.edge;
  }
}

// A zero-height box still gets both lines of the sunken edge, shadow on row 4 and highlight on row
// 5, each from column 2 to 14: 13 pixels twice, 26 in all.
TEST(PixelRules, ZeroHeightSunkenEdgeIsASeparatorLine) {
  Canvas c(20, 10);
  RECT r{2, 5, 15, 5};
  ASSERT_TRUE(DrawEdge(c.dc(), &r, EDGE_SUNKEN, BF_RECT));
  EXPECT_EQ(c.Row(4, 0, 17, GetSysColor(COLOR_3DSHADOW)), "..#############..");
  EXPECT_EQ(c.Row(5, 0, 17, GetSysColor(COLOR_3DHILIGHT)), "..#############..");
  EXPECT_EQ(c.CountInk(RECT{0, 0, 20, 10}), 26);
}

TEST(PixelRules, FocusRectInvertsDotsAndASecondCallRestores) {
  Canvas c(20, 20);
  RECT r{2, 2, 12, 10};
  ASSERT_TRUE(DrawFocusRect(c.dc(), &r));
  // DrawFocusRect XORs, so each dot takes the background inverted channel by channel as 255 minus
  // each component; the top row has dots at every other column from 2 to 10.
  const COLORREF inverted = RGB(255 - 10, 255 - 20, 255 - 30);
  EXPECT_EQ(c.Row(2, 0, 14, inverted), "..#.#.#.#.#...");
  EXPECT_EQ(c.At(6, 6), kBackground);
  // XORing the same dots a second time restores the background everywhere, so no ink is left.
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.CountInk(RECT{0, 0, 20, 20}), 0);
}

// A window painted again piece by piece, where a sibling slid off it or a strip was invalidated,
// through the paint's clip or through a bitmap of the piece as the off-screen DC paints it: every
// closed shape it holds has the pixels of the same shape painted whole, also where the edge of a
// piece runs through its outline. The clip only picks which pixels change, as GDI's does.
TEST(PixelRules, ClosedShapesPaintedPieceByPieceAreTheShapesPaintedWhole) {
  // 64 divides by neither 3 nor 20 and 40 not by 3, so some runs end in a piece narrower than
  // step, which std::min clamps.
  constexpr int kW = 64, kH = 40;
  struct Case {
    const char* name;
    int penStyle;
    int penWidth;
    void (*draw)(HDC);
  } cases[] = {
      {"a rounded rectangle over the whole window", PS_SOLID, 1, [](HDC dc) { RoundRect(dc, 0, 0, kW, kH, 16, 16); }},
      {"an arrow", PS_SOLID, 1,
       [](HDC dc) {
         const POINT arrow[] = {{30, 24}, {39, 11}, {48, 24}};
         Polygon(dc, arrow, 3);
       }},
      {"an ellipse", PS_SOLID, 1, [](HDC dc) { Ellipse(dc, 5, 3, 59, 37); }},
      {"a rounded rectangle of a 3-pixel pen", PS_SOLID, 3, [](HDC dc) { RoundRect(dc, 4, 4, 60, 36, 12, 12); }},
      {"a dashed polygon on an opaque background", PS_DASH, 1,
       [](HDC dc) {
         const POINT shape[] = {{3, 30}, {20, 2}, {60, 12}, {44, 38}};
         Polygon(dc, shape, 4);
       }},
  };
  // The window's paint: its background, then the shape.
  auto paint = [](HDC dc, const Case& cs) {
    const RECT all{0, 0, kW, kH};
    HBRUSH back = CreateSolidBrush(kBackground);
    FillRect(dc, &all, back);
    DeleteObject(back);
    Objects o(dc, cs.penStyle, cs.penWidth);
    SetBkColor(dc, RGB(0, 255, 0));
    cs.draw(dc);
  };
  for (const Case& cs : cases) {
    Canvas whole(kW, kH);
    // The reference image, painted once per case in a single pass.
    paint(whole.dc(), cs);
    for (const bool bitmap : {false, true}) {
      for (const bool columns : {true, false}) {
        // A step of 1 puts a piece edge between every pair of pixels; with 20 the columns end in a
        // 4-pixel piece (60..64), with 3 the rows end in a 1-pixel piece (39..40).
        for (const int step : {1, 3, 20}) {
          SCOPED_TRACE(testing::Message() << cs.name << (bitmap ? ", through bitmaps" : ", through clips")
                                          << (columns ? ", columns " : ", rows ") << step << " wide");
          Canvas pieces(kW, kH);
          for (int from = 0; from < (columns ? kW : kH); from += step) {
            const RECT piece = columns ? RECT{from, 0, std::min(from + step, kW), kH}
                                       : RECT{0, from, kW, std::min(from + step, kH)};
            const int w = piece.right - piece.left, h = piece.bottom - piece.top;
            if (!bitmap) {
              // SaveDC and RestoreDC undo each piece's IntersectClipRect; without them every clip
              // would intersect the ones before and later pieces would paint nothing.
              const int saved = SaveDC(pieces.dc());
              IntersectClipRect(pieces.dc(), piece.left, piece.top, piece.right, piece.bottom);
              paint(pieces.dc(), cs);
              RestoreDC(pieces.dc(), saved);
              continue;
            }
            // Each piece is drawn into a piece-sized memory bitmap; SetWindowOrgEx maps logical
            // (piece.left, piece.top) to the bitmap's origin, so paint draws in window coordinates
            // and only the piece lands in the buffer.
            HDC mem = CreateCompatibleDC(pieces.dc());
            HBITMAP buffer = CreateCompatibleBitmap(pieces.dc(), w, h);
            HGDIOBJ old = SelectObject(mem, buffer);
            SetWindowOrgEx(mem, piece.left, piece.top, nullptr);
            paint(mem, cs);
            // The source point is in mem's logical coordinates, so piece.left and piece.top read
            // the bitmap from its origin.
            BitBlt(pieces.dc(), piece.left, piece.top, w, h, mem, piece.left, piece.top, SRCCOPY);
            // The old bitmap goes back into mem before the buffer is deleted, and only then the
            // memory DC itself.
            SelectObject(mem, old);
            DeleteObject(buffer);
            DeleteDC(mem);
          }
          int differing = 0;
          POINT first{-1, -1};
          for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
              // differing++ == 0 is true only for the first mismatch in row-major order, whose
              // position the failure message reports.
              if (pieces.At(x, y) != whole.At(x, y) && differing++ == 0) first = POINT{x, y};
            }
          }
          EXPECT_EQ(differing, 0) << "the first at (" << first.x << ", " << first.y << ")";
        }
      }
    }
  }
}

}  // namespace
