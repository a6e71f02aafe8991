/*
 * Builds the concrete oscilloscope pane on CWndOsc: it owns the child windows (rulers, chart,
 * strips, saved-scope strips, cursor and autoset panels, manual button, minimize handle, control
 * panel), wires them as the hub's notify targets and as the base class's view and autoset panel,
 * and shows, lays out and repaints them. Visibility follows the m_options bits, and places come
 * from screen areas that the resource holder computes. Ruler drags and dock or minimize toggles
 * change the scale or global settings and then re-enter the hub through OnSystemNotify. The call
 * order is: the constructor wires the slots, OnCreate creates the children, WM_SIZE lays them out
 * and redraws them, and Init fills the rulers and posts WM_OSCCOMMAND 0 so the base copies the
 * global settings into the display record.
 */
#include <scope/pane/WndOscPane.h>

#include <scope/SavedScopeFill.h>
#include <scope/ScopeState.h>

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/MeasureType.h>
#include <core/MemDC.h>
#include <core/Messages.h>
#include <core/Notify.h>
#include <core/OscScale.h>
#include <core/Reg.h>
#include <core/ResourceHolder.h>
#include <core/SavedScope.h>

#include <platform/controls.h>
#include <platform/files.h>
#include <platform/process.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace scope {

namespace {

// There is no WS_VISIBLE here, so each child stays hidden until ShowByOptions or
// ApplyAutosetVisibility shows it; only the manual button is created visible.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// The time ruler counts its position from the right end.
constexpr uint32_t kRulerFromRight = 0x2;

// Starts from an all-zero rectangle, so if LayoutScreenArea writes nothing the result is the empty
// rectangle at the origin.
CRect Area(ScreenArea area) {
  RECT r{0, 0, 0, 0};
  GetResourceHolder().LayoutScreenArea(area, r);
  return CRect(r);
}

// These helpers skip a child whose window does not exist, so visibility, layout and redraw calls
// do nothing before CreateChildren or after a failed creation.
void ShowChild(CWnd& child, bool show) {
  if (child.GetSafeHwnd()) child.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void MoveChild(CWnd& child, const RECT& r) {
  if (child.GetSafeHwnd()) child.MoveWindow(&r, TRUE);
}

void RedrawChild(CXPWndBaseColor& child) {
  if (child.GetSafeHwnd()) child.Redraw();
}

// Docked means the narrow chart: ToggleDock sets m_bNarrowChart to 1 when docking and 0 when
// floating, and the minimize handle is shown only while floating.
bool IsDocked() { return GetResourceHolder().m_bNarrowChart != 0; }

// What the time ruler's picture is made of besides its colours and size: its scroll map, the
// window thumb and the cursor thumbs.
std::vector<int> TimeRulerPicture(COscTimeRuler& ruler) {
  // Values go in a fixed order so that two pictures compare element by element; the first and last
  // values are truncated to int.
  const TimeRulerParams& p = ruler.m_Params;
  std::vector<int> picture = {p.m_nMinimum, p.m_nMaximum, p.m_nShown, p.m_nShownLess1, p.m_nPosition,
                              static_cast<int>(p.m_dValueFirst), static_cast<int>(p.m_dValueLast)};
  // Each rectangle adds five ints, its four edges and a visibility flag. A null cursor item adds
  // nothing, so a change in how many items exist changes the vector's length and the pictures
  // differ.
  auto add = [&](const RECT& r, bool visible) {
    picture.insert(picture.end(), {r.left, r.top, r.right, r.bottom, visible ? 1 : 0});
  };
  add(ruler.m_Thumb.rect, true);
  for (int i = 0; i < ruler.m_Cursors.GetCount(); ++i) {
    CVisualItemThumb* item = ruler.m_Cursors.GetItem(i);
    if (item) add(item->rect, item->IsVisible() != FALSE);
  }
  return picture;
}

}  // namespace

// The minimize handle hears the pane's notifications only to repaint its arrow after a toggle.
class CWndOscPane::HandleTarget final : public IScopeNotifyTarget {
 public:
  // Holds only a reference. The pane owns both the handle and this target through m_pHandleTarget,
  // and the pane's destructor clears the notify slot first.
  explicit HandleTarget(CWndOsc_MinimizePanel& handle) : m_handle(handle) {}
  void OnSystemNotify(notify::Sender, notify::Code code, int) override {
    if (code == notify::kMinimizeToggled && m_handle.GetSafeHwnd()) m_handle.Redraw();
  }

