// The window tree: creation, destruction, relations, geometry, visibility and window data.
#include "window/DesktopInternal.h"
#include "window/WindowSystem.h"
#include "window/controls/ControlKit.h"

namespace kvp::win {
// Consulted first for non-negative indexes by the window-long calls below: when it returns true,
// they return what it stored in value, and the record's own fields are neither read nor changed.
bool DialogLongPtr(HWND hwnd, int index, LONG_PTR* value, const LONG_PTR* newValue);
}

#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>
#include <cstring>

namespace kvp::win {

// Returns null for an unknown class; CreateWindowEx then fails with ERROR_CANNOT_FIND_WND_CLASS,
// and FindOwnWindow finds nothing.
std::shared_ptr<WindowClass> FindClass(LPCSTR name);
// Called under mu right after the handle is inserted and before WM_NCCREATE, so the object is
// attached before the window's first message.
void AttachPendingObject(Window& w);  // the class library's object being created (afxwin)

namespace {

// Top-level windows share Sys().topLevels; a child's siblings are its parent's children. Null when
// the parent record is gone. The pointer is only good while mu is held and the parent lives.
std::vector<HWND>* SiblingList(const Window& w) {
  if (!w.IsChild()) return &Sys().topLevels;
  auto p = Get(w.parent);
  return p ? &p->children : nullptr;
}

// Flags the whole subtree before any message is sent. DestroyWindow then returns TRUE at once for
// any of these windows, and FindOwnWindow skips them. Runs with mu held.
void MarkDestroying(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return;
  w->destroying = true;
  for (HWND c : w->children) MarkDestroying(c);
}

// Removes every occurrence of the handle. Does nothing when the window has no sibling list.
void Unlink(Window& w) {
  if (auto* list = SiblingList(w)) list->erase(std::remove(list->begin(), list->end(), w.hwnd), list->end());
}

// WM_DESTROY parent first, WM_NCDESTROY children first; the record leaves the table last.
void DestroyTree(HWND hwnd) {
  // Sent without mu, since window procedures run unlocked. The children are copied only after
  // WM_DESTROY, so a child created during it is destroyed too.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    Lock lock(Sys().mu);
    if (auto w = Get(hwnd)) children = w->children;
  }
  // Recursion gives each child its WM_DESTROY after its parent's, and its WM_NCDESTROY before its
  // parent's.
  for (HWND c : children) DestroyTree(c);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  controls::ForgetWindowBars(hwnd);
  std::shared_ptr<Window> w;
  {
    Lock lock(Sys().mu);
    w = Get(hwnd);
    if (!w) return;
    // Posted messages, timers and hot keys of the window are dropped before the record goes, so
    // none of them reaches a stale handle.
    DropPostedFor(hwnd);
    ForgetWindowInput(hwnd);
    Unlink(*w);
    // Global references are cleared here without messages; capture, focus and activation were
    // already moved away by DestroyWindow.
    if (Sys().capture == hwnd) Sys().capture = 0;
    if (Sys().focus == hwnd) Sys().focus = 0;
    if (Sys().active == hwnd) Sys().active = 0;
    if (!w->IsChild() && Sys().backend) Sys().backend->TopLevelDestroyed(*w);
    FreeSurface(*w);
    SetHasUpdate(*w, false);  // a window gone is painted no more
    // From here on, Get and IsWindow no longer find the handle.
    HandleTable::Instance().Remove(hwnd);
  }
  // The FromHandle wrapper is destroyed outside mu. The local shared_ptr keeps the record alive
  // until this point.
  w->wrapper.reset();
}

}  // namespace

