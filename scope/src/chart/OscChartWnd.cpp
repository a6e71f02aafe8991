#include <scope/chart/OscChartWnd.h>

#include "ChartDraw.h"
#include "ChartTiles.h"

#include <scope/ScopeState.h>

#include <core/ColorScheme.h>
#include <core/DrawHelpers.h>
#include <core/GlobalProps.h>
#include <core/Measure.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>
#include <core/MemDC.h>
#include <core/MotortesterData.h>
#include <core/Notify.h>
#include <core/NumberFormat.h>
#include <core/OscScale.h>
#include <core/ResourceHolder.h>
#include <core/SavedScope.h>
#include <core/TextIds.h>
#include <core/Texts.h>
#include <core/ValueText.h>

#include <platform/dcscope.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

using chartdraw::SatInt;

namespace {

constexpr char kClassName[] = "COscChartWnd";
constexpr DWORD kChartStyle = 0x46000000;  // child, clip siblings and children; the pane shows it

bool OneOf(notify::Code code, std::initializer_list<notify::Code> codes) {
  for (notify::Code c : codes) {
    if (c == code) return true;
  }
  return false;
}

HCURSOR ChartCursor() { return GetResourceHolder().m_hCursors[0]; }

// The trigger level and position lines (and the level thumb) are shown only out of roll mode.
void ShowTriggerMarkersByRollMode() {
  GlobalProps& props = GetGlobalProps();
  const BOOL shown = props.m_nSlowRateModifier == 0;
  SetFlagBits(props.m_Styles[GlobalProps::STYLE_TRIGGER_LEVEL].m_nFlags, 1, shown);
  SetFlagBits(props.m_Styles[GlobalProps::STYLE_TRIGGER_POSITION].m_nFlags, 1, shown);
}

}  // namespace

bool ChartSignalsHiddenByRecording() {
  const scope::ScopeState& s = scope::GetScopeState();
  return s.ScopeRecording.load() != 0 && s.RecordingThroughRecorder.load() != 0 &&
         GetGlobalProps().m_nSlowRateModifier == 0;
}

bool TriggerSourceInverted() {
  const int mode = scope::GetScopeState().InvertState.load();
  const int source = GetGlobalProps().m_nTriggerChannel;
  return mode == 3 || (mode == 1 && source == 0) || (mode == 2 && source == 1);
}

// ------------------------------------------------------------------------------------------------
// Grid maps

void ChartGridMap::Set(const CStepScale& grid, int first, int last) {
  m_pGrid = &grid;
  m_dFirstValue = 0.0;
  m_dLastValue = static_cast<double>(grid.m_nCurrentStep) * grid.m_nTicks;
  m_nFirstPixel = first;
  m_nLastPixel = last;
  m_dValuePerPixel = first == last ? 1.0 : (m_dLastValue - m_dFirstValue) / (last - first);
}

int ChartGridMap::ToPixel(double tick) const {
  if (m_dValuePerPixel == 0.0) return m_nFirstPixel;
  return SatInt((tick - m_dFirstValue) / m_dValuePerPixel + m_nFirstPixel);
}

// ------------------------------------------------------------------------------------------------
// The trigger-level marker

CHICChart::CVIChart::~CVIChart() = default;

void CHICChart::CVIChart::Draw(CDC* dc) {
  if (!IsVisible()) return;
  CBrush* fill = state == 2 ? &m_brHot : &m_brNormal;
  kvp::DcSelect brush(dc, fill);
  dc->SelectStockObject(BLACK_PEN);
  DrawThumbShape(2, rect.left, rect.top, rect.right, rect.bottom, dc);
  dc->SelectStockObject(NULL_PEN);
}

CHICChart::CHICChart(COscChartWnd* owner) : CHotItemsContainer(owner) {
  flags = kVertical;
  hostClbck = owner;
}