 private:
  CWndOsc_MinimizePanel& m_handle;
};

// The base constructor runs first and registers with the engine and the notify system. Here the
// callbacks point back at this pane, SetView and SetAutoset give the base its view and autoset
// panel, and every notify slot gets its target; the windows themselves come later, in OnCreate.
CWndOscPane::CWndOscPane(std::unique_ptr<IScopeControlPanel> controlPanel, CMeasureEngine* engine)
    : CWndOsc(engine), m_autoset(engine), m_pControlPanel(std::move(controlPanel)) {
  m_pControlPanel->SetPane(this);
  m_timeRuler.m_pClbck = this;
  m_cursorRuler.m_nOrientation = COscCursorRuler::kVertical;
  m_minimizePanel.SetCallback(this);
  SetView(this);
  SetAutoset(&m_autoset);
  // Compilation stops if the slot count changes, so a new slot cannot be left without a target
  // here.
  static_assert(NOTIFY_SLOT_COUNT == 6);
  SetNotifyTarget(NOTIFY_TIME_RULER, &m_timeRuler);
  SetNotifyTarget(NOTIFY_LEVEL_RULER, &m_cursorRuler);
  SetNotifyTarget(NOTIFY_CHART, &m_chart);
  SetNotifyTarget(NOTIFY_CONTROL_PANEL, m_pControlPanel->NotifyTarget());
  SetNotifyTarget(NOTIFY_CURSOR_PANEL, &m_cursorPanel);
  // The minimize handle is reached through the HandleTarget adapter, which reacts only to
  // kMinimizeToggled.
  m_pHandleTarget = std::make_unique<HandleTarget>(m_minimizePanel);
  SetNotifyTarget(NOTIFY_MINIMIZE_PANEL, m_pHandleTarget.get());
}

// Clears every slot and the view and autoset pointers before the members are destroyed, so the hub
// no longer reaches these children. The window is destroyed here, while the derived part still
// exists.
CWndOscPane::~CWndOscPane() {
  for (int i = 0; i < NOTIFY_SLOT_COUNT; ++i) SetNotifyTarget(static_cast<NotifySlot>(i), nullptr);
  SetView(nullptr);
  SetAutoset(nullptr);
  if (GetSafeHwnd()) DestroyWindow();
}

// ---- creation -----------------------------------------------------------------------------------

int CWndOscPane::OnCreate(LPCREATESTRUCT cs) {
  // The base stores m_hWnd for the acquisition thread. If any child fails to be created, returning
  // -1 makes window creation fail.
  if (CWndOsc::OnCreate(cs) == -1) return -1;
  if (!CreateChildren()) return -1;
  ShowByOptions(m_options);
  // Visibility is applied twice: first by the option bits, then overridden if autoset is already
  // running, so that only the autoset panel shows.
  ApplyAutosetVisibility(GetGlobalProps().m_bAutosetActive != 0, m_options);
  EnableToolTips(TRUE);
  return 0;
}

// Children are created in a fixed order, all with an empty rectangle; LayoutChildren gives them
// their places at the first resize. The first failure returns FALSE and leaves the children
// created so far in place.
BOOL CWndOscPane::CreateChildren() {
  const CRect none(0, 0, 0, 0);
  if (!m_minimizePanel.Create("WndMinimizePanel", kChildStyle, none, this, ID_MINIMIZE_PANEL)) return FALSE;
  if (!m_pControlPanel->CreatePanel(this, ID_CONTROL_PANEL)) return FALSE;
  if (!m_chart.Create(this, none, ID_CHART)) return FALSE;
  // The chart stays hidden until ApplyAutosetVisibility shows it with autoset off; ShowByOptions
  // never touches it.
  m_chart.ShowWindow(SW_HIDE);
  if (!m_timeRuler.Create("TimeLine", kChildStyle, none, this, ID_TIME_RULER)) return FALSE;
  if (!m_cursorRuler.Create("CursorY", kChildStyle, none, this, ID_LEVEL_RULER)) return FALSE;
  // Three strips share ID_STRIP, so they cannot be told apart by control ID; OnNotify needs only
  // the saved-scope IDs.
  if (!m_stripBottom.Create("Bottom", kChildStyle, none, this, ID_STRIP)) return FALSE;
  if (!m_stripTop.Create("Top", kChildStyle, none, this, ID_STRIP)) return FALSE;
  if (!m_stripText.Create("Text", kChildStyle, none, this, ID_TEXT)) return FALSE;
  if (!m_stripMeasures.Create("Measures", kChildStyle, none, this, ID_STRIP)) return FALSE;
  if (!m_stripSavedCD.Create("SavedCD", kChildStyle, none, this, ID_SAVED_CD)) return FALSE;
  if (!m_stripSavedEF.Create("SavedEF", kChildStyle, none, this, ID_SAVED_EF)) return FALSE;
  if (!m_cursorPanel.Create("WndCursors", kChildStyle, none, this, ID_CURSOR_PANEL)) return FALSE;
  if (!m_autoset.Create("WndAutoset", kChildStyle, none, this, ID_AUTOSET)) return FALSE;
  // This pane's Draw and OnClick serve as the button's drawing and click callbacks.
  m_manualButton.drawClbck = this;
  m_manualButton.btnClbck = this;
  SetOption(m_manualButton, CXPCtrlBtn::kFlatHot, TRUE);
  if (!m_manualButton.Create("Open_Manual", WS_CHILD | WS_VISIBLE, none, this, ID_MANUAL)) return FALSE;
  return TRUE;
}

// ---- showing and layout -------------------------------------------------------------------------

void CWndOscPane::ShowByOptions(int options) {
  // Each child follows one bit of options. When strips are on, the measures strip and the cursor
  // panel take turns, chosen by the global measure switch. The chart and the autoset panel are
  // left as they are.
  ShowChild(m_timeRuler, options & OPT_TIME_RULER);
  const bool strips = options & OPT_STRIPS;
  ShowChild(m_stripBottom, strips);
  ShowChild(m_stripTop, strips);
  ShowChild(m_stripText, strips);
  if (strips) {
    ShowMeasuresOrCursors();
  } else {
    ShowChild(m_stripMeasures, false);
    ShowChild(m_cursorPanel, false);
  }
  ShowChild(m_pControlPanel->Window(), options & OPT_PANEL_IN);
  ShowChild(m_cursorRuler, options & OPT_LEVEL_RULER);
  ShowChild(m_stripSavedCD, options & OPT_SAVED_CD);
  ShowChild(m_stripSavedEF, options & OPT_SAVED_EF);
  ShowChild(m_minimizePanel, !IsDocked());
}

// Shows exactly one of the two, never both: LayoutChildren gives each its own area, but only one
// is visible at a time.
void CWndOscPane::ShowMeasuresOrCursors() {
  const bool measures = GetGlobalProps().m_bMeasureSwitch != 0;
  ShowChild(m_stripMeasures, measures);
  ShowChild(m_cursorPanel, !measures);
}

// With autoset on, every other child, the manual button included, is hidden, and only the autoset
// panel shows; LayoutChildren sizes that panel to the whole client area. With autoset off, the
// chart, both rulers, the top and bottom strips and the control panel are shown unconditionally,
// and the rest by option bits.
void CWndOscPane::ApplyAutosetVisibility(bool autosetRunning, int options) {
  CWnd* const others[] = {&m_timeRuler,    &m_cursorRuler,   &m_chart,         &m_stripTop,
                          &m_stripBottom,  &m_stripMeasures, &m_stripSavedCD,  &m_stripSavedEF,
                          &m_stripText,    &m_cursorPanel,   &m_minimizePanel, &m_pControlPanel->Window(),
                          &m_manualButton};
  if (autosetRunning) {
    for (CWnd* w : others) ShowChild(*w, false);
    ShowChild(m_autoset, true);
    return;
  }
  for (CWnd* w : {static_cast<CWnd*>(&m_stripBottom), static_cast<CWnd*>(&m_stripTop), &m_pControlPanel->Window(),
                  static_cast<CWnd*>(&m_chart), static_cast<CWnd*>(&m_timeRuler), static_cast<CWnd*>(&m_cursorRuler)})
    ShowChild(*w, true);
  ShowChild(m_stripText, options & OPT_PANEL_IN);
  ShowChild(m_stripSavedCD, options & OPT_SAVED_CD);
  ShowChild(m_stripSavedEF, options & OPT_SAVED_EF);
  ShowChild(m_minimizePanel, !IsDocked());
  ShowChild(m_autoset, false);
  ShowMeasuresOrCursors();
}

// A child hidden by its option bit is not moved and keeps its old rectangle until the bit is set
// and this runs again; RepaintByCode calls it right after ShowByOptions. m_rcChart is refreshed on
// every call because PaintBackground frames it.
void CWndOscPane::LayoutChildren() {
  const int o = m_options;
  MoveChild(m_autoset, m_rcClient);
  MoveChild(m_manualButton, Area(ScreenArea::ManualButton));
  if (o & OPT_STRIPS) {
    MoveChild(m_stripText, Area(ScreenArea::TextStrip));
    MoveChild(m_stripTop, Area(ScreenArea::TopStrip));
  }
  if (o & OPT_TIME_RULER) MoveChild(m_timeRuler, Area(ScreenArea::TimeRuler));
  m_rcChart = Area(ScreenArea::Chart);
  MoveChild(m_chart, m_rcChart);
  if (o & OPT_STRIPS) {
    MoveChild(m_stripBottom, Area(ScreenArea::BottomStrip));
    MoveChild(m_stripMeasures, Area(ScreenArea::MeasuresStrip));
    MoveChild(m_cursorPanel, Area(ScreenArea::CursorPanel));
  }
  if (o & OPT_SAVED_CD) MoveChild(m_stripSavedCD, Area(ScreenArea::SavedCD));
  // The two saved-scope strips share one area. With both shown, EF moves down by one strip height:
  // for an area with top 100 and height 20, EF goes to 120.
  if (o & OPT_SAVED_EF) {
    CRect r = Area(ScreenArea::SavedEF);
    if (o & OPT_SAVED_CD) r.OffsetRect(0, r.Height());
    MoveChild(m_stripSavedEF, r);
  }
  if (o & OPT_LEVEL_RULER) MoveChild(m_cursorRuler, Area(ScreenArea::LevelRuler));
  MoveChild(m_pControlPanel->Window(), Area(ScreenArea::ControlPanel));
  MoveChild(m_minimizePanel, Area(ScreenArea::MinimizePanel));
}

// ---- painting -----------------------------------------------------------------------------------

void CWndOscPane::PaintBackground(CDC* dc) {
  // Fills the whole client area, then draws a sunken edge two pixels outside the chart rectangle,
  // so the frame lies in the gap around the chart window.
  CBrush brush;
  brush.CreateSolidBrush(GetSchemeColor(6));
  dc->FillRect(&m_rcClient, &brush);
  CRect frame = m_rcChart;
  frame.InflateRect(2, 2);
  dc->DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
}

void CWndOscPane::OnPaint() {
  // Only the pane's own background is painted here; the children paint themselves.
  CPaintDC dc(this);
  CMemDC mem(&dc);
  PaintBackground(&mem);
}

// Paints the background through a client DC, which is released in its own scope, then makes every
// existing child redraw. It is called after a resize, a marker drag and the hub's redraw codes.
void CWndOscPane::RedrawAll() {
  if (!GetSafeHwnd()) return;
  {
    CClientDC dc(this);
    PaintBackground(&dc);
  }
  if (m_timeRuler.GetSafeHwnd()) m_timeRuler.Redraw(TRUE);
  if (m_chart.GetSafeHwnd()) m_chart.Redraw(COscChartWnd::kAll, TRUE);
  if (m_cursorRuler.GetSafeHwnd()) m_cursorRuler.Redraw();
  if (m_pControlPanel->Window().GetSafeHwnd()) m_pControlPanel->Repaint();
  for (CXPWndBaseColor* strip : {&m_stripBottom, &m_stripTop, &m_stripMeasures, &m_stripSavedCD, &m_stripSavedEF,
                                 &m_stripText})
    RedrawChild(*strip);
  RedrawChild(m_minimizePanel);
}

// The mask bits come from IScopeView: the base asks for top and text after OSC_REPAINT_STRIPS, and
// for bottom, top and measures after a new record.
void CWndOscPane::RepaintStrips(int mask) {
  // Only the strips whose texts changed are painted again.
  if (mask & STRIP_BOTTOM) m_stripBottom.RedrawIfChanged();
  if (mask & STRIP_TOP) m_stripTop.RedrawIfChanged();
  if (mask & STRIP_MEASURES) m_stripMeasures.RedrawIfChanged();
  if (mask & STRIP_TEXT) m_stripText.RedrawIfChanged();
}

// The base handles the message first, including WM_OSCMEASURE and WM_OSCCOMMAND. Relayout happens
// only when the client rectangle really changed, so a move without a resize lays out nothing.
LRESULT CWndOscPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const auto layOutWhenResized = [this] {
    CRect client;
    GetClientRect(&client);
    if (client == m_rcClient) return;
    m_rcClient = client;
    LayoutChildren();
  };
  const LRESULT result = CWndOsc::WindowProc(message, wParam, lParam);
  // A move re-checks the size but never redraws; only WM_SIZE does.
  if (message == WM_WINDOWPOSCHANGED) {
    layOutWhenResized();
  } else if (message == WM_SIZE) {
    // WM_SIZE comes inside WM_WINDOWPOSCHANGED, before the children have their new places: they
    // are laid out first, then painted. The chart takes its new axes as it paints, and the
    // level-marker ruler, painted after it, places its thumbs on them (records repaint the chart,
    // never the ruler).
    layOutWhenResized();
    RedrawAll();
  }
  return result;
}

