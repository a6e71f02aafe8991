// The X11 back end: one X window per top-level window, painted from its back buffer (its pixels put
// as they are, through shared memory where the server is local; cairo-xlib on screens of other
// pixel layouts); X input turned into the window system's raw input; hot keys through XGrabKey.
//
// Only the GUI thread talks to Xlib. A small watcher thread only waits for the connection's file
// descriptor to become readable and then wakes the GUI thread's queue.
//
// When the connection breaks (the X server ended, the user's session ended), the GUI thread meets
// it inside an Xlib call. Xlib's own handling ends the process with exit() right there, inside the
// message loop, and static destruction then frees what running threads still use. Here the
// connection's handlers only mark the display lost and wake the GUI thread: Xlib's call returns
// (Xlib drops every later request of a broken connection without waiting), the back end then
// behaves as a display without a screen, and the window system tells the program, which ends in
// its own order.
#include "display/Display.h"
#include "display/XlibIoError.h"
#include "window/DesktopInternal.h"

#include <platform/codepage.h>
#include <platform/controls.h>
#include <platform/gdi.h>
#include <platform/gdi_surface.h>
#include <platform/resources.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <clocale>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvp::win {

bool CursorIdOf(HCURSOR cursor, ULONG_PTR* id, bool* system);

namespace {

struct KeyMap {
  KeySym sym;
  UINT vk;
};

const KeyMap kKeys[] = {
    {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN}, {XK_Escape, VK_ESCAPE}, {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB}, {XK_BackSpace, VK_BACK}, {XK_space, VK_SPACE}, {XK_Left, VK_LEFT},
    {XK_Right, VK_RIGHT}, {XK_Up, VK_UP}, {XK_Down, VK_DOWN}, {XK_Home, VK_HOME}, {XK_End, VK_END},
    {XK_Prior, VK_PRIOR}, {XK_Next, VK_NEXT}, {XK_Insert, VK_INSERT}, {XK_Delete, VK_DELETE},
    {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU}, {XK_Pause, VK_PAUSE}, {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK}, {XK_KP_Add, VK_ADD}, {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Divide, VK_DIVIDE}, {XK_KP_Decimal, VK_DECIMAL},
    // The punctuation keys by the symbol they carry without Shift.
    {XK_semicolon, VK_OEM_1}, {XK_equal, VK_OEM_PLUS}, {XK_comma, VK_OEM_COMMA}, {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2}, {XK_grave, VK_OEM_3}, {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5}, {XK_bracketright, VK_OEM_6}, {XK_apostrophe, VK_OEM_7}, {XK_less, VK_OEM_102},
};

// Maps a shared segment into a fresh private mapping made for it. A segment attached where
// nothing was mapped can take addresses a finished thread's stack had; the thread sanitizer
// follows memory by its mappings, does not see the attach, and would take the back buffer's
// first pixels for writes racing with that old stack. The mapping made first tells it the memory is new.
void* AttachSegment(int shmid, size_t size) {
  void* place = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return shmat(shmid, nullptr, 0);
  void* memory = shmat(shmid, place, SHM_REMAP);
  if (memory == reinterpret_cast<void*>(-1)) munmap(place, size);
  return memory;
}

UINT VkOfKeySym(KeySym sym) {
  if (sym >= XK_F1 && sym <= XK_F12) return VK_F1 + static_cast<UINT>(sym - XK_F1);
  if (sym >= XK_a && sym <= XK_z) return 'A' + static_cast<UINT>(sym - XK_a);
  if (sym >= XK_A && sym <= XK_Z) return 'A' + static_cast<UINT>(sym - XK_A);
  if (sym >= XK_0 && sym <= XK_9) return '0' + static_cast<UINT>(sym - XK_0);
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return VK_NUMPAD0 + static_cast<UINT>(sym - XK_KP_0);
  for (const KeyMap& k : kKeys) {
    if (k.sym == sym) return k.vk;
  }
  return 0;
}

KeySym KeySymOfVk(UINT vk) {
  if (vk >= VK_F1 && vk <= VK_F12) return XK_F1 + (vk - VK_F1);
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  for (const KeyMap& k : kKeys) {
    if (k.vk == vk) return k.sym;
  }
  return NoSymbol;
}

// The virtual key of a key event: the key's own symbol (the one without Shift), so Shift+1 is the
// key '1' as on the system's keyboards; the keypad by what Num Lock makes of it.
UINT VkOfKeyEvent(XKeyEvent* key, KeySym looked) {
  if (IsKeypadKey(looked)) {
    if (UINT vk = VkOfKeySym(looked)) return vk;
  }
  if (UINT vk = VkOfKeySym(XLookupKeysym(key, 0))) return vk;
  return VkOfKeySym(looked);
}

// Typed text (UTF-8) as bytes of the active code page, one per character; `refused` tells whether
// a character had no place in it.
std::string CodePageBytesOf(const std::string& utf8, bool* refused) {
  std::string bytes;
  *refused = false;
  const unsigned codePage = kvp::ActiveCodePage();
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    length = std::min(length, utf8.size() - at);
    const std::string character = utf8.substr(at, length);
    at += length;
    const std::string converted = kvp::FromUtf8(character, codePage);
    // A character the code page lacks comes back as '?', which then does not convert back.
    if (converted.size() == 1 && kvp::ToUtf8(converted, codePage) == character) {
      bytes += converted;
    } else {
      *refused = true;
    }
  }
  return bytes;
}

UINT ModifiersOf(unsigned state) {
  UINT m = 0;
  if (state & ShiftMask) m |= MOD_SHIFT;
  if (state & ControlMask) m |= MOD_CONTROL;
  if (state & Mod1Mask) m |= MOD_ALT;
  if (state & Mod4Mask) m |= MOD_WIN;
  return m;
}

unsigned XModsOf(UINT modifiers) {
  unsigned m = 0;
  if (modifiers & MOD_SHIFT) m |= ShiftMask;
  if (modifiers & MOD_CONTROL) m |= ControlMask;
  if (modifiers & MOD_ALT) m |= Mod1Mask;
  if (modifiers & MOD_WIN) m |= Mod4Mask;
  return m;
}

