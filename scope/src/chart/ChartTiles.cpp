/*
 * Keeps one byte per tile of a grid over a rectangle, a count of marked tiles, and an "all" flag
 * that stands for every tile and makes marking a no-op. Marking clips pixel coordinates to the
 * area, turns them into inclusive tile indices and sets bytes, counting each tile once. Rects
 * turns the bytes into rectangles: runs per row, stacked where rows repeat, then coarser shapes
 * when there are too many. Reset leaves the flag set, so Clear is needed before marks count.
 */
#include "ChartTiles.h"

#include <algorithm>
#include <cstdlib>

namespace chartdraw {

void ChartTiles::Reset(const RECT& area) {
  area_ = area;
  const int width = std::max<int>(area.right - area.left, 0);
  const int height = std::max<int>(area.bottom - area.top, 0);
  // Rounds up, so a partial last tile counts: a width of 100 gives (100 + 31) / 32 = 4 columns.
  cols_ = (width + kTileWidth - 1) / kTileWidth;
  rows_ = (height + kTileHeight - 1) / kTileHeight;
  bits_.assign(static_cast<size_t>(cols_) * rows_, 0);
  marked_ = 0;
  all_ = true;
}

void ChartTiles::MarkAll() { all_ = true; }

void ChartTiles::Clear() {
  std::fill(bits_.begin(), bits_.end(), 0);
  marked_ = 0;
  all_ = false;
}

// Takes inclusive tile indices that must lie inside the grid; MarkBox ensures this by clipping
// first.
void ChartTiles::MarkTiles(int left, int top, int right, int bottom) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      uint8_t& bit = bits_[static_cast<size_t>(row) * cols_ + col];
      if (!bit) {
        bit = 1;
        ++marked_;
      }
    }
  }
}

void ChartTiles::Mark(const RECT& r) { MarkBox(r.left, r.top, r.right, r.bottom); }

void ChartTiles::MarkBox(long long left, long long top, long long right, long long bottom) {
  if (all_) return;
  left = std::max<long long>(left, area_.left);
  top = std::max<long long>(top, area_.top);
  right = std::min<long long>(right, area_.right);
  bottom = std::min<long long>(bottom, area_.bottom);
  // A rectangle that is empty or wholly outside the area marks nothing.
  if (left >= right || top >= bottom) return;
  // Right and bottom are exclusive, hence the -1: with the area starting at 0, pixels 0..32 mark
  // column 0 only, while 0..33 mark columns 0 and 1.
  MarkTiles(static_cast<int>((left - area_.left) / kTileWidth), static_cast<int>((top - area_.top) / kTileHeight),
            static_cast<int>((right - 1 - area_.left) / kTileWidth),
            static_cast<int>((bottom - 1 - area_.top) / kTileHeight));
}

void ChartTiles::MarkSegment(POINT a, POINT b, int pad) {
  if (all_) return;
  // A long slanting line is marked piece by piece, so it marks the tiles along it, not the whole
  // rectangle around it. Points far outside the area (extreme values) are taken as they are.
  const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
  // Each piece spans at most one tile in x and y: dx = 100, dy = 10 gives max(3, 0) + 1 = 4 pieces
  // of 25 pixels.
  const long long pieces = std::max(std::llabs(dx) / kTileWidth, std::llabs(dy) / kTileHeight) + 1;
  auto box = [&](long long x0, long long y0, long long x1, long long y1) {
    // The +1 makes the exclusive right and bottom include the end point's own pixel.
    MarkBox(std::min(x0, x1) - pad, std::min(y0, y1) - pad, std::max(x0, x1) + pad + 1, std::max(y0, y1) + pad + 1);
  };
  // This cap bounds the loop for extreme coordinates, at the cost of one box that covers the whole
  // segment.
  if (pieces > 4096) {
    box(a.x, a.y, b.x, b.y);
    return;
  }
  long long fromX = a.x, fromY = a.y;
  for (long long i = 1; i <= pieces; ++i) {
    // At i = pieces the point is exactly b, and each piece starts where the last ended, so no gap
    // is left.
    const long long toX = a.x + dx * i / pieces, toY = a.y + dy * i / pieces;
    box(fromX, fromY, toX, toY);
    fromX = toX;
    fromY = toY;
  }
}