// Answers tooltip text requests for the two saved-scope strips only, with the name of the saved
// scope behind each; tooltips are enabled in OnCreate. Every other notification goes to the base.
BOOL CWndOscPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && hdr->code == TTN_NEEDTEXTA) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    // Only tools identified by window handle are handled, because idFrom is turned into a control
    // ID through GetDlgCtrlID.
    if (!(info->uFlags & TTF_IDISHWND)) return FALSE;
    const int id = ::GetDlgCtrlID(static_cast<HWND>(hdr->idFrom));
    if (id != static_cast<int>(ID_SAVED_CD) && id != static_cast<int>(ID_SAVED_EF)) return FALSE;
    const CSavedScope& saved = GetSavedScopes()[id == static_cast<int>(ID_SAVED_CD) ? 0 : 1];
    // An empty saved scope leaves the text as it is but still returns TRUE, so the base does not
    // handle that request.
    if (!saved.m_bEmpty) {
      // At most 79 bytes and the terminator.
      std::strncpy(info->szText, saved.m_strName.GetString(), sizeof(info->szText) - 1);
      info->szText[sizeof(info->szText) - 1] = '\0';
      info->lpszText = info->szText;
    }
    if (result) *result = 0;
    return TRUE;
  }
  return CWndOsc::OnNotify(wParam, lParam, result);
}