void CHICChart::RecalcRange() {
  const GlobalProps& props = GetGlobalProps();
  const int h = bounds.bottom - bounds.top;
  const CChannelProps* channel = props.GetChannel(props.m_nTriggerChannel);
  const int c = channel && channel->m_nPosition >= 0 ? channel->m_nPosition : 50;
  const double f = channel ? channel->m_Ranges.m_dScale : 1.0;
  // The 256 levels span 16 f divisions centred on the channel's zero line; the position moves
  // that line down by h / 100 per step, as it moves the channel's axis. Both are figured at the
  // full height and truncated once, so a height that is no multiple of 100 still puts a dropped
  // level on the row it is drawn at.
  const int e = SatInt(h / 10.0 * (16.0 * f - 10.0) / 2.0);
  const int s = SatInt(h * (50.0 - c) / 100.0);
  m_nTopPixel = bounds.top - e - s + 1;
  m_nBottomPixel = bounds.bottom + e - s + 1;
  m_dLevelsPerPixel = m_nBottomPixel == m_nTopPixel ? 1.0 : -255.0 / (m_nBottomPixel - m_nTopPixel);
}

void CHICChart::LayoutThumbs() {
  const bool inverted = TriggerSourceInverted();
  for (int i = 0; i < GetCount(); ++i) {
    auto* item = dynamic_cast<CVIChart*>(GetItem(i));
    if (!item || !item->m_pRecord) continue;
    const CTraceStyle& record = *item->m_pRecord;
    double value = record.m_dValue;
    if (record.Kind() == 2 && inverted) value = -value;
    const int y = record.m_pScale ? record.m_pScale->ValueToPixel(value) : 0;
    item->SetRect(bounds.right - 13, y - 6, bounds.right, y + 6);
    item->Show(record.IsShown());
  }
}

int CHICChart::CreateTriggerMarker() {
  for (int i = 0; i < GetCount(); ++i) {
    if (dynamic_cast<CVIChart*>(GetItem(i))) return i;
  }
  CTraceStyle& record = GetGlobalProps().m_Styles[GlobalProps::STYLE_TRIGGER_LEVEL];
  auto* item = new CVIChart;
  item->SetRect(0, -6, 0, 6);
  item->m_brNormal.CreateSolidBrush(record.m_crColor);
  item->m_brHot.CreateSolidBrush(AdjustColor(record.m_crColor, 100));
  item->m_pRecord = &record;
  item->clbck = this;
  item->SetCursor(ChartCursor());
  item->anchorY = 6;  // a drag follows the marker's centre line
  item->Show(record.IsShown());
  return AddItem(item);
}

int CHICChart::LevelAtPixel(int y) const {
  double level;
  if (TriggerSourceInverted()) {
    const int span = m_nBottomPixel - m_nTopPixel;
    level = span == 0 ? 0.0 : 255.0 * (y - m_nTopPixel) / span;
  } else {
    level = (y - m_nTopPixel) * m_dLevelsPerPixel + 255.0;
  }
  level = std::trunc(level + 0.5);
  if (!(level > 0.0)) return 0;  // NaN too
  if (level > 255.0) return 255;
  return static_cast<int>(level);
}

BOOL CHICChart::OnMarkerMoving(CVisualItemThumb* thumb, int y) {
  auto* item = dynamic_cast<CVIChart*>(thumb);
  if (!item || !item->m_pRecord || item->m_pRecord->Kind() != 2) return FALSE;
  GlobalProps& props = GetGlobalProps();
  const int level = LevelAtPixel(y);
  if (level != props.m_nTriggerLevel) {
    props.SetTriggerLevelIndex(level);
    NotifySystem(notify::kFromAnyone, notify::kTriggerLevelChanged);
  }
  return FALSE;
}

// ------------------------------------------------------------------------------------------------
// The chart window

// The texts over the traces as they read now (empty: not shown). A text drawn on layer 2 stays
// there as long as it reads the same and no trace reaches it.
struct COscChartWnd::Texts {
  bool engineSpeed = false;
  CString recording;
  CString centred;  // the signals are not shown while recording
  int invert = 0;
  // Whether the two are drawn alike; never with the engine speed, which is read as it is drawn.
  bool Same(const Texts& o) const {
    return !engineSpeed && !o.engineSpeed && recording == o.recording && centred == o.centred && invert == o.invert;
  }
};