void ChartTiles::Add(const ChartTiles& other) {
  if (all_) return;
  // Grids over different areas cannot be combined byte by byte, so everything is taken as marked.
  if (other.all_ || other.cols_ != cols_ || other.rows_ != rows_ || other.area_.left != area_.left ||
      other.area_.top != area_.top || other.area_.right != area_.right || other.area_.bottom != area_.bottom) {
    all_ = true;
    return;
  }
  for (size_t i = 0; i < bits_.size(); ++i) {
    if (other.bits_[i] && !bits_[i]) {
      bits_[i] = 1;
      ++marked_;
    }
  }
}

bool ChartTiles::Meets(const ChartTiles& other) const {
  if (Empty() || other.Empty()) return false;
  // When either side is all, or the grids differ, an overlap cannot be ruled out, so the answer is
  // yes.
  if (all_ || other.all_ || other.cols_ != cols_ || other.rows_ != rows_ || other.area_.left != area_.left ||
      other.area_.top != area_.top || other.area_.right != area_.right || other.area_.bottom != area_.bottom)
    return true;
  for (size_t i = 0; i < bits_.size(); ++i) {
    if (bits_[i] && other.bits_[i]) return true;
  }
  return false;
}

RECT ChartTiles::TileRect(int col0, int row0, int col1, int row1) const {
  // The last column or row may reach past the area, so its far edge is clipped.
  return RECT{area_.left + col0 * kTileWidth, area_.top + row0 * kTileHeight,
              std::min<LONG>(area_.left + col1 * kTileWidth, area_.right),
              std::min<LONG>(area_.top + row1 * kTileHeight, area_.bottom)};
}

// A row's run extends the rectangle above it only when its first and last columns match exactly.
std::vector<RECT> ChartTiles::Runs(bool spansOnly) const {
  struct Open {
    int col0, col1;
    size_t index;
  };
  std::vector<RECT> tiles;  // in tile units until the end
  std::vector<Open> previous, current;
  for (int row = 0; row < rows_; ++row) {
    current.clear();
    auto add = [&](int col0, int col1) {
      auto same = std::find_if(previous.begin(), previous.end(),
                               [&](const Open& o) { return o.col0 == col0 && o.col1 == col1; });
      if (same != previous.end()) {
        tiles[same->index].bottom = row + 1;
        current.push_back(*same);
      } else {
        tiles.push_back(RECT{col0, row, col1, row + 1});
        current.push_back(Open{col0, col1, tiles.size() - 1});
      }
    };
    int first = -1, last = -1;
    for (int col = 0; col <= cols_; ++col) {
      const bool marked = col < cols_ && Marked(col, row);
      if (marked) {
        // With spansOnly, gaps are ignored and each row yields one run from its first to its last
        // marked column.
        if (first < 0 || (!spansOnly && last != col - 1)) {
          if (first >= 0) add(first, last + 1);
          first = col;
        }
        last = col;
      }
    }
    // Closes the run still open at the row's end.
    if (first >= 0) add(first, last + 1);
    previous.swap(current);
  }
  for (RECT& r : tiles) r = TileRect(r.left, r.top, r.right, r.bottom);
  return tiles;
}

std::vector<RECT> ChartTiles::Rects() const {
  if (all_) return {area_};
  if (marked_ == 0) return {};
  std::vector<RECT> rects = Runs(false);
  if (rects.size() <= kMostRects) return rects;
  rects = Runs(true);
  if (rects.size() <= kMostRects) return rects;
  // As a last resort, a single rectangle around every span.
  RECT around = rects.front();
  for (const RECT& r : rects) {
    around = RECT{std::min(around.left, r.left), std::min(around.top, r.top), std::max(around.right, r.right),
                  std::max(around.bottom, r.bottom)};
  }
  return {around};
}

}  // namespace chartdraw
