// Template dialogs: pixel geometry from dialog units, tab order, the dialog keys and the default
// button, colours, context menus and data exchange with validation.
#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace hl = kvp::headless;
using namespace kvtest;

namespace {

// Returns the child's window rectangle in the dialog's client coordinates: the source window 0
// means the screen, and the count 2 converts both corners of the RECT.
RECT ChildRect(HWND dialog, HWND child) {
  RECT r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(0, dialog, reinterpret_cast<LPPOINT>(&r), 2);
  return r;
}

// The worked example with the fixed test metrics: MS Shell Dlg 8 is 11 pixels high, every
// character 5.5 pixels wide, so the base units are 6 x 11.
TEST(DialogUnits, WorkedExampleWithFixedMetrics) {
  // The fixed metrics stay in force only for this test: the previous provider is kept and put back
  // after the inner scope, so the world and dialog are gone before the restore.
  const kvp::TextMetricsProvider* before = kvp::SetDefaultTextMetrics(&kvp::FixedTextMetrics());
  {
    kvp::HeadlessWorld world;
    static const kvp::DialogTemplate example{
        WS_POPUP | DS_SETFONT, 0, 0, 0, 200, 200, "", nullptr, "MS Shell Dlg", 8,
        {{WC_BUTTON, "OK", IDOK, BS_PUSHBUTTON | WS_TABSTOP, 0, 18, 150, 34, 27}}};
    // The width comes out as (52 letters × 5.5 = 286, 286 / 26 = 11, (11 + 1) / 2 = 6), which is
    // the same rounding the geometry test applies below.
    const SIZE base = kvp::DialogBaseUnitsOf(kvp::DialogTemplateFont(example));
    EXPECT_EQ(base.cx, 6);
    EXPECT_EQ(base.cy, 11);
    HWND dlg = ::CreateDialogIndirect(0, &example, 0, nullptr);
    ASSERT_NE(dlg, 0u);
    const RECT r = ChildRect(dlg, ::GetDlgItem(dlg, IDOK));
    // Horizontal dialog units are quarters of the base width and vertical units eighths of its
    // height: x 18 → 18·6/4 = 27, y 150 → 150·11/8 = 206.25 → 206.
    EXPECT_EQ(r.left, 27);
    EXPECT_EQ(r.top, 206);
    // Width 34·6/4 = 51 and height 27·11/8 = 37.125 → 37, since MulDiv rounds to the nearest
    // pixel.
    EXPECT_EQ(r.right - r.left, 51);
    EXPECT_EQ(r.bottom - r.top, 37);
    RECT client;
    ::GetClientRect(dlg, &client);
    // The 200 × 200 template gives 200·6/4 = 300 by 200·11/8 = 275 for the client area.
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 275);
    // No caption: an undecorated popup, the same size.
    EXPECT_FALSE(::GetWindowLong(dlg, GWL_STYLE) & WS_CAPTION);
    ::DestroyWindow(dlg);
  }
  kvp::SetDefaultTextMetrics(before);
}

// One font to build the all-controls template with, named by face and point size.
struct FontCase {
  const char* face;
  int points;
};

class TemplateGeometry : public ::testing::TestWithParam<FontCase> {};