struct COscChartWnd::Drawn {
  std::vector<chartdraw::LimitBand> bands;
  std::vector<chartdraw::SavedSignalLine> savedLines;
  // Where layer 2 differs from the static layer (with the saved signals' layer over it when
  // savedOnLayer2): the traces of its last composition (all: not composed from those layers as
  // they are now), and the texts over them, what they read and where they lie.
  chartdraw::ChartTiles layer2;
  bool savedOnLayer2 = false;
  Texts texts;
  chartdraw::ChartTiles textTiles;
  // Whether the window's picture is layer 2 as last copied with the lines and markers drawn over
  // it (not after a paint or a render onto another DC); the lines drawn, and where the markers lie.
  bool windowKnown = false;
  std::vector<chartdraw::ChartLine> lines;
  std::vector<RECT> markers;
  std::vector<MarkerLook> markerLooks;
  // The traces on layer 2 (where it is not all changed).
  chartdraw::TracePicture traces;
};

// What a render puts onto its target besides layer 2's pixels, and where.
struct COscChartWnd::Frame {
  // Layer 2 whole with every line; else only the parts `inside`, with the lines there when they
  // are the same, or whole when they are not.
  bool whole = true;
  std::vector<RECT> inside;
  bool sameLines = false;
  bool drawMarkers = false;
  std::vector<chartdraw::ChartLine> lines;
  std::vector<RECT> markerRects;
  std::vector<MarkerLook> markerLooks;
  // Whether the window's picture stays as it is.
  bool Unchanged() const { return !whole && inside.empty() && sameLines && !drawMarkers; }
};

COscChartWnd::COscChartWnd() : m_container(this), m_pDrawn(std::make_unique<Drawn>()) {}

COscChartWnd::~COscChartWnd() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL COscChartWnd::Create(CWnd* parent, const RECT& rect, UINT id) {
  WNDCLASS known{};
  if (!GetClassInfo(AfxGetInstanceHandle(), kClassName, &known)) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ChartCursor();
    wc.lpszClassName = kClassName;
    if (!AfxRegisterClass(&wc) && !GetClassInfo(AfxGetInstanceHandle(), kClassName, &known))
      throw std::runtime_error("cannot register the window class COscChartWnd");
  }
  return CWnd::Create(kClassName, "OscChartWnd", kChartStyle, rect, parent, id);
}

int COscChartWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_bInitialized = 0;
  m_rcClient.SetRectEmpty();
  m_layer1.Create(this, 0xFFFFFF);
  m_layer2.Create(this, 0xFFFFFF);
  m_layerStatic.Create(this, 0xFFFFFF);
  m_layerSaved.Create(this, 0xFFFFFF);
  return 0;
}

BOOL COscChartWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void COscChartWnd::OnPaint() {
  CPaintDC dc(this);
  CMemDC mem(&dc);
  Render(&mem, kAll, TRUE, false);
}

void COscChartWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  m_bInitialized = 0;  // the next render takes the new client size
}

void COscChartWnd::OnLButtonDown(UINT, CPoint point) {
  if (scope::GetScopeState().ScopeRecording.load()) {
    // A click stops the recording (the control panel answers the request).
    NotifySystem(notify::kFromChart, notify::kStopRecording);
    return;
  }
  m_container.OnLButtonDown(point);
}

void COscChartWnd::OnLButtonUp(UINT, CPoint point) { m_container.OnLButtonUp(point); }
void COscChartWnd::OnMouseMove(UINT, CPoint point) { m_container.OnMouseMove(point); }

void COscChartWnd::OnCancelMode() {
  CWnd::OnCancelMode();
  m_container.OnCancelMode();
  if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
  m_container.active = -1;
  m_container.mode = 0;
  m_container.dragging = FALSE;
}

void COscChartWnd::DrawBackground(CDC* dc) { Render(dc, 0, FALSE, false); }

BOOL COscChartWnd::OnItemMoving(int, CVisualItemThumb* thumb, ItemMovingData* data, CHotItemsContainer*) {
  return data ? m_container.OnMarkerMoving(thumb, data->y) : FALSE;
}

void COscChartWnd::Redraw(int flags, BOOL markers) {
  if (!GetSafeHwnd()) return;
  // A window DC draws into the window's back buffer, which reaches the screen as a whole when the
  // DC is released: once laid out, the picture is put together on it directly, and a picture
  // that stays as it is needs no DC at all.
  if (m_bInitialized) {
    Frame frame = Compose(flags, markers, true);
    if (frame.Unchanged()) {
      Keep(frame, true);
      return;
    }
    CClientDC dc(this);
    Present(&dc, frame, markers, true);
    return;
  }
  CClientDC dc(this);
  CMemDC mem(&dc);
  Render(&mem, flags, markers, false);
}

