// Default handling of messages for plain windows and dialogs.
#include "window/WindowSystem.h"

#include <platform/gdi.h>

#include <algorithm>
#include <cstring>

namespace kvp::win {

// Declared here for DefDlgProc, which falls back to it when a dialog is activated and no earlier
// focus can be restored.
HWND FirstTabStop(HWND dialog);
// Defined with the template dialog code. DefDlgProc lets it answer first and reaches its own
// switch only when this returns false.
bool DialogDefault(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

namespace {

// A brush for a class background value: a brush handle, or a system colour index + 1.
HBRUSH BrushFor(HBRUSH value, bool* temporary) {
  *temporary = false;
  // Zero means the class has no background, so nothing is filled.
  if (value == 0) return 0;
  // Values 1 to 31 are read as a system colour index plus one, so COLOR_WINDOW + 1 reads
  // COLOR_WINDOW. A new brush is made and marked temporary, so the caller deletes it.
  if (value <= 31) {
    *temporary = true;
    return CreateSolidBrush(GetSysColor(static_cast<int>(value) - 1));
  }
  // Any larger value is taken as a brush handle held elsewhere and is never deleted here.
  return value;
}

void FillWith(HDC dc, HWND hwnd, HBRUSH brushValue) {
  bool temporary;
  HBRUSH brush = BrushFor(brushValue, &temporary);
  if (!brush) return;
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, brush);
  // Only a brush made by BrushFor is deleted; a class brush stays alive for every window of the
  // class.
  if (temporary) DeleteObject(brush);
}

// These brushes are never deleted, so the WM_CTLCOLOR answers below can hand them out without the
// receiver having to free them.
HBRUSH SysBrush(int index) {
  // One brush per system colour, kept for the life of the process like the system's own.
  static std::mutex mu;
  static std::map<int, HBRUSH> brushes;
  std::lock_guard<std::mutex> lock(mu);
  auto it = brushes.find(index);
  if (it != brushes.end()) return it->second;
  HBRUSH b = CreateSolidBrush(GetSysColor(index));
  brushes[index] = b;
  return b;
}

}  // namespace
}  // namespace kvp::win

using namespace kvp::win;

