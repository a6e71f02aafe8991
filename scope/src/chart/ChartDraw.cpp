/*
 * Turns the live traces, saved signals, limit bands and cursor lines into pixel geometry, and
 * strokes that geometry onto a CDC. Most elements have a Collect step that reads the global props,
 * scale, saved scopes and traces and returns plain data, a Paint step that strokes that data, and
 * a Draw wrapper that runs both. Every element's scale goes through Axes::Map, so the same code
 * can map with the global axes or with copies fitted to a rectangle. Live traces are fed point by
 * point into the Pen helper, which batches them into polyline pieces. Pen can also record the
 * tiles it covers and keep the pieces in a TracePicture, which PaintTraces replays later.
 */
#include "ChartDraw.h"

#include <scope/ScopeState.h>
#include <scope/TraceStatus.h>
#include <scope/chart/OscChartWnd.h>

#include <core/DrawHelpers.h>
#include <core/GlobalProps.h>
#include <core/Measure.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>
#include <core/MotortesterData.h>
#include <core/SavedScope.h>
#include <core/TextIds.h>
#include <core/ValueText.h>

#include <platform/dcscope.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace chartdraw {

namespace {

// One entry per segment pen. SegmentColor clamps its index to 0..5, so every segment past the
// sixth reuses the last entry.
constexpr COLORREF kSegmentColors[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0xBF4DB4, 0x000000, 0x4E2D00};
constexpr COLORREF kGrey = 0xC0C0C0;

// This is a half-open check, made before every flag-array index: InRange(5, 5) is false.
bool InRange(int i, int n) { return i >= 0 && i < n; }

// Moves and lines of one polyline: a point either starts a new piece or is joined to the last.
// A piece is drawn with one call when it ends (a break, a new piece, Flush), so a trace costs a
// call per piece and not per point; the points live in a buffer kept for the whole trace.
class Pen {
 public:
  // `covered` (optional) gets the tiles each piece covers, `pad` pixels around its lines, and
  // `picture` (optional) the pieces.
  Pen(CDC* dc, int capacity, ChartTiles* covered, int pad, TracePicture* picture)
      : m_dc(dc), m_pCovered(covered), m_nPad(pad), m_pPicture(picture) {
    // The buffer is reserved once for the whole trace (DrawTraces passes n - start). A negative
    // capacity reserves nothing.
    m_Points.reserve(static_cast<size_t>(std::max(capacity, 0)));
  }
  // The pen the pieces from now on are drawn in: a trace's own (shared), or one made for the
  // drawing, solid, of that width and colour.
  void Use(CPen* pen, bool shared, int width, COLORREF colour) {
    // With a shared pen a piece keeps the pointer and its handle and leaves width and colour 0.
    // With a pen made for the drawing the pointer stays null, so PaintTraces rebuilds an equal
    // solid pen from width and colour.
    m_Piece.pen = shared ? pen : nullptr;
    m_Piece.handle = shared && pen ? pen->GetSafeHandle() : HGDIOBJ{};
    m_Piece.width = shared ? 0 : width;
    m_Piece.colour = shared ? 0 : colour;
  }
  void Break() { Flush(); }
  void Point(int x, int y, bool join) {
    // A new piece starts unless the point is joined and a piece is open. A joined point right
    // after Break therefore still starts a piece, because Break empties the buffer.
    if (!(join && !m_Points.empty())) Flush();
    m_Points.push_back(POINT{x, y});
  }
  // Draws the open piece with the pen selected now (without a DC, only marks what it covers).
  void Flush() {
    if (m_Points.empty()) return;
    if (m_dc) {
      // A one-point piece only moves the current position, and PolylineTo gets the remaining size
      // - 1 points.
      m_dc->MoveTo(m_Points[0].x, m_Points[0].y);
      if (m_Points.size() > 1) m_dc->PolylineTo(m_Points.data() + 1, static_cast<int>(m_Points.size() - 1));
    }
    if (m_pCovered) {
      // The start point is marked on its own, so a piece of one point still marks its tile; after
      // that, each pair of neighbours is marked as a segment.
      m_pCovered->MarkSegment(m_Points[0], m_Points[0], m_nPad);
      for (size_t i = 1; i < m_Points.size(); ++i) m_pCovered->MarkSegment(m_Points[i - 1], m_Points[i], m_nPad);
    }
    if (m_pPicture) {
      // The pen description is copied first, then the points are copied into the new entry.
      m_pPicture->push_back(m_Piece);
      m_pPicture->back().points = m_Points;
    }
    m_Points.clear();
  }