void COscChartWnd::Render(CDC* dc, int flags, BOOL markers) { Render(dc, flags, markers, false); }

void COscChartWnd::DropCaches() {
  m_bInitialized = 0;
  m_rcClient.SetRectEmpty();
  m_bStaticValid = false;
  m_bSavedValid = false;
  m_pDrawn->layer2.MarkAll();
  m_pDrawn->windowKnown = false;
}

bool COscChartWnd::ComposeStatic() {
  std::vector<chartdraw::LimitBand> bands = chartdraw::CollectLimitBands(m_rcDraw, nullptr);
  if (m_bStaticValid && bands == m_pDrawn->bands) return false;
  m_layer1.BlitTo(&m_layerStatic);
  chartdraw::PaintLimitBands(&m_layerStatic, bands, 15);
  m_pDrawn->bands = std::move(bands);
  m_bStaticValid = true;
  return true;
}

void COscChartWnd::RestoreLayer2(chartdraw::ChartTiles& changed) {
  chartdraw::ChartTiles& composed = m_pDrawn->layer2;
  if (composed.All()) {
    m_layerStatic.BlitTo(&m_layer2);
  } else {
    for (const RECT& r : composed.Rects())
      m_layer2.BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &m_layerStatic, r.left, r.top, SRCCOPY);
  }
  changed.Add(composed);
  composed.Clear();
}

bool COscChartWnd::UpdateSavedLayer() {
  std::vector<chartdraw::SavedSignalLine> lines =
      chartdraw::CollectSavedSignals(m_rcDraw, chartdraw::ScreenAxes(), 0, false);
  if (!m_layerSaved.IsValid()) {
    // Without their layer the signals are stroked onto layer 2 each time.
    m_pDrawn->savedLines = std::move(lines);
    return true;
  }
  if (m_bSavedValid && lines == m_pDrawn->savedLines) return false;
  // The key colour marks what the signals leave empty; it must be none of their colours.
  constexpr COLORREF kKeys[] = {RGB(1, 2, 3), RGB(3, 1, 2), RGB(2, 3, 1), RGB(254, 1, 253)};
  m_crSavedKey = kKeys[0];
  for (COLORREF key : kKeys) {
    bool used = false;
    for (const chartdraw::SavedSignalLine& line : lines) used = used || line.colour == key;
    if (!used) {
      m_crSavedKey = key;
      break;
    }
  }
  m_layerSaved.FillSolidRect(&m_layerSaved.BlitRect(), m_crSavedKey);
  chartdraw::PaintSavedSignals(&m_layerSaved, lines);
  m_pDrawn->savedLines = std::move(lines);
  m_bSavedValid = true;
  return true;
}

void COscChartWnd::OverlaySavedSignals(const std::vector<RECT>& where) {
  if (!m_layerSaved.IsValid()) {
    chartdraw::PaintSavedSignals(&m_layer2, m_pDrawn->savedLines);
    return;
  }
  const CRect& layer = m_layerSaved.BlitRect();
  for (const RECT& part : where) {
    CRect r;
    if (!r.IntersectRect(part, layer)) continue;
    m_layer2.TransparentBlt(r.left, r.top, r.Width(), r.Height(), &m_layerSaved, r.left, r.top, r.Width(), r.Height(),
                            m_crSavedKey);
  }
}

void COscChartWnd::RecalcGridMaps() {
  GetOscScale().SetArea(m_rcDraw, true);
  m_mapH.Set(GetTimeStepScale(), m_rcDraw.left, m_rcDraw.right);
  m_mapV.Set(GetVerticalGrid(), m_rcDraw.top, m_rcDraw.bottom);
}