// ---- the rulers ---------------------------------------------------------------------------------

void CWndOscPane::SetTimeRulerFromScale() {
  // Takes a snapshot of the picture, refills the parameters from the time step scale and the
  // horizontal offset, lays the ruler out, and marks it stale only if the picture changed. For
  // example, 20 steps with 10 shown gives minimum 0, maximum 20, shown 10, shown-less-one 9 and
  // values 0 to 20.
  const std::vector<int> before = TimeRulerPicture(m_timeRuler);
  const CStepScale& steps = GetTimeStepScale();
  TimeRulerParams& p = m_timeRuler.m_Params;
  p.m_nMinimum = 0;
  p.m_nMaximum = steps.m_nSteps;
  p.m_nShown = steps.m_nCurrentStep;
  p.m_nShownLess1 = p.m_nShown - 1;
  p.m_nPosition = GetOscScale().m_nHorizontalOffset;
  p.m_dValueFirst = p.m_nMinimum;
  p.m_dValueLast = p.m_nMaximum;
  m_timeRuler.Layout();
  if (TimeRulerPicture(m_timeRuler) != before) m_bTimeRulerStale = true;
}

void CWndOscPane::RepaintTimeRuler() {
  // The same scroll map and thumbs draw the same picture: a record that changed neither leaves the
  // ruler alone (its own changes repaint it themselves).
  if (!m_bTimeRulerStale) return;
  m_bTimeRulerStale = false;
  if (m_timeRuler.GetSafeHwnd()) m_timeRuler.Redraw(TRUE);
}