// A grab is also made with Caps Lock and Num Lock on, which X treats as modifiers.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

int gXError = 0;
int CatchError(Display*, XErrorEvent* e) {
  gXError = e->error_code;
  return 0;
}

// Xlib's handler of a broken connection, for every connection of the process: it returns, and the
// connection's own exit handler (XSetIOErrorExitHandler) decides what follows, instead of Xlib's
// default one, which prints and calls exit().
int ReturnFromIoError(Display*) { return 0; }

unsigned FontCursorOf(ULONG_PTR id, bool system) {
  if (!system) return id == 146 || id == 187 ? XC_hand2 : XC_left_ptr;
  switch (id) {
    case 32513: return XC_xterm;
    case 32514: return XC_watch;
    case 32515: return XC_crosshair;
    case 32516: return XC_center_ptr;
    case 32642:
    case 32643: return XC_sizing;
    case 32644: return XC_sb_h_double_arrow;
    case 32645: return XC_sb_v_double_arrow;
    case 32646: return XC_fleur;
    case 32648: return XC_X_cursor;
    case 32649: return XC_hand2;
    default: return XC_left_ptr;
  }
}

// The input method in the user's language, so dead keys and compose sequences give their
// characters; a user without a language setting (C) gets the UTF-8 variant of it, whose compose
// table is the common one. The program itself keeps its locale: the input method keeps what it
// read when it was opened.
XIM OpenInputMethod(Display* dpy) {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  const char* user = setlocale(LC_CTYPE, "");
  const std::string name = user ? user : "C";
  if (!user || name == "C" || name == "POSIX" || !XSupportsLocale()) setlocale(LC_CTYPE, "C.UTF-8");
  XIM im = nullptr;
  if (XSupportsLocale()) {
    XSetLocaleModifiers("");
    im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  }
  setlocale(LC_CTYPE, saved.c_str());
  return im;
}

// A back buffer in memory shared with the X server: the cairo surface the window system draws into
// and the shared-memory image put from it. The surface owns it (user data); when the surface goes,
// our mapping goes at once and the server's attachment is ended by the GUI thread (Retired).
struct ShmBuffer {
  XShmSegmentInfo shm{};
  XImage* image = nullptr;
  unsigned long put = 0;  // the request that last put pixels from it
  unsigned display = 0;   // the connection it is attached on (Retired::display)
};

cairo_user_data_key_t gShmBufferKey;

ShmBuffer* ShmBufferOf(cairo_surface_t* surface) {
  return surface ? static_cast<ShmBuffer*>(cairo_surface_get_user_data(surface, &gShmBufferKey)) : nullptr;
}

// Segments whose surface has gone and which the server still has attached. A surface may go on any
// thread, and after its connection has been closed (the server then let go at the disconnection).
struct Retired {
  std::mutex mu;
  unsigned display = 0;  // counts the connections opened; the one open now, or none
  bool displayOpen = false;
  std::vector<XShmSegmentInfo> segments;
};

Retired& RetiredSegments() {
  static auto* retired = new Retired;  // surfaces may go during the process's exit
  return *retired;
}

void ReleaseShmBuffer(void* data) {
  auto* buffer = static_cast<ShmBuffer*>(data);
  shmdt(buffer->shm.shmaddr);
  buffer->image->data = nullptr;
  XDestroyImage(buffer->image);  // the structure only: a shared-memory image owns no pixels
  {
    Retired& retired = RetiredSegments();
    std::lock_guard<std::mutex> lock(retired.mu);
    if (retired.displayOpen && retired.display == buffer->display) retired.segments.push_back(buffer->shm);
  }
  delete buffer;
}

struct XWin {
  ::Window id = 0;
  XIC ic = nullptr;  // keyboard text through the input method
  cairo_surface_t* surface = nullptr;  // the window through cairo, for screens of other pixel layouts
  // The window's pixels in memory shared with a local server, the window's size; the request that
  // last put them, which the server must have read before they are written again.
  XShmSegmentInfo shm{};
  XImage* shmImage = nullptr;
  unsigned long shmPut = 0;
  // Parts of the back buffer changed since the window's pixels were last put on the server.
  std::vector<RECT> changed;
  bool mapped = false;
  bool hinted = false;  // the size limits of WM_GETMINMAXINFO were given to the window manager
};