// Reads the rectangle under mu and sends without it. pos lives on the stack, which holds because
// SendMessage returns only after the handler.
void NotifyPosChanged(HWND hwnd, UINT flags) {
  WINDOWPOS pos{};
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    if (!w) return;
    pos.hwnd = hwnd;
    pos.x = w->rect.left;
    pos.y = w->rect.top;
    pos.cx = w->Width();
    pos.cy = w->Height();
    pos.flags = flags;
  }
  // The window's own scroll bars are resized before WM_WINDOWPOSCHANGED, so its handler sees bars
  // that fit the new size.
  if (!(flags & SWP_NOSIZE)) controls::WindowBarsResized(hwnd);
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// Applies a new rectangle (and repaints what it uncovers and the window itself).
void ApplyRect(HWND hwnd, RECT r, bool redraw, bool fromDisplay) {
  // Sizes are clamped to zero: {10,10,5,20} becomes {10,10,10,20}. An unchanged rectangle returns
  // before any repaint.
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w) return;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  if (CRect(w->rect) == r) return;
  bool sized = (r.right - r.left) != w->Width() || (r.bottom - r.top) != w->Height();
  // Invalidates the parent under the old rectangle before it is replaced, so the area the child
  // uncovers gets painted.
  if (w->IsChild() && redraw) InvalidateParentArea(*w);
  w->rect = r;
  if (!w->IsChild()) {
    // Only a size change reallocates the back buffer. fromDisplay skips TopLevelMoved, so a move
    // that came from the display is not echoed back to it.
    if (sized) ResizeSurface(*w);
    if (!fromDisplay && Sys().backend) Sys().backend->TopLevelMoved(*w);
  }
  // A top-level window repaints only when resized. A child repaints on a plain move too, since it
  // draws into its top-level's back buffer at a new place.
  if (redraw && (sized || w->IsChild())) InvalidateInternal(*w, nullptr, true, true);
}

}  // namespace kvp::win

using namespace kvp::win;
using kvp::HandleTable;

extern "C" {

// Builds the record under mu and sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE without it.
// Showing is done last through ShowWindow, so WM_SHOWWINDOW and activation follow creation.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  auto cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  const bool child = (style & WS_CHILD) != 0;
  auto w = std::make_shared<Window>();
  auto queue = CurrentQueue();
  HWND hwnd = 0;
  {
    Lock lock(Sys().mu);
    auto pw = Get(parent);
    if (child && !pw) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A default x sets both x and y to 0. A default width gives 400 by 300, whatever height says.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 400;
      height = 300;
    }
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    // WS_VISIBLE is held back until the end, when ShowWindow sets it. Negative sizes become 0.
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = static_cast<DWORD>(exStyle);
    w->text = windowName ? windowName : "";
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->normalRect = w->rect;
    w->queue = queue;
    w->threadId = queue->threadId;
    // A child takes its id from menuOrId. A top-level window with a parent is owned by that
    // parent's top-level window; with an invalid parent, it has no owner.
    if (child) {
      w->parent = parent;
      w->id = static_cast<LONG_PTR>(menuOrId);
    } else if (pw) {
      w->owner = TopLevelOf(parent);
    }
    hwnd = HandleTable::Instance().Insert(w);
    if (!hwnd) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    w->hwnd = hwnd;
    if (child) {
      // A new top-level window goes to the front of the z-order, unlike children.
      pw->children.push_back(hwnd);  // new children go to the bottom: the first created is on top
    } else {
      Sys().topLevels.insert(Sys().topLevels.begin(), hwnd);
    }
    AttachPendingObject(*w);
    // Only top-level windows of the GUI thread reach the back end.
    if (!child && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelCreated(*w);
  }
  // The CREATESTRUCT carries the style as given, WS_VISIBLE included, and a null class name when
  // it is an atom.
  CREATESTRUCT cs{param, instance, menuOrId, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                  IS_INTRESOURCE(className) ? nullptr : className, static_cast<DWORD>(exStyle)};
  // WM_NCCREATE returning 0 or WM_CREATE returning -1 destroys the window and fails the call.
  if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  // The window procedure may have destroyed the window while it was being created.
  if (!IsWindow(hwnd)) return 0;
  if ((style & (WS_VSCROLL | WS_HSCROLL)) && !controls::IsScrollBarClass(className)) {
    // The window's own bars, shown as the style asks; they take their room off the client area.
    if (style & WS_VSCROLL) controls::WindowBar(hwnd, SB_VERT, true);
    if (style & WS_HSCROLL) controls::WindowBar(hwnd, SB_HORZ, true);
  }
  RECT client;
  // The client size is read after the bars have taken their room. MAKELPARAM keeps 16 bits of each
  // value.
  GetClientRect(hwnd, &client);
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // Returns 0 when the window destroyed itself while being shown.
  return IsWindow(hwnd) ? hwnd : 0;
}