// Turns the ruler's thumb position into the scale's time offset and recomputes the time axis. It
// then runs the hub as if the position changed, which also reaches this ruler and the chart.
void CWndOscPane::OnTimeScroll(TimeRulerParams* params, COscTimeRuler* ruler) {
  if (ruler != &m_timeRuler || !params) return;
  int position = params->m_nPosition;
  // From the right end the position is mirrored: with minimum 0, maximum 20 and 10 shown, a thumb
  // at 4 gives 20 + 10 - 4 - 0 = 26.
  if (m_timeRuler.HasOption(kRulerFromRight))
    position = params->m_nMaximum + params->m_nShown - position - params->m_nMinimum;
  COscScale& scale = GetOscScale();
  scale.SetTimeOffset(position);
  scale.m_TimeAxis.Recompute();
  OnSystemNotify(notify::kFromScopePane, notify::kTimePositionChanged, 0);
}

// Turns a dragged level marker into a vertical position in percent of the chart height, then
// applies it to a channel's zero line or to a saved signal, depending on the marker kind found in
// the ruler. A record that belongs to no item leaves kind at -1, so only the final redraw happens.
void CWndOscPane::OnCursorChanged(CursorRecord* record, COscCursorRuler* ruler) {
  if (ruler != &m_cursorRuler || !record) {
    return;
  }
  int kind = -1;
  // If several items share the record, the kind of the last one wins.
  for (int i = 0; i < m_cursorRuler.GetCount(); ++i)
    if (m_cursorRuler.GetItem(i)->m_pRecord == record) kind = m_cursorRuler.GetItem(i)->m_nKind;
  // The marker's pixel on the chart's percent axis (0 at the top) is the position: the zero line
  // stands that many hundredths of the chart's height below the top edge. A relative drag (the
  // signal marks) leaves the record's value and writes where the marker was dragged to as its
  // second value.
  const COscScale& scale = GetOscScale();
  const double dragged = record->DragMode() == 1 ? record->m_dValue2 : record->m_dValue;
  const int pixel = record->m_pScale ? record->m_pScale->ValueToPixel(dragged) : 0;
  // For example, pixel 150, percent-from pixel 50, 0.5 percent per pixel and first percent 0 give
  // (150 - 50) * 0.5 + 0 = 50, the middle of the chart; the cast truncates toward zero.
  const int percent =
      static_cast<int>((pixel - scale.m_dPercentPixelFrom) * scale.m_dPercentPerPixel + scale.m_dPercentFirst);
  const int position = percent;
  GlobalProps& props = GetGlobalProps();
  // Kinds 0 and 1 are the zero-line markers: kind 0 moves channel 1 and kind 1 moves channel 0.
  // The hub hears of the move only when the position differs and SetChannelPosition reports
  // success.
  if (kind == 0 || kind == 1) {
    const int channel = kind == 0 ? 1 : 0;
    const int before = props.m_Channels[channel].m_nPosition;
    // The marker stands for the channel's zero line: it follows the axis.
    record->m_dValue = 0.0;
    if (position != before && props.SetChannelPosition(channel, position))
      OnSystemNotify(notify::kFromAnyone, notify::Nth(notify::kChannelPositionA, channel), 0);
  } else if (kind >= 3 && kind <= 6) {
    const int signal = kind - 3;
    CSavedSignal* saved = GetSavedScopes()[signal / 2].FindSignal(signal);
    record->m_dValue = 0.0;
    if (saved && position >= 0 && position <= 100) {
      // The signal moves; its scale stays the one it was saved with.
      PlaceSavedSignalAxis(GetOscScale().m_Vertical[COscScale::AXIS_C + signal], saved->m_dPerDivision, position);
      saved->m_nPosition = position;
      OnSystemNotify(notify::kFromAnyone, notify::Nth(notify::kSavedSignalMoved, signal), 0);
    }
  }
  // Redraws everything, since the background, the chart and both rulers depend on the moved axis.
  RedrawAll();
}

