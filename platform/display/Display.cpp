// Opening and closing the display, and the headless back end with the controls tests use.
#include "window/DesktopInternal.h"
#include "display/Display.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace kvp::win {

// Pump hands each removed message to this first; a true result means the message is consumed, and
// neither dialog handling nor dispatch sees it.
bool AfxPreTranslate(MSG* msg);

namespace {

// A back end without a screen. It reports the size given at construction, and every hot key grab
// succeeds and is recorded in `grabbed` for tests to read. `pointer` keeps where the last headless
// mouse move went.
class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(int w, int h) : screen_{w, h} {}
  bool Headless() const override { return true; }
  SIZE ScreenSize() override { return screen_; }
  // The set keeps one entry for a repeated grab of the same modifiers and key, so a single ungrab
  // removes it.
  bool GrabHotKey(UINT modifiers, UINT vk) override {
    grabbed.insert({modifiers, vk});
    return true;
  }
  void UngrabHotKey(UINT modifiers, UINT vk) override { grabbed.erase({modifiers, vk}); }

  std::set<std::pair<UINT, UINT>> grabbed;
  POINT pointer{0, 0};

 private:
  SIZE screen_;
};

// Yields the installed back end only when it reports Headless(), else nullptr. Callers here hold
// Sys().mu while they use it, because ResetState moves the back end out under that lock.
HeadlessBackend* Headless() {
  auto* b = Sys().backend.get();
  return b && b->Headless() ? static_cast<HeadlessBackend*>(b) : nullptr;
}

}  // namespace

// The top level of hwnd counts as a dialog when it asked for dialog keys or its class's window
// procedure is DefDlgProc. Otherwise the result is 0, and Pump translates and dispatches normally.
HWND DialogFor(HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  Lock lock(Sys().mu);
  auto w = Get(top);
  return w && (w->dialogKeys || w->cls->wc.lpfnWndProc == DefDlgProc) ? top : 0;
}

// Only one thread owns the display. While guiThread is set, a second open fails, and the back end
// passed in is destroyed with its unique_ptr.
bool OpenDisplay(std::unique_ptr<Backend> backend) {
  {
    Lock lock(Sys().mu);
    if (Sys().guiThread) return false;
    Sys().guiThread = ThreadId();
    Sys().backend = std::move(backend);
  }
  CurrentQueue();
  kvp::desktop::StartServer();  // other processes find our windows from now on
  return true;
}

bool DisplayLostNow() {
  Lock lock(Sys().mu);
  return Sys().backend && Sys().backend->Lost();
}

// A loss is reported once, until ResetState clears displayLossTaken. The handler is copied under
// the lock and called outside it, so it may itself call functions that take Sys().mu.
bool TakeDisplayLoss() {
  std::function<void()> handler;
  {
    Lock lock(Sys().mu);
    if (Sys().displayLossTaken || !Sys().backend || !Sys().backend->Lost()) return false;
    Sys().displayLossTaken = true;
    handler = Sys().displayLost;
  }
  if (handler) handler();
  return true;
}

// The calling thread's top-level windows are destroyed before the queue is cleared, so messages
// left over from their destruction are dropped too.
void ResetState() {
  std::vector<HWND> tops = TopLevelsOfThread(ThreadId());
  for (HWND t : tops) DestroyWindow(t);
  auto q = CurrentQueue();
  ClearQueue(*q);
  {
    // `signalled` is guarded by WaitLock, not by Sys().mu.
    std::lock_guard lock(WaitLock());
    q->signalled = false;
  }
  Lock lock(Sys().mu);
  // Every registered hot key is ungrabbed from the back end before the list is emptied.
  for (const HotKey& k : Sys().hotKeys) {
    if (Sys().backend) Sys().backend->UngrabHotKey(k.modifiers, k.vk);
  }
  Sys().hotKeys.clear();
  Sys().boxes.clear();
  Sys().responder = nullptr;
  Sys().displayLost = nullptr;
  Sys().displayLossTaken = false;
  Sys().capture = Sys().focus = Sys().active = 0;
  Sys().appActive = false;
  Sys().cursor = 0;
  Sys().cursorPos = POINT{0, 0};
  Sys().buttons = Sys().modifiers = 0;
  std::fill(std::begin(Sys().keyDown), std::end(Sys().keyDown), false);
  std::unique_ptr<Backend> backend = std::move(Sys().backend);
  // A zero guiThread lets a later OpenDisplay succeed.
  Sys().guiThread = 0;
  lock.unlock();
  backend.reset();  // its watcher thread may be waiting for the lock
}

}  // namespace kvp::win

using namespace kvp::win;