void COscChartWnd::Layout() {
  m_rcDraw = m_rcClient;
  const int h = m_rcDraw.Height();
  const BYTE charSet = GetGlobalProps().GetCharSet();
  m_fontLabel.DeleteObject();
  m_fontSmall.DeleteObject();
  CreateFontOnce(m_fontLabel, "Arial", -(h / 20), charSet, TRUE, FALSE, FALSE, 0);
  CreateFontOnce(m_fontSmall, "Arial", -(h / 30), charSet, TRUE, FALSE, FALSE, 0);
  m_layer1.Resize(m_rcClient);
  m_layer2.Resize(m_rcClient);
  m_layerStatic.Resize(m_rcClient);
  m_layerSaved.Resize(m_rcClient);
  m_bStaticValid = false;
  m_bSavedValid = false;
  m_pDrawn->layer2.Reset(m_rcClient);
  m_pDrawn->textTiles.Reset(m_rcClient);
  m_pDrawn->windowKnown = false;
  RecalcGridMaps();
  m_container.bounds = m_rcDraw;
  m_container.RecalcRange();
  m_container.LayoutThumbs();
  if (m_layer1.IsValid()) PaintLayer1();
}

void COscChartWnd::PaintLayer1() {
  m_bLayer1Segmented = measure::IsSegmented(GetMeasureType().Type());
  FillBackground(&m_layer1);
  DrawGrid(&m_layer1);
  m_bStaticValid = false;
}

void COscChartWnd::FillBackground(CDC* dc) {
  const measure::MeasureType type = GetMeasureType().Type();
  m_brArea.DeleteObject();
  m_brArea.CreateSolidBrush(GetSchemeColor(measure::IsSegmented(type) ? 25 : 24));
  if (!m_brFrame.GetSafeHandle()) m_brFrame.CreateSolidBrush(GetSchemeColor(26));
  dc->FillRect(&m_rcClient, &m_brFrame);
  dc->FillRect(&m_rcDraw, &m_brArea);
}

void COscChartWnd::DrawGrid(CDC* dc) {
  if (!m_penGrid.GetSafeHandle()) m_penGrid.CreatePen(PS_SOLID, 1, GetSchemeColor(28));
  kvp::DcSelect pen(dc, &m_penGrid);
  const measure::MeasureType type = GetMeasureType().Type();
  if (!measure::IsSegmented(type) && m_mapH.m_pGrid) {
    const int d = m_mapH.m_pGrid->m_nCurrentStep, t = m_mapH.m_pGrid->m_nTicks;
    for (int k = 1; k < d; ++k) {
      const int x = m_mapH.ToPixel(static_cast<double>(k) * t);
      dc->MoveTo(x, m_mapV.m_nFirstPixel);
      dc->LineTo(x, m_mapV.m_nLastPixel);
    }
  }
  if (m_mapV.m_pGrid) {
    const int d = m_mapV.m_pGrid->m_nCurrentStep, t = m_mapV.m_pGrid->m_nTicks;
    for (int k = 1; k < d; ++k) {
      const int y = m_mapV.ToPixel(static_cast<double>(k) * t);
      dc->MoveTo(m_mapH.m_nFirstPixel, y);
      dc->LineTo(m_mapH.m_nLastPixel, y);
    }
  }
}

void COscChartWnd::Render(CDC* dc, int flags, BOOL markers, bool window) {
  Frame frame = Compose(flags, markers, window);
  Present(dc, frame, markers, window);
}

