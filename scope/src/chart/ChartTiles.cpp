#include "ChartTiles.h"

#include <algorithm>
#include <cstdlib>

namespace chartdraw {

void ChartTiles::Reset(const RECT& area) {
  area_ = area;
  const int width = std::max<int>(area.right - area.left, 0);
  const int height = std::max<int>(area.bottom - area.top, 0);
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

void ChartTiles::Mark(const RECT& r) {
  if (all_) return;
  const LONG left = std::max(r.left, area_.left), top = std::max(r.top, area_.top);
  const LONG right = std::min(r.right, area_.right), bottom = std::min(r.bottom, area_.bottom);
  if (left >= right || top >= bottom) return;
  MarkTiles((left - area_.left) / kTileWidth, (top - area_.top) / kTileHeight, (right - 1 - area_.left) / kTileWidth,
            (bottom - 1 - area_.top) / kTileHeight);
}

void ChartTiles::MarkSegment(POINT a, POINT b, int pad) {
  if (all_) return;
  // A long slanting line is marked piece by piece, so it marks the tiles along it, not the whole
  // rectangle around it.
  const long dx = static_cast<long>(b.x) - a.x, dy = static_cast<long>(b.y) - a.y;
  const long pieces = std::max(std::labs(dx) / kTileWidth, std::labs(dy) / kTileHeight) + 1;
  if (pieces > 4096) {  // far outside any chart: the rectangle around it
    Mark(RECT{std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::max(a.x, b.x) + pad + 1,
              std::max(a.y, b.y) + pad + 1});
    return;
  }
  POINT from = a;
  for (long i = 1; i <= pieces; ++i) {
    const POINT to{static_cast<LONG>(a.x + dx * i / pieces), static_cast<LONG>(a.y + dy * i / pieces)};
    Mark(RECT{std::min(from.x, to.x) - pad, std::min(from.y, to.y) - pad, std::max(from.x, to.x) + pad + 1,
              std::max(from.y, to.y) + pad + 1});
    from = to;
  }
}

void ChartTiles::Add(const ChartTiles& other) {
  if (all_) return;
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

RECT ChartTiles::TileRect(int col0, int row0, int col1, int row1) const {
  return RECT{area_.left + col0 * kTileWidth, area_.top + row0 * kTileHeight,
              std::min<LONG>(area_.left + col1 * kTileWidth, area_.right),
              std::min<LONG>(area_.top + row1 * kTileHeight, area_.bottom)};
}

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
        if (first < 0 || (!spansOnly && last != col - 1)) {
          if (first >= 0) add(first, last + 1);
          first = col;
        }
        last = col;
      }
    }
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
  RECT around = rects.front();
  for (const RECT& r : rects) {
    around = RECT{std::min(around.left, r.left), std::min(around.top, r.top), std::max(around.right, r.right),
                  std::max(around.bottom, r.bottom)};
  }
  return {around};
}

}  // namespace chartdraw