 private:
  CDC* m_dc;
  ChartTiles* m_pCovered;
  int m_nPad;
  TracePicture* m_pPicture;
  TracePiece m_Piece;  // its pen
  std::vector<POINT> m_Points;
};

bool TraceValid(const CMeasure& trace, int i) {
  // A sample exists only when its index lies inside the flag array and its flag is nonzero.
  return InRange(i, static_cast<int>(trace.m_PointFlags.GetSize())) && trace.m_PointFlags[i] != 0;
}

bool ChannelOn(int channel) {
  const CChannelProps* c = GetGlobalProps().GetChannel(channel);
  // A channel whose props are missing counts as off; only mode 1 shows it.
  return c && c->m_nModeEnable == 1;
}

// The live traces that hold data, by channel (null when the channel shows nothing).
CMeasure* ShownTrace(int channel) {
  CMeasureList& list = GetTraceList();
  // A channel past the end of the trace list, or one that is switched off, yields null before the
  // list is indexed.
  if (channel >= list.GetSize() || !ChannelOn(channel)) return nullptr;
  CMeasure* trace = list[channel];
  if (!trace || !trace->m_bValid || trace->GetCount() == 0) return nullptr;
  return trace;
}

// If lo is greater than hi, the result is lo.
int ClampInt(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// Doubles are truncated toward zero and saturated at the int range. For example, -2.7 gives -2 and
// 3e9 gives 2147483647.
int SatInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

int VisibleTickCount() {
  const CStepScale& grid = GetTimeStepScale();
  // A grid with no ticks set counts 10 per division: m_nCurrentStep 8 with m_nTicks 0 gives 80.
  return grid.m_nCurrentStep * (grid.m_nTicks > 0 ? grid.m_nTicks : 10);
}

COLORREF SegmentColor(int index) { return kSegmentColors[ClampInt(index, 0, 5)]; }

Axes Axes::Screen() { return Axes(); }

Axes Axes::Fitted(const RECT& grid) {
  Axes a;
  const COscScale& s = GetOscScale();
  // Only copies are changed, so the global scale object keeps its pixel range while the copies are
  // mapped to the rectangle.
  a.m_bCopies = true;
  a.m_time = s.m_TimeAxis;
  a.m_time.SetPixels(grid.left, grid.right);
  a.m_time.Recompute();
  for (int i = 0; i < COscScale::AXIS_COUNT; ++i) {
    a.m_vertical[i] = s.m_Vertical[i];
    // The vertical copies run from bottom to top, so larger values land at smaller y.
    a.m_vertical[i].SetPixels(grid.bottom, grid.top);
    a.m_vertical[i].Recompute();
  }
  return a;
}

const CScale* Axes::Map(const CScale* axis) const {
  // Matching is by address against the global scale's members. Screen axes, null, and any other
  // scale come back unchanged.
  if (!axis || !m_bCopies) return axis;
  const COscScale& s = GetOscScale();
  if (axis == &s.m_TimeAxis) return &m_time;
  for (int i = 0; i < COscScale::AXIS_COUNT; ++i) {
    if (axis == &s.m_Vertical[i]) return &m_vertical[i];
  }
  return axis;
}

// ------------------------------------------------------------------------------------------------

std::vector<LimitBand> CollectLimitBands(const RECT& area, const Axes* axesOrNull) {
  std::vector<LimitBand> bands;
  // While signals are hidden by recording, the list is empty.
  if (ChartSignalsHiddenByRecording()) return bands;
  const Axes screen = Axes::Screen();
  const Axes& axes = axesOrNull ? *axesOrNull : screen;
  auto yOf = [&](const CScale& axis, double value) {
    // The level's y is clamped into the area, so a limit beyond the axis still draws a band that
    // fills the whole area on that side.
    return ClampInt(axis.ValueToPixel(value), area.top, area.bottom);
  };
  auto add = [&](CPen* pen, COLORREF colour, int left, int top, int right, int bottom, int style, int edges) {
    bands.push_back(LimitBand{pen, colour, RECT{left, top, right, bottom}, style, edges});
  };
  for (int ch = 0; ch < 2; ++ch) {
    CMeasure* trace = ShownTrace(ch);
    if (!trace) continue;
    const CScale* axis = axes.Map(trace->m_pScale);
    // An axis with 0 value per pixel is skipped.
    if (!axis || axis->m_dValuePerPixel == 0.0) continue;
    CPen* pen = trace->GetLimitPen();
    if (trace->m_bShowUpper) {
      const int y = yOf(*axis, scope::GetSignedMaximum(*trace));
      // The upper band runs from the area's top down to the limit's y; the lower band runs from
      // the limit's y down to the bottom.
      add(pen, trace->m_crHighlight, area.left, area.top, area.right, y, trace->m_nStyle, 8);
    }
    if (trace->m_bShowLower) {
      const int y = yOf(*axis, scope::GetSignedMinimum(*trace));
      add(pen, trace->m_crHighlight, area.left, y, area.right, area.bottom, trace->m_nStyle, 2);
    }
  }
  CSavedScope* scopes = GetSavedScopes();
  for (int s = 0; s < kSavedScopeSlots; ++s) {
    if (scopes[s].m_bEmpty) continue;
    for (INT_PTR k = 0; k < scopes[s].m_Signals.GetSize(); ++k) {
      CSavedSignal* signal = scopes[s].m_Signals[k];
      // Signals that show neither level are skipped before their axis is mapped.
      if (!signal || (!signal->m_bShowLevel1 && !signal->m_bShowLevel2)) continue;
      const CScale* axis = axes.Map(signal->m_pScale);
      if (!axis || axis->m_dValuePerPixel == 0.0) continue;
      CPen* pen = signal->GetLevelPen();
      if (signal->m_bShowLevel1) {
        const int y = yOf(*axis, signal->m_dLevel1);
        add(pen, signal->m_crColor, area.left, area.top, area.right, y, signal->m_nStyle, 8);
      }
      if (signal->m_bShowLevel2) {
        const int y = yOf(*axis, signal->m_dLevel2);
        add(pen, signal->m_crColor, area.left, y, area.right, area.bottom, signal->m_nStyle, 2);
      }
    }
  }
  return bands;
}

void PaintLimitBands(CDC* dc, const std::vector<LimitBand>& bands, int step) {
  // The selector starts with no pen and switches pens per band, so the DC gets its original pen
  // back when the selector goes out of scope.
  kvp::DcSelect pen(dc, nullptr);
  for (const LimitBand& band : bands) {
    pen.Select(band.pen);
    const RECT& r = band.rect;
    DrawLinePattern(dc, r.left, r.top, r.right, r.bottom, band.style, band.edges, step);
  }
}

void DrawLimitBands(CDC* dc, const RECT& area, int step, const Axes* axesOrNull) {
  PaintLimitBands(dc, CollectLimitBands(area, axesOrNull), step);
}

RECT ChartLine::Covered() const {
  // RECT right and bottom are exclusive, so the far side gets 2. For example, (10,5)–(10,50) gives
  // {9,4,12,52}.
  return RECT{std::min(from.x, to.x) - 1, std::min(from.y, to.y) - 1, std::max(from.x, to.x) + 2,
              std::max(from.y, to.y) + 2};
}

std::vector<ChartLine> CollectLines(const RECT& client) {
  std::vector<ChartLine> lines;
  GlobalProps& props = GetGlobalProps();
  const bool inverted = TriggerSourceInverted();
  auto add = [&](const CTraceStyle& record, bool horizontal) {
    if (!record.m_pScale || !record.IsShown()) return;
    double value = record.m_dValue;
    // With an inverted trigger source, horizontal records of kind 2 are flipped before the range
    // test, so the flipped value decides both visibility and y.
    if (horizontal && record.Kind() == 2 && inverted) value = -value;
    // Lines outside their axis's range are dropped, not clamped.
    if (!IsValueInScaleRange(*record.m_pScale, value)) return;
    const int p = record.m_pScale->ValueToPixel(value);
    if (horizontal)
      lines.push_back(ChartLine{POINT{client.left, p}, POINT{client.right, p}, record.m_crColor});
    else
      lines.push_back(ChartLine{POINT{p, client.top}, POINT{p, client.bottom}, record.m_crColor});
  };
  // The horizontal records are added first, then the vertical ones; this order is the drawing
  // order.
  for (int i = 0; i < GlobalProps::TRACE_STYLE_COUNT; ++i) add(props.TraceStyle(i), true);
  for (int i = 0; i < GlobalProps::CURSOR_STYLE_COUNT; ++i) add(props.CursorStyle(i), false);
  return lines;
}

void PaintLines(CDC* dc, const std::vector<ChartLine>& lines, const std::vector<RECT>* within) {
  for (const ChartLine& line : lines) {
    CPen pen(PS_SOLID, 1, line.colour);
    kvp::DcSelect selected(dc, &pen);  // deselected before the pen is deleted
    if (!within) {
      dc->MoveTo(line.from.x, line.from.y);
      dc->LineTo(line.to.x, line.to.y);
      continue;
    }
    // A one-pixel line across the chart covers the pixels from its start up to its end: inside a
    // rectangle, the piece of it there.
    const bool horizontal = line.from.y == line.to.y;
    // Each rectangle gets its own clipped stroke. A horizontal line at y=20 over x 0..500 with r
    // {100,10,200,30} gives MoveTo(100,20) and LineTo(200,20), and LineTo leaves out x=200.
    for (const RECT& r : *within) {
      if (horizontal) {
        const LONG from = std::max(line.from.x, r.left), to = std::min(line.to.x, r.right);
        // The line's fixed coordinate must satisfy top <= y < bottom. An empty overlap draws
        // nothing.
        if (line.from.y < r.top || line.from.y >= r.bottom || from >= to) continue;
        dc->MoveTo(from, line.from.y);
        dc->LineTo(to, line.from.y);
      } else {
        const LONG from = std::max(line.from.y, r.top), to = std::min(line.to.y, r.bottom);
        if (line.from.x < r.left || line.from.x >= r.right || from >= to) continue;
        dc->MoveTo(line.from.x, from);
        dc->LineTo(line.from.x, to);
      }
    }
  }
}

std::vector<SavedSignalLine> CollectSavedSignals(const RECT& area, const Axes& axes, int penWidth, bool clamp) {
  std::vector<SavedSignalLine> lines;
  if (ChartSignalsHiddenByRecording()) return lines;
  const int width = area.right - area.left;
  // A width of zero or less returns nothing, because it is used as a divisor below.
  if (width <= 0) return lines;
  const CStepScale& grid = GetTimeStepScale();
  const int offset = GetOscScale().m_nHorizontalOffset;
  CSavedScope* scopes = GetSavedScopes();
  for (int s = 0; s < kSavedScopeSlots; ++s) {
    const CSavedScope& scope = scopes[s];
    if (scope.m_bEmpty) continue;
    for (INT_PTR k = 0; k < scope.m_Signals.GetSize(); ++k) {
      CSavedSignal* signal = scope.m_Signals[k];
      if (!signal || !signal->m_bValid) continue;
      const CScale* axis = axes.Map(signal->m_pScale);
      if (!axis || axis->m_dValuePerPixel == 0.0) continue;
      const int n = signal->GetCount();
      if (n <= 0) continue;
      int first = 0, last = n - 1;
      double indexesPerPixel;
      if (scope.m_bRollMode) {
        // Roll mode spreads every sample over the width: 1000 samples over 500 pixels gives 2
        // indexes per pixel.
        indexesPerPixel = static_cast<double>(n) / width;
      } else {
        // For example, m_nSteps 999 gives d = 10. Then offset 5 with 100 visible ticks gives a =
        // trunc(50/10) = 5 and b = trunc(150/10) = 15.
        const double d = grid.m_nSteps * 10.0 / 999.0;
        // This test also rejects a NaN d, not only zero or a negative one.
        if (!(d > 0.0)) continue;
        const double a = std::trunc(offset * 10.0 / d), b = std::trunc((offset * 10.0 + VisibleTickCount()) / d);
        // If either end of the window lies outside the samples, the whole signal is skipped.
        if (!(a >= 0.0 && a < n && b >= 0.0 && b < n)) continue;
        first = static_cast<int>(a);
        last = static_cast<int>(b);
        if (last <= first) continue;  // nothing to spread over the width
        indexesPerPixel = static_cast<double>(last - first) / width;
      }
      SavedSignalLine line;
      line.signal = signal;
      line.colour = signal->m_crColor;
      line.penWidth = penWidth;
      // A null pen tells PaintSavedSignals to make a solid pen from penWidth and the colour.
      line.pen = penWidth > 0 ? nullptr : signal->GetPen();
      line.points.reserve(static_cast<size_t>(last - first + 1));
      bool open = false;
      const int flags1 = static_cast<int>(signal->m_Flags1.GetSize());
      const int flags2 = static_cast<int>(signal->m_Flags2.GetSize());
      for (int i = first; i <= last; ++i) {
        if (!InRange(i, flags1) || signal->m_Flags1[i] == 0) {
          open = false;  // no sample here: the trace shows a gap
          continue;
        }
        // For example, with first 5, last 15 and a width of 500, there are 0.02 indexes per pixel,
        // so i = 10 lands 250 pixels right of area.left.
        const int x = SatInt((i - first) / indexesPerPixel + area.left);
        int y = axis->ValueToPixel(signal->m_Values[i]);
        if (clamp) y = ClampInt(y, area.top, area.bottom);
        const int st = InRange(i, flags2) ? signal->m_Flags2[i] : 0;
        const int prevSt = i > first && InRange(i - 1, flags2) ? signal->m_Flags2[i - 1] : 0;
        // A point is not joined when its status is nonzero and equals the previous sample's
        // status, so inside such a run each point is only moved to. A zero status joins whenever a
        // piece is open.
        const bool join = open && !(st != 0 && st == prevSt);
        line.points.push_back(LinePoint{x, y, join});
        open = true;
      }
      // A signal with no valid sample in the window is still listed, with no points.
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

void PaintSavedSignals(CDC* dc, const std::vector<SavedSignalLine>& lines) {
  for (const SavedSignalLine& line : lines) {
    // The own pen is declared before the selector, so it is destroyed after the selector has
    // restored the DC's pen.
    std::unique_ptr<CPen> own;
    CPen* pen = line.pen;
    if (!pen) {
      own = std::make_unique<CPen>(PS_SOLID, line.penWidth, line.colour);
      pen = own.get();
    }
    kvp::DcSelect selected(dc, pen);  // deselected before an own pen is deleted
    for (const LinePoint& p : line.points) {
      // The first point always has join false, so a line never starts from a stale current
      // position.
      if (p.join) {
        dc->LineTo(p.x, p.y);
      } else {
        dc->MoveTo(p.x, p.y);
      }
    }
  }
}

void DrawSavedSignals(CDC* dc, const RECT& area, const Axes& axes, int penWidth, bool clamp) {
  PaintSavedSignals(dc, CollectSavedSignals(area, axes, penWidth, clamp));
}

void DrawTraces(CDC* dc, int firstTick, int tickCount, const Axes& axes, int penWidth, ChartTiles* covered,
                TracePicture* picture) {
  // A negative first tick is treated as 0.
  if (firstTick <= 0) firstTick = 0;
  if (tickCount <= 0) tickCount = VisibleTickCount();
  const CScale& time = axes.Time();
  if (time.m_nDivisions == 0) return;
  // This is the time per tick, with 10 ticks per division. A span of 20 over 10 divisions with
  // direction 1 gives 2 per tick.
  const double perTick = time.m_dSpan * time.m_dDirection / (time.m_nDivisions * 10.0);
  if (perTick == 0.0 || !std::isfinite(perTick)) return;
  const double t0 = time.m_dDirection * time.m_dStart + time.m_dOrigin;
  const double from = t0 + perTick * firstTick;
  // tickCount is the end tick counted from t0, not a length after firstTick.
  const double to = t0 + perTick * tickCount;
  const measure::MeasureType type = GetMeasureType().Type();
  CMotortesterData* engine = GetMotortesterDevice();
  const bool greyCoil = engine->GetCoilType() == 1;
  // On screen (penWidth 0), the grey and segment pens are 2 pixels wide.
  const int wide = penWidth > 0 ? penWidth : 2;
  // The grey and segment pens are made when a trace first needs them.
  CPen grey;
  // Indexes are clamped to 0..5, so any segment past the sixth shares the sixth pen.
  CPen segmentPens[6];
  auto greyPen = [&] {
    if (!grey.GetSafeHandle()) grey.CreatePen(PS_SOLID, wide, kGrey);
    return &grey;
  };
  auto segmentPen = [&](int index) {
    CPen& pen = segmentPens[ClampInt(index, 0, 5)];
    if (!pen.GetSafeHandle()) pen.CreatePen(PS_SOLID, wide, SegmentColor(index));
    return &pen;
  };

  for (int ch = 0; ch < 2; ++ch) {
    CMeasure* trace = ShownTrace(ch);
    if (!trace) continue;
    const CScale* axis = axes.Map(trace->m_pScale);
    if (!axis || axis->m_dValuePerPixel == 0.0) continue;
    const double tpi = trace->m_dTimePerIndex;
    // A time per index that is not positive (including NaN), or an empty window, skips the trace.
    if (!(tpi > 0.0) || !(to > from)) continue;
    const int n = trace->GetCount();
    // indexOf truncates toward zero, then saturates: with time origin 0, index origin 0 and tpi
    // 0.5, t = 3.2 gives 6.
    auto indexOf = [&](double t) { return SatInt(std::trunc((t - trace->m_dTimeOrigin) / tpi + trace->m_nIndexOrigin)); };
    auto timeOf = [&](int i) { return (static_cast<double>(i) - trace->m_nIndexOrigin) * tpi + trace->m_dTimeOrigin; };
    const int firstIndex = indexOf(from);
    // A trace is skipped only when both ends of the window miss its samples. A window that starts
    // before the record begins at index 0.
    if (!InRange(firstIndex, n) && !InRange(indexOf(to), n)) continue;
    const int start = std::max(firstIndex, 0);

    // Round caps and joins reach half the widest pen beyond a line; a little more for the pixels
    // a slanting line touches.
    const int pad = std::max({trace->m_nWidth, wide, penWidth}) / 2 + 3;
    Pen line(dc, n - start, covered, pad, picture);
    auto point = [&](int i, bool newPiece) {
      // An invalid sample breaks the line, so the next valid one starts a new piece.
      if (!TraceValid(*trace, i)) {
        line.Break();  // no sample here: the trace shows a gap
        return;
      }
      const int x = time.ValueToPixel(timeOf(i));
      const int y = axis->ValueToPixel(trace->m_nMultiplier * trace->m_Values[i]);
      const int st = scope::TraceStatusValue(*trace, i);
      // The i > start guard keeps the status test from looking before the window's first sample.
      const bool move = newPiece || (i > start && st != 0 && st == scope::TraceStatusValue(*trace, i - 1));
      line.Point(x, y, !move);
    };

    if (!measure::IsSegmented(type)) {
      // The grey pen is used only for kSecondarySelected when the coil type is 1.
      CPen* pen = type == measure::MeasureType::kSecondarySelected && greyCoil ? greyPen() : nullptr;
      std::unique_ptr<CPen> own;
      if (!pen) {
        if (penWidth > 0) {
          own = std::make_unique<CPen>(PS_SOLID, penWidth, trace->m_crColor);
          pen = own.get();
        } else {
          pen = trace->GetTracePen();
        }
      }
      kvp::DcSelect selected(dc, pen);  // deselected before an own pen is deleted
      // The grey pen and a width-specific pen are recorded by width and colour; the trace's own
      // pen is recorded as shared.
      if (pen == &grey) {
        line.Use(pen, false, wide, kGrey);
      } else if (own) {
        line.Use(pen, false, penWidth, trace->m_crColor);
      } else {
        line.Use(pen, true, 0, 0);
      }
      // The first sample at or past `to` is still drawn before the loop stops, so the line reaches
      // the window's end.
      for (int i = start; i < n; ++i) {
        point(i, false);
        if (!(timeOf(i) < to)) break;
      }
      line.Flush();  // drawn while its pen is still selected
      continue;
    }

    // Segmented records: N segments of 1000 / N points, each in its own pen and its own line.
    int segments = GetMeasureType().m_nSegmentCount.load();
    if (type == measure::MeasureType::kSecondaryAll) {
      const int cylinders = engine->GetNumberCylinders(CMotortesterData::ENGINE_SPARK);
      // For kSecondaryAll, the count is capped by the spark cylinder count, unless that count is
      // negative.
      if (cylinders >= 0) segments = std::min(segments, cylinders);
    }
    if (segments <= 0) continue;
    // Integer division: 4 segments give 250 points each, 7 give 142.
    const int length = 1000 / segments;
    if (length <= 0) continue;
    // Boundaries lie at 1..6 lengths; a record of more segments keeps the sixth pen after them.
    auto boundaryOf = [&](int i) {
      // With a length of 250, index 500 gives boundary 2. Index 0, any index between boundaries,
      // and a boundary past the sixth give 0, which means the pen does not change.
      if (i <= 0 || i % length != 0) return 0;
      const int k = i / length;
      return k <= 6 ? k : 0;
    };
    // For example, 4 segments end at 1000. With more than 6 segments, drawing runs to the end of
    // the record.
    const int end = segments <= 6 ? segments * length : n;  // the last segment ends at its boundary
    const bool greySegments = type == measure::MeasureType::kSecondaryAll && greyCoil;
    auto penOf = [&](int segment) {
      CPen* pen = greySegments ? greyPen() : segmentPen(segment);
      line.Use(pen, false, wide, greySegments ? kGrey : SegmentColor(segment));
      return pen;
    };
    // The first pen belongs to the segment that holds `start`: start 300 with length 250 gives
    // segment 1, capped at 6.
    kvp::DcSelect pens(dc, penOf(std::min(start / length, 6)));
    for (int i = start; i < n && i < end; ++i) {
      const int k = boundaryOf(i);
      // The boundary sample itself is not added as a point; the next sample starts the new
      // segment's piece.
      if (k > 0 && i != start) {
        line.Flush();  // what is drawn so far keeps the pen it was drawn with
        pens.Select(penOf(k));
        line.Break();
      } else {
        // The window's first sample always starts a piece.
        point(i, i == start);
      }
      if (!(timeOf(i) < to)) break;
    }
    line.Flush();  // drawn while its pen is still selected
  }
}

void PaintTraces(CDC* dc, const TracePicture& picture) {
  // The pens made for the drawing, by width and colour, deleted after they are deselected.
  struct Made {
    int width;
    COLORREF colour;
    std::unique_ptr<CPen> pen;
  };
  std::vector<Made> made;
  // The selector is declared after `made`, so it restores the DC's pen before the made pens are
  // deleted.
  kvp::DcSelect selected(dc, nullptr);
  for (const TracePiece& piece : picture) {
    if (piece.points.size() < 2) continue;  // a lone point draws nothing
    CPen* pen = piece.pen;
    if (!pen) {
      for (const Made& m : made) {
        // Each width and colour is added only when no entry matches, so each pair has at most one
        // made pen.
        if (m.width == piece.width && m.colour == piece.colour) pen = m.pen.get();
      }
      if (!pen) {
        made.push_back(Made{piece.width, piece.colour, std::make_unique<CPen>(PS_SOLID, piece.width, piece.colour)});
        pen = made.back().pen.get();
      }
    }
    selected.Select(pen);
    dc->MoveTo(piece.points[0].x, piece.points[0].y);
    dc->PolylineTo(piece.points.data() + 1, static_cast<int>(piece.points.size() - 1));
  }
}

void DrawEngineSpeed(CDC* dc, const RECT& rect, CFont* font) {
  // The speed starts at -1, so a read that leaves it unchanged shows "---".
  double speed = -1.0;
  GetMeasureEngine().ReadEngineSpeed(speed);
  // The helper puts the one blank between the value and the unit.
  CString value;
  if (speed == -1.0) {
    value = "---";
  } else {
    // The speed is truncated: 1234.9 shows as 1234.
    value.Format("%d", SatInt(std::trunc(speed)));
  }
  const int h = rect.bottom - rect.top;
  kvp::DcSelect selected(dc, font);
  kvp::DcBkMode mode(dc, TRANSPARENT);
  // The text box starts 3 pixels left of the rectangle and covers its bottom tenth; a height of
  // 200 gives top = bottom - 20.
  DrawValueWithUnit(value, GetGlobalProps().GetText(kTextRpm), -3 + rect.left, rect.bottom - h / 10, rect.right,
                    rect.bottom, dc);
}

}  // namespace chartdraw