COscChartWnd::Frame COscChartWnd::Compose(int flags, BOOL markers, bool window) {
  if (!m_bInitialized) {
    CRect client;
    GetClientRect(&client);
    if (client != m_rcClient) {
      m_rcClient = client;
      Layout();
    }
    m_bInitialized = 1;
  }
  // Background and grid follow the measure type however it changed: the engine tester announces
  // its screens, but leaving the scope sets the plain scope without a word.
  if (m_layer1.IsValid() && m_bLayer1Segmented != measure::IsSegmented(GetMeasureType().Type())) PaintLayer1();
  chartdraw::ChartTiles& composed = m_pDrawn->layer2;
  chartdraw::ChartTiles changed;  // where layer 2 changes now
  changed.Reset(m_rcClient);
  changed.Clear();
  const bool layers = m_layer1.IsValid() && m_layer2.IsValid();
  const bool saved = GetSavedScopeCount() > 0 && m_layer2.IsValid();
  if ((flags & kCopyGrid) && (flags & kComposeTraces) && layers && m_layerStatic.IsValid()) {
    // Background, grid and limit bands come from the static layer, where the last traces covered
    // them (everywhere when the static layer was drawn again); only the traces are new. The saved
    // signals lie over all of it: when they change, come or go, all of layer 2 changes.
    if (ComposeStatic()) composed.MarkAll();
    if ((saved && UpdateSavedLayer()) || saved != m_pDrawn->savedOnLayer2) composed.MarkAll();
    // The traces as they are drawn now, and the tiles they cover.
    chartdraw::TracePicture traces;
    chartdraw::ChartTiles covered;
    covered.Reset(m_rcClient);
    covered.Clear();
    chartdraw::DrawTraces(nullptr, 0, 0, chartdraw::ScreenAxes(), 0, &covered, &traces);
    // The texts lie over the traces: they are drawn again, on the static layer where they lay,
    // when they read otherwise or a trace, the last or a new one, reaches them.
    const Texts texts = TextsNow();
    chartdraw::ChartTiles& textTiles = m_pDrawn->textTiles;
    bool drawTexts = composed.All() || !texts.Same(m_pDrawn->texts);
    // The same traces drawn again over the same layers, under the same texts, would leave every
    // pixel of layer 2 as it is (a steady signal records alike, record after record).
    if (composed.All() || drawTexts || traces != m_pDrawn->traces) {
      if (!drawTexts && !textTiles.Empty()) {
        chartdraw::ChartTiles reach = composed;
        reach.Add(covered);
        drawTexts = reach.Meets(textTiles);
      }
      if (drawTexts) composed.Add(textTiles);
      RestoreLayer2(changed);
      chartdraw::PaintTraces(&m_layer2, traces);
      composed.Add(covered);
      m_pDrawn->traces = std::move(traces);
      if (drawTexts) {
        textTiles.Clear();
        DrawTexts(&m_layer2, texts, &textTiles);
        changed.Add(textTiles);
        m_pDrawn->texts = texts;
      }
      changed.Add(composed);
    }
    if (saved) OverlaySavedSignals(changed.Rects());
    m_pDrawn->savedOnLayer2 = saved;
  } else {
    if (flags & (kCopyGrid | kComposeTraces)) {
      if ((flags & kCopyGrid) && layers) m_layer1.BlitTo(&m_layer2);
      if ((flags & kComposeTraces) && m_layer2.IsValid()) {
        chartdraw::DrawLimitBands(&m_layer2, m_rcDraw, 15, nullptr);
        chartdraw::DrawTraces(&m_layer2, 0, 0, chartdraw::ScreenAxes(), 0);
        DrawTexts(&m_layer2, TextsNow(), nullptr);
      }
      composed.MarkAll();
      changed.MarkAll();
    }
    // The saved signals go over layer 2 on every render; drawn again as they were, they change
    // nothing.
    if (saved && (UpdateSavedLayer() || !m_pDrawn->savedOnLayer2 || changed.All())) {
      OverlaySavedSignals({m_rcClient});
      composed.MarkAll();
      changed.MarkAll();
      m_pDrawn->savedOnLayer2 = true;
    }
  }
  // Lines and markers as they are drawn now.
  Frame frame;
  frame.lines = (flags & kDrawLines) ? chartdraw::CollectLines(m_rcClient) : std::vector<chartdraw::ChartLine>{};
  if (markers) {
    for (int i = 0; i < m_container.GetCount(); ++i) {
      CVisualItemThumb* thumb = m_container.GetItem(i);
      auto* item = dynamic_cast<CHICChart::CVIChart*>(thumb);
      if (item && item->m_pRecord) item->Show(item->m_pRecord->IsShown());
      if (!thumb) continue;
      // A marker's outline may reach a pixel past its rectangle; it is redrawn in place when hot.
      CRect around(thumb->rect);
      around.InflateRect(2, 2);
      frame.markerRects.push_back(around);
      // How it is drawn: a marker of another kind is taken as drawn otherwise each time.
      MarkerLook look{thumb->rect, thumb->IsVisible() != FALSE, thumb->state == 2, 0, 0, item != nullptr};
      if (item) {
        look.normalBrush = item->m_brNormal.GetSafeHandle();
        look.hotBrush = item->m_brHot.GetSafeHandle();
      }
      frame.markerLooks.push_back(look);
    }
  }
  frame.whole = !(window && m_pDrawn->windowKnown && !changed.All() && m_layer2.IsValid());
  if (frame.whole) {
    frame.drawMarkers = markers != FALSE;
    return frame;
  }
  // The window's picture is layer 2 with the last lines and markers over it. Taken again from
  // layer 2: what changed there, where the last lines lay unless the same lines are drawn now, and
  // where the last markers lay unless the same markers are drawn now; the lines are then drawn
  // only there, and are as they were elsewhere. The same markers are drawn again (after their
  // places are taken again) only where that, or a line drawn whole, reaches them.
  frame.sameLines = frame.lines == m_pDrawn->lines;
  bool sameMarkers = frame.markerLooks == m_pDrawn->markerLooks;
  for (const MarkerLook& look : frame.markerLooks) sameMarkers = sameMarkers && look.known;
  std::vector<RECT> repair = changed.Rects();
  if (!sameMarkers) repair.insert(repair.end(), m_pDrawn->markers.begin(), m_pDrawn->markers.end());
  if (!frame.sameLines) {
    for (const chartdraw::ChartLine& line : m_pDrawn->lines) repair.push_back(line.Covered());
  }
  auto clipped = [&](const std::vector<RECT>& parts) {
    for (const RECT& part : parts) {
      CRect r;
      if (r.IntersectRect(part, m_rcClient)) frame.inside.push_back(r);
    }
  };
  clipped(repair);
  // Lines that are not the same are drawn whole, and may cross a marker.
  bool reached = !frame.sameLines;
  for (const RECT& marker : frame.markerRects) {
    for (const RECT& part : frame.inside) {
      CRect r;
      reached = reached || r.IntersectRect(marker, part);
    }
  }
  if (sameMarkers && reached) clipped(frame.markerRects);
  frame.drawMarkers = markers && (!sameMarkers || reached);
  return frame;
}

