// Dialog templates: the per-module table, dialog units, building a dialog and its controls, the
// dialog procedure of template dialogs, the default button and EndDialog.
#include "window/WindowSystem.h"

#include <platform/dialogtemplate.h>
#include <platform/resources.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <vector>

namespace kvp::win {

// Used by BuildDialog to name the control passed in WM_INITDIALOG's wParam.
HWND FirstTabStop(HWND dialog);

namespace {

// Guards both the template table and the per-dialog records. In this code it is released before
// any dialog procedure runs or any message is sent or posted.
std::mutex gMu;

std::map<std::pair<HMODULE, int>, const kvp::DialogTemplate*>& Templates() {
  // Allocated once and never freed, so the table is still there for calls made during process
  // shutdown.
  static auto* t = new std::map<std::pair<HMODULE, int>, const kvp::DialogTemplate*>();
  return *t;
}

// What a dialog window carries besides its record.
struct DialogData {
  // One record per dialog window in Dialogs(). A record appears on the first write (procedure,
  // font, default id, EndDialog, a DWLP write) and is erased at WM_NCDESTROY.
  DLGPROC proc = nullptr;
  // The answer DialogDefault returns for a handled message that is not answered by value.
  LONG_PTR msgResult = 0;
  LONG_PTR user = 0;
  HFONT font = 0;
  int defId = 0;          // the default button's id; 0: none
  bool defKnown = false;  // defId set by DM_SETDEFID or learned from the controls
  // Set by EndDialog or EndTemplateDialog and read by the modal loops through TemplateDialogEnded.
  bool ended = false;
  INT_PTR result = 0;
};

std::map<HWND, DialogData>& Dialogs() {
  static auto* d = new std::map<HWND, DialogData>();
  return *d;
}

// Accepts an integer resource or a "#123" string. Any other name gives -1, which matches no
// template.
int TemplateIdOf(LPCSTR name) {
  if (!name) return -1;
  if (IS_INTRESOURCE(name)) return static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  // atoi reads "#12" as 12 and "#x" as 0.
  if (name[0] == '#') return std::atoi(name + 1);
  return -1;
}

constexpr const char* kDefaultFace = "MS Shell Dlg";
constexpr int kDefaultPoints = 8;

}  // namespace

// Called first by DefDlgProc; true when it answered the message.
bool DialogDefault(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(gMu);
    auto it = Dialogs().find(hwnd);
    if (it != Dialogs().end()) proc = it->second.proc;
  }
  // WM_NCDESTROY is kept from the procedure so the record can be erased below.
  if (proc && msg != WM_NCDESTROY) {
    INT_PTR handled = proc(hwnd, msg, wParam, lParam);
    if (handled) {
      std::lock_guard<std::mutex> lock(gMu);
      auto it = Dialogs().find(hwnd);
      // For these messages the procedure's return value is itself the answer. For any other
      // message a nonzero return only means handled, and the answer is what the procedure stored
      // in DWLP_MSGRESULT.
      const bool byValue = msg == WM_INITDIALOG || msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC ||
                           msg == WM_CTLCOLORBTN || msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ||
                           msg == WM_CTLCOLORSCROLLBAR || msg == WM_QUERYDRAGICON;
      *result = byValue ? handled : (it != Dialogs().end() ? it->second.msgResult : 0);
      return true;
    }
  }
  switch (msg) {
    case WM_SETFONT: {
      std::lock_guard<std::mutex> lock(gMu);
      // operator[] makes a record when there is none, so a dialog without a procedure still keeps
      // its font.
      Dialogs()[hwnd].font = static_cast<HFONT>(wParam);
      *result = 0;
      return true;
    }
    case WM_GETFONT: {
      std::lock_guard<std::mutex> lock(gMu);
      auto it = Dialogs().find(hwnd);
      *result = it != Dialogs().end() ? static_cast<LRESULT>(it->second.font) : 0;
      return true;
    }
    case DM_SETDEFID: {
      int old;
      {
        std::lock_guard<std::mutex> lock(gMu);
        old = Dialogs()[hwnd].defId;
        Dialogs()[hwnd].defId = static_cast<int>(wParam);
        Dialogs()[hwnd].defKnown = true;
      }
      // The look follows: the old default becomes a plain push button, the new one the default.
      for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The walk runs without gMu because it sends messages to each child.
        const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
        const int id = GetDlgCtrlID(c);
        // Example: with OK as the default, DM_SETDEFID for Apply turns OK into a plain push
        // button, and Apply into the default if it is a plain push button.
        if ((code & DLGC_DEFPUSHBUTTON) && id != static_cast<int>(wParam)) {
          SendMessage(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        } else if ((code & DLGC_UNDEFPUSHBUTTON) && id == static_cast<int>(wParam) &&
                   (GetWindowLong(c, GWL_STYLE) & BS_TYPEMASK) == BS_PUSHBUTTON) {
          SendMessage(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
      }
      (void)old;
      *result = TRUE;
      return true;
    }
    case DM_GETDEFID: {
      // An id of 0 means no default and gives an answer of 0. Otherwise the answer is the id in
      // the low word with DC_HASDEFID in the high word.
      int id = 0;
      bool known = false;
      {
        std::lock_guard<std::mutex> lock(gMu);
        auto it = Dialogs().find(hwnd);
        if (it != Dialogs().end()) {
          id = it->second.defId;
          known = it->second.defKnown;
        }
      }
      if (!known) {
        // The button the dialog was made with as its default (or none), learned once: it stays
        // the default while the default frame moves on with the focus to other push buttons.
        for (HWND c = GetWindow(hwnd, GW_CHILD); c && !id; c = GetWindow(c, GW_HWNDNEXT)) {
          // The first child that reports DLGC_DEFPUSHBUTTON gives the id; the walk stops there.
          if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) id = GetDlgCtrlID(c);
        }
        // The record is checked again after relocking, since another call may have set the default
        // while the lock was released. A value set that way wins over the one just learned.
        std::lock_guard<std::mutex> lock(gMu);
        DialogData& data = Dialogs()[hwnd];
        if (!data.defKnown) {
          data.defId = id;
          data.defKnown = true;
        }
        id = data.defId;
      }
      *result = id ? MAKELRESULT(id, DC_HASDEFID) : 0;
      return true;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(gMu);
      Dialogs().erase(hwnd);
      // false lets DefWindowProc handle WM_NCDESTROY as well.
      return false;
    }
    default: return false;
  }
}

// Returns false for indices other than the three dialog slots, and for a read on a window with no
// record. A write creates the record.
bool DialogLongPtr(HWND hwnd, int index, LONG_PTR* value, const LONG_PTR* newValue) {
  if (index != DWLP_MSGRESULT && index != DWLP_DLGPROC && index != DWLP_USER) return false;
  std::lock_guard<std::mutex> lock(gMu);
  auto it = Dialogs().find(hwnd);
  if (it == Dialogs().end()) {
    if (!newValue) return false;
    it = Dialogs().emplace(hwnd, DialogData{}).first;
  }
  LONG_PTR* slot = index == DWLP_MSGRESULT ? &it->second.msgResult : &it->second.user;
  // The old value is reported on writes as well as reads.
  if (index == DWLP_DLGPROC) {
    *value = reinterpret_cast<LONG_PTR>(it->second.proc);
    if (newValue) it->second.proc = reinterpret_cast<DLGPROC>(*newValue);
    return true;
  }
  *value = *slot;
  if (newValue) *slot = *newValue;
  return true;
}

// Creates a template dialog (for CDialog when `object` is given). The dialog window gets WM_CREATE,
// then the template's font and controls, then WM_INITDIALOG.
HWND BuildDialog(const kvp::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init, CWnd* object,
                 bool* focusFirst) {
  // The template's font, or the default face, also fixes the dialog units used for every size
  // below.
  HFONT font = kvp::DialogTemplateFont(t);
  SIZE base = kvp::DialogBaseUnitsOf(font);
  RECT r = kvp::DialogUnitsToPixels(RECT{t.x, t.y, t.x + t.cx, t.y + t.cy}, base);
  const bool child = (t.style & WS_CHILD) != 0;
  // The window is created hidden so the controls and WM_INITDIALOG come before it is shown.
  DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
  if (!child) {
    POINT origin{0, 0};
    // Unless DS_ABSALIGN is set, a popup's template position is relative to the parent's client
    // origin.
    if (parent && !(t.style & DS_ABSALIGN)) ClientToScreen(parent, &origin);
    r = RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
    if (t.style & DS_CENTER) {
      RECT area;
      HWND over = parent ? TopLevelOf(parent) : 0;
      if (over) {
        GetWindowRect(over, &area);
      } else {
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      }
      const int w = r.right - r.left, h = r.bottom - r.top;
      // Example: a 400-pixel-wide dialog centred over an area from 0 to 1920 gets left 760.
      r.left = area.left + (area.right - area.left - w) / 2;
      r.top = area.top + (area.bottom - area.top - h) / 2;
      r.right = r.left + w;
      r.bottom = r.top + h;
    }
  }
  const char* cls = t.windowClass ? t.windowClass : WC_DIALOG;
  // A child is placed in parent; a popup is owned by parent's top-level window.
  HWND owner = child ? parent : (parent ? TopLevelOf(parent) : 0);
  HWND hwnd = 0;
  if (object) {
    if (object->CreateEx(t.exStyle, cls, t.caption ? t.caption : "", style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, owner, 0, nullptr)) {
      hwnd = object->m_hWnd;
    }
  } else {
    hwnd = CreateWindowEx(t.exStyle, cls, t.caption ? t.caption : "", style, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, owner, 0, 0, nullptr);
  }
  if (!hwnd) return 0;
  if (proc) {
    std::lock_guard<std::mutex> lock(gMu);
    // The procedure is stored before WM_SETFONT and the controls so it sees every later message.
    Dialogs()[hwnd].proc = proc;
  }
  SendMessage(hwnd, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  kvp::CreateDialogItems(hwnd, t);
  // Making the items, or WM_INITDIALOG, may destroy the dialog; 0 is returned then.
  if (!IsWindow(hwnd)) return 0;
  HWND first = FirstTabStop(hwnd);
  // The procedure returns nonzero to let the first tab stop take the focus.
  const BOOL focus = static_cast<BOOL>(SendMessage(hwnd, WM_INITDIALOG, static_cast<WPARAM>(first), init));
  if (!IsWindow(hwnd)) return 0;
  if (focusFirst) *focusFirst = focus != FALSE;
  if (focus && first) {
    Lock lock(Sys().mu);
    // Remembered so that DefDlgProc's WM_ACTIVATE gives this control the focus.
    if (auto w = Get(hwnd)) w->lastFocus = first;
  }
  if (t.style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

bool EndTemplateDialog(HWND hwnd, INT_PTR result) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = Dialogs().find(hwnd);
  if (it == Dialogs().end()) return false;
  it->second.ended = true;
  it->second.result = result;
  return true;
}

bool TemplateDialogEnded(HWND hwnd, INT_PTR* result) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = Dialogs().find(hwnd);
  // A dialog with no record counts as ended and leaves result unchanged.
  if (it == Dialogs().end()) return true;
  *result = it->second.result;
  return it->second.ended;
}

const kvp::DialogTemplate* TemplateFor(HMODULE module, LPCSTR name) { return kvp::FindDialogTemplate(module, name); }

}  // namespace kvp::win

using namespace kvp::win;

namespace kvp {

void RegisterDialogTemplate(HMODULE module, int id, const DialogTemplate* dialog) {
  std::lock_guard<std::mutex> lock(gMu);
  if (dialog) {
    Templates()[{module, id}] = dialog;
  } else {
    // A null template removes the entry for that module and id.
    Templates().erase({module, id});
  }
}

const DialogTemplate* FindDialogTemplate(HMODULE module, LPCSTR name) {
  const int id = TemplateIdOf(name);
  if (id < 0) return nullptr;
  std::lock_guard<std::mutex> lock(gMu);
  auto it = Templates().find({module, id});
  if (it != Templates().end()) return it->second;
  // Next come templates registered under module 0, then the same id under any module.
  it = Templates().find({0, id});
  if (it != Templates().end()) return it->second;
  // A module's resource handle may be the program itself under another handle: any one table.
  for (const auto& [key, t] : Templates()) {
    if (key.second == id) return t;
  }
  return nullptr;
}

HFONT DialogTemplateFont(const DialogTemplate& dialog) {
  // The template's own font is used only with DS_SETFONT, a face and a positive size.
  const bool own = (dialog.style & DS_SETFONT) && dialog.fontFace && dialog.fontPoints > 0;
  const std::string face = own ? dialog.fontFace : kDefaultFace;
  const int points = own ? dialog.fontPoints : kDefaultPoints;
  static std::mutex mu;
  // Fonts are cached per face and size and never deleted, so all dialogs with the same font share
  // one handle.
  static auto* fonts = new std::map<std::pair<std::string, int>, HFONT>();
  std::lock_guard<std::mutex> lock(mu);
  auto key = std::make_pair(face, points);
  auto it = fonts->find(key);
  if (it != fonts->end()) return it->second;
  // Points are turned into pixels at 96 per inch and negated to request character height: 8 points
  // gives MulDiv(8, 96, 72) = 11, so -11.
  HFONT f = CreateFont(-MulDiv(points, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face.c_str());
  (*fonts)[key] = f;
  return f;
}

SIZE DialogBaseUnitsOf(HFONT font) {
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, font);
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent{};
  GetTextExtentPoint32(dc, kAlphabet, 52, &extent);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Horizontal unit: half the rounded average width of the 52 letters. A 312-pixel extent gives
  // (12 + 1) / 2 = 6. Vertical unit: the font height.
  return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

RECT DialogUnitsToPixels(const RECT& dlu, SIZE base) {
  // Four horizontal dialog units make base.cx pixels and eight vertical ones make base.cy. With a
  // base of 6x13, the point (50, 14) becomes (75, 23).
  return RECT{MulDiv(dlu.left, base.cx, 4), MulDiv(dlu.top, base.cy, 8), MulDiv(dlu.right, base.cx, 4),
              MulDiv(dlu.bottom, base.cy, 8)};
}

SIZE CreateDialogItems(HWND dialog, const DialogTemplate& t) {
  HFONT font = DialogTemplateFont(t);
  SIZE base = DialogBaseUnitsOf(font);
  for (const DialogItem& item : t.items) {
    // Places and sizes each scale separately, as the dialog manager does.
    const int x = MulDiv(item.x, base.cx, 4), y = MulDiv(item.y, base.cy, 8);
    const int cx = MulDiv(item.cx, base.cx, 4), cy = MulDiv(item.cy, base.cy, 8);
    const char* text = item.text ? item.text : "";
    // Text such as "#101" names an icon: the control gets empty text and icon 101. A lone "#"
    // stays as text.
    const bool iconRef = text[0] == '#' && std::strlen(text) > 1;
    HWND c = CreateWindowEx(item.exStyle, item.windowClass, iconRef ? "" : text, item.style | WS_CHILD | WS_VISIBLE, x,
                            y, cx, cy, dialog, static_cast<HMENU>(item.id), AfxGetResourceHandle(), nullptr);
    // A control that fails to be created is skipped and the rest are still made.
    if (!c) continue;
    SendMessage(c, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    if (iconRef) {
      HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(std::atoi(text + 1)));
      if (icon) SendMessage(c, STM_SETICON, static_cast<WPARAM>(icon), 0);
    }
  }
  // Group boxes frame the controls they hold: they go under them, keeping the tab order of the rest.
  std::vector<HWND> frames;
  // Frames are collected first because moving a window in the z-order changes the sibling chain
  // being walked.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[16] = {};
    GetClassName(c, cls, sizeof cls);
    if ((GetWindowLong(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && strcasecmp(cls, WC_BUTTON) == 0) {
      frames.push_back(c);
    }
  }
  for (HWND f : frames) SetWindowPos(f, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The base units are returned so callers can place more controls on the same scale.
  return base;
}

}  // namespace kvp

extern "C" {

int MulDiv(int number, int numerator, int denominator) {
  // A zero denominator gives -1.
  if (denominator == 0) return -1;
  const long long p = static_cast<long long>(number) * numerator;
  // Rounded half away from zero, as Windows does.
  const long long half = (denominator > 0 ? denominator : -denominator) / 2;
  // Example: MulDiv(7, 3, 2) is 21 / 2 = 10.5, which gives 11; MulDiv(-7, 3, 2) gives -11.
  long long q = ((p >= 0) == (denominator > 0)) ? (std::llabs(p) + half) / std::llabs(denominator)
                                                 : -((std::llabs(p) + half) / std::llabs(denominator));
  // A result outside the int range also gives -1.
  if (q > 0x7FFFFFFF || q < -0x7FFFFFFFLL - 1) return -1;
  return static_cast<int>(q);
}

// Modeless: the dialog is returned at once and gets 0 as its WM_INITDIALOG lParam.
HWND CreateDialogIndirect(HINSTANCE, LPCDLGTEMPLATE dialog, HWND parent, DLGPROC dialogProc) {
  if (!dialog) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return BuildDialog(*dialog, parent, dialogProc, 0, nullptr, nullptr);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC dialogProc, LPARAM init) {
  const kvp::DialogTemplate* t = kvp::FindDialogTemplate(instance, name);
  if (!t) {
    // Only integer or "#n" names registered through RegisterDialogTemplate are found.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return BuildDialog(*t, parent, dialogProc, init, nullptr, nullptr);
}

namespace {
INT_PTR RunTemplateDialog(const kvp::DialogTemplate* t, HWND parent, DLGPROC proc, LPARAM init) {
  // A missing template or a failed creation returns -1.
  if (!t) return -1;
  HWND owner = parent ? TopLevelOf(parent) : 0;
  // Whatever BeginModal reports is handed back to EndModal below.
  bool reenable = BeginModal(owner);
  kvp::DialogTemplate modal = *t;
  // The copy is always a hidden popup, whatever the template says; it is shown only after
  // WM_INITDIALOG.
  modal.style &= ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
  HWND dlg = BuildDialog(modal, owner, proc, init, nullptr, nullptr);
  INT_PTR result = -1;
  if (dlg) {
    INT_PTR r = 0;
    // A dialog ended during WM_INITDIALOG is never shown.
    if (!TemplateDialogEnded(dlg, &r)) {
      ShowWindow(dlg, SW_SHOW);
      const ModalEnd end = RunModalLoop(dlg, [dlg] {
        INT_PTR ignored;
        return !IsWindow(dlg) || TemplateDialogEnded(dlg, &ignored);
      });
      // A quit request ends the dialog as IDCANCEL.
      if (end == ModalEnd::QuitRequest) EndTemplateDialog(dlg, IDCANCEL);
    }
    // Reads the result the dialog ended with, IDCANCEL after a quit request.
    TemplateDialogEnded(dlg, &result);
  }
  EndModal(owner, reenable);
  if (dlg && IsWindow(dlg)) {
    // The dialog is hidden and its owner reactivated before the window is destroyed.
    ShowWindow(dlg, SW_HIDE);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    DestroyWindow(dlg);
  }
  return result;
}
}  // namespace

INT_PTR DialogBoxIndirect(HINSTANCE, LPCDLGTEMPLATE dialog, HWND parent, DLGPROC dialogProc) {
  return RunTemplateDialog(dialog, parent, dialogProc, 0);
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC dialogProc, LPARAM init) {
  return RunTemplateDialog(kvp::FindDialogTemplate(instance, name), parent, dialogProc, init);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  // A CDialog object ends through its own EndDialog.
  if (auto* obj = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(dialog))) {
    obj->EndDialog(static_cast<int>(result));
    return TRUE;
  }
  if (!IsWindow(dialog)) return FALSE;
  {
    std::lock_guard<std::mutex> lock(gMu);
    // operator[] creates a record when there is none, so this works for dialogs without a
    // procedure.
    auto& d = Dialogs()[dialog];
    d.ended = true;
    d.result = result;
  }
  // A posted WM_NULL gives a loop waiting for messages on this dialog's thread something to wake
  // on, so it can see the ended flag.
  PostMessage(dialog, WM_NULL, 0, 0);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  HFONT font = static_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
  // Without a dialog font, the system font sets the units.
  if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  *rect = kvp::DialogUnitsToPixels(*rect, kvp::DialogBaseUnitsOf(font));
  return TRUE;
}

LONG GetDialogBaseUnits(void) {
  SIZE b = kvp::DialogBaseUnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  // Width in the low word, height in the high word.
  return MAKELONG(b.cx, b.cy);
}

}  // extern "C"
