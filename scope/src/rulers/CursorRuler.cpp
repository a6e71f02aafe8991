/*
 * Draws a strip of cursor thumbs beside a chart, one per cursor record, and lets the user drag
 * them to change the records' values. Paint lays each thumb out from its record's scale and value,
 * draws it with its name above it, and zeroes the rectangle of any thumb it does not draw so
 * HitTest cannot find it. The mouse handlers share m_nState (0 idle, 1 pressed, 2 hovered), m_nHot
 * and the press snapshot taken in OnLButtonDown, which OnThumbMoved measures from. Mouse capture
 * is held both while pressed and while hovering, so the release and the pointer leaving are seen
 * outside the window.
 */
#include <scope/rulers/CursorRuler.h>

#include "RulerMath.h"

#include <core/ChartHelpers.h>
#include <core/ColorScheme.h>
#include <core/DrawHelpers.h>
#include <core/GlobalProps.h>
#include <core/MemDC.h>
#include <core/NumberFormat.h>
#include <core/Scale.h>

#include <platform/dcscope.h>

#include <algorithm>

using rulers_detail::RulerCursor;
using rulers_detail::SameRect;
using rulers_detail::kCursorDefault;
using rulers_detail::kCursorThumbHorizontal;
using rulers_detail::kCursorThumbVertical;

// ------------------------------------------------------------------------------------------------
// CVisualDrawHotArrow

void CVisualDrawHotArrow::Draw(CDC* dc, CVisualItemThumb* thumb) {
  // The hot brush is used only while the thumb is hovered (state 2) and that brush has really been
  // created; otherwise the thumb's own brush is used, so a pressed thumb (state 1) keeps its
  // normal colour.
  CBrush* fill = thumb->state == 2 && m_pHotBrush && m_pHotBrush->GetSafeHandle() ? m_pHotBrush : thumb->brush;
  kvp::DcSelect brush(dc, fill);
  const RECT& r = thumb->rect;
  DrawThumbShape(m_nShape, r.left, r.top, r.right, r.bottom, dc);
}

// ------------------------------------------------------------------------------------------------
// COscCursorRuler

COscCursorRuler::COscCursorRuler()
    : m_hCursorVertical(RulerCursor(kCursorThumbVertical)),
      m_hCursorHorizontal(RulerCursor(kCursorThumbHorizontal)),
      m_hCursorDefault(RulerCursor(kCursorDefault)) {}

