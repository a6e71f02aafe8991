/*
 * Shows polled readings (a value, a temperature and a speed) in owner-drawn button fields under a
 * title field. CreateFields builds the field windows from FieldDef entries and routes their
 * drawing and clicks back to this panel. RecalcLayout stacks the fields and rescales the fonts,
 * and Draw paints each field from the texts the Show methods set. Those methods pick a status
 * text, a dash or a formatted number from m_nStatus and m_Values. Showing the panel starts polling
 * and hiding it stops it, and each timer tick may restart the reader before OnReadTimer runs.
 */
#include <enginetester/MotortesterPolledPanel.h>

#include <enginetester/PanelCommon.h>

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/TextIds.h>
#include <core/ValueText.h>

#include <platform/dcscope.h>

namespace {

constexpr COLORREF kDisplayFrame = RGB(80, 80, 80);
// The toolkit's "face lightened by 30" hot colour. The corners take the panel's background.
constexpr COLORREF kAutoHot = 0x10000;

// Deletes any earlier font first, so it can run on every layout pass. The negated height asks GDI
// for character height, and the clamp to 1 means a zero or negative layout height (h / 7 with h =
// 0) still gives a 1-pixel font rather than the default size that 0 would request.
void MakeArial(CFont& font, int height, bool bold) {
  font.DeleteObject();
  font.CreateFont(-(height > 1 ? height : 1), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0,
                  GetGlobalProps().GetCharSet(), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, "Arial");
}

}  // namespace

CMotortesterPolledPanel::CMotortesterPolledPanel() {
  MakeArial(m_fntTitle, 30, true);
  MakeArial(m_fntLabel, 14, true);
  MakeArial(m_fntValue, 40, true);
  MakeArial(m_fntError, 24, true);
}

CMotortesterPolledPanel::~CMotortesterPolledPanel() = default;

// Each button is created with an empty rectangle, and RecalcLayout places it later. A negative
// text index marks the title field (scheme colour 6, raised); any other index is a flat display
// (scheme colour 29). The loop returns FALSE at the first window that cannot be created.
BOOL CMotortesterPolledPanel::CreateFields(const FieldDef* fields, int count) {
  const CRect none(0, 0, 0, 0);
  m_nFields = count;
  for (int i = 0; i < count; ++i) {
    m_Defs[i] = fields[i];
    CXPCtrlBtn& b = m_Fields[i];
    b.drawClbck = this;
    b.btnClbck = this;
    if (fields[i].text < 0) {
      b.SetColors(GetSchemeColor(6), kAutoHot, m_crBack, kDisplayFrame);
    } else {
      b.flags |= CXPCtrlBtn::kFlat;
      b.SetColors(GetSchemeColor(29), kAutoHot, m_crBack, kDisplayFrame);
    }
    if (!b.Create(fields[i].name, WS_CHILD | WS_VISIBLE, none, this, fields[i].id)) return FALSE;
  }
  return TRUE;
}

// Linear search by control id; it returns nullptr when no defined field has that id.
CXPCtrlBtn* CMotortesterPolledPanel::Field(int id) {
  for (int i = 0; i < m_nFields; ++i)
    if (m_Defs[i].id == id) return &m_Fields[i];
  return nullptr;
}

void CMotortesterPolledPanel::ShowTemperature() {
  if (m_nStatus[TEXT_TEMPERATURE] != CMotortesterData::STATUS_OK) {
    SetText(TEXT_TEMPERATURE, et::StatusText(m_nStatus[TEXT_TEMPERATURE]), 1);
  } else if (m_Values.temperature == novalue::kTemperature) {
    SetText(TEXT_TEMPERATURE, "--- \260C");
  } else {
    CString s;
    s.Format("%d\260C", static_cast<int>(m_Values.temperature));
    SetValueText(TEXT_TEMPERATURE, s);
  }
}

