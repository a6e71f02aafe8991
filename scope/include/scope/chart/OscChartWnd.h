// COscChartWnd: the drawing area of the oscilloscope pane. It paints the grid, the live traces of
// channels A and B, the saved signals, hatched limit bands, the cursor and level lines and a
// draggable trigger-level marker, all through off-screen layers: layer 1 background and grid,
// redrawn only on a new size or measure type; the static layer, layer 1 with the limit bands, and
// the saved signals' layer, each drawn again only when what they show changes; layer 2 the static
// layer with the live traces and the saved signals over them, copied to the window, with the lines
// and markers drawn over it there. A record thus strokes only the live traces, and the chart
// copies only what the last traces and the new ones cover: from the static layer into layer 2, and
// from layer 2 onto the window, whose picture stays as it was drawn between two records. The texts
// over the traces and the lines over the picture are drawn again only where those copies reach
// them, or when they change.
// Every value-to-pixel mapping goes
// through the process-wide COscScale, kept in step with the chart's size. The chart reports a
// dragged trigger level (kTriggerLevelChanged) and a click during recording (kStopRecording); everything else it
// learns through OnSystemNotify. GUI thread only.
#pragma once

#include <scope/ScopeNotify.h>

#include <ui/HotItems.h>

#include <core/ChartHelpers.h>

#include <platform/afxwin.h>

#include <memory>
#include <vector>

class CStepScale;
class CTraceStyle;
class COscChartWnd;
namespace chartdraw {
class ChartTiles;
}

// A grid map: tick values 0 .. divisions * ticks over a pixel range.
struct ChartGridMap {
  int m_nReserved = 0;
  double m_dFirstValue = 0.0;
  double m_dLastValue = 0.0;
  int m_nFirstPixel = 0;
  int m_nLastPixel = 0;
  double m_dValuePerPixel = 1.0;
  const CStepScale* m_pGrid = nullptr;

  void Set(const CStepScale& grid, int first, int last);
  int ToPixel(double tick) const;
};

// The trigger-level marker's container: vertical drags only; the level map between the marker's
// pixel and the trigger level steps 255 (top) .. 0 (bottom).
class CHICChart : public CHotItemsContainer {
 public:
  // The marker: a left-pointing thumb in the trigger record's colour.
  class CVIChart : public CVisualItemThumb {
   public:
    ~CVIChart() override;
    void Draw(CDC* dc) override;

    CBrush m_brNormal;
    CBrush m_brHot;
    CTraceStyle* m_pRecord = nullptr;
  };

  explicit CHICChart(COscChartWnd* owner);

  void RecalcRange() override;
  // Each marker becomes the 13 x 12 rectangle at the right edge at its record's pixel, shown by
  // bit 0 of the record.
  void LayoutThumbs();
  // The trigger-level marker (once); its index or -1.
  int CreateTriggerMarker();
  // The drag of a marker to pixel y (slot 1 of the owner callback): a new trigger level is stored
  // and announced (notify::kTriggerLevelChanged); an unchanged one sends nothing. Always 0: the notification's
  // handlers place the marker again.
  BOOL OnMarkerMoving(CVisualItemThumb* thumb, int y);
  // The level of pixel y (rounded, clamped to 0..255).
  int LevelAtPixel(int y) const;

  double m_dLevelTop = 255.0;
  double m_dLevelBottom = 0.0;
  int m_nTopPixel = 0;
  int m_nBottomPixel = 0;
  double m_dLevelsPerPixel = 1.0;
};

class COscChartWnd : public CWnd, public CHotItemsContainer::IClbckHotItemsContainer, public scope::IScopeNotifyTarget {
 public:
  enum { kControlId = 1001 };
  // Render flags.
  enum { kCopyGrid = 1, kComposeTraces = 2, kDrawLines = 4, kAll = 255 };

  COscChartWnd();
  ~COscChartWnd() override;

  // Registers the class "COscChartWnd" once per process and creates the child "OscChartWnd".
  using CWnd::Create;
  BOOL Create(CWnd* parent, const RECT& rect, UINT id = kControlId);

  // Renders onto any DC, the whole picture.
  void Render(CDC* dc, int flags, BOOL markers);
  // Renders through a client DC, onto the window's picture as the last render left it: only what
  // changed since is copied.
  void Redraw(int flags, BOOL markers);
  void OnSystemNotify(notify::Sender sender, notify::Code code, int param) override;
  void RecalcGridMaps();
  // The print dialog, then the page; nothing when it is cancelled.
  void PrintChart();
  // The page on a printer DC (MM_TEXT, dots); FALSE when the document could not be started.
  BOOL PrintPage(CDC* dc);
  // The page's drawing without the document calls (also for pictures of the page).
  void DrawPrintedPage(CDC* dc);