// Fills the time ruler, creates the level markers if there are none, sets the measure type to 0
// and lets every child react to kScopeInit. It then posts code 0, so RefreshDisplaySettings copies
// the global settings only after the messages already queued.
void CWndOscPane::Init() {
  SetTimeRulerFromScale();
  m_cursorRuler.m_pClbck = this;
  if (m_cursorRuler.GetCount() == 0) m_cursorRuler.CreateCursorItems();
  GetMeasureType().m_nMeasureType = 0;
  OnSystemNotify(notify::kFromScopePane, notify::kScopeInit, 0);
  PostMessage(WM_OSCCOMMAND, 0, 0);
}

// ---- docking and the slide ----------------------------------------------------------------------

// The chart shows `divisions` divisions (10 docked, 20 floating) and the record is that many
// divisions times the zoom factor: the divisor base follows the shown divisions, so the zoom
// factor re-applied after it keeps the offset (doubled or halved with the divisions) and the
// window inside the record. The floating chart shows the docked chart's window in twice the
// divisions, from edge to edge.
void CWndOscPane::ApplyShownDivisions(int divisions) {
  // Docked gives 10 and 10; floating gives 20 and 20.
  GetTimeStepScale().m_nCurrentStep = divisions;
  GetTimeDivisorBase() = divisions;
}