// Every control sits where its dialog units say, with base units measured here on our own.
TEST_P(TemplateGeometry, ControlsSitAtTheirDialogUnits) {
  kvp::HeadlessWorld world;
  static kvp::DialogTemplate t;
  // The template is rebuilt from the current parameter each run, so the static holds whichever
  // font case is running.
  t = AllControls(GetParam().face, GetParam().points);
  HWND dlg = ::CreateDialogIndirect(0, &t, 0, nullptr);
  ASSERT_NE(dlg, 0u);
  HDC dc = CreateCompatibleDC(0);
  // A negative height asks for the character height in pixels at 96 DPI: 8 pt → MulDiv(8, 96, 72)
  // = 10.67 → 11.
  HFONT font = CreateFont(-MulDiv(GetParam().points, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                          GetParam().face);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent{};
  // Measuring all 52 letters gives twice the average width per 26, which the next rounding halves.
  GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &extent);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  // Base width is the average letter width rounded half up: (extent / 26 + 1) / 2; base height is
  // the full text height.
  const int bx = (extent.cx / 26 + 1) / 2, by = tm.tmHeight;
  // Lower bounds keep a zero or failed measurement from passing the equality checks with matching
  // zero sizes.
  ASSERT_GT(bx, 3);
  ASSERT_GT(by, 8);
  RECT client;
  ::GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, MulDiv(t.cx, bx, 4));
  EXPECT_EQ(client.bottom, MulDiv(t.cy, by, 8));
  for (const kvp::DialogItem& item : t.items) {
    HWND h = ::GetDlgItem(dlg, item.id);
    ASSERT_NE(h, 0u) << item.id;
    const RECT r = ChildRect(dlg, h);
    EXPECT_EQ(r.left, MulDiv(item.x, bx, 4)) << item.id;
    EXPECT_EQ(r.top, MulDiv(item.y, by, 8)) << item.id;
    EXPECT_EQ(r.right - r.left, MulDiv(item.cx, bx, 4)) << item.id;
    // A combo box is one field high; its template height is the dropped list's.
    if (std::string(item.windowClass) != WC_COMBOBOX) {
      EXPECT_EQ(r.bottom - r.top, MulDiv(item.cy, by, 8)) << item.id;
    }
  }
  ::DestroyWindow(dlg);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TemplateGeometry,
                         ::testing::Values(FontCase{"MS Shell Dlg", 8}, FontCase{"Arial", 10}),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                           // Test names must be plain identifiers, so the face is reduced to
                           // "ShellDlg" or "Arial" and the size appended, giving "ShellDlg8" and
                           // "Arial10".
                           return std::string(info.param.face[0] == 'M' ? "ShellDlg" : "Arial") +
                                  std::to_string(info.param.points);
                         });