// Only the owning thread may destroy a window. A nested call made for a window already being
// destroyed, such as from its WM_DESTROY, returns TRUE.
BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  bool wasVisible = false;
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    if (!w) return FALSE;
    if (w->threadId != ThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    MarkDestroying(hwnd);
    // Owned windows are collected under mu and destroyed after it is released. Each recursive call
    // handles the windows it owns in turn.
    for (HWND t : Sys().topLevels) {
      auto tw = Get(t);
      if (tw && tw->owner == hwnd) owned.push_back(t);
    }
    wasVisible = (w->style & WS_VISIBLE) != 0;
  }
  // Capture and focus leave the subtree before any WM_DESTROY is sent.
  CancelModeIfInside(hwnd);
  for (HWND t : owned) DestroyWindow(t);
  MoveFocusAway(hwnd);
  bool wasActive = false;
  HWND owner = 0;
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    // The record may already be gone after the owned windows were destroyed.
    if (!w) return TRUE;
    // A visible window is hidden first, so the parent area is repainted and the back end drops the
    // window before the tree goes.
    if (wasVisible) {
      if (w->IsChild()) InvalidateParentArea(*w);
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      if (!w->IsChild() && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelShown(*w, false);
    }
    wasActive = Sys().active == hwnd;
    owner = w->owner;
  }
  DestroyTree(hwnd);
  // Activation passes on only after the whole tree is gone.
  if (wasActive) PassActivationOn(hwnd, owner);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  // Windows of other processes are answered by the desktop layer.
  if (kvp::desktop::IsProxy(hwnd)) return kvp::desktop::ProxyIsWindow(hwnd);
  Lock lock(Sys().mu);
  return HandleTable::Instance().GetAs<Window>(hwnd) != nullptr;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Lock lock(Sys().mu);
  // A window is not its own child here, though IsDescendant counts it.
  return parent != hwnd && IsDescendant(parent, hwnd);
}

HWND GetParent(HWND hwnd) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w) return 0;
  // Top-level windows report their owner, which is 0 when they have none.
  return w->IsChild() ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  auto np = Get(newParent);
  // Works only for children, and the new parent must exist. The window joins the bottom of the new
  // parent's z-order. Returns the old parent, or 0 on failure.
  if (!w || !w->IsChild() || !np) return 0;
  HWND old = w->parent;
  Unlink(*w);
  w->parent = newParent;
  np->children.push_back(hwnd);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  // For other processes' windows only GW_HWNDNEXT is answered.
  if (kvp::desktop::IsProxy(hwnd)) return cmd == GW_HWNDNEXT ? kvp::desktop::ProxyNext(hwnd) : 0;
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w) return 0;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (cmd == GW_OWNER) return w->IsChild() ? 0 : w->owner;
  auto* list = SiblingList(*w);
  if (!list || list->empty()) return 0;
  // Lists run top first. With {A,B,C} and hwnd B, NEXT gives C and PREV gives A; NEXT of C is 0.
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return (it == list->end() || it + 1 == list->end()) ? 0 : *(it + 1);
    case GW_HWNDPREV: return (it == list->begin() || it == list->end()) ? 0 : *(it - 1);
    default: return 0;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    Lock lock(Sys().mu);
    // With no window given, the topmost top-level window of this process is returned.
    return Sys().topLevels.empty() ? 0 : Sys().topLevels.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

// Passing this 0 as a parent to FindWindowEx therefore searches the top-level windows.
HWND GetDesktopWindow(void) { return 0; }

HWND GetDlgItem(HWND dialog, int id) {
  Lock lock(Sys().mu);
  auto w = Get(dialog);
  if (!w) return 0;
  // Only direct children are searched. The first match in z-order is returned.
  for (HWND c : w->children) {
    auto cw = Get(c);
    if (cw && cw->id == id) return c;
  }
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  // Top-level windows report 0, even though their id field is never set.
  return w && w->IsChild() ? static_cast<int>(w->id) : 0;
}

// Our own windows: the children of `parent`, or our top-level windows.
static HWND FindOwnWindow(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  Lock lock(Sys().mu);
  std::vector<HWND> list;
  if (parent) {
    auto pw = Get(parent);
    if (!pw) return 0;
    list = pw->children;
  } else {
    list = Sys().topLevels;
  }
  // When childAfter is not in the list, start stays at the end, and nothing is found.
  auto start = list.begin();
  if (childAfter) {
    start = std::find(list.begin(), list.end(), childAfter);
    if (start != list.end()) ++start;
  }
  auto classWanted = className ? FindClass(className) : nullptr;
  // A null class name matches any class; an unknown name matches nothing. The window text must
  // match exactly.
  if (className && !classWanted) return 0;
  for (auto it = start; it != list.end(); ++it) {
    auto w = Get(*it);
    if (!w || w->destroying) continue;
    if (classWanted && w->cls != classWanted) continue;
    if (windowName && w->text != windowName) continue;
    return *it;
  }
  return 0;
}