// Uses the same priority as ShowTemperature. The caller supplies the dash, so it can carry the
// trailing blank that Draw trims.
void CMotortesterPolledPanel::ShowSpeed(const char* dash) {
  if (m_nStatus[TEXT_SPEED] != CMotortesterData::STATUS_OK) {
    SetText(TEXT_SPEED, et::StatusText(m_nStatus[TEXT_SPEED]), 1);
  } else if (m_Values.speed == novalue::kSpeed) {
    SetText(TEXT_SPEED, dash);
  } else {
    CString s;
    s.Format("%d", m_Values.speed);
    SetValueText(TEXT_SPEED, s);
  }
}

// All statuses become OK and every value becomes its no-value mark, so the Show methods print
// dashes until new data arrives. The value mark is also kept in m_dValueMark because
// GetPrintValues falls back to it.
void CMotortesterPolledPanel::ShowNoValues(double valueMark, const CString& valueText, const char* speedText) {
  m_dValueMark = valueMark;
  m_Values.value = valueMark;
  m_Values.temperature = novalue::kTemperature;
  m_Values.speed = novalue::kSpeed;
  for (int& status : m_nStatus) status = CMotortesterData::STATUS_OK;
  SetText(TEXT_SPEED, speedText);
  SetText(TEXT_VALUE, valueText);
  SetText(TEXT_TEMPERATURE, "--- \260C");
}

// A value is returned only when its m_bValueShown flag is set; otherwise its no-value mark is
// returned, so a print never reports a reading the panel is not showing.
PolledPanelValues CMotortesterPolledPanel::GetPrintValues() const {
  PolledPanelValues p;
  p.value = m_bValueShown[TEXT_VALUE] ? m_Values.value : m_dValueMark;
  p.temperature = m_bValueShown[TEXT_TEMPERATURE] ? m_Values.temperature : novalue::kTemperature;
  p.speed = m_bValueShown[TEXT_SPEED] ? m_Values.speed : novalue::kSpeed;
  return p;
}

// Example: client height 800 and ReservedBottom() 0 give titleHeight 100, top 120 and bottom 790.
// Three displays then get h = (670 - 24) / 3 = 215 at tops 120, 347 and 574, and a value font of
// 107. The method returns early until CreateFields has made the first window.
void CMotortesterPolledPanel::RecalcLayout() {
  CXPWndBaseColor::RecalcLayout();
  if (m_nFields == 0 || !m_Fields[0].GetSafeHwnd()) return;
  const CRect& c = m_rcClient;
  const int margin = 30;
  const int titleHeight = c.Height() / 8;
  m_Fields[0].MoveWindow(c.left + margin, c.top + 10, c.Width() - 2 * margin, titleHeight);
  const int top = c.top + 20 + titleHeight;
  const int bottom = c.bottom - 10 - ReservedBottom();
  const int displays = m_nFields - 1;
  const int gap = 12;
  // A short client can make h negative. MoveWindow below clamps the height to 0 and MakeArial
  // clamps the font height to 1.
  const int h = displays > 0 ? (bottom - top - gap * (displays - 1)) / displays : 0;
  for (int i = 1; i < m_nFields; ++i) {
    m_Fields[i].MoveWindow(c.left + margin + 60, top + (i - 1) * (h + gap), c.Width() - 2 * margin - 120, h > 0 ? h : 0);
  }
  MakeArial(m_fntTitle, titleHeight * 2 / 3, true);
  MakeArial(m_fntLabel, h / 7, true);
  MakeArial(m_fntValue, h / 2, true);
  MakeArial(m_fntError, h / 3, true);
}

void CMotortesterPolledPanel::OnSize(UINT type, int cx, int cy) {
  CXPWndBaseColor::OnSize(type, cx, cy);
  Invalidate();
}

void CMotortesterPolledPanel::OnShowWindow(BOOL show, UINT status) {
  CXPWndBaseColor::OnShowWindow(show, status);
  if (show)
    StartPolling();
  else
    StopPolling();
}

