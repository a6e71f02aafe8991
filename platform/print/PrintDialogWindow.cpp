// The print dialog: a small modal window of the platform's controls, so it takes the keys every
// other dialog takes. The printer is a drop-down list, the orientation two radio buttons, the
// copies a number field (digits, Backspace, Up/Down step it), then OK and Cancel. Tab and
// Shift+Tab move the focus through them in that order, each control showing it; the arrow keys
// change the focused list or option; Space presses the focused button; Enter presses a focused
// button and else OK; Escape and the close box are Cancel.
#include <platform/controls.h>
#include <platform/dcscope.h>
#include <platform/gdi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "print/PrintInternal.h"
#include "window/WindowSystem.h"

namespace kvp::print {
namespace {

constexpr const char* kClass = "KvPrintDialog";
constexpr int kListHeight = 120;  // the printer list when dropped
constexpr int kMaxCopies = 999;

struct DialogState {
  const std::vector<Printer>* printers = nullptr;
  DialogChoice choice;
  bool ended = false;
  bool ok = false;
};

std::atomic<HWND> gOpen{0};
WNDPROC gEditProc = nullptr;  // the number field's own procedure, under the copies' Up/Down

DialogState* StateOf(HWND hwnd) { return reinterpret_cast<DialogState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

HFONT DialogFont() {
  static HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
  return font;
}

void Label(HDC dc, const char* text, RECT r) {
  DrawText(dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// The face and the labels; the controls paint themselves.
void Paint(HWND hwnd, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_3DFACE));
  FillRect(dc, &rc, face);
  DeleteObject(face);
  kvp::DcSelect font(dc, DialogFont());
  kvp::DcText text(dc, RGB(0, 0, 0), TRANSPARENT);
  using namespace layout;
  Label(dc, "Printer:", RECT{16, kPrinterBox.top, kPrinterBox.left - 8, kPrinterBox.bottom});
  Label(dc, "Orientation", RECT{16, 50, 170, 68});
  Label(dc, "Copies:", RECT{kCopiesBox.left - 70, kCopiesBox.top, kCopiesBox.left - 6, kCopiesBox.bottom});
}

int CopiesIn(HWND field) {
  char text[8] = {};
  GetWindowText(field, text, sizeof text);
  return text[0] ? std::clamp(std::atoi(text), 1, kMaxCopies) : 1;
}

void SetCopies(HWND field, int copies) {
  const std::string text = std::to_string(std::clamp(copies, 1, kMaxCopies));
  SetWindowText(field, text.c_str());
  SendMessage(field, EM_SETSEL, text.size(), text.size());
}

// The copies field steps its number with Up and Down; everything else is the number field's.
LRESULT CALLBACK CopiesProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    SetCopies(hwnd, CopiesIn(hwnd) + (wParam == VK_UP ? 1 : -1));
    return 0;
  }
  return CallWindowProc(gEditProc, hwnd, msg, wParam, lParam);
}

// The radio group is one tab stop, on its checked button, so Tab reaches the orientation chosen.
void FollowOrientation(HWND dialog) {
  for (int id : {layout::kIdPortrait, layout::kIdLandscape}) {
    HWND radio = GetDlgItem(dialog, id);
    const LONG style = GetWindowLong(radio, GWL_STYLE);
    const bool checked = SendMessage(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SetWindowLong(radio, GWL_STYLE, checked ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
  }
}

HWND AddControl(HWND dialog, const char* cls, const char* text, DWORD style, RECT r, int id, int height = 0) {
  HWND control = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                height ? height : r.bottom - r.top, dialog, static_cast<HMENU>(id), 0, nullptr);
  if (control) SendMessage(control, WM_SETFONT, static_cast<WPARAM>(DialogFont()), FALSE);
  return control;
}

// The controls in their tab order; false when one could not be made.
bool CreateControls(HWND dialog, const DialogState& s) {
  using namespace layout;
  HWND printers = AddControl(dialog, WC_COMBOBOX, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
                             kPrinterBox, kIdPrinter, kListHeight);
  HWND portrait = AddControl(dialog, WC_BUTTON, "Portrait", BS_AUTORADIOBUTTON | WS_GROUP, kPortrait, kIdPortrait);
  HWND landscape = AddControl(dialog, WC_BUTTON, "Landscape", BS_AUTORADIOBUTTON, kLandscape, kIdLandscape);
  HWND copies = AddControl(dialog, WC_EDIT, "", ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP,
                           kCopiesBox, kIdCopies);
  HWND ok = AddControl(dialog, WC_BUTTON, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, kOk, IDOK);
  HWND cancel = AddControl(dialog, WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, kCancel, IDCANCEL);
  if (!printers || !portrait || !landscape || !copies || !ok || !cancel) return false;
  for (const Printer& p : *s.printers) SendMessage(printers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
  SendMessage(printers, CB_SETCURSEL, s.choice.printer, 0);
  const bool isLandscape = s.choice.orientation == DMORIENT_LANDSCAPE;
  SendMessage(isLandscape ? landscape : portrait, BM_SETCHECK, BST_CHECKED, 0);
  FollowOrientation(dialog);
  SendMessage(copies, EM_LIMITTEXT, 3, 0);
  SetCopies(copies, s.choice.copies);
  gEditProc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(copies, GWLP_WNDPROC));
  SetWindowLongPtr(copies, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CopiesProc));
  SendMessage(dialog, DM_SETDEFID, IDOK, 0);
  return true;
}

void End(HWND hwnd, bool ok) {
  DialogState* s = StateOf(hwnd);
  if (!s || s->ended) return;
  if (ok) {
    const LRESULT printer = SendDlgItemMessage(hwnd, layout::kIdPrinter, CB_GETCURSEL, 0, 0);
    if (printer >= 0 && static_cast<size_t>(printer) < s->printers->size()) {
      s->choice.printer = static_cast<size_t>(printer);
    }
    s->choice.orientation = IsDlgButtonChecked(hwnd, layout::kIdLandscape) == BST_CHECKED ? DMORIENT_LANDSCAPE
                                                                                            : DMORIENT_PORTRAIT;
    s->choice.copies = CopiesIn(GetDlgItem(hwnd, layout::kIdCopies));
  }
  s->ok = ok;
  s->ended = true;
  PostMessage(hwnd, WM_NULL, 0, 0);
}

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: End(hwnd, true); break;
        case IDCANCEL: End(hwnd, false); break;
        case layout::kIdPortrait:
        case layout::kIdLandscape:
          if (HIWORD(wParam) == BN_CLICKED) FollowOrientation(hwnd);
          break;
        default: break;
      }
      return 0;
    case WM_CLOSE: End(hwnd, false); return 0;
    default: return DefDlgProc(hwnd, msg, wParam, lParam);
  }
}