// Floating doubles the horizontal offset and docking halves it, so the same part of the record
// stays in view: offset 30 docked becomes 60 floating, then 30 again. Floating starts with the
// panel minimized and slides it out; docking stops every slide and auto-hide timer and shows the
// panel fixed in place.
void CWndOscPane::ToggleDock() {
  CResourceHolder& holder = GetResourceHolder();
  COscScale& scale = GetOscScale();
  CWnd& panel = m_pControlPanel->Window();
  if (holder.m_bNarrowChart) {
    ApplyShownDivisions(20);
    scale.SetTimeOffset(scale.m_nHorizontalOffset * 2);
    holder.m_bNarrowChart = 0;
    m_options |= OPT_PANEL_MINIMIZED;
    m_minimizePanel.SetExpandedHandle(TRUE);
    ShowChild(m_minimizePanel, true);
    SetTimer(kTimerSlideOut, kSlideMs, nullptr);
  } else {
    if (panel.GetSafeHwnd()) panel.KillTimer(kTimerAutoHide);
    KillTimer(kTimerSlideOut);
    KillTimer(kTimerSlideIn);
    m_options &= ~OPT_PANEL_MINIMIZED;
    m_options |= OPT_PANEL_IN;
    ApplyShownDivisions(10);
    if (scale.m_nHorizontalOffset != 0) scale.SetTimeOffset(scale.m_nHorizontalOffset / 2);
    holder.m_bNarrowChart = 1;
    ShowChild(panel, true);
    m_pControlPanel->ShowDockButton(true);
    ShowChild(m_minimizePanel, false);
  }
  // The zoom factor is applied again after the divisor base changed, and the time base is
  // recomputed from it, before the hub, the layout and the full redraw.
  holder.SetZoomFactor(holder.m_nZoomType);
  GetGlobalProps().RecomputeTimeBase(TRUE, FALSE);
  OnSystemNotify(notify::kFromScopePane, notify::kZoomChanged, 0);
  LayoutChildren();
  OnSystemNotify(notify::kFromScopePane, notify::kRedrawAll, 0);
}

// Works only while floating. It flips the minimized bit and starts the matching slide timer,
// killing the opposite one so the two never run together; the panel's auto-hide timer is stopped
// first. The notification lets the handle repaint its arrow.
void CWndOscPane::OnMinimizeToggle() {
  if (IsDocked()) return;
  CWnd& panel = m_pControlPanel->Window();
  if (panel.GetSafeHwnd()) panel.KillTimer(kTimerAutoHide);
  if (m_options & OPT_PANEL_MINIMIZED) {
    m_options &= ~OPT_PANEL_MINIMIZED;
    KillTimer(kTimerSlideOut);
    SetTimer(kTimerSlideIn, kSlideMs, nullptr);
  } else {
    m_options |= OPT_PANEL_MINIMIZED;
    KillTimer(kTimerSlideIn);
    SetTimer(kTimerSlideOut, kSlideMs, nullptr);
  }
  OnSystemNotify(notify::kFromScopePane, notify::kMinimizeToggled, 0);
}

void CWndOscPane::OnTimer(UINT_PTR id) {
  if (id == kTimerSlideIn) {
    SlideTick(true);
  } else if (id == kTimerSlideOut) {
    SlideTick(false);
  }
}

// Each tick moves the panel by a twentieth of its width, at least one pixel; a 300-pixel panel
// moves 15 pixels, about 20 ticks. Sliding in moves left until the right edge reaches the panel's
// area, snaps to that area, sets OPT_PANEL_IN and arms auto-hide. Sliding out moves right until
// the left edge passes the handle's left edge, then hides the panel.
void CWndOscPane::SlideTick(bool in) {
  CWnd& panel = m_pControlPanel->Window();
  if (!panel.GetSafeHwnd()) return;
  CRect r;
  panel.GetWindowRect(&r);
  ScreenToClient(&r);
  const int step = std::max(1, r.Width() / 20);
  if (in) {
    panel.ShowWindow(SW_SHOW);
    r.OffsetRect(-step, 0);
    const CRect target = Area(ScreenArea::ControlPanel);
    if (r.right <= target.right) {
      r = target;
      m_options |= OPT_PANEL_IN;
      KillTimer(kTimerSlideIn);
      panel.SetTimer(kTimerAutoHide, kAutoHideMs, nullptr);
    }
    panel.MoveWindow(&r, TRUE);
    return;
  }
  r.OffsetRect(step, 0);
  panel.MoveWindow(&r, TRUE);
  if (r.left > Area(ScreenArea::MinimizePanel).left) {
    KillTimer(kTimerSlideOut);
    m_options &= ~OPT_PANEL_IN;
    panel.ShowWindow(SW_HIDE);
    panel.KillTimer(kTimerAutoHide);
  }
}

// ---- IPaneWnd -----------------------------------------------------------------------------------