  // Print painters into the grid rectangle.
  void PrintLimitBands(CDC* dc, int left, int top, int right, int bottom);
  void PrintLevelLines(CDC* dc, int left, int top, int right, int bottom);
  void PrintSavedSignals(CDC* dc, int left, int top, int right, int bottom);
  void PrintTraces(CDC* dc, int left, int top, int right, int bottom);

  // IClbckHotItemsContainer
  void DrawBackground(CDC* dc) override;
  BOOL OnItemMoving(int index, CVisualItemThumb* thumb, ItemMovingData* data, CHotItemsContainer* c) override;

  // The grid maps, the marker container and the drawing rectangle as laid out.
  const ChartGridMap& HorizontalGrid() const { return m_mapH; }
  const ChartGridMap& VerticalGrid() const { return m_mapV; }
  CHICChart& Markers() { return m_container; }
  const CRect& DrawRect() const { return m_rcDraw; }
  // The off-screen layers: 1 background and grid, 2 the composed picture.
  COffDC& Layer(int n) { return n == 1 ? m_layer1 : m_layer2; }
  // Forgets every kept layer: the next render lays the chart out and draws everything again, as
  // after a new size (for comparing a kept picture with one made from scratch).
  void DropCaches();

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnCancelMode() override;

 private:
  void Layout();
  void FillBackground(CDC* dc);
  void DrawGrid(CDC* dc);
  // Background and grid into layer 1 for the measure type set now.
  void PaintLayer1();
  // What the texts over the traces read now.
  struct Texts;
  Texts TextsNow() const;
  // The texts over the traces; `covered` gets the tiles they may cover.
  void DrawTexts(CDC* dc, const Texts& texts, chartdraw::ChartTiles* covered);
  // Render; `window`: dc draws onto the window's own picture, which the chart keeps track of.
  void Render(CDC* dc, int flags, BOOL markers, bool window);
  // A render in two steps: the layers composed for the flags, with what goes onto the target
  // (Compose); that put onto the target (Present), and kept as what the window shows (Keep).
  struct Frame;
  // How a marker is drawn: its rectangle, shown, hot, its two brushes; `known`: a trigger marker,
  // drawn by these alone.
  struct MarkerLook {
    RECT rect{0, 0, 0, 0};
    bool visible = false;
    bool hot = false;
    HGDIOBJ normalBrush = 0;
    HGDIOBJ hotBrush = 0;
    bool known = false;
    bool operator==(const MarkerLook& o) const {
      return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
             rect.bottom == o.rect.bottom && visible == o.visible && hot == o.hot && normalBrush == o.normalBrush &&
             hotBrush == o.hotBrush && known == o.known;
    }
  };
  Frame Compose(int flags, BOOL markers, bool window);
  void Present(CDC* dc, Frame& frame, BOOL markers, bool window);
  void Keep(Frame& frame, bool window);
  // Layer 2 from the static layer, where the last composition changed it; the parts changed are
  // added to `changed`.
  void RestoreLayer2(chartdraw::ChartTiles& changed);
  void DrawEngineSpeed(CDC* dc, const RECT& client);
  // The static layer: layer 1 with the limit bands, drawn again only when the bands change; true
  // when it was drawn again.
  bool ComposeStatic();
  // The saved signals' own layer, stroked again only when their polylines change; true when it
  // was (always without that layer: the signals are then stroked onto layer 2).
  bool UpdateSavedLayer();
  // The saved signals over layer 2 inside the rectangles, copied from their layer without its key
  // colour.
  void OverlaySavedSignals(const std::vector<RECT>& where);

  int m_bInitialized = 0;
  CBrush m_brArea;
  CBrush m_brFrame;
  CRect m_rcClient{0, 0, 0, 0};
  CRect m_rcDraw{0, 0, 0, 0};
  ChartGridMap m_mapH;
  ChartGridMap m_mapV;
  CPen m_penGrid;
  CHICChart m_container;
  CFont m_fontLabel;
  CFont m_fontSmall;
  COffDC m_layer1;
  // Layer 1 was drawn for a segmented engine record (its own background, no vertical lines).
  bool m_bLayer1Segmented = false;
  COffDC m_layer2;
  // Layer 1 with the limit bands, valid for the bands kept.
  COffDC m_layerStatic;
  bool m_bStaticValid = false;
  // The saved signals on the key colour, valid for the polylines kept.
  COffDC m_layerSaved;
  bool m_bSavedValid = false;
  // What the two layers were drawn from (limit bands, saved polylines), and where layer 2 and the
  // window's picture differ from what is under them.
  struct Drawn;
  std::unique_ptr<Drawn> m_pDrawn;
  COLORREF m_crSavedKey = 0;
};

// True when the displayed limits and saved signals are hidden: recording on, taking its samples
// through the recorder, outside roll mode.
bool ChartSignalsHiddenByRecording();
// The kind-2 (trigger-following) record is drawn negated: invert mode 3, 1 with source A or 2
// with source B.
bool TriggerSourceInverted();