namespace kvp {

bool OpenHeadlessDisplay(int screenWidth, int screenHeight) {
  return OpenDisplay(std::make_unique<HeadlessBackend>(screenWidth, screenHeight));
}

void CloseDisplay() {
  {
    Lock lock(Sys().mu);
    // Only the thread that opened the display may close it; from any other thread, or with no
    // display open, this does nothing.
    if (!Sys().guiThread || Sys().guiThread != ThreadId()) return;
  }
  kvp::desktop::StopServer();
  kvp::desktop::NoteX11Display(nullptr, false);
  ResetState();
}

bool DisplayIsOpen() {
  Lock lock(Sys().mu);
  return Sys().guiThread != 0;
}

bool DisplayIsHeadless() {
  Lock lock(Sys().mu);
  return Sys().backend && Sys().backend->Headless();
}

void SetDisplayLostHandler(std::function<void()> handler) {
  Lock lock(Sys().mu);
  Sys().displayLost = std::move(handler);
}

bool DisplayLost() { return DisplayLostNow(); }

DWORD GuiThreadId() {
  Lock lock(Sys().mu);
  return Sys().guiThread;
}

namespace headless {

namespace {
// Headless, a move stores its position as the pointer, and every other input is stamped with that
// stored position. So a press lands where the last move went, and each input is pumped at once.
void Push(RawInput in) {
  {
    Lock lock(Sys().mu);
    if (auto* h = Headless()) {
      if (in.kind == InputKind::MouseMove) h->pointer = in.screen;
      in.screen = h->pointer;
    }
  }
  PushInput(in);
  Pump();
}
}  // namespace

void MoveMouse(POINT screen) {
  RawInput in{InputKind::MouseMove};
  in.screen = screen;
  Push(in);
}

void MoveMouseTo(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  MoveMouse(client);
}

void PressButton(Button button) {
  RawInput in{InputKind::ButtonDown};
  in.button = static_cast<int>(button);
  Push(in);
}

void ReleaseButton(Button button) {
  RawInput in{InputKind::ButtonUp};
  in.button = static_cast<int>(button);
  Push(in);
}

void Click(HWND hwnd, POINT client, Button button) {
  MoveMouseTo(hwnd, client);
  PressButton(button);
  ReleaseButton(button);
}

void Wheel(int delta) {
  RawInput in{InputKind::Wheel};
  in.wheel = delta;
  Push(in);
}

// The release copies the press but without its character: the text travels with the key down only.
void PressKey(UINT vk, UINT modifiers, char ch) {
  RawInput down{InputKind::KeyDown};
  down.vk = vk;
  down.modifiers = modifiers;
  down.ch = ch;
  Push(down);
  RawInput up = down;
  up.kind = InputKind::KeyUp;
  up.ch = 0;
  Push(up);
}

// When several registered hot keys match, the last one in the list is used. Nothing is posted when
// none matches.
bool PressSystemKey(UINT vk, UINT modifiers) {
  HWND target = 0;
  int id = 0;
  {
    Lock lock(Sys().mu);
    for (const HotKey& k : Sys().hotKeys) {
      if (k.vk == vk && k.modifiers == modifiers) {
        target = k.hwnd;
        id = k.id;
      }
    }
  }
  if (!target) return false;
  PostMessage(target, WM_HOTKEY, static_cast<WPARAM>(id), MAKELPARAM(modifiers, vk));
  Pump();
  return true;
}

void ActivateOtherApplication() {
  DeactivateApp();
  Pump();
}

void ActivateWindow(HWND topLevel) {
  ActivateTopLevel(TopLevelOf(topLevel), true);
  Pump();
}

bool Pump() {
  // A thread that keeps sending (a running scope on a slow build) can keep the queue from ever
  // emptying: the pump then hands back after ten seconds of real time, so a caller waiting for a
  // condition gets to check it.
  const auto giveBack = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  MSG msg;
  while (std::chrono::steady_clock::now() < giveBack && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    // WM_QUIT is posted again and false returned, so the caller's own loop still meets the quit.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (AfxPreTranslate(&msg)) continue;
    HWND dialog = DialogFor(msg.hwnd);
    if (dialog && IsDialogMessage(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

// The clock moves timer by timer. For example, Advance(100) at 0 with a timer due at 30 pumps,
// steps the clock 30 and pumps it. Once the next due time passes 100, the clock steps to exactly
// 100 and a last pump follows.
void Advance(uint64_t ms) {
  const uint64_t target = ClockNowMs() + ms;
  for (;;) {
    if (!Pump()) return;
    uint64_t now = ClockNowMs();
    uint64_t next = NextGuiTimerDue();
    if (next <= now) next = now + 1;  // a due timer the pump could not take (filtered): move on
    if (next > target) break;
    ClockAdvance(next - now);
  }
  uint64_t now = ClockNowMs();
  if (target > now) ClockAdvance(target - now);
  Pump();
}

bool RunInLoop(std::function<void()> fn) {
  DWORD gui = GuiThreadId();
  // False when no display is open or the post fails.
  return gui && PostLoopCall(gui, std::move(fn));
}

std::vector<std::pair<UINT, UINT>> GrabbedHotKeys() {
  Lock lock(Sys().mu);
  auto* h = Headless();
  if (!h) return {};
  // The set's order gives the pairs sorted by modifiers, then by key; the result is empty when the
  // back end is not headless.
  return std::vector<std::pair<UINT, UINT>>(h->grabbed.begin(), h->grabbed.end());
}

}  // namespace headless
}  // namespace kvp
