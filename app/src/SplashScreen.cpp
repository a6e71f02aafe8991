/*
 * A modal splash whose GUI thread only animates and polls while a worker thread runs the start-up
 * work. Its dialog template is registered once per process. Each splash-timer tick passes the
 * worker's done flag and the fatal test to steps_.Tick, then acts on what it returns: starting the
 * worker, starting or stopping the blink timer, or ending with IDOK or kSplashFatal. A quit
 * message ends the splash as cancelled, but only when the worker has not started or is done. The
 * destructor joins the worker.
 */
#include "SplashScreen.h"

#include <core/DeviceStartup.h>
#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/MemDC.h>
#include <core/ResourceHolder.h>

#include <meters/Recorder.h>

#include <platform/dcscope.h>
#include <platform/dialogtemplate.h>
#include <platform/resources.h>

namespace {

const kvp::DialogTemplate kSplashTemplate{WS_POPUP | DS_SETFONT, 0, 0, 0, 254, 168, "Dravix Scope", nullptr,
                                          "MS Shell Dlg", 8, {}};

void RegisterSplashTemplate() {
  // The static local's initialiser runs only once, even across threads, so each later splash skips
  // the registration.
  static const bool registered = [] {
    kvp::RegisterDialogTemplate(0, IDD_SPLASH, &kSplashTemplate);
    return true;
  }();
  (void)registered;
}

}  // namespace

std::atomic<int>& StartupDoneFlag() {
  static std::atomic<int> done{0};
  return done;
}

void RunStartupSteps(HWND owner) {
  RunDeviceStartup(GetGlobalProps(), owner);
  GetResourceHolder().LoadResources();
  // After the colours are loaded: the cursors take theirs from the scheme.
  GetRecorder().InitCursors();
}

CSplashScreen::CSplashScreen(Work work, std::function<bool()> fatal, std::atomic<int>* done)
    : CDialog(IDD_SPLASH), work_(std::move(work)), fatal_(std::move(fatal)), done_(done ? done : &StartupDoneFlag()) {
  RegisterSplashTemplate();
  if (!work_) {
    work_ = [](CSplashScreen& splash) { RunStartupSteps(splash.GetSafeHwnd()); };
  }
  if (!fatal_) fatal_ = [] { return GetMeasureEngine().IsStartupFatal() != FALSE; };
}

CSplashScreen::~CSplashScreen() {
  // The start-up steps use the splash and the settings: they are waited for to the end, serving
  // the sends and message boxes they bring to this thread meanwhile.
  worker_.Join(INFINITE);
  if (bitmap_) DeleteObject(bitmap_);
}

void CSplashScreen::RunWorker() {
  work_(*this);
  // The release store pairs with the acquire loads in OnTimer and EndIfQuitting, so everything the
  // work wrote is visible once they read 1.
  done_->store(1, std::memory_order_release);
}

void CSplashScreen::StartWorker() {
  const bool started = worker_.Start([this](HANDLE) {
    RunWorker();
    return kvp::WorkerDone{};  // the splash's timer reads the done flag
  });
  // When the thread cannot start, the flag is set anyway, so Tick and EndIfQuitting treat the work
  // as done and the splash can still end.
  if (!started) done_->store(1, std::memory_order_release);
}

BOOL CSplashScreen::OnInitDialog() {
  CDialog::OnInitDialog();
  // Reported before the rest of the set-up, so a quit request taken earlier reaches this window at
  // once.
  if (windowChanged) windowChanged(m_hWnd);
  ::SetWindowText(m_hWnd, "Dravix Scope");
  bitmap_ = LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(IDB_SPLASH));
  SetTimer(kSplashTimer, SplashSteps::kTickMs);
  if (!font_.m_hObject) font_.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  background_.DeleteObject();
  background_.CreateSolidBrush(RGB(228, 228, 228));
  bar_.DeleteObject();
  bar_.CreateSolidBrush(RGB(38, 11, 132));
  MoveWindow(0, 0, 381, 270, TRUE);
  Invalidate(FALSE);
  return TRUE;
}

// An empty OnOK means only OnTimer ends the splash with IDOK.
void CSplashScreen::OnOK() {}

