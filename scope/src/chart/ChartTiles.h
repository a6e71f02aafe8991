// Where a picture changed, kept as the tiles of a coarse grid over the chart's client area: what
// a record's traces covered, what the lines and markers covered. The chart copies only those parts
// between its layers and onto the window, as a few rectangles. GUI thread only.
#pragma once

#include <platform/geometry.h>

#include <cstdint>
#include <vector>

namespace chartdraw {

class ChartTiles {
 public:
  static constexpr int kTileWidth = 32;
  static constexpr int kTileHeight = 16;
  // More rectangles than this are given as fewer, larger ones: each copy costs a call.
  static constexpr size_t kMostRects = 16;

  // Tiles over the area (client coordinates), all marked: nothing is known yet.
  void Reset(const RECT& area);
  // Everything changed / nothing changed.
  void MarkAll();
  void Clear();

  // Marks every tile the rectangle touches (right and bottom excluded), as far as it lies in the
  // area.
  void Mark(const RECT& r);
  // Marks the tiles a straight line between two points covers, with `pad` pixels around it.
  void MarkSegment(POINT a, POINT b, int pad);
  // Marks what the other marks (over the same area); all when the areas differ.
  void Add(const ChartTiles& other);

  // Whether a tile is marked in both (over the same area; else whether either marks any).
  bool Meets(const ChartTiles& other) const;

  bool All() const { return all_; }
  bool Empty() const { return !all_ && marked_ == 0; }

  // The marked tiles as rectangles clipped to the area: runs of tiles in a row, rows with the
  // same runs one under the other merged. At most kMostRects; the whole area when all are marked.
  std::vector<RECT> Rects() const;

 private:
  bool Marked(int col, int row) const { return bits_[static_cast<size_t>(row) * cols_ + col] != 0; }
  void MarkTiles(int left, int top, int right, int bottom);
  // Mark for a rectangle that may reach far past the int range.
  void MarkBox(long long left, long long top, long long right, long long bottom);
  // The runs of marked tiles per row, as [first, last) columns, merged over equal rows.
  std::vector<RECT> Runs(bool spansOnly) const;
  RECT TileRect(int col0, int row0, int col1, int row1) const;

  RECT area_{0, 0, 0, 0};
  int cols_ = 0;
  int rows_ = 0;
  bool all_ = true;
  size_t marked_ = 0;
  std::vector<uint8_t> bits_;
};

}  // namespace chartdraw