extern "C" {

// Unlisted messages get 0. Cases that read the window record copy what they need while holding
// Sys().mu and release it before sending a message or drawing, so no other window procedure runs
// while the lock is held.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // TRUE lets window creation go on.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The paint request is answered with an empty BeginPaint/EndPaint pair; nothing is drawn.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = 0;
      {
        Lock lock(Sys().mu);
        auto w = Get(hwnd);
        // A handle with no record answers 0: background not erased.
        if (!w) return 0;
        brush = w->cls->wc.hbrBackground;
      }
      if (!brush) return 0;
      FillWith(static_cast<HDC>(wParam), hwnd, brush);
      // 1 tells the sender the background is done.
      return 1;
    }
    case WM_SETCURSOR: {
      HWND parent = 0;
      HCURSOR cursor = 0;
      {
        Lock lock(Sys().mu);
        auto w = Get(hwnd);
        if (!w) return FALSE;
        if (w->IsChild()) parent = w->parent;
        cursor = w->cls->wc.hCursor;
      }
      // The parent may decide first; else the class cursor.
      if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // The class cursor is set only when the hit-test code in the low word of lParam is HTCLIENT.
      // Over borders or the caption, FALSE is returned.
      if (cursor && LOWORD(lParam) == HTCLIENT) {
        SetCursor(cursor);
        return TRUE;
      }
      return FALSE;
    }
    case WM_RBUTTONUP: {
      // Example: a release at client (10,20), in a window whose client origin is at screen
      // (100,200), sends WM_CONTEXTMENU with (110,220).
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      SendMessage(hwnd, WM_CONTEXTMENU, static_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_HELP: {
      // A child passes these on to its parent (WM_CONTEXTMENU still names the child).
      HWND parent = 0;
      {
        Lock lock(Sys().mu);
        auto w = Get(hwnd);
        if (w && w->IsChild()) parent = w->parent;
      }
      // A top-level window ends the chain and answers 0.
      return parent ? SendMessage(parent, msg, wParam, lParam) : 0;
    }
    case WM_CANCELMODE:
      // Capture is released only when this window holds it.
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // A top-level window with a sizing frame, or an overlapped one, keeps to the size limits it
      // gives (WM_GETMINMAXINFO) whoever sizes it, as the window manager keeps to them when the
      // user does. The most it may have counts only where it asks for less than the screen.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // A move without a size change needs no clamping.
      if (!pos || (pos->flags & SWP_NOSIZE)) return 0;
      {
        Lock lock(Sys().mu);
        auto w = Get(hwnd);
        if (!w || w->IsChild() || w->minimized) return 0;
        // A popup without a sizing frame keeps whatever size it is given.
        if (!(w->style & WS_THICKFRAME) && (w->style & WS_POPUP)) return 0;
      }
      const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      const MINMAXINFO mmi = AskSizeLimits(hwnd, screen);
      // Example: on a 1920x1080 screen with a 800x600 maximum and a 200x150 minimum, a requested
      // 1000x100 becomes 800x150. A maximum width of 1920 or more is not applied.
      if (mmi.ptMaxTrackSize.x < screen.cx) pos->cx = std::min<int>(pos->cx, mmi.ptMaxTrackSize.x);
      if (mmi.ptMaxTrackSize.y < screen.cy) pos->cy = std::min<int>(pos->cy, mmi.ptMaxTrackSize.y);
      // The minimum is applied after the maximum, so a minimum larger than the maximum wins.
      pos->cx = std::max<int>(pos->cx, mmi.ptMinTrackSize.x);
      pos->cy = std::max<int>(pos->cy, mmi.ptMinTrackSize.y);
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!pos) return 0;
      if (!(pos->flags & SWP_NOSIZE)) {
        // The WM_SIZE type follows the current state: maximized first, then minimized, otherwise
        // restored.
        UINT type = IsZoomed(hwnd) ? SIZE_MAXIMIZED : (IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED);
        SendMessage(hwnd, WM_SIZE, type, MAKELPARAM(pos->cx, pos->cy));
      }
      if (!(pos->flags & SWP_NOMOVE)) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      return 0;
    }
    case WM_SETTEXT: {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      if (!w) return FALSE;
      // A null lParam stores an empty title.
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      // Only a top-level window of the GUI thread has its new title passed on to the backend.
      if (!w->IsChild() && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelTextChanged(*w);
      return TRUE;
    }
    case WM_GETTEXT: {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      auto* buffer = reinterpret_cast<LPSTR>(lParam);
      // A zero-length buffer gets nothing written and 0 is returned.
      if (!w || !buffer || wParam == 0) return 0;
      // One byte is kept for the terminator: text "Hello" with wParam 4 copies "Hel" and returns
      // 3.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETICON: {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      if (!w) return 0;
      // Any wParam other than ICON_BIG selects the small icon slot.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = static_cast<HICON>(lParam);
      if (!w->IsChild() && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelIconChanged(*w);
      // The icon the slot held before is returned, or 0 when it was empty.
      return old;
    }
    case WM_GETICON: {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      if (!w) return 0;
      return wParam == ICON_BIG ? w->iconBig : w->iconSmall;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching; commands not listed
      // do nothing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND focus = GetFocus();
        // Focus moves to the window itself only when it is not already on the window or one of its
        // descendants.
        if (!focus || !IsDescendant(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    // Shared cached brushes; the receiver must not delete them.
    case WM_CTLCOLORSCROLLBAR: return static_cast<LRESULT>(SysBrush(COLOR_3DFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return static_cast<LRESULT>(SysBrush(COLOR_WINDOW));
    case WM_QUERYDRAGICON: {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      // The class icon serves as the drag icon.
      return w ? static_cast<LRESULT>(w->cls->wc.hIcon) : 0;
    }
    default: return 0;
  }
}

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT answered = 0;
  if (DialogDefault(hwnd, msg, wParam, lParam, &answered)) return answered;
  switch (msg) {
    case WM_CLOSE:
      // The close box and WM_CLOSE cancel the dialog.
      SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return 0;
    // TRUE asks for the default focus.
    case WM_INITDIALOG: return TRUE;
    case WM_ERASEBKGND: {
      // The dialog's own procedure may answer WM_CTLCOLORDLG with a brush by value; otherwise
      // DefWindowProc supplies the COLOR_3DFACE brush.
      auto brush = static_cast<HBRUSH>(SendMessage(hwnd, WM_CTLCOLORDLG, wParam, static_cast<LPARAM>(hwnd)));
      if (brush) FillWith(static_cast<HDC>(wParam), hwnd, brush);
      // TRUE is returned even when no brush came back.
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND focus = GetFocus();
        if (!focus || !IsDescendant(hwnd, focus)) {
          HWND back = 0;
          {
            Lock lock(Sys().mu);
            auto w = Get(hwnd);
            // The remembered control is used only while it is still inside the dialog.
            if (w && w->lastFocus && IsDescendant(hwnd, w->lastFocus)) back = w->lastFocus;
          }
          if (!back) back = FirstTabStop(hwnd);
          // Order of choice: the remembered control, then the first tab stop, then the dialog
          // itself.
          SetFocus(back ? back : hwnd);
        }
      }
      return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure gets the default handling.
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // extern "C"