void CMotortesterPolledPanel::OnTimer(UINT_PTR id) {
  // A held link is tried again off this thread once its hold-off is over, never by this tick's
  // requests: on a board that stays busy the tick would wait out the link's bound every time.
  const BOOL held = GetMeasureEngine().RetryHeldLinkOffThread(Communication());
  // Precedence makes this (ready && !started) ? 1 : 0. The flag stays 1 only when the board is
  // ready and StartReader fails, so a failed start is retried on the next tick; a board that is
  // not ready skips StartReader and clears the flag.
  if (m_bStartAgain && !held) m_bStartAgain = BoardReady() && !StartReader() ? 1 : 0;
  OnReadTimer(id);
}

// Sets m_bStartAgain by the same rule OnTimer uses, so OnTimer retries only a start that failed
// here.
void CMotortesterPolledPanel::StartReaderAtShow() { m_bStartAgain = BoardReady() && !StartReader() ? 1 : 0; }

void CMotortesterPolledPanel::ClearErrors() {
  for (int& e : m_bError) e = 0;
}

// Index 0 is the title, so only the display fields are redrawn.
void CMotortesterPolledPanel::RepaintFields() {
  for (int i = 1; i < m_nFields; ++i) RedrawNow(&m_Fields[i]);
}

// Interfaces handed to the panel take precedence over the library's own communication object.
ICommunication_1* CMotortesterPolledPanel::Communication() const {
  return m_bInterfacesGiven ? m_pCommunication : GetKeloDll().Communication();
}

BOOL CMotortesterPolledPanel::BoardReady() const { return GetMotortesterDevice()->IsReady(); }

void CMotortesterPolledPanel::DrawSpeed(CDC* dc, const CRect& rc, LPCSTR text) {
  CRect value(rc);
  value.right -= 10;
  DrawValueWithUnit(text, GetGlobalProps().GetText(kTextRpm), value.left, value.top, value.right, value.bottom, dc);
}

void CMotortesterPolledPanel::DrawValue(CDC* dc, const CRect& rc, int text) {
  kvp::DcSelect selectFont(dc, &m_fntValue);
  CRect value(rc);
  value.right -= 10;
  dc->DrawText(m_strText[text], &value, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

// Finds the definition of the button being drawn. If several definitions share the id, the last
// one wins, and an unknown id draws nothing. Background mode and text colour are restored at the
// end.
void CMotortesterPolledPanel::Draw(CDC* dc, RECT* content, XPCtrlBtnData* data, CXPCtrlBtn*) {
  const FieldDef* def = nullptr;
  for (int i = 0; i < m_nFields; ++i)
    if (m_Defs[i].id == data->id) def = &m_Defs[i];
  if (!def) return;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->GetTextColor();
  CRect rc(*content);
  kvp::DcSelect selectFont(dc, nullptr);
  if (def->text < 0) {
    selectFont.Select(&m_fntTitle);
    dc->SetTextColor(GetSchemeColor(8));
    const CString title = TitleText();
    dc->DrawText(title, &rc, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
  } else {
    dc->SetTextColor(RGB(0, 0, 0));
    selectFont.Select(&m_fntLabel);
    CRect label(rc.left + 6, rc.top + 4, rc.right, rc.bottom);
    const CString caption = LabelText(def->id);
    dc->DrawText(caption, &label, DT_LEFT | DT_TOP | DT_SINGLELINE);
    dc->SetTextColor(ValueColor());
    const CRect body(rc.left, rc.top + rc.Height() / 5, rc.right, rc.bottom);
    // An error text replaces the normal value layout and is drawn centred in the error font.
    if (m_bError[def->text]) {
      dc->SelectObject(&m_fntError);
      CRect centre(body);
      dc->DrawText(m_strText[def->text], &centre, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else if (def->text == TEXT_SPEED) {
      // The unit follows after one blank: a dashed speed ("--- ") brings its own.
      CString speed = m_strText[TEXT_SPEED];
      speed.TrimRight();
      DrawSpeed(dc, body, speed);
    } else {
      DrawValue(dc, body, def->text);
    }
  }
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}
