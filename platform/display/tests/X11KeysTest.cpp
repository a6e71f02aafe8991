// Keys typed on the real X11 back end (a private Xvfb, key events injected through XTest): every
// printable character of the main keyboard reaches an edit as typed, the punctuation keys come with
// their virtual keys, and characters beyond ASCII (a key of their own, a dead key composed by the
// input method) arrive as the code page's bytes, or are refused with the bell.
#include <gtest/gtest.h>

#include <platform/afxwin.h>
#include <platform/dialogtemplate.h>
#include <platform/display.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <kvtest/Pump.h>
#include <kvtest/Screenshots.h>
#include <kvtest/Xvfb.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using kvtest::Xvfb;

// A client of the test's own on the server that presses keys as a keyboard would: a symbol the
// layout has is typed with Shift where it sits on the shifted level; one it lacks is first given a
// spare key (as a layout with that symbol would have it).
class Keyboard {
 public:
  explicit Keyboard(Display* d) : d_(d) { XDisplayKeycodes(d_, &min_, &max_); }

  void Type(KeySym sym) {
    bool shift = false;
    const KeyCode code = CodeOf(sym, &shift);
    ASSERT_NE(code, 0) << "no key for keysym " << std::hex << sym;
    const KeyCode shiftKey = XKeysymToKeycode(d_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d_, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d_, shiftKey, False, CurrentTime);
    XFlush(d_);
  }

 private:
  // The key and level of a symbol in the server's current map; a spare key is mapped to it when
  // the layout lacks it.
  KeyCode CodeOf(KeySym sym, bool* shift) {
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d_, static_cast<KeyCode>(min_), max_ - min_ + 1, &perCode);
    KeyCode found = 0, spare = 0;
    for (int code = min_; code <= max_ && !found; ++code) {
      const KeySym* syms = map + (code - min_) * perCode;
      bool empty = true;
      for (int level = 0; level < perCode; ++level) empty = empty && syms[level] == NoSymbol;
      if (empty && code > 8) spare = static_cast<KeyCode>(code);
      for (int level = 0; level < std::min(perCode, 2) && !found; ++level) {
        if (syms[level] == sym) {
          found = static_cast<KeyCode>(code);
          *shift = level == 1;
        }
      }
    }
    XFree(map);
    if (found || !spare) return found;
    KeySym one[] = {sym};
    XChangeKeyboardMapping(d_, spare, 1, one, 1);
    XSync(d_, False);
    *shift = false;
    return spare;
  }

  Display* d_;
  int min_ = 8, max_ = 255;
};

const kvp::DialogTemplate kEditDialog{WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 10, 10, 420, 40, "Keys", nullptr,
                                      "MS Shell Dlg", 8,
                                      {{WC_EDIT, "", 101, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 6, 10, 408, 14}}};

// A dialog with one edit on the server, the edit holding the keyboard.
struct EditOnServer {
  Xvfb server{"1024x768x24"};
  Display* probe = nullptr;
  HWND dialog = 0;
  HWND edit = 0;