void CWndOscPane::Activate(int) {
  // Refreshes the control panel and restores its board recording option. The manual button shows
  // only for component tests whose manual file exists; then the preset is applied and the pane is
  // shown.
  m_pControlPanel->Refresh();
  m_pControlPanel->RestoreBoardRecordingOption();
  const MeasureType& type = GetMeasureType();
  ShowChild(m_manualButton, type.IsComponentTestType() && ManualExists(type.m_nMeasureType.load()));
  m_pControlPanel->ApplyPreset();
  Show(TRUE);
}

// Returns FALSE to keep the tab while autoset runs, but the recording cleanup before that check
// has already happened.
BOOL CWndOscPane::Deactivate() {
  GlobalProps& props = GetGlobalProps();
  ScopeState& state = GetScopeState();
  IScopeControlPanel& panel = *m_pControlPanel;
  // 1. A recording in progress ends; its records stay only when the user wants to view them.
  if (state.ScopeRecording.load()) {
    props.m_bRunning = 1;
    state.ScopeRecording = 0;
    panel.StopRecording();
    if (props.m_nSlowRateModifier == 0 && panel.IsBoardRecording()) panel.StopBoardRecording();
    if (!panel.IsRecordToView()) panel.ClearRecordList();
  }
  // 2.
  if (panel.IsRecordToView()) {
    // A record list opened for viewing is closed, and running is set as at the end of a recording.
    props.m_bRunning = 1;
    panel.ClearRecordToView();
  }
  // 3. Autoset keeps the tab.
  if (props.m_bAutosetActive) return FALSE;
  panel.CapturePreset();
  // 4. The engine tester's measurement and the preset state by measure type.
  using measure::MeasureType;
  const MeasureType type = GetMeasureType().Type();
  // Types not listed keep -1 and send nothing; the sink is optional.
  int measurementId = -1;
  switch (type) {
    case MeasureType::kPlainScope:
    case MeasureType::kPetrolScope:
    case MeasureType::kDieselScope: measurementId = 10; break;
    case MeasureType::kPetrolScopeTurn:
    case MeasureType::kDieselScopeTurn: measurementId = 25; break;
    case MeasureType::kPrimaryVoltage: measurementId = 15; break;
    case MeasureType::kPressureSensor: measurementId = 19; break;
    default: break;
  }
  if (measurementId >= 0 && m_measurementIdSink) m_measurementIdSink(measurementId);
  // The preset state survives only for primary voltage, pressure sensor and component tests.
  if (type != MeasureType::kPrimaryVoltage && type != MeasureType::kPressureSensor && !measure::IsComponentTest(type))
    panel.ResetPresetState();
  // 5. The run of the pane's own engine ends.
  StopMeasurement(Engine());
  Show(FALSE);
  return TRUE;
}

void CWndOscPane::Show(BOOL show) {
  if (GetSafeHwnd()) ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ---- the manual ---------------------------------------------------------------------------------

CString CWndOscPane::GetManualPath(int measureType) {
  // Builds the install path, then Manuals, the name, and the name joined to the language with an
  // underscore and the .hlp extension; for example, install path C:\App\, name X and language de
  // give C:\App\Manuals\X\X_de.hlp. The language falls back to en when the value is missing or
  // empty. A type without a manual name gives an empty path.
  const char* name = GetManualName(measureType);
  if (!name) return CString();
  CString language;
  if (CReg().ReadString(HKEY_CURRENT_USER, "SOFTWARE\\KELO\\KV310\\Parameter", "Language", language) != CReg::OK ||
      language.IsEmpty())
    language = "en";
  CString path;
  CReg().ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\KELO\\KV310", "Path", path);
  CString manual;
  manual.Format("%sManuals\\%s\\%s_%s.hlp", path.GetString(), name, name, language.GetString());
  return manual;
}

// Counts only as present when it is an existing regular file; a missing path or a directory gives
// false.
bool CWndOscPane::ManualExists(int measureType) {
  const CString path = GetManualPath(measureType);
  if (path.IsEmpty()) return false;
  const DWORD attributes = ::GetFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The draw callback only sets a transparent background mode on the given DC.
void CWndOscPane::Draw(CDC* dc, RECT*, XPCtrlBtnData*, CXPCtrlBtn*) { dc->SetBkMode(TRANSPARENT); }

// Opens the current measure type's manual with the shell's default handler. An empty path does
// nothing, and the result of ShellExecute is not checked.
void CWndOscPane::OnClick(XPCtrlBtnData*, CXPCtrlBtn*) {
  const CString path = GetManualPath(GetMeasureType().m_nMeasureType.load());
  if (!path.IsEmpty()) ::ShellExecute(m_hWnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace scope