void COscChartWnd::Present(CDC* dc, Frame& frame, BOOL markers, bool window) {
  if (frame.whole) {
    m_layer2.BlitTo(dc);
    chartdraw::PaintLines(dc, frame.lines);
  } else {
    for (const RECT& r : frame.inside)
      dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &m_layer2, r.left, r.top, SRCCOPY);
    chartdraw::PaintLines(dc, frame.lines, frame.sameLines ? &frame.inside : nullptr);
  }
  if (frame.drawMarkers) m_container.Draw(dc, FALSE);
  Keep(frame, window);
}

void COscChartWnd::Keep(Frame& frame, bool window) {
  m_pDrawn->lines = std::move(frame.lines);
  m_pDrawn->markers = std::move(frame.markerRects);
  m_pDrawn->markerLooks = std::move(frame.markerLooks);
  m_pDrawn->windowKnown = window;
}

COscChartWnd::Texts COscChartWnd::TextsNow() const {
  const GlobalProps& props = GetGlobalProps();
  const scope::ScopeState& state = scope::GetScopeState();
  const bool recording = state.ScopeRecording.load() != 0;
  Texts texts;
  texts.engineSpeed = GetMotortesterDevice()->GetEngineModeFlag() && !recording;
  if (recording) {
    texts.recording = props.GetText(kTextRecording);
    if (state.RecordingThroughRecorder.load() && props.m_nSlowRateModifier == 0)
      texts.centred = props.GetText(kTextSignalUnavailableRecording);
  }
  texts.invert = state.InvertState.load();
  return texts;
}