HWND FindWindowEx(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  // Top-level windows: ours first, then those of other processes.
  if (!parent && kvp::desktop::IsProxy(childAfter)) return kvp::desktop::FindForeign(childAfter, className, windowName);
  HWND own = FindOwnWindow(parent, childAfter, className, windowName);
  if (own || parent) return own;
  return kvp::desktop::FindForeign(0, className, windowName);
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) { return FindWindowEx(0, 0, className, windowName); }

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w) return 0;
  LONG_PTR dialogValue = 0;
  if (index >= 0 && DialogLongPtr(hwnd, index, &dialogValue, nullptr)) return dialogValue;
  switch (index) {
    // Styles pass through LONG, so a style with the top bit set comes back negative. An unknown
    // index sets ERROR_INVALID_PARAMETER and returns 0.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HWNDPARENT: return w->IsChild() ? w->parent : w->owner;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w) return 0;
  LONG_PTR dialogOld = 0;
  if (index >= 0 && DialogLongPtr(hwnd, index, &dialogOld, &value)) return dialogOld;
  // The old value is read before the change. The recursive mutex lets this nested call lock again.
  LONG_PTR old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    // WS_VISIBLE keeps its current state whatever value says, so visibility changes only through
    // ShowWindow.
    case GWL_STYLE: w->style = (static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_VISIBLE)) | (w->style & WS_VISIBLE); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWL_ID: w->id = value; break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    // For a child this changes nothing, though the old parent is still returned.
    case GWLP_HWNDPARENT: if (!w->IsChild()) w->owner = static_cast<HWND>(value); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  // Style values are zero-extended through DWORD, so their top bit does not spread into the wider
  // LONG_PTR. Other values keep their sign.
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                              ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                              : value));
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (kvp::desktop::IsProxy(hwnd)) return kvp::desktop::ProxyThreadProcessId(hwnd, processId);
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w) return 0;
  // Our own windows always belong to the calling process.
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  // Goes through WM_SETTEXT, so the window procedure decides what is stored. A null text becomes
  // an empty one.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  if (kvp::desktop::IsProxy(hwnd)) return kvp::desktop::ProxyText(hwnd, false, buffer, size);
  if (!buffer || size <= 0) return 0;
  // The buffer is emptied first, so a procedure that ignores WM_GETTEXT leaves an empty string.
  buffer[0] = 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// ------------------------------------------------------------------------------------------------