void RegisterDialogClass() {
  WNDCLASS wc{};
  if (GetClassInfo(0, kClass, &wc)) return;
  wc = WNDCLASS{};
  wc.lpfnWndProc = DialogProc;
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
}

}  // namespace

HWND OpenPrintDialogWindow() { return gOpen.load(); }

bool RunPrintDialog(HWND owner, const std::vector<Printer>& printers, DialogChoice* choice) {
  if (printers.empty()) return false;
  RegisterDialogClass();
  HWND ownerTop = owner ? win::TopLevelOf(owner) : 0;
  const bool reenable = win::BeginModal(ownerTop);

  DialogState state;
  state.printers = &printers;
  state.choice = *choice;
  state.choice.printer = std::min(state.choice.printer, printers.size() - 1);

  RECT area;
  if (ownerTop) {
    GetWindowRect(ownerTop, &area);
  } else {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  HWND box = CreateWindowEx(WS_EX_DLGMODALFRAME, kClass, "Print", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                            layout::kWidth, layout::kHeight, ownerTop, 0, 0, nullptr);
  if (box) {
    // The client area is the layout's; the frame adds the caption and borders around it.
    RECT client;
    GetClientRect(box, &client);
    const int width = 2 * layout::kWidth - client.right;
    const int height = 2 * layout::kHeight - client.bottom;
    MoveWindow(box, area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2,
               width, height, FALSE);
    SetWindowLongPtr(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    if (CreateControls(box, state)) {
      ShowWindow(box, SW_SHOW);
      SetFocus(GetDlgItem(box, layout::kIdPrinter));
      gOpen = box;
      win::RunModalLoop(box, [&] { return state.ended || !IsWindow(box); });
      gOpen = 0;
    }
  }
  win::EndModal(ownerTop, reenable);
  if (box && IsWindow(box)) {
    SetWindowLongPtr(box, GWLP_USERDATA, 0);
    DestroyWindow(box);
  }
  if (ownerTop && IsWindow(ownerTop)) SetActiveWindow(ownerTop);
  if (!state.ok) return false;
  *choice = state.choice;
  return true;
}

}  // namespace kvp::print