class X11Backend : public Backend {
 public:
  explicit X11Backend(Display* dpy) : dpy_(dpy) {
    // An X error (a window gone between a request and its reply, a key another client holds)
    // must not end the program the way Xlib's default handler does: it is recorded instead.
    XSetErrorHandler(CatchError);
    // Nor must a broken connection: the display is marked lost and Xlib's call returns.
    XSetIOErrorHandler(ReturnFromIoError);
    XSetIOErrorExitHandler(dpy_, &X11Backend::ConnectionBroke, this);
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    wmDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    netWmState_ = XInternAtom(dpy_, "_NET_WM_STATE", False);
    netWmStateAbove_ = XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False);
    wmState_ = XInternAtom(dpy_, "WM_STATE", False);
    netWmStateHidden_ = XInternAtom(dpy_, "_NET_WM_STATE_HIDDEN", False);
    netWmStateMaxVert_ = XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    netWmStateMaxHorz_ = XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    XSelectInput(dpy_, root_, KeyPressMask);
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    directPut_ = SameLayoutAsBackBuffer();
    int shmMajor = 0, shmMinor = 0;
    Bool shmPixmaps = False;
    shm_ = directPut_ && XShmQueryVersion(dpy_, &shmMajor, &shmMinor, &shmPixmaps) &&
           ImageByteOrder(dpy_) == HostByteOrder();
    {
      Retired& retired = RetiredSegments();
      std::lock_guard<std::mutex> lock(retired.mu);
      display_ = ++retired.display;
      retired.displayOpen = true;
    }
    // Key text through an input method (any language's characters); without one, XLookupString.
    im_ = OpenInputMethod(dpy_);
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    fd_ = ConnectionNumber(dpy_);
    watcher_ = std::thread([this] { Watch(); });
  }

  ~X11Backend() override {
    {
      std::lock_guard<std::mutex> lock(watchMu_);
      stopping_ = true;
      armed_ = true;
    }
    watchCv_.notify_all();
    if (stopPipe_[1] >= 0) (void)!write(stopPipe_[1], "x", 1);
    watcher_.join();
    if (stopPipe_[0] >= 0) close(stopPipe_[0]);
    if (stopPipe_[1] >= 0) close(stopPipe_[1]);
    // On a lost display only our own memory is freed: what would be asked of the server is not.
    if (!lost_) {
      for (auto& [code, cursor] : cursors_) XFreeCursor(dpy_, cursor);
      for (auto& [handle, cursor] : pictureCursors_) XFreeCursor(dpy_, cursor);
    }
    for (auto& [hwnd, xw] : windows_) {
      if (xw.ic) XDestroyIC(xw.ic);
      if (xw.surface) cairo_surface_destroy(xw.surface);
      ReleaseShm(xw);
      if (!lost_) XDestroyWindow(dpy_, xw.id);
    }
    DetachRetired();
    {
      Retired& retired = RetiredSegments();
      std::lock_guard<std::mutex> lock(retired.mu);
      retired.displayOpen = false;
    }
    if (gc_) XFreeGC(dpy_, gc_);
    if (im_) XCloseIM(im_);
    XCloseDisplay(dpy_);
  }

  bool Headless() const override { return false; }

  bool Lost() const override { return lost_.load(); }

  SIZE ScreenSize() override { return SIZE{DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)}; }

  void TopLevelCreated(Window& w) override {
    if (lost_) return;
    XSetWindowAttributes attrs{};
    attrs.background_pixmap = None;
    attrs.bit_gravity = NorthWestGravity;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                       LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask |
                       PropertyChangeMask;
    // Drop-down lists and tooltips are never managed: they neither take the focus nor move.
    attrs.override_redirect = (w.exStyle & WS_EX_NOACTIVATE) ? True : False;
    XWin xw;
    xw.id = XCreateWindow(dpy_, root_, w.rect.left, w.rect.top, std::max(w.Width(), 1), std::max(w.Height(), 1), 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect, &attrs);
    if ((w.style & WS_POPUP) && (w.style & WS_CAPTION) != WS_CAPTION) {
      // A popup without a caption is undecorated (Motif hints: decorations none).
      long motif[5] = {2 /* MWM_HINTS_DECORATIONS */, 0, 0, 0, 0};
      Atom hintsAtom = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
      XChangeProperty(dpy_, xw.id, hintsAtom, hintsAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    }
    if (im_ && !(w.exStyle & WS_EX_NOACTIVATE)) {
      xw.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xw.id, XNFocusWindow,
                        xw.id, nullptr);
    }
    XSetWMProtocols(dpy_, xw.id, &wmDelete_, 1);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = w.rect.left;
    hints.y = w.rect.top;
    hints.width = w.Width();
    hints.height = w.Height();
    XSetWMNormalHints(dpy_, xw.id, &hints);
    // Our process id: other programs' window searches skip what this process serves itself.
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, xw.id, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (w.owner) {
      auto it = windows_.find(w.owner);
      if (it != windows_.end()) XSetTransientForHint(dpy_, xw.id, it->second.id);
    }
    if (w.exStyle & WS_EX_TOPMOST) {
      XChangeProperty(dpy_, xw.id, netWmState_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&netWmStateAbove_), 1);
    }
    xw.surface = cairo_xlib_surface_create(dpy_, xw.id, DefaultVisual(dpy_, screen_), std::max(w.Width(), 1),
                                           std::max(w.Height(), 1));
    if (currentCursor_) XDefineCursor(dpy_, xw.id, currentCursor_);
    windows_[w.hwnd] = xw;
    byX_[xw.id] = w.hwnd;
    TopLevelTextChanged(w);
  }

  void TopLevelDestroyed(Window& w) override {
    auto it = windows_.find(w.hwnd);
    if (it != windows_.end() && it->second.ic) {
      XDestroyIC(it->second.ic);
      it->second.ic = nullptr;
    }
    if (it == windows_.end()) return;
    if (it->second.surface) cairo_surface_destroy(it->second.surface);
    ReleaseShm(it->second);
    byX_.erase(it->second.id);
    const ::Window id = it->second.id;
    windows_.erase(it);
    if (lost_) return;
    XDestroyWindow(dpy_, id);
    XFlush(dpy_);
  }

  void TopLevelShown(Window& w, bool shown) override {
    auto it = windows_.find(w.hwnd);
    if (lost_ || it == windows_.end()) return;
    if (shown && w.minimized) {
      XIconifyWindow(dpy_, it->second.id, screen_);
    } else if (shown) {
      XMapRaised(dpy_, it->second.id);
    } else {
      XUnmapWindow(dpy_, it->second.id);
      it->second.mapped = false;
    }
    XFlush(dpy_);
  }

  void TopLevelMoved(Window& w) override {
    auto it = windows_.find(w.hwnd);
    if (lost_ || it == windows_.end()) return;
    XMoveResizeWindow(dpy_, it->second.id, w.rect.left, w.rect.top, std::max(w.Width(), 1), std::max(w.Height(), 1));
    cairo_xlib_surface_set_size(it->second.surface, std::max(w.Width(), 1), std::max(w.Height(), 1));
    XFlush(dpy_);
  }

  void TopLevelTextChanged(Window& w) override {
    auto it = windows_.find(w.hwnd);
    if (lost_ || it == windows_.end()) return;
    std::string utf8 = ToUtf8(w.text, ActiveCodePage());
    XChangeProperty(dpy_, it->second.id, netWmName_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XStoreName(dpy_, it->second.id, utf8.c_str());
    XFlush(dpy_);
  }

  void TopLevelIconChanged(Window& w) override {
    auto it = windows_.find(w.hwnd);
    if (lost_ || it == windows_.end()) return;
    std::vector<long> data;
    AppendIcon(w.iconBig, data);
    AppendIcon(w.iconSmall, data);
    Atom netWmIcon = XInternAtom(dpy_, "_NET_WM_ICON", False);
    if (data.empty()) {
      XDeleteProperty(dpy_, it->second.id, netWmIcon);
    } else {
      XChangeProperty(dpy_, it->second.id, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    }
    XFlush(dpy_);
  }

  void TopLevelRaised(Window& w) override {
    auto it = windows_.find(w.hwnd);
    if (lost_ || it == windows_.end()) return;
    XRaiseWindow(dpy_, it->second.id);
    if (it->second.mapped) XSetInputFocus(dpy_, it->second.id, RevertToParent, CurrentTime);
    XFlush(dpy_);
  }

  void Flush(Window& top, const RECT& r) override {
    auto it = windows_.find(top.hwnd);
    if (lost_ || it == windows_.end() || !top.surface) return;
    if (directPut_) {
      // The pixels go to the server once the GUI thread has nothing more to do (see ArmWake), all
      // parts at once: one record repaints several windows, and a put of each on its own would
      // wait for the server to have read the one before. A GUI thread busy for long still shows
      // its pixels every kLongestUnshown.
      AddChanged(it->second.changed, r);
      const auto now = std::chrono::steady_clock::now();
      if (!unshown_) {
        unshown_ = true;
        unshownSince_ = now;
      } else if (now - unshownSince_ >= kLongestUnshown) {
        PutChanged();
      }
      return;
    }
    cairo_t* cr = cairo_create(it->second.surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, top.surface, 0, 0);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(it->second.surface);
    XFlush(dpy_);
  }

  void CursorChanged(HCURSOR cursor) override {
    if (lost_) return;
    ULONG_PTR id = 0;
    bool system = true;
    if (cursor && !CursorIdOf(cursor, &id, &system)) return;
    if (cursor && !system) {
      // A resource cursor: its own picture as an ARGB cursor.
      ::Cursor made = PictureCursor(cursor);
      if (made) {
        currentCursor_ = made;
        for (auto& [hwnd, xw] : windows_) XDefineCursor(dpy_, xw.id, currentCursor_);
        XFlush(dpy_);
        return;
      }
    }
    unsigned shape = cursor ? FontCursorOf(id, system) : XC_left_ptr;
    auto it = cursors_.find(shape);
    if (it == cursors_.end()) it = cursors_.emplace(shape, XCreateFontCursor(dpy_, shape)).first;
    currentCursor_ = it->second;
    for (auto& [hwnd, xw] : windows_) XDefineCursor(dpy_, xw.id, currentCursor_);
    XFlush(dpy_);
  }

  // An ARGB cursor (XRender) from a resource cursor's picture; 0 when the server cannot make one.
  ::Cursor PictureCursor(HCURSOR cursor) {
    auto found = pictureCursors_.find(cursor);
    if (found != pictureCursors_.end()) return found->second;
    cairo_surface_t* picture = nullptr;
    POINT hot{};
    if (!kvp::CursorPicture(cursor, &picture, &hot)) return 0;
    XRenderPictFormat* format = XRenderFindStandardFormat(dpy_, PictStandardARGB32);
    if (!format) return 0;
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    // The picture as premultiplied ARGB (what the server's ARGB format holds), put on a 32-bit
    // pixmap in the request itself.
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(argb);
    Pixmap pixmap = XCreatePixmap(dpy_, root_, static_cast<unsigned>(w), static_cast<unsigned>(h), 32);
    GC gc = XCreateGC(dpy_, pixmap, 0, nullptr);
    XImage image = ImageOver(argb, 32);
    XPutImage(dpy_, pixmap, gc, &image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(dpy_, gc);
    cairo_surface_destroy(argb);
    Picture pict = XRenderCreatePicture(dpy_, pixmap, format, 0, nullptr);
    ::Cursor made = XRenderCreateCursor(dpy_, pict, static_cast<unsigned>(hot.x), static_cast<unsigned>(hot.y));
    XRenderFreePicture(dpy_, pict);
    XFreePixmap(dpy_, pixmap);
    pictureCursors_[cursor] = made;
    return made;
  }

  bool GrabHotKey(UINT modifiers, UINT vk) override {
    if (lost_) return true;  // as on a display without a screen: the key is the program's
    KeySym sym = KeySymOfVk(vk);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
    if (!code) return false;
    XSync(dpy_, False);
    gXError = 0;
    for (unsigned extra : kLockVariants) {
      XGrabKey(dpy_, code, XModsOf(modifiers) | extra, root_, True, GrabModeAsync, GrabModeAsync);
    }
    XSync(dpy_, False);
    if (gXError == BadAccess) {
      // Another program holds the key: take back whatever part we got.
      for (unsigned extra : kLockVariants) XUngrabKey(dpy_, code, XModsOf(modifiers) | extra, root_);
      XSync(dpy_, False);
      return false;
    }
    return gXError == 0;
  }

  void UngrabHotKey(UINT modifiers, UINT vk) override {
    if (lost_) return;
    KeySym sym = KeySymOfVk(vk);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
    if (!code) return;
    for (unsigned extra : kLockVariants) XUngrabKey(dpy_, code, XModsOf(modifiers) | extra, root_);
    XFlush(dpy_);
  }

  void Poll() override {
    if (lost_) return;
    // While the watch thread waits for the connection, nothing has come on it since the GUI
    // thread last read it (what comes now wakes the GUI thread once more), and only the events
    // Xlib already holds are to be taken: the message loop asks after every message, and a read
    // of the connection is a system call.
    if (XEventsQueued(dpy_, QueuedAlready) == 0) {
      std::lock_guard<std::mutex> lock(watchMu_);
      if (armed_ && !stopping_) return;
    }
    bool focusLeft = false;
    // The connection may break in XPending (the server ended): the loop ends, nothing more is read.
    while (!lost_ && XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      // The input method takes what it needs (dead keys, compose sequences) and gives back the
      // composed character as a key press of its own.
      if (XFilterEvent(&e, None)) continue;
      if (e.type == FocusOut) focusLeft = true;
      if (e.type == FocusIn) focusLeft = false;
      Handle(e);
    }
    // Focus moving between our own windows is no deactivation; to another program it is.
    if (focusLeft && !lost_ && !FocusIsOurs()) DeactivateApp();
  }

  void ShowChanged() override {
    if (lost_) return;
    DetachRetired();
    if (unshown_) PutChanged();
  }

  cairo_surface_t* CreateBackBuffer(int width, int height) override {
    if (!shm_ || lost_) return nullptr;
    // A new buffer replaces one as a rule (a new size): the server lets go of those that went
    // before the next is attached, so a storm of resizes holds a few buffers, not one per size
    // until the GUI thread idles.
    DetachRetired();
    auto* buffer = new ShmBuffer;
    buffer->display = display_;
    if (!AttachShm(buffer->shm, buffer->image, width, height)) {
      delete buffer;
      return nullptr;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(buffer->shm.shmaddr), CAIRO_FORMAT_RGB24,
                                            width, height, buffer->image->bytes_per_line);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &gShmBufferKey, buffer, ReleaseShmBuffer) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      ReleaseShmBuffer(buffer);
      return nullptr;
    }
    return surface;
  }

  void BeforeDrawing(Window& top) override {
    // The server reads the shared pixels when it gets to the put; drawing over them before would
    // show parts of the next picture in this one.
    ShmBuffer* buffer = ShmBufferOf(top.surface);
    if (!lost_ && buffer && buffer->put && static_cast<long>(LastKnownRequestProcessed(dpy_) - buffer->put) < 0) {
      XSync(dpy_, False);
    }
  }

  void ArmWake() override {
    // A lost display wakes nobody: the watcher is left unarmed (the broken connection would wake
    // it at once, again and again).
    if (lost_) return;
    ShowChanged();
    // Events Xlib has already read (during a reply) leave nothing on the connection to wake us.
    if (XEventsQueued(dpy_, QueuedAfterFlush) > 0) {
      WakeGui();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(watchMu_);
      armed_ = true;
    }
    watchCv_.notify_all();
  }

 private:
  // The exit handler of the connection (Xlib calls it on the thread that met the break, after the
  // process-wide handler): the display is marked lost and the GUI thread woken, and Xlib's call
  // returns to its caller instead of ending the process. Our locks are taken while Xlib's lock is
  // let go, as everywhere else they are taken before it.
  static void ConnectionBroke(Display* dpy, void* data) {
    auto* self = static_cast<X11Backend*>(data);
    if (!self->lost_.exchange(true)) {
      std::fprintf(stderr, "X connection to %s broken: the display is gone\n", DisplayString(dpy));
      desktop::NoteX11Display(nullptr, false);  // nor are other clients looked for on it
      WakeGui();
    }
    RestoreLocksAfterIoError(dpy);
  }

  HWND HwndOf(::Window x) {
    auto it = byX_.find(x);
    return it == byX_.end() ? 0 : it->second;
  }

  // An icon as the desktop wants it: width, height, then non-premultiplied ARGB pixels. The icon is
  // drawn by the drawing layer onto a transparent surface and cut to what it covered.
  static void AppendIcon(HICON icon, std::vector<long>& out) {
    if (!icon) return;
    constexpr int kMax = 64;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMax, kMax);
    HDC dc = CreateSurfaceDC(s, POINT{0, 0}, RECT{0, 0, kMax, kMax});
    bool drawn = dc && DrawIcon(dc, 0, 0, icon);
    if (dc) DeleteSurfaceDC(dc);
    cairo_surface_flush(s);
    const unsigned char* px = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int w = 0, h = 0;
    for (int y = 0; drawn && y < kMax; ++y) {
      for (int x = 0; x < kMax; ++x) {
        if (reinterpret_cast<const uint32_t*>(px + y * stride)[x] >> 24) {
          w = std::max(w, x + 1);
          h = std::max(h, y + 1);
        }
      }
    }
    if (w && h) {
      out.push_back(w);
      out.push_back(h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          uint32_t v = reinterpret_cast<const uint32_t*>(px + y * stride)[x];
          uint32_t a = v >> 24;
          auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, c * 255 / a) : 0u; };
          out.push_back(static_cast<long>((a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) |
                                          un(v & 0xFF)));
        }
      }
    }
    cairo_surface_destroy(s);
  }

  static int HostByteOrder() {
    const uint32_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first ? LSBFirst : MSBFirst;
  }

  // Whether the screen keeps pixels as the back buffer does (32 bits each, 0x00RRGGBB), so they go
  // to the server as they are.
  bool SameLayoutAsBackBuffer() {
    Visual* visual = DefaultVisual(dpy_, screen_);
    if (visual->c_class != TrueColor || DefaultDepth(dpy_, screen_) != 24 || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
      return false;
    }
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(dpy_, &count);
    bool thirtyTwo = false;
    for (int i = 0; i < count; ++i) thirtyTwo = thirtyTwo || (formats[i].depth == 24 && formats[i].bits_per_pixel == 32);
    if (formats) XFree(formats);
    return thirtyTwo;
  }

  // An image of the client's own over a cairo image surface's pixels (32 bits each, 0xAARRGGBB in
  // the host's byte order), of the given depth: 24 for a window, 32 for an ARGB picture.
  static XImage ImageOver(cairo_surface_t* surface, int depth) {
    XImage image{};
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(surface));
    image.byte_order = HostByteOrder();
    image.bitmap_unit = 32;
    image.bitmap_bit_order = HostByteOrder();
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = cairo_image_surface_get_stride(surface);
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    XInitImage(&image);
    return image;
  }

  // Notes a changed part of a window. A part inside one already noted adds nothing; past a few
  // parts they are kept as the one rectangle around them all.
  static void AddChanged(std::vector<RECT>& changed, const RECT& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    auto inside = [](const RECT& a, const RECT& b) {
      return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    };
    for (const RECT& c : changed) {
      if (inside(r, c)) return;
    }
    changed.erase(std::remove_if(changed.begin(), changed.end(), [&](const RECT& c) { return inside(c, r); }),
                  changed.end());
    changed.push_back(r);
    if (changed.size() <= kMostChangedParts) return;
    RECT all = changed.front();
    for (const RECT& c : changed) {
      all = RECT{std::min(all.left, c.left), std::min(all.top, c.top), std::max(all.right, c.right),
                 std::max(all.bottom, c.bottom)};
    }
    changed.assign(1, all);
  }

  // Puts the changed parts of every window on the server.
  void PutChanged() {
    unshown_ = false;
    if (lost_) return;
    Lock lock(Sys().mu);
    for (auto& [hwnd, xw] : windows_) {
      if (xw.changed.empty()) continue;
      auto w = Get(hwnd);
      if (w && w->surface) PutPixels(xw, w->surface, xw.changed);
      xw.changed.clear();
    }
  }

  // Puts parts of the back buffer on the window: through shared memory on a local server, else
  // in the request itself. (Cairo's own upload of a part of an image loses a little memory with
  // every call, which a program that repaints for hours cannot afford.)
  void PutPixels(XWin& xw, cairo_surface_t* surface, const std::vector<RECT>& parts) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    std::vector<RECT> inside;
    for (const RECT& r : parts) {
      const RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
                   std::min<LONG>(r.bottom, height)};
      if (c.left < c.right && c.top < c.bottom) inside.push_back(c);
    }
    if (inside.empty()) return;
    cairo_surface_flush(surface);
    if (ShmBuffer* buffer = ShmBufferOf(surface)) {
      // The back buffer is the shared image: the server takes the pixels from where they were drawn.
      for (const RECT& r : inside) {
        buffer->put = NextRequest(dpy_);
        XShmPutImage(dpy_, xw.id, gc_, buffer->image, r.left, r.top, r.left, r.top,
                     static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top), False);
      }
      XFlush(dpy_);
      return;
    }
    auto* pixels = reinterpret_cast<char*>(cairo_image_surface_get_data(surface));
    const int stride = cairo_image_surface_get_stride(surface);
    if (shm_ && ShmImageFor(xw, width, height)) {
      // The server reads the shared pixels when it gets to a request: the last one must be done.
      if (xw.shmPut && static_cast<long>(LastKnownRequestProcessed(dpy_) - xw.shmPut) < 0) XSync(dpy_, False);
      for (const RECT& r : inside) {
        for (LONG y = r.top; y < r.bottom; ++y) {
          std::memcpy(xw.shmImage->data + static_cast<ptrdiff_t>(y) * xw.shmImage->bytes_per_line + r.left * 4,
                      pixels + static_cast<ptrdiff_t>(y) * stride + r.left * 4, static_cast<size_t>(r.right - r.left) * 4);
        }
      }
      for (const RECT& r : inside) {
        xw.shmPut = NextRequest(dpy_);
        XShmPutImage(dpy_, xw.id, gc_, xw.shmImage, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                     static_cast<unsigned>(r.bottom - r.top), False);
      }
    } else {
      XImage image = ImageOver(surface, 24);
      for (const RECT& r : inside) {
        XPutImage(dpy_, xw.id, gc_, &image, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                  static_cast<unsigned>(r.bottom - r.top));
      }
    }
    XFlush(dpy_);
  }

  // The window's shared image at the back buffer's size, made (again) when needed; false when the
  // server cannot share memory with us (a remote server): the pixels then go in the requests.
  bool ShmImageFor(XWin& xw, int width, int height) {
    if (xw.shmImage && xw.shmImage->width == width && xw.shmImage->height == height) return true;
    ReleaseShm(xw);
    if (!AttachShm(xw.shm, xw.shmImage, width, height)) return shm_ = false;
    xw.shmPut = 0;
    return true;
  }

  // A shared-memory image of the given size attached to the server; false when the server cannot
  // share memory with us (a remote server), and then nothing is left attached.
  bool AttachShm(XShmSegmentInfo& shm, XImage*& out, int width, int height) {
    XImage* image = XShmCreateImage(dpy_, DefaultVisual(dpy_, screen_), 24, ZPixmap, nullptr, &shm,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return false;
    const size_t size = static_cast<size_t>(image->bytes_per_line) * image->height;
    shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    void* memory = shm.shmid < 0 ? reinterpret_cast<void*>(-1) : AttachSegment(shm.shmid, size);
    if (memory == reinterpret_cast<void*>(-1)) {
      if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      shm = XShmSegmentInfo{};
      return false;
    }
    shm.shmaddr = image->data = static_cast<char*>(memory);
    shm.readOnly = True;
    XSync(dpy_, False);
    gXError = 0;
    XShmAttach(dpy_, &shm);
    XSync(dpy_, False);
    // Gone with the last detach, also should the program end without detaching.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    if (gXError) {
      shmdt(shm.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      shm = XShmSegmentInfo{};
      return false;
    }
    out = image;
    return true;
  }

  // Ends the server's attachment of the segments whose back buffers have gone.
  void DetachRetired() {
    std::vector<XShmSegmentInfo> segments;
    {
      Retired& retired = RetiredSegments();
      std::lock_guard<std::mutex> lock(retired.mu);
      segments.swap(retired.segments);
    }
    if (lost_) return;  // the server that had them attached is gone
    for (XShmSegmentInfo& shm : segments) XShmDetach(dpy_, &shm);
    if (!segments.empty()) XFlush(dpy_);
  }

  void ReleaseShm(XWin& xw) {
    if (!xw.shmImage) return;
    if (!lost_) {
      XShmDetach(dpy_, &xw.shm);
      XSync(dpy_, False);  // the server lets go of the memory before it goes
    }
    shmdt(xw.shm.shmaddr);
    xw.shmImage->data = nullptr;
    XDestroyImage(xw.shmImage);
    xw.shmImage = nullptr;
    xw.shm = XShmSegmentInfo{};
  }

  bool FocusIsOurs() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (focus == PointerRoot) {
      // Without a window manager the keyboard follows the pointer.
      ::Window root, child;
      int rx, ry, wx, wy;
      unsigned mask;
      if (XQueryPointer(dpy_, root_, &root, &child, &rx, &ry, &wx, &wy, &mask)) focus = child;
    }
    return HwndOf(focus) != 0;
  }

  // The window's WM_GETMINMAXINFO limits as size hints, so the window manager keeps to them.
  void GiveSizeLimits(HWND hwnd, ::Window id) {
    const SIZE screen = ScreenSize();
    const MINMAXINFO mmi = AskSizeLimits(hwnd, screen);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(dpy_, id, &hints, &supplied);
    if (mmi.ptMinTrackSize.x > 0 || mmi.ptMinTrackSize.y > 0) {
      hints.flags |= PMinSize;
      hints.min_width = std::max<int>(mmi.ptMinTrackSize.x, 1);
      hints.min_height = std::max<int>(mmi.ptMinTrackSize.y, 1);
    }
    if (mmi.ptMaxTrackSize.x < screen.cx || mmi.ptMaxTrackSize.y < screen.cy) {
      hints.flags |= PMaxSize;
      hints.max_width = std::max<int>(mmi.ptMaxTrackSize.x, 1);
      hints.max_height = std::max<int>(mmi.ptMaxTrackSize.y, 1);
    }
    XSetWMNormalHints(dpy_, id, &hints);
    XFlush(dpy_);
  }

  // Minimised and maximised as the window manager says (WM_STATE, _NET_WM_STATE): the window's
  // state follows, with the WM_SIZE the program expects.
  void TrackState(HWND hwnd, ::Window id) {
    bool iconic = false, maxVert = false, maxHorz = false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, id, wmState_, 0, 2, False, wmState_, &type, &format, &count, &after, &data) ==
            Success && data && format == 32 && count > 0) {
      iconic = reinterpret_cast<unsigned long*>(data)[0] == IconicState;
    }
    if (data) XFree(data);
    data = nullptr;
    if (XGetWindowProperty(dpy_, id, netWmState_, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success && data && format == 32) {
      auto* atoms = reinterpret_cast<Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        iconic = iconic || atoms[i] == netWmStateHidden_;
        maxVert = maxVert || atoms[i] == netWmStateMaxVert_;
        maxHorz = maxHorz || atoms[i] == netWmStateMaxHorz_;
      }
    }
    if (data) XFree(data);
    UINT sizeType;
    {
      Lock lock(Sys().mu);
      auto w = Get(hwnd);
      if (!w) return;
      const bool maximized = maxVert && maxHorz && !iconic;
      if (w->minimized == iconic && w->maximized == maximized) return;
      if (maximized && !w->maximized && !w->minimized) w->normalRect = w->rect;
      w->minimized = iconic;
      w->maximized = maximized;
      sizeType = iconic ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
      if (!iconic) InvalidateInternal(*w, nullptr, true, true);
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    SendMessage(hwnd, WM_SIZE, sizeType,
                sizeType == SIZE_MINIMIZED ? 0 : MAKELPARAM(client.right - client.left, client.bottom - client.top));
  }

  void Handle(XEvent& e) {
    HWND hwnd = HwndOf(e.xany.window);
    switch (e.type) {
      case Expose: {
        if (!hwnd) return;
        Lock lock(Sys().mu);
        auto w = Get(hwnd);
        if (w) Flush(*w, RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
        return;
      }
      case MapNotify: {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return;
        it->second.mapped = true;
        if (!it->second.hinted) {
          it->second.hinted = true;
          GiveSizeLimits(hwnd, it->second.id);
        }
        // The window the program made active (a dialog just shown) takes the keyboard.
        bool active;
        {
          Lock lock(Sys().mu);
          active = Sys().active == hwnd && Sys().appActive;
        }
        if (active) XSetInputFocus(dpy_, it->second.id, RevertToParent, CurrentTime);
        return;
      }
      case PropertyNotify:
        if (hwnd && (e.xproperty.atom == wmState_ || e.xproperty.atom == netWmState_)) TrackState(hwnd, e.xany.window);
        return;
      case ConfigureNotify: {
        if (!hwnd) return;
        int x = e.xconfigure.x, y = e.xconfigure.y;
        if (!e.xconfigure.send_event) {
          ::Window child;
          XTranslateCoordinates(dpy_, e.xconfigure.window, root_, 0, 0, &x, &y, &child);
        }
        auto it = windows_.find(hwnd);
        if (it != windows_.end()) {
          cairo_xlib_surface_set_size(it->second.surface, std::max(e.xconfigure.width, 1),
                                      std::max(e.xconfigure.height, 1));
        }
        RECT r{x, y, x + e.xconfigure.width, y + e.xconfigure.height};
        RECT old;
        GetWindowRect(hwnd, &old);
        if (CRect(old) == r) return;
        ApplyRect(hwnd, r, true, true);
        NotifyPosChanged(hwnd, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
      }
      case MotionNotify: Pointer(InputKind::MouseMove, e.xmotion.x_root, e.xmotion.y_root, 0, 0); return;
      case LeaveNotify:
        // The pointer left our window: the capture owner still learns where it went.
        if (e.xcrossing.mode == NotifyNormal) Pointer(InputKind::MouseMove, e.xcrossing.x_root, e.xcrossing.y_root, 0, 0);
        return;
      case ButtonPress:
      case ButtonRelease: {
        unsigned b = e.xbutton.button;
        if (b == 4 || b == 5) {
          if (e.type == ButtonPress) Pointer(InputKind::Wheel, e.xbutton.x_root, e.xbutton.y_root, 0, b == 4 ? 120 : -120);
          return;
        }
        int button = b == 1 ? 0 : b == 3 ? 1 : b == 2 ? 2 : -1;
        if (button < 0) return;
        Pointer(e.type == ButtonPress ? InputKind::ButtonDown : InputKind::ButtonUp, e.xbutton.x_root,
                e.xbutton.y_root, button, 0);
        return;
      }
      case KeyPress:
      case KeyRelease: {
        KeySym sym = NoSymbol;
        std::string utf8;  // the text the key gave (key presses only)
        XIC ic = nullptr;
        if (auto it = windows_.find(hwnd); it != windows_.end()) ic = it->second.ic;
        if (e.type == KeyPress && ic) {
          // The text in UTF-8 through the input method (also what it composed from dead keys).
          char buffer[64] = {};
          Status status = 0;
          int n = Xutf8LookupString(ic, &e.xkey, buffer, sizeof buffer - 1, &sym, &status);
          if (status == XLookupChars || status == XLookupBoth) utf8.assign(buffer, static_cast<size_t>(std::max(n, 0)));
          if (status == XLookupChars) XLookupString(&e.xkey, nullptr, 0, &sym, nullptr);
        } else {
          char buffer[32] = {};
          int n = XLookupString(&e.xkey, buffer, sizeof buffer, &sym, nullptr);
          // Without an input method: Latin-1 text.
          if (e.type == KeyPress && n > 0) utf8 = kvp::ToUtf8(std::string(buffer, static_cast<size_t>(n)), 28591);
        }
        bool refused = false;
        const std::string bytes = CodePageBytesOf(utf8, &refused);
        RawInput in{e.type == KeyPress ? InputKind::KeyDown : InputKind::KeyUp};
        in.vk = VkOfKeyEvent(&e.xkey, sym);
        in.modifiers = ModifiersOf(e.xkey.state);
        // A character without a key of the system's keyboards still arrives, as the system's
        // keyboard hands over such characters; that key's release then lets go of the same key.
        const unsigned keycode = e.xkey.keycode & 0xFF;
        if (e.type == KeyPress) {
          packetKeys_[keycode] = !in.vk && !bytes.empty();
          if (packetKeys_[keycode]) in.vk = VK_PACKET;
        } else if (!in.vk && packetKeys_[keycode]) {
          in.vk = VK_PACKET;
          packetKeys_[keycode] = false;
        }
        // A character the code page cannot hold is refused with the bell, never dropped unheard.
        if (refused) XBell(dpy_, 0);
        if (!in.vk) return;
        if (!bytes.empty()) in.ch = bytes[0];
        PushInput(in);
        // What the input method composed comes without a key of its own (key code 0), so no
        // release follows: the key goes up at once.
        if (e.type == KeyPress && keycode == 0 && in.vk == VK_PACKET) {
          packetKeys_[0] = false;
          RawInput up{InputKind::KeyUp};
          up.vk = VK_PACKET;
          up.modifiers = in.modifiers;
          PushInput(up);
        }
        // The further characters of one input-method commit, each as a key press of its own.
        for (size_t i = 1; i < bytes.size(); ++i) {
          RawInput more{InputKind::KeyDown};
          more.vk = VK_PACKET;
          more.modifiers = in.modifiers;
          more.ch = bytes[i];
          PushInput(more);
          more.kind = InputKind::KeyUp;
          more.ch = 0;
          PushInput(more);
        }
        return;
      }
      case MappingNotify:
        // The keyboard's layout changed (another layout chosen, keys remapped): look keys up anew.
        XRefreshKeyboardMapping(&e.xmapping);
        return;
      case FocusOut:
        if (auto it = windows_.find(hwnd); it != windows_.end() && it->second.ic) XUnsetICFocus(it->second.ic);
        return;
      case FocusIn:
        // The input method serves the window that has the keyboard.
        if (auto it = windows_.find(hwnd); it != windows_.end() && it->second.ic) XSetICFocus(it->second.ic);
        if (hwnd && e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab) {
          bool ours;
          {
            Lock lock(Sys().mu);
            ours = Sys().appActive && Sys().active == hwnd;
          }
          if (!ours) ActivateTopLevel(hwnd, true);
        }
        return;
      case ClientMessage:
        if (hwnd && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete_ && IsWindowEnabled(hwnd)) {
          PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return;
      default: return;
    }
  }

  void Pointer(InputKind kind, int x, int y, int button, int wheel) {
    RawInput in{kind};
    in.screen = POINT{x, y};
    in.button = button;
    in.wheel = wheel;
    PushInput(in);
  }

  // Waits for the connection to have data, wakes the GUI thread, and waits until it has read the
  // events and is about to block again.
  void Watch() {
    const int fd = fd_;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(watchMu_);
        watchCv_.wait(lock, [this] { return armed_; });
        if (stopping_) return;
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (poll(fds, stopPipe_[0] >= 0 ? 2 : 1, -1) < 0) continue;
      {
        std::lock_guard<std::mutex> lock(watchMu_);
        if (stopping_) return;
        armed_ = false;
      }
      WakeGui();
    }
  }

  Display* dpy_;
  int screen_;
  ::Window root_;
  Atom wmDelete_, wmProtocols_, netWmName_, utf8_, netWmState_, netWmStateAbove_;
  Atom wmState_, netWmStateHidden_, netWmStateMaxVert_, netWmStateMaxHorz_;
  std::map<HWND, XWin> windows_;
  std::bitset<256> packetKeys_;  // keys down that went in as VK_PACKET, by key code
  std::map<::Window, HWND> byX_;
  std::map<unsigned, Cursor> cursors_;
  std::map<HCURSOR, Cursor> pictureCursors_;  // resource cursors made as ARGB cursors
  XIM im_ = nullptr;
  GC gc_ = nullptr;
  bool directPut_ = false;  // the back buffer's pixels go to the server as they are
  bool shm_ = false;        // and through shared memory
  unsigned display_ = 0;    // this connection among those the process opened (Retired::display)
  // Changed pixels not yet on the server, and since when.
  static constexpr size_t kMostChangedParts = 8;
  static constexpr std::chrono::milliseconds kLongestUnshown{40};
  bool unshown_ = false;
  std::chrono::steady_clock::time_point unshownSince_;
  Cursor currentCursor_ = 0;
  std::thread watcher_;
  std::mutex watchMu_;
  std::condition_variable watchCv_;
  bool armed_ = false;
  bool stopping_ = false;
  int stopPipe_[2] = {-1, -1};
  int fd_ = -1;
  std::atomic<bool> lost_{false};  // the connection broke (set by ConnectionBroke)
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend(const char* name) {
  Display* dpy = XOpenDisplay(name);
  if (!dpy) return nullptr;
  return std::make_unique<X11Backend>(dpy);
}

}  // namespace kvp::win

namespace kvp {

bool OpenX11Display(const char* name) {
  auto backend = win::MakeX11Backend(name);
  if (!backend || !win::OpenDisplay(std::move(backend))) return false;
  desktop::NoteX11Display(name, true);  // foreign clients become findable
  return true;
}

}  // namespace kvp