COscCursorRuler::~COscCursorRuler() {
  // Capture is released only when this window holds it, so another window's capture is left alone.
  if (GetSafeHwnd() && ::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
}

BOOL COscCursorRuler::Create(LPCSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // The class is registered before CWnd::Create, which creates the window by that class name.
  rulers_detail::RegisterRulerClass(kClassName);
  return CWnd::Create(kClassName, name, style, rect, parent, id);
}

int COscCursorRuler::AddCursor(CursorRecord* record, int kind) {
  auto* item = new CursorData;
  const int index = m_Items.Add(item);  // deletes the item when it cannot be stored
  // On failure the item is already gone, so nothing else may touch it.
  if (index < 0) return -1;
  item->m_pRecord = record;
  item->m_nKind = kind;
  item->m_brNormal.CreateSolidBrush(record->m_crColor);
  // The hot brush is the record's colour adjusted by 40; the arrow drawer switches to it while the
  // thumb is hovered.
  item->m_brHot.CreateSolidBrush(AdjustColor(record->m_crColor, 40));
  item->brush = &item->m_brNormal;
  item->m_Arrow.m_pHotBrush = &item->m_brHot;
  item->SetState(1);
  item->clbck = this;
  // Shape and mouse cursor follow the orientation: shape 3 with the vertical-drag cursor on a
  // vertical ruler, shape 1 with the horizontal one otherwise.
  if (m_nOrientation == kVertical) {
    item->m_Arrow.m_nShape = 3;
    item->SetCursor(m_hCursorVertical);
  } else {
    item->m_Arrow.m_nShape = 1;
    item->SetCursor(m_hCursorHorizontal);
  }
  return index;
}

// Thumbs are added in record order, which is also the order HitTest searches, so where thumbs
// overlap the earlier record wins. A vertical ruler takes six records from STYLE_LEVEL_B on (kinds
// 0, 1, 3, 4, 5, 6); a horizontal one takes every cursor style.
void COscCursorRuler::CreateCursorItems() {
  GlobalProps& props = GetGlobalProps();
  if (m_nOrientation == kVertical) {
    for (int kind = 0; kind <= 6; ++kind) {
      if (kind == 2) continue;  // the trigger level: the chart's own marker
      AddCursor(&props.m_Styles[GlobalProps::STYLE_LEVEL_B + kind], kind);
    }
  } else {
    for (int kind = 0; kind < GlobalProps::CURSOR_STYLE_COUNT; ++kind) AddCursor(&props.m_Styles[kind], kind);
  }
}

// Paints at once through an off-screen DC instead of invalidating; does nothing before the window
// exists.
void COscCursorRuler::Redraw() {
  if (!GetSafeHwnd()) return;
  CClientDC dc(this);
  CMemDC mem(&dc);
  Paint(&mem);
}

void COscCursorRuler::PlaceItem(CursorData* item) {
  const CursorRecord& record = *item->m_pRecord;
  const int pixel = record.m_pScale ? record.m_pScale->ValueToPixel(record.m_dValue) : 0;  // saturating
  const RECT& c = m_rcClient;
  if (m_nOrientation == kVertical) {
    const int half = (c.right - c.left) / 2;
    const int kind = item->m_nKind;
    int left = c.left, right = c.right;
    if (kind == 0 || kind == 4 || kind == 6) {
      right = c.right - half - 1;
    } else if (kind == 1 || kind == 3 || kind == 5) {
      left = c.left + half + 1;
    }
    item->SetRect(left, pixel - kHalfHeight, right, pixel + kHalfHeight);
  } else {
    const int h2 = (c.bottom - c.top) / 2;
    item->SetRect(pixel - h2, c.top, pixel + h2, c.bottom);
  }
}

// m_rcClient is refreshed from the window on every paint, so PlaceItem always lays out against the
// current size; the background brush and label font are made on first use and kept.
void COscCursorRuler::Paint(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  if (!SameRect(client, m_rcClient)) m_rcClient = client;
  if (!m_brBackground.GetSafeHandle()) m_brBackground.CreateSolidBrush(GetSchemeColor(12));
  dc->FillRect(&m_rcClient, &m_brBackground);

  CreateFontOnce(m_fontLabel, "Arial", -12, GetGlobalProps().GetCharSet(), FALSE, FALSE, FALSE, 0);
  kvp::DcSelect pen(dc->m_hDC, GetStockObject(BLACK_PEN));
  for (int i = 0; i < m_Items.GetSize(); ++i) {
    CursorData* item = m_Items[i];
    CursorRecord& record = *item->m_pRecord;
    // A thumb is drawn only when its record has a scale, its value lies within that scale's range
    // and the record is shown.
    if (!record.m_pScale || !IsValueInScaleRange(*record.m_pScale, record.m_dValue) || !record.IsShown()) {
      item->SetRect(0, 0, 0, 0);  // not placed: not grabbable either
      continue;
    }
    PlaceItem(item);
    item->Draw(dc);
    kvp::DcSelect font(dc, &m_fontLabel);
    kvp::DcText text(dc, RGB(0, 0, 0), TRANSPARENT);
    // The label takes the thumb's rectangle moved up by its own height, so the name sits just
    // above the thumb: a thumb at rows 40..50 gets its name in 30..40.
    RECT label = item->rect;
    const int height = label.bottom - label.top;
    label.top -= height;
    label.bottom -= height;
    dc->DrawText(record.m_strName, &label, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  }
}

// Returns TRUE when the pixel maps to a new value inside the scale's range; with apply FALSE it
// only tests. A record without a scale, an unchanged value or an out-of-range one returns FALSE
// and changes nothing.
BOOL COscCursorRuler::MoveCursorTo(CursorData* item, int pixel, BOOL apply) {
  CursorRecord& record = *item->m_pRecord;
  if (!record.m_pScale) return FALSE;
  const double value = record.m_pScale->PixelToValue(pixel);
  if (value == record.m_dValue) return FALSE;
  if (!IsValueInScaleRange(*record.m_pScale, value)) return FALSE;
  if (apply) record.m_dValue = value;
  return TRUE;
}

// Only shown records take a press; the first match in item order wins where thumbs overlap.
int COscCursorRuler::HitTest(POINT point) {
  for (int i = 0; i < m_Items.GetSize(); ++i) {
    CursorData* item = m_Items[i];
    if (item->m_pRecord->IsShown() && PointInItemRect(item->rect, point)) return i;
  }
  return -1;
}

void COscCursorRuler::OnSystemNotify(notify::Sender sender, notify::Code code, int) {
  using namespace notify;
  // Notices this ruler sent itself are ignored; each listed code can move or hide a thumb, so the
  // whole strip is repainted.
  if (sender == kSenderId) return;
  switch (code) {
    case kTriggerLevelChanged:
    case kChannelRangeA:
    case kChannelRangeB:
    case kChannelPositionA:
    case kChannelPositionB:
    case kChannelOnOffA:
    case kChannelOnOffB:
    case kChannelShown:
    case kRedrawAll:
    case kSavedScopeOpened:
    case kSavedScopesCleared: Redraw(); break;
    default: break;
  }
}

void COscCursorRuler::OnClick(POINT*, CVisualItemThumb*) {}
void COscCursorRuler::OnDragEnd(POINT*, POINT*, CVisualItemThumb*) {}

void COscCursorRuler::OnDrag(POINT* from, POINT* to, CVisualItemThumb* thumb) {
  // Only the thumb under the current press may move; a drag report from any other item, or outside
  // a press, is dropped.
  if (m_nState != 1 || m_Items.GetAt(m_nHot) != thumb) return;
  OnThumbMoved(from, to);
}

void COscCursorRuler::OnThumbMoved(POINT* from, POINT* to) {
  CursorData* item = m_Items.GetAt(m_nHot);
  if (!item) return;
  CursorRecord& record = *item->m_pRecord;
  // A record hidden while its thumb was held (a recording through the recorder started) moves no
  // more: what the user cannot see is not changed by the drag that goes on.
  if (!record.IsShown()) return;
  // Both points go to screen coordinates and only their difference is used, so a pointer outside
  // the window still gives the right offset.
  POINT a = *from, b = *to;
  ClientToScreen(&a);
  ClientToScreen(&b);
  const bool vertical = m_nOrientation == kVertical;
  // Mode 0 moves the value: the new pixel is the pressed thumb's centre plus the pointer's travel
  // since the press, so the drag is measured from the press, not step by step. Example: a thumb
  // pressed at rows 95..105 has centre 100; a pointer 30 rows lower gives pixel 130.
  if (record.DragMode() == 0) {
    const RECT& r = m_rcPressed;
    int pixel = vertical ? (r.top + r.bottom) / 2 + (b.y - a.y) : (r.left + r.right) / 2 + (b.x - a.x);
    const int low = vertical ? m_rcClient.top : m_rcClient.left;
    const int high = (vertical ? m_rcClient.bottom : m_rcClient.right) - 1;
    // Keeps the pixel inside the client; max(low, high) keeps the range valid when the client has
    // no height or width.
    pixel = std::clamp(pixel, low, std::max(low, high));
    // GetClientRect gives a top and left of 0 and the press sets m_nLastDrag to -1, so the first
    // drag step always runs; a repeated pixel then skips the scale lookup. m_nLastDrag is updated
    // even when the move is refused.
    if (pixel != m_nLastDrag) {
      if (MoveCursorTo(item, pixel, TRUE)) {
        Redraw();
        if (m_pClbck) m_pClbck->OnCursorChanged(&record, this);
      }
      m_nLastDrag = pixel;
    }
  } else if (vertical && record.m_pScale) {
    const int d = m_ptPrevious.y - m_ptCurrent.y;
    const double before = record.m_pScale->PixelToValue(m_ptPrevious.y);
    const double now = record.m_pScale->PixelToValue(m_ptCurrent.y);
    if (d != 0 && before != now) {
      record.m_dValue2 = now;
      if (m_pClbck) m_pClbck->OnCursorChanged(&record, this);
    }
    m_nLastDrag = d;
  }
  m_ptPrevious = m_ptCurrent;
}

// The ruler's state is copied onto the item before repainting, so the arrow drawer sees 2 while
// hovered and 0 after a release.
void COscCursorRuler::DrawItemNow(int index) {
  CursorData* item = m_Items.GetAt(index);
  if (!item) return;
  item->SetState(m_nState);
  Redraw();
}

void COscCursorRuler::TakeCapture() {
  if (::GetCapture() != GetSafeHwnd()) SetCapture();
}

void COscCursorRuler::LetCaptureGo() {
  if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
}

// The hot item is redrawn with state 0 before m_nHot is cleared, since DrawItemNow finds the item
// by that index.
void COscCursorRuler::EndPress() {
  m_bDraggable = FALSE;
  LetCaptureGo();
  m_nState = 0;
  DrawItemNow(m_nHot);
  m_nHot = -1;
}

// Paint fills the whole client itself, so the default erase is skipped.
BOOL COscCursorRuler::OnEraseBkgnd(CDC*) { return TRUE; }

void COscCursorRuler::OnPaint() {
  CPaintDC dc(this);
  CMemDC mem(&dc);
  Paint(&mem);
}

// A press off every thumb does nothing. The pressed thumb's rectangle and point are kept so
// OnThumbMoved measures from them, and capture keeps moves and the release coming when the pointer
// leaves the strip.
void COscCursorRuler::OnLButtonDown(UINT, CPoint point) {
  const int hit = HitTest(point);
  if (hit < 0) return;
  // A thumb still drawn as hovered loses that look when another one is pressed.
  if (m_nHot >= 0 && m_nHot != hit) m_Items[m_nHot]->SetState(0);
  m_nState = 1;
  m_nHot = hit;
  m_ptPress = point;
  m_ptCurrent = point;
  m_ptPrevious = point;
  m_rcPressed = m_Items[hit]->rect;
  m_bDraggable = m_Items[hit]->IsDraggable();
  m_nLastDrag = -1;
  TakeCapture();
  DrawItemNow(hit);
}

void COscCursorRuler::OnMouseMove(UINT, CPoint point) {
  // While pressed, moves go only to the hot thumb's drag, and only if it is draggable.
  if (m_nState == 1) {
    m_ptCurrent = point;
    if (m_bDraggable) {
      if (CursorData* item = m_Items.GetAt(m_nHot)) item->OnDrag(&m_ptPress, &m_ptCurrent);
    }
    return;
  }
  // When not pressed, hover is tracked: leaving the hot thumb drops capture and its highlight;
  // entering a thumb takes capture so the later leave is seen even outside the window.
  const int hit = HitTest(point);
  if (m_nState == 2 && hit != m_nHot) {
    LetCaptureGo();
    m_nState = 0;
    DrawItemNow(m_nHot);
    m_nHot = -1;
  }
  if (hit < 0) return;
  CursorData* item = m_Items[hit];
  ::SetCursor(item->GetCursor() ? item->GetCursor() : m_hCursorDefault);
  if (m_nState == 2) return;  // still over the hot thumb
  TakeCapture();
  m_nState = 2;
  m_nHot = hit;
  DrawItemNow(hit);
}

void COscCursorRuler::OnLButtonUp(UINT flags, CPoint point) {
  if (m_nHot < 0) return;
  if (m_nState == 1) {
    CursorData* item = m_Items.GetAt(m_nHot);
    // A click or drag end counts only when the button comes up over the thumb that was pressed.
    if (item && HitTest(point) == m_nHot) {
      if (m_bDraggable)
        item->OnDragEnd(&m_ptPress, &m_ptCurrent);
      else
        item->OnClick(&m_ptCurrent, 0);
    }
  }
  EndPress();
  // Hover is worked out again at the release point, so a thumb still under the pointer turns hot
  // again at once.
  OnMouseMove(flags, point);
}

void COscCursorRuler::OnCancelMode() {
  CWnd::OnCancelMode();
  // There is nothing to reset when no thumb is hot or pressed.
  if (m_nHot < 0 && m_nState == 0) return;
  EndPress();
}
