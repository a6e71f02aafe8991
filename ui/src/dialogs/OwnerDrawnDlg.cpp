/*
 * Base for owner-drawn dialogs: it registers itself as both the click and the draw callback of its
 * buttons, fills the client area with the scheme background, and draws each button face as
 * transparent text in m_Font. Clicks arrive at OnClick, which derived dialogs such as the print
 * header dialog supply. The Enter key reaches OnClick through OnOK only when the OK button exists,
 * is visible and is enabled. How cursor queries are answered depends on the CursorQueries mode
 * given at construction.
 */
#include <ui/dialogs/OwnerDrawnDlg.h>

#include <ui/dialogs/DialogResources.h>

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>

using namespace ui_dialogs;

COwnerDrawnDlg::COwnerDrawnDlg(UINT templateId, CWnd* parent, CursorQueries cursor)
    : CDialog(templateId, parent), cursor_(cursor) {
  // Without an application object, or when loading fails, the handle stays 0, and OnSetCursor then
  // never sets this cursor.
  m_hCursor = AfxGetApp() ? AfxGetApp()->LoadCursor(IDC_CLIENT_CURSOR) : 0;
}

COwnerDrawnDlg::~COwnerDrawnDlg() = default;

BOOL COwnerDrawnDlg::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (hitTest == HTCLIENT && m_hCursor) {
    ::SetCursor(m_hCursor);
    return TRUE;
  }
  // In kEveryQuery mode the query is answered without setting any cursor, so the default handler
  // never changes it outside the client area.
  if (cursor_ == CursorQueries::kEveryQuery) return TRUE;
  return CDialog::OnSetCursor(wnd, hitTest, message);
}

void COwnerDrawnDlg::OnOK() {
  if (m_BtnOK.GetSafeHwnd() && m_BtnOK.IsWindowVisible() && m_BtnOK.IsWindowEnabled()) OnClick(&m_BtnOK.data, &m_BtnOK);
}

BOOL COwnerDrawnDlg::FillBackground(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, GetSchemeColor(kSchemeBackground));
  return TRUE;
}

BOOL COwnerDrawnDlg::CreateButton(CXPCtrlBtn& button, LPCSTR name, DWORD style, const RECT& rect, UINT id) {
  button.btnClbck = this;
  button.drawClbck = this;
  return button.Create(name, style, rect, this, id);
}

void COwnerDrawnDlg::CreateOkCancel(LPCSTR cancelName, const RECT& cancel, LPCSTR okName, const RECT& ok) {
  for (CXPCtrlBtn* b : {&m_BtnCancel, &m_BtnOK}) {
    b->btnClbck = this;
    b->drawClbck = this;
  }
  m_BtnCancel.Create(cancelName, WS_CHILD | WS_VISIBLE, cancel, this, ID_CANCEL);
  m_BtnOK.Create(okName, WS_CHILD | WS_VISIBLE, ok, this, ID_OK);
}

void COwnerDrawnDlg::Draw(CDC* dc, RECT* content, XPCtrlBtnData* data, CXPCtrlBtn*) {
  // The caption comes from the global text table by button id, independent of the name passed when
  // the button was created.
  DrawFace(dc, content, GetGlobalProps().GetText(data->id == ID_OK ? 10092 : 10087), &m_Font, TextColor());
}

void COwnerDrawnDlg::DrawFace(CDC* dc, RECT* content, LPCSTR text, CFont* font, COLORREF colour, UINT format) {
  CFont* old = dc->SelectObject(font);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc->SetTextColor(colour);
  dc->DrawText(text, -1, content, format);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
  dc->SelectObject(old);
}

COLORREF COwnerDrawnDlg::TextColor() { return GetSchemeColor(kSchemeText); }