  bool Open() {
    if (!server.Ready() || !kvp::OpenX11Display(server.Name().c_str())) return false;
    probe = XOpenDisplay(server.Name().c_str());
    dialog = ::CreateDialogIndirect(0, &kEditDialog, 0, nullptr);
    edit = ::GetDlgItem(dialog, 101);
    if (!probe || !edit) return false;
    ::ShowWindow(dialog, SW_SHOW);
    // A click into the edit: the window is mapped, active and the edit has the focus.
    POINT at{5, 5};
    ::ClientToScreen(edit, &at);
    kvtest::PumpUntil([&] { return ::IsWindowVisible(dialog) != FALSE; });
    XTestFakeMotionEvent(probe, 0, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(probe, 1, True, CurrentTime);
    XTestFakeButtonEvent(probe, 1, False, CurrentTime);
    XFlush(probe);
    return kvtest::PumpUntil([&] { return ::GetFocus() == edit; });
  }

  std::string Text() const {
    char text[512] = {};
    ::GetWindowText(edit, text, sizeof text);
    return text;
  }

  ~EditOnServer() {
    if (dialog) ::DestroyWindow(dialog);
    kvp::CloseDisplay();
    if (probe) XCloseDisplay(probe);
  }
};

TEST(X11Keys, EveryPrintableCharacterOfTheMainKeyboardReachesAnEditExactly) {
  EditOnServer world;
  ASSERT_TRUE(world.Open());
  Keyboard keyboard(world.probe);
  std::string all;
  for (int c = 0x20; c <= 0x7E; ++c) all += static_cast<char>(c);
  for (char c : all) keyboard.Type(static_cast<KeySym>(static_cast<unsigned char>(c)));
  EXPECT_TRUE(kvtest::PumpUntil([&] { return world.Text().size() >= all.size(); }));
  EXPECT_EQ(world.Text(), all);
  // What the user typed in the print comment.
  ::SetWindowText(world.edit, "");
  const std::string comment = "Battery 12.6 V, ok - see: 3/4 50% C:\\Data\\a_b.oss";
  for (char c : comment) keyboard.Type(static_cast<KeySym>(static_cast<unsigned char>(c)));
  EXPECT_TRUE(kvtest::PumpUntil([&] { return world.Text() == comment; })) << world.Text();
  EXPECT_TRUE(kvp::SaveWindowPng(world.dialog, kvtest::ScreenshotPath("x11_keys_typed").c_str()));
}

// The messages a key press became, in order: (WM_KEYDOWN, virtual key) and (WM_CHAR, byte).
std::vector<std::pair<UINT, WPARAM>>& Recorded() {
  static std::vector<std::pair<UINT, WPARAM>> messages;
  return messages;
}

LRESULT CALLBACK RecordKeys(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Shift, held for the upper symbols, is a key of its own.
  if ((msg == WM_KEYDOWN && wParam != VK_SHIFT) || msg == WM_CHAR) Recorded().emplace_back(msg, wParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(X11Keys, PunctuationKeysComeWithTheirVirtualKeysAndCharacters) {
  EditOnServer world;
  ASSERT_TRUE(world.Open());
  // The edit's own procedure records what reaches it, then goes on as usual.
  static WNDPROC editProc = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(world.edit, GWLP_WNDPROC));
  ::SetWindowLongPtr(world.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) {
                       RecordKeys(h, m, w, l);
                       return ::CallWindowProc(editProc, h, m, w, l);
                     }));
  struct Case {
    char typed;
    UINT vk;
  } cases[] = {
      {'.', VK_OEM_PERIOD}, {',', VK_OEM_COMMA}, {'-', VK_OEM_MINUS}, {'_', VK_OEM_MINUS}, {'/', VK_OEM_2},
      {'?', VK_OEM_2},      {';', VK_OEM_1},     {':', VK_OEM_1},     {'=', VK_OEM_PLUS},  {'+', VK_OEM_PLUS},
      {'\'', VK_OEM_7},     {'"', VK_OEM_7},     {'[', VK_OEM_4},     {'}', VK_OEM_6},     {'\\', VK_OEM_5},
      {'`', VK_OEM_3},      {'~', VK_OEM_3},     {'%', '5'},          {'!', '1'},          {'a', 'A'},
      {'Q', 'Q'},           {' ', VK_SPACE},
  };
  Keyboard keyboard(world.probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed ") + c.typed);
    Recorded().clear();
    keyboard.Type(static_cast<KeySym>(static_cast<unsigned char>(c.typed)));
    ASSERT_TRUE(kvtest::PumpUntil([&] {
      for (const auto& [msg, w] : Recorded()) {
        if (msg == WM_CHAR) return true;
      }
      return false;
    }));
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, c.vk}, {WM_CHAR, static_cast<unsigned char>(c.typed)}};
    EXPECT_EQ(Recorded(), expected);
  }
}

// The bell as another client sees it (XKB bell notices).
struct BellWatch {
  Display* d;
  int eventBase = 0;
  explicit BellWatch(Display* display) : d(display) {
    int opcode = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    XkbQueryExtension(d, &opcode, &eventBase, &errorBase, &major, &minor);
    XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(d, False);
  }
  int Rung() {
    int rung = 0;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == eventBase + XkbEventCode && reinterpret_cast<XkbAnyEvent&>(e).xkb_type == XkbBellNotify) ++rung;
    }
    return rung;
  }
};

TEST(X11Keys, CharactersBeyondAsciiArriveAsCodePageBytesOrRingTheBell) {
  EditOnServer world;
  ASSERT_TRUE(world.Open());
  BellWatch bell(world.probe);
  Keyboard keyboard(world.probe);
  // Keys of their own (a German layout's ä, a degree key), a dead diaeresis composed with o by the
  // input method, and a Greek letter that the Western code page cannot hold.
  keyboard.Type(XK_adiaeresis);
  keyboard.Type(XK_degree);
  keyboard.Type(XK_dead_diaeresis);
  keyboard.Type(XK_o);
  keyboard.Type(XK_Greek_alpha);
  keyboard.Type(XK_x);
  EXPECT_TRUE(kvtest::PumpUntil([&] { return world.Text().size() >= 4; }));
  EXPECT_EQ(world.Text(), "\xE4\xB0\xF6x");
  // Each of those keys was let go again: none stays held.
  EXPECT_EQ(::GetKeyState(VK_PACKET) & 0x8000, 0);
  int rung = 0;
  EXPECT_TRUE(kvtest::PumpUntil([&] { return (rung += bell.Rung()) > 0; }));
  EXPECT_EQ(rung, 1);
  EXPECT_TRUE(kvp::SaveWindowPng(world.dialog, kvtest::ScreenshotPath("x11_keys_latin1").c_str()));
}

}  // namespace