void COscChartWnd::DrawTexts(CDC* dc, const Texts& texts, chartdraw::ChartTiles* covered) {
  // What each text may cover: its box, a line of its font high (twice, for what a glyph reaches
  // past its line).
  auto cover = [&](const RECT& r) {
    if (covered) covered->Mark(r);
  };
  kvp::DcBkMode mode(dc, TRANSPARENT);
  if (texts.engineSpeed) {
    DrawEngineSpeed(dc, m_rcClient);
    const int h = m_rcClient.Height();
    cover(RECT{m_rcClient.left, m_rcClient.bottom - h / 10 - 2 * (h / 20) - 4, m_rcClient.right, m_rcClient.bottom});
  }
  CRect inner = m_rcClient;
  inner.DeflateRect(5, 5);
  if (!texts.recording.IsEmpty()) {
    kvp::DcText text(dc, 0x0000FF, TRANSPARENT);
    kvp::DcSelect font(dc, &m_fontLabel);
    dc->DrawText(texts.recording, -1, &inner, DT_SINGLELINE | DT_RIGHT);
    // Right-aligned at the top: its width and a line more to the left, two lines down.
    const CSize size = dc->GetTextExtent(texts.recording);
    const int line = std::max<int>(size.cy, m_rcClient.Height() / 20);
    cover(RECT{inner.right - size.cx - line, m_rcClient.top, m_rcClient.right, inner.top + 2 * line});
    if (!texts.centred.IsEmpty()) {
      CRect all = m_rcClient;
      dc->DrawText(texts.centred, -1, &all, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
      // Centred: the whole width, two lines above and below the middle.
      const int middle = (m_rcClient.top + m_rcClient.bottom) / 2;
      cover(RECT{m_rcClient.left, middle - 2 * line, m_rcClient.right, middle + 2 * line});
    }
  }
  if (texts.invert != 0) {
    cover(RECT{m_rcClient.left, m_rcClient.top, m_rcClient.right, inner.top + 2 * (m_rcClient.Height() / 30) + 8});
    kvp::DcText text(dc, 0x000000, TRANSPARENT);
    kvp::DcSelect font(dc, &m_fontSmall);
    dc->DrawText(GetInvertText(texts.invert), -1, &inner, DT_SINGLELINE);
  }
}

void COscChartWnd::DrawEngineSpeed(CDC* dc, const RECT& client) {
  chartdraw::DrawEngineSpeed(dc, client, &m_fontLabel);
}

void COscChartWnd::OnSystemNotify(notify::Sender sender, notify::Code code, int) {
  using namespace notify;
  if (sender == kFromChart) return;  // the chart's own
  const bool snapshot = sender == kFromSnapshot;
  auto lines = [&] {
    if (!snapshot) Redraw(kDrawLines, TRUE);
  };
  auto full = [&] {
    if (!snapshot) Redraw(kAll, TRUE);
  };
  if (code == kScopeInit) {
    m_container.CreateTriggerMarker();
  } else if (OneOf(code, {kTriggerPositionChanged, kCursorLeftMoved, kCursorRightMoved, kCursorsShown})) {
    lines();
  } else if (code == kTriggerLevelChanged) {
    m_container.LayoutThumbs();
    lines();
  } else if (code == kInversionChanged) {
    if (!snapshot) {
      m_container.LayoutThumbs();
      lines();
    }
  } else if (code == kRollModeChanged) {
    ShowTriggerMarkersByRollMode();
    m_container.LayoutThumbs();
    lines();
  } else if (OneOf(code, {kTimePositionChanged, Nth(kSavedSignalMoved, 0), Nth(kSavedSignalMoved, 1),
                          Nth(kSavedSignalMoved, 2), Nth(kSavedSignalMoved, 3), kRedrawAll, kSavedScopeOpened,
                          kSavedScopesCleared})) {
    full();
  } else if (code == kZoomChanged) {
    RecalcGridMaps();
    full();
  } else if (code == kTriggerChannelChanged) {
    m_container.RecalcRange();
    m_container.LayoutThumbs();
    lines();
  } else if (OneOf(code, {kChannelRangeA, kChannelRangeB, kChannelOnOffA, kChannelOnOffB, kTimeBaseChanged,
                          kNewRecord, kChannelShown, kSettingsReplaced})) {
    // Replaced settings hold a roll mode too.
    if (code == kSettingsReplaced) ShowTriggerMarkersByRollMode();
    m_container.LayoutThumbs();
    full();
  } else if (code == kChannelPositionA || code == kChannelPositionB) {
    m_container.RecalcRange();
    m_container.LayoutThumbs();
    full();
  } else if (code == kPrintChart) {
    PrintChart();
  } else if (code == kMeasureTypeChanged) {
    if (!snapshot) {
      // A new measure type: the background colour may change.
      m_rcDraw = m_rcClient;
      if (m_layer1.IsValid()) PaintLayer1();
      m_bStaticValid = false;
    }
  }
}