// Geometry

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w || !rect) return FALSE;
  // Screen coordinates come from the window's screen origin plus its size.
  POINT o = ScreenOrigin(*w);
  *rect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->Width(), w->Height()};
  // The origin stays 0,0; the window's own scroll bars take their room off the right and bottom.
  controls::TrimClientRect(hwnd, rect);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w || !point) return FALSE;
  // Offsets by the same origin GetWindowRect uses.
  POINT o = ScreenOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w || !point) return FALSE;
  POINT o = ScreenOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  Lock lock(Sys().mu);
  POINT a{0, 0}, b{0, 0};
  // A 0 handle stands for the screen. With from at (100,50) and to at (30,20), points move by
  // (70,30) and MAKELONG(70,30) is returned. A failure also returns 0, the same as a zero offset.
  if (from) {
    auto w = Get(from);
    if (!w) return 0;
    a = ScreenOrigin(*w);
  }
  if (to) {
    auto w = Get(to);
    if (!w) return 0;
    b = ScreenOrigin(*w);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Disabled windows are hit too.
HWND WindowFromPoint(POINT screen) { return HitTest(screen, false); }

HWND ChildWindowFromPoint(HWND parent, POINT client) {
  Lock lock(Sys().mu);
  auto w = Get(parent);
  if (!w) return 0;
  // A point outside the parent gives 0. The first child in z-order containing it wins, whether
  // hidden or disabled; with none, the parent itself is returned. Only direct children are tested.
  if (!CRect(0, 0, w->Width(), w->Height()).PtInRect(client)) return 0;
  for (HWND c : w->children) {
    auto cw = Get(c);
    if (cw && CRect(cw->rect).PtInRect(client)) return c;
  }
  return parent;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS pos{};
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    if (!w) return FALSE;
    pos = WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags};
    // Unrequested fields are filled from the current rectangle, so WM_WINDOWPOSCHANGING sees
    // complete values; what its handler writes into pos is then applied.
    if (flags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = w->Width();
      pos.cy = w->Height();
    }
  }
  SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    if (!w) return FALSE;
    if (!(flags & SWP_NOZORDER)) {
      auto* list = SiblingList(*w);
      if (list) {
        Unlink(*w);
        // TOPMOST and NOTOPMOST both move the window to the front and only toggle WS_EX_TOPMOST.
        // An insertAfter not found in the list puts the window at the bottom; otherwise it goes
        // just below insertAfter.
        if (insertAfter == HWND_BOTTOM) {
          list->push_back(hwnd);
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
          list->insert(list->begin(), hwnd);
          if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
          if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        } else {
          auto it = std::find(list->begin(), list->end(), insertAfter);
          list->insert(it == list->end() ? list->end() : it + 1, hwnd);
        }
        if (w->IsChild()) InvalidateInternal(*w, nullptr, true, true);
      }
    }
  }
  if (!(flags & SWP_NOSIZE) || !(flags & SWP_NOMOVE)) {
    RECT before{};
    {
      Lock lock(Sys().mu);
      if (auto w = Get(hwnd)) before = w->rect;
    }
    // What did not change is reported as unchanged, so WM_SIZE and WM_MOVE follow real changes.
    if (before.right - before.left == pos.cx && before.bottom - before.top == pos.cy) flags |= SWP_NOSIZE;
    // With rect {0,0,100,50}, a call with cx 100, cy 50 and a new x adds SWP_NOSIZE, so only a
    // move is reported and the bars are not resized.
    if (before.left == pos.x && before.top == pos.y) flags |= SWP_NOMOVE;
    ApplyRect(hwnd, RECT{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy}, !(flags & SWP_NOREDRAW), false);
  }
  // Showing and hiding come after the geometry change.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // The show and hide bits are removed because ShowWindow sent its own WM_WINDOWPOSCHANGED. The
  // return value tells whether the window survived the handlers.
  NotifyPosChanged(hwnd, flags & ~static_cast<UINT>(SWP_SHOWWINDOW | SWP_HIDEWINDOW));
  return IsWindow(hwnd);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // No z-order change and no activation; a repaint of FALSE becomes SWP_NOREDRAW.
  return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  if (kvp::desktop::IsProxy(hwnd)) return kvp::desktop::ProxyShow(hwnd, cmd);
  bool wasVisible = false;
  bool child = false;
  bool changed = false;
  bool activate = false;
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = w->IsChild();
    // True for hiding a visible window or showing a hidden one. Activation applies only to
    // top-level windows and to commands that activate.
    changed = (cmd == SW_HIDE) == wasVisible;
    activate = !child && cmd != SW_HIDE && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
               cmd != SW_MINIMIZE && cmd != SW_SHOWMINIMIZED;
  }
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    // Capture and focus leave first, and WM_SHOWWINDOW arrives while the window still has
    // WS_VISIBLE.
    CancelModeIfInside(hwnd);
    MoveFocusAway(hwnd);
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    bool wasActive = false;
    HWND owner = 0;
    {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      if (!w) return TRUE;
      if (child) InvalidateParentArea(*w);
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      if (!child && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelShown(*w, false);
      wasActive = !child && Sys().active == hwnd;
      owner = w->owner;
    }
    NotifyPosChanged(hwnd, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (wasActive) PassActivationOn(hwnd, owner);
    return TRUE;
  }
  if (changed) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  UINT sizeType = SIZE_RESTORED;
  RECT target{};
  bool resize = false;
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    if (!w) return wasVisible;
    if (!child) {
      if (cmd == SW_SHOWMAXIMIZED && !w->maximized) {
        // A minimised window keeps the normal rectangle it saved earlier.
        if (!w->minimized) w->normalRect = w->rect;
        w->maximized = true;
        w->minimized = false;
        sizeType = SIZE_MAXIMIZED;
        resize = true;
      } else if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && (w->maximized || w->minimized)) {
        target = w->normalRect;
        // Restoring from minimised clears only the flags: minimising never changed the rectangle.
        resize = w->maximized;
        w->maximized = false;
        w->minimized = false;
      } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        w->minimized = true;
        sizeType = SIZE_MINIMIZED;
      }
    }
    w->style |= WS_VISIBLE;
    // A window just shown or resized is invalidated with all its children.
    if (changed || resize) InvalidateInternal(*w, nullptr, true, true);
    if (!child && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelShown(*w, true);
  }
  if (sizeType == SIZE_MAXIMIZED) {
    // The window may shape its maximised size (WM_GETMINMAXINFO), as on a desktop.
    SIZE screen = Sys().backend ? Sys().backend->ScreenSize() : SIZE{1024, 768};
    const MINMAXINFO mmi = AskSizeLimits(hwnd, screen);
    target = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                  mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
  }
  if (resize) {
    ApplyRect(hwnd, target, true, false);
    NotifyPosChanged(hwnd, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (sizeType == SIZE_MINIMIZED) {
    // Minimising changes no rectangle; it only sends WM_SIZE with a zero size.
    SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  }
  if (changed) NotifyPosChanged(hwnd, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (activate) ActivateTopLevel(hwnd, false);
  // Returns the visibility before the call.
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  if (kvp::desktop::IsProxy(hwnd)) return kvp::desktop::ProxyState(hwnd, false);
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  if (!w) return FALSE;
  if (!(w->style & WS_VISIBLE)) return FALSE;
  // Walks up the parent chain. A child whose parent record is gone counts as hidden. A minimised
  // top-level window still counts as visible.
  return !w->IsChild() || (Get(w->parent) && IsWindowVisible(w->parent));
}

BOOL IsIconic(HWND hwnd) {
  if (kvp::desktop::IsProxy(hwnd)) return kvp::desktop::ProxyState(hwnd, true);
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  return w && w->maximized;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    Lock lock(Sys().mu);
    auto w = Get(hwnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Returns the previous disabled state. When nothing changes, no WM_ENABLE is sent.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      w->style |= WS_DISABLED;
    }
  }
  if (!enable) {
    CancelModeIfInside(hwnd);
    Lock lock(Sys().mu);
    // The focus is cleared directly when it lies inside the window; no focus message is sent here.
    if (Sys().focus && IsDescendant(hwnd, Sys().focus)) Sys().focus = 0;
  }
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Lock lock(Sys().mu);
  auto w = Get(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (kvp::desktop::IsProxy(hwnd)) return kvp::desktop::ProxyForeground(hwnd);
  HWND top = TopLevelOf(hwnd);
  if (!top) return FALSE;
  {
    Lock lock(Sys().mu);
    auto w = Get(top);
    // Only top-level windows of the GUI thread are raised on the display, before activation.
    if (w && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelRaised(*w);
  }
  ActivateTopLevel(top, false);
  return TRUE;
}

HWND GetForegroundWindow(void) {
  Lock lock(Sys().mu);
  // The active window counts as foreground only while the program itself is active.
  return Sys().appActive ? Sys().active : 0;
}

HWND GetActiveWindow(void) {
  Lock lock(Sys().mu);
  return Sys().active;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  // Returns the previous active window, whether or not activation succeeds. A child passes on its
  // top-level window.
  ActivateTopLevel(TopLevelOf(hwnd), false);
  return old;
}

BOOL BringWindowToTop(HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  if (!top) return FALSE;
  Lock lock(Sys().mu);
  auto& list = Sys().topLevels;
  // Reorders only the top-level list and the display; it does not activate.
  list.erase(std::remove(list.begin(), list.end(), top), list.end());
  list.insert(list.begin(), top);
  auto w = Get(top);
  if (w && Sys().backend && w->threadId == Sys().guiThread) Sys().backend->TopLevelRaised(*w);
  return TRUE;
}

int GetSystemMetrics(int index) {
  Lock lock(Sys().mu);
  // The back end is called with mu held, as its contract asks for calls other than Poll and
  // ArmWake.
  SIZE screen = Sys().backend ? Sys().backend->ScreenSize() : SIZE{1024, 768};
  switch (index) {
    case SM_CXSCREEN: return screen.cx;
    case SM_CYSCREEN: return screen.cy;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case 2:   // SM_CXVSCROLL
    case 3:   // SM_CYHSCROLL
    case 20:  // SM_CYVSCROLL
    case 21:  // SM_CXHSCROLL
      return 17;
    case 9:   // SM_CYVTHUMB
    case 10:  // SM_CXHTHUMB
      return 17;
    // Indexes not listed return 0.
    default: return 0;
  }
}

}  // extern "C"

MINMAXINFO kvp::win::AskSizeLimits(HWND hwnd, SIZE screen) {
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{screen.cx, screen.cy};
  mmi.ptMaxPosition = POINT{0, 0};
  mmi.ptMinTrackSize = POINT{0, 0};
  mmi.ptMaxTrackSize = POINT{screen.cx, screen.cy};
  // Sent without mu held. With a 1280 by 800 screen, a handler that changes nothing leaves a
  // maximised rectangle of {0,0,1280,800}. mmi stays valid on the stack for the whole synchronous
  // send.
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}