TEST(TemplateDialog, CreationOrderFontsAndFirstFocus) {
  kvp::HeadlessWorld world;
  class Ordered : public RecordingDialog {
   public:
    std::vector<std::string> order;
    int OnCreate(LPCREATESTRUCT cs) override {
      // Records whether any child exists yet when WM_CREATE arrives; "create" means the controls
      // are made after it.
      order.push_back(::GetWindow(m_hWnd, GW_CHILD) ? "create-after-controls" : "create");
      return CDialog::OnCreate(cs);
    }
    BOOL OnInitDialog() override {
      // Records whether the icon control already exists at WM_INITDIALOG; "init" means it does.
      order.push_back(::GetDlgItem(m_hWnd, kIdIcon) ? "init" : "init-before-controls");
      return CDialog::OnInitDialog();
    }
  } dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  hl::Pump();
  // Together the two entries prove the controls are created between WM_CREATE and WM_INITDIALOG.
  EXPECT_EQ(dlg.order, (std::vector<std::string>{"create", "init"}));
  const HFONT font = static_cast<HFONT>(::SendMessage(dlg.m_hWnd, WM_GETFONT, 0, 0));
  ASSERT_NE(font, 0u);
  // The edit control answers WM_GETFONT with the dialog's own font handle.
  EXPECT_EQ(static_cast<HFONT>(::SendMessage(dlg.Item(kIdName), WM_GETFONT, 0, 0)), font);
  // The first focus lands on the OK button, which the tab and key tests below rely on.
  EXPECT_EQ(::GetFocus(), dlg.Item(IDOK));
  // The icon static shows the icon resource named "#300".
  EXPECT_NE(::SendMessage(dlg.Item(kIdIcon), STM_GETICON, 0, 0), 0);
  EXPECT_EQ(kvp::WindowPixel(dlg.Item(kIdIcon), 10, 10), RGB(255, 0, 0));
  // Picture for people: every control family.
  ::SendMessage(dlg.Item(kIdList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("First item"));
  ::SendMessage(dlg.Item(kIdList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Second item"));
  ::SendMessage(dlg.Item(kIdList), LB_SETCURSEL, 1, 0);
  ::SendMessage(dlg.Item(kIdCombo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Choice"));
  ::SendMessage(dlg.Item(kIdCombo), CB_SETCURSEL, 0, 0);
  ::SetWindowText(dlg.Item(kIdName), "Text \xB5\xB0");
  ::SetWindowText(dlg.Item(kIdNotes), "Two\r\nlines");
  ::CheckDlgButton(dlg.m_hWnd, kIdCheck, BST_CHECKED);
  ::CheckDlgButton(dlg.m_hWnd, kIdThree, BST_INDETERMINATE);
  ::CheckDlgButton(dlg.m_hWnd, kIdGreen, BST_CHECKED);
  ::SetScrollRange(dlg.Item(kIdBar), SB_CTL, 0, 10, TRUE);
  ::SetScrollPos(dlg.Item(kIdBar), SB_CTL, 4, TRUE);
  ::SendMessage(dlg.Item(kIdProgress), PBM_SETRANGE, 0, 0x60000);
  ::SendMessage(dlg.Item(kIdProgress), PBM_SETPOS, 4, 0);
  // Pumping lets pending paints finish before the window is captured.
  hl::Pump();
  EXPECT_TRUE(kvp::SaveWindowPng(dlg.m_hWnd, ScreenshotPath("template-dialog.png").c_str()));
}

TEST(TemplateDialog, TabFollowsTemplateOrderSkippingHiddenAndDisabled) {
  kvp::HeadlessWorld world;
  RecordingDialog dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  hl::Pump();
  ::EnableWindow(dlg.Item(kIdThree), FALSE);
  ::ShowWindow(dlg.Item(kIdNotes), SW_HIDE);
  // Expected focus for each Tab from OK, ending back at OK; the disabled and hidden controls are
  // absent from the cycle.
  const int forward[] = {IDCANCEL, kIdDraw, kIdCheck, kIdRed, kIdName, kIdList, kIdCombo, kIdBar, IDOK};
  ASSERT_EQ(::GetFocus(), dlg.Item(IDOK));
  for (int id : forward) {
    hl::PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), dlg.Item(id)) << id;
  }
  // Shift+Tab from OK steps back to the last stop in the cycle.
  hl::PressKey(VK_TAB, MOD_SHIFT);
  EXPECT_EQ(::GetFocus(), dlg.Item(kIdBar));
}

struct KeyCase {
  const char* name;
  int focusId;      // 0: leave the first focus
  int defId;        // 0: the template's default
  bool disableDefault;
  UINT vk;
  int commandId;    // the WM_COMMAND the dialog gets (0: none)
  // Expected counts of OK and Cancel handling the dialog records.
  int oks, cancels;
};

class DialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, EnterAndEscape) {
  const KeyCase& c = GetParam();
  kvp::HeadlessWorld world;
  RecordingDialog dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  hl::Pump();
  // Zero fields leave the template's default and first focus as they are.
  if (c.defId) dlg.SetDefID(static_cast<UINT>(c.defId));
  // Disables whichever button is default: the one just set, else OK.
  if (c.disableDefault) ::EnableWindow(dlg.Item(c.defId ? c.defId : IDOK), FALSE);
  if (c.focusId) ::SetFocus(dlg.Item(c.focusId));
  // Commands sent during creation are dropped so only the key's commands are checked.
  dlg.commands.clear();
  // Only Enter carries a character, '\r'; the other keys send none.
  hl::PressKey(c.vk, 0, c.vk == VK_RETURN ? '\r' : 0);
  if (c.commandId) {
    ASSERT_FALSE(dlg.commands.empty());
    EXPECT_EQ(dlg.commands.front().id, c.commandId);
  } else {
    EXPECT_TRUE(dlg.commands.empty());
  }
  EXPECT_EQ(dlg.oks, c.oks);
  EXPECT_EQ(dlg.cancels, c.cancels);
}

// In "EnterGivesSetDefault" Enter sends the set default's id with no OK or Cancel counted; a
// disabled default makes Enter send nothing; the multi-line edit takes Enter itself, so its own id
// comes first.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeys,
    ::testing::Values(KeyCase{"EnterOnEditGivesDefault", kIdName, 0, false, VK_RETURN, IDOK, 1, 0},
                      KeyCase{"EnterOnFocusedPushButton", IDCANCEL, 0, false, VK_RETURN, IDCANCEL, 0, 1},
                      KeyCase{"EnterGivesSetDefault", kIdName, kIdDraw, false, VK_RETURN, kIdDraw, 0, 0},
                      KeyCase{"EnterOnDisabledDefault", kIdName, 0, true, VK_RETURN, 0, 0, 0},
                      KeyCase{"EnterInMultiLineStays", kIdNotes, 0, false, VK_RETURN, kIdNotes, 0, 0},
                      KeyCase{"EscapeCancels", kIdName, 0, false, VK_ESCAPE, IDCANCEL, 0, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The default frame goes with the focus from push button to push button, back to the dialog's
// default once the focus is on another control, and Enter presses the button that wears it.
TEST(TemplateDialog, TheDefaultFrameFollowsTheFocusAndEnterPressesTheFramedButton) {
  kvp::HeadlessWorld world;
  RecordingDialog dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  hl::Pump();
  ASSERT_EQ(::GetFocus(), dlg.Item(IDOK));
  // One key press, the control that should then hold focus, and which of the three push buttons
  // should then have the default style.
  struct Step {
    const char* name;
    UINT vk;
    UINT modifiers;
    int focus;
    std::vector<int> framed;
  };
  const Step steps[] = {
      {"Tab to Cancel", VK_TAB, 0, IDCANCEL, {IDCANCEL}},
      {"Tab to the owner-drawn button: it keeps its style", VK_TAB, 0, kIdDraw, {}},
      {"Tab to the check box: the default wears it again", VK_TAB, 0, kIdCheck, {IDOK}},
      {"back to the owner-drawn button", VK_TAB, MOD_SHIFT, kIdDraw, {}},
      {"back to Cancel", VK_TAB, MOD_SHIFT, IDCANCEL, {IDCANCEL}},
      {"Left to OK in the same group", VK_LEFT, 0, IDOK, {IDOK}},
      {"Alt+C to the check box", 'C', MOD_ALT, kIdCheck, {IDOK}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Alt+C carries the character 'c' so the mnemonic can be matched; other keys carry none.
    hl::PressKey(step.vk, step.modifiers, step.vk == 'C' ? 'c' : 0);
    EXPECT_EQ(::GetFocus(), dlg.Item(step.focus));
    std::vector<int> framed;
    // Reads only the button-type bits of each push button; BS_DEFPUSHBUTTON marks the framed one.
    for (int id : {int{IDOK}, int{IDCANCEL}, int{kIdDraw}}) {
      if ((::GetWindowLong(dlg.Item(id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) framed.push_back(id);
    }
    EXPECT_EQ(framed, step.framed);
    // The owner-drawn button never takes the default style, since that would replace its
    // owner-draw type bits.
    EXPECT_EQ(::GetWindowLong(dlg.Item(kIdDraw), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  }
  // The focus moves change only the look; the default id is still OK, with DC_HASDEFID in the high
  // word.
  EXPECT_EQ(dlg.GetDefID(), static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
  // From the check box Enter presses the default button.
  hl::PressKey(VK_RETURN, 0, '\r');
  EXPECT_EQ(dlg.oks, 1);
}

TEST(TemplateDialog, SetDefIdMovesTheDefaultLook) {
  kvp::HeadlessWorld world;
  RecordingDialog dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  // Checked right after Create, with no pump, so the default is set during creation.
  EXPECT_EQ(dlg.GetDefID(), static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
  dlg.SetDefID(IDCANCEL);
  EXPECT_EQ(dlg.GetDefID(), static_cast<DWORD>(MAKELONG(IDCANCEL, DC_HASDEFID)));
  // SetDefID takes the default style off OK and puts it on Cancel.
  EXPECT_EQ(::GetWindowLong(dlg.Item(IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(::GetWindowLong(dlg.Item(IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST(TemplateDialog, CloseBoxCancelsAndContextMenuReachesTheDialog) {
  kvp::HeadlessWorld world;
  RecordingDialog dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  // A right click on the check box reaches the dialog as a context menu naming the check box as
  // its window.
  hl::Click(dlg.Item(kIdCheck), dlg.Centre(kIdCheck), hl::Button::Right);
  ASSERT_EQ(dlg.contextMenus.size(), 1u);
  EXPECT_EQ(dlg.contextMenus[0], dlg.Item(kIdCheck));
  ::SendMessage(dlg.m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(dlg.cancels, 1);
}

TEST(TemplateDialog, ControlsAskTheDialogForTheirColours) {
  kvp::HeadlessWorld world;
  class Coloured : public RecordingDialog {
   public:
    CBrush brush{RGB(200, 220, 255)};
    std::vector<UINT> kinds;
    // Records every kind asked for; static controls and the dialog get the light blue brush with
    // blue text, other kinds fall back to the base class.
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) override {
      kinds.push_back(kind);
      if (kind == CTLCOLOR_STATIC || kind == CTLCOLOR_DLG) {
        dc->SetTextColor(RGB(0, 0, 200));
        return static_cast<HBRUSH>(brush.m_hObject);
      }
      return CDialog::OnCtlColor(dc, wnd, kind);
    }
  } dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  hl::Pump();
  auto asked = [&](UINT kind) { return std::count(dlg.kinds.begin(), dlg.kinds.end(), kind) > 0; };
  EXPECT_TRUE(asked(CTLCOLOR_DLG));
  EXPECT_TRUE(asked(CTLCOLOR_STATIC));
  EXPECT_TRUE(asked(CTLCOLOR_BTN));
  EXPECT_TRUE(asked(CTLCOLOR_EDIT));
  EXPECT_TRUE(asked(CTLCOLOR_LISTBOX));
  RECT r;
  ::GetClientRect(dlg.Item(kIdLabel), &r);
  // The label's bottom-right pixel shows the returned brush.
  EXPECT_EQ(kvp::WindowPixel(dlg.Item(kIdLabel), r.right - 1, r.bottom - 1), RGB(200, 220, 255));
  // Pixel (2, 2) of the dialog shows its background from the CTLCOLOR_DLG answer.
  EXPECT_EQ(kvp::WindowPixel(dlg.m_hWnd, 2, 2), RGB(200, 220, 255));
}

// ------------------------------------------------------------------------------------------------
// Data exchange

class NameDialog : public RecordingDialog {
 public:
  CString m_name = "start";
  CEdit m_edit;
  int editChars = 0;
  // Attaches the edit object first, then moves the text, then checks its length; when loading, the
  // 20-character limit is also set on the edit, as the test below reads back.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kIdName, m_edit);
    DDX_Text(dx, kIdName, m_name);
    DDV_MaxChars(dx, m_name, 20);
  }
};

class CountingEdit : public CEdit {
 public:
  int chars = 0;
  // Counts each character message that reaches the subclassed object before the edit handles it.
  void OnChar(UINT ch, UINT repeat, UINT flags) override {
    ++chars;
    CEdit::OnChar(ch, repeat, flags);
  }
};

TEST(DataExchange, MaxCharsRefusesALongerTextAndKeepsTheDialogOpen) {
  kvp::HeadlessWorld world;
  std::vector<kvp::MessageBoxCall> boxes;
  // Records each message box and answers OK, so validation failures never block the test.
  kvp::SetMessageBoxResponder([&](const kvp::MessageBoxCall& call) {
    boxes.push_back(call);
    return IDOK;
  });
  NameDialog dlg;
  bool checked = false;
  // Runs inside the modal loop started by DoModal below, after the dialog has loaded its data.
  hl::RunInLoop([&] {
    HWND edit = dlg.Item(kIdName);
    char text[32] = {};
    ::GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "start");
    EXPECT_EQ(::SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 20);
    EXPECT_EQ(dlg.m_edit.m_hWnd, edit);
    // The limit stops typing, but a program can still put a longer text in.
    ::SetWindowText(edit, "123456789012345678901");
    // Enter triggers OK, whose data exchange finds 21 characters and shows the box instead of
    // closing.
    hl::PressKey(VK_RETURN, 0, '\r');
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter no more than 20 characters.");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
    // After the failed check the focus goes back to the failing edit with its whole text selected,
    // 0 to 21.
    EXPECT_EQ(::GetFocus(), edit);
    DWORD a = 0, b = 0;
    ::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 21u);
    ::SetWindowText(edit, "12345678901234567890");
    checked = true;
    hl::PressKey(VK_RETURN, 0, '\r');
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(checked);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dlg.m_name, "12345678901234567890");
  // Removes the responder so later tests get normal message boxes.
  kvp::SetMessageBoxResponder(nullptr);
}

TEST(DataExchange, ControlObjectGetsTheControlsMessages) {
  kvp::HeadlessWorld world;
  class Dlg : public RecordingDialog {
   public:
    CountingEdit m_edit;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kIdName, m_edit); }
  } dlg;
  ASSERT_TRUE(dlg.Create(kIdDialog));
  // Loading the data runs DoDataExchange, which subclasses the edit into the counting object.
  dlg.UpdateData(FALSE);
  ::SetFocus(dlg.Item(kIdName));
  hl::PressKey('A', 0, 'a');
  hl::PressKey('B', 0, 'b');
  // Both typed characters reach CountingEdit::OnChar and still reach the edit, as the text read
  // below shows.
  EXPECT_EQ(dlg.m_edit.chars, 2);
  char text[8] = {};
  ::GetWindowText(dlg.Item(kIdName), text, sizeof text);
  EXPECT_STREQ(text, "ab");
}

}  // namespace