LRESULT CSplashScreen::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSplashQuitMessage) {
    quitting_ = true;
    EndIfQuitting();
    return 0;
  }
  // Reporting 0 on destroy keeps a later quit request from posting to a window that is gone.
  if (message == WM_DESTROY && windowChanged) windowChanged(0);
  return CDialog::WindowProc(message, wParam, lParam);
}

// A quit ends the splash as cancelled: at once while the worker has not started (it then never
// starts), else once the worker is done, since a started worker is never abandoned. The boxes the
// worker shows meanwhile end as cancelled by the quit request itself.
bool CSplashScreen::EndIfQuitting() {
  if (!quitting_) return false;
  // Started but not done: quitting_ stays set, and each later splash tick calls this again until
  // the flag reads 1.
  if (steps_.WorkerStarted() && done_->load(std::memory_order_acquire) == 0) return false;
  KillTimer(kSplashTimer);
  KillTimer(kBlinkTimer);
  EndDialog(IDCANCEL);
  return true;
}

void CSplashScreen::OnCancel() {
  // A cancel ends the splash only while steps_ allows it.
  if (steps_.MayCancel()) EndDialog(IDCANCEL);
}

void CSplashScreen::OnTimer(UINT_PTR id) {
  if (id == kSplashTimer) {
    if (EndIfQuitting()) return;
    SplashSteps::Actions a = steps_.Tick(done_->load(std::memory_order_acquire), fatal_());
    if (a.startWorker) StartWorker();
    if (a.startBlink) SetTimer(kBlinkTimer, SplashSteps::kBlinkMs);
    if (a.stopBlink) KillTimer(kBlinkTimer);
    if (a.finish || a.fatal) {
      KillTimer(kSplashTimer);
      KillTimer(kBlinkTimer);
      // When both finish and fatal are set, finish wins and the result is IDOK.
      EndDialog(a.finish ? IDOK : kSplashFatal);
      return;
    }
  } else if (id == kBlinkTimer) {
    steps_.ToggleBlink();
  } else {
    CDialog::OnTimer(id);
    return;
  }
  // Both timers fall through to here, so the bar and the blinking text are repainted on each tick
  // without waiting for WM_PAINT.
  RedrawNow();
}

void CSplashScreen::RedrawNow() {
  if (!IsWindowVisible()) return;
  CDC* dc = GetDC();
  if (!dc) return;
  Draw(dc);
  ReleaseDC(dc);
}

void CSplashScreen::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

// No erase is needed because Draw fills the client area through a memory DC.
BOOL CSplashScreen::OnEraseBkgnd(CDC*) { return TRUE; }

void CSplashScreen::Draw(CDC* target) {
  if (!IsWindowVisible()) return;
  CMemDC mem(target);
  CDC* dc = &mem;
  CRect r;
  GetClientRect(&r);
  if (bitmap_) {
    BITMAP info{};
    GetObject(bitmap_, sizeof info, &info);
    CDC source;
    source.CreateCompatibleDC(dc);
    kvp::DcSelect selectObject(source.m_hDC, bitmap_);
    dc->BitBlt(0, 0, info.bmWidth, info.bmHeight, &source, 0, 0, SRCCOPY);
  } else {
    dc->FillSolidRect(&r, RGB(255, 255, 255));
  }
  // With the 381 by 270 client from OnInitDialog, the frame runs from x 5 to 376 and y 192 to 213,
  // and the bar starts 3 px inside it, its width taken from the counter and the frame's 371 px.
  CRect frame(r.left + 5, r.top + 192, r.right - 5, r.bottom - 57);
  dc->FillRect(&frame, &background_);
  CRect barRect(frame.left + 3, frame.top + 3,
                frame.left + 3 + SplashSteps::BarWidth(steps_.Counter(), frame.Width()), frame.bottom - 2);
  dc->FillRect(&barRect, &bar_);
  dc->DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
  if (steps_.Blinking()) {
    dc->SetBkMode(TRANSPARENT);
    kvp::DcSelect selectFont(dc, &font_);
    COLORREF oldColor = dc->SetTextColor(RGB(255, 255, 255));
    dc->TextOut(145, 194, "Loading firmware...");
    dc->SetTextColor(oldColor);
  }
}
