// The X11 back end when its server goes away under it (the server killed, as a crash or the end of
// the user's session ends it): the process goes on. The program's handler is told once, on the GUI
// thread, from the message loop; a message box open at that moment (asked for by a worker) ends as
// cancelled, and later ones answer so at once; windows go on in memory (made, shown, moved,
// painted, renamed, destroyed) with nothing asked of the server, and the display closes.
#include <gtest/gtest.h>

#include <platform/afxwin.h>
#include <platform/display.h>
#include <platform/gdi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <kvtest/Pump.h>
#include <kvtest/Xvfb.h>

namespace {

class Solid : public CWnd {
 public:
  explicit Solid(COLORREF c) : colour(c) {}
  COLORREF colour;
  int paints = 0;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc.m_hDC, &rc, b);
    DeleteObject(b);
    ++paints;
  }
};

const char* SolidClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "LossSolid";
  AfxRegisterClass(&wc);
  return "LossSolid";
}

bool BoxOpen(const std::string& text) {
  for (const kvp::MessageBoxCall& call : kvp::MessageBoxLog()) {
    if (call.text == text && call.box) return true;
  }
  return false;
}

TEST(X11DisplayLoss, TheProgramIsToldBoxesEndAsCancelledAndWindowsGoOnWithoutTheServer) {
  kvtest::Xvfb server;
  ASSERT_TRUE(server.Ready()) << "Xvfb did not start";
  ASSERT_TRUE(kvp::OpenX11Display(server.Name().c_str()));
  int told = 0;
  DWORD toldOn = 0;
  kvp::SetDisplayLostHandler([&] {
    ++told;
    toldOn = GetCurrentThreadId();
  });
  {
    Solid top(RGB(0, 0, 255));
    ASSERT_TRUE(top.CreateEx(0, SolidClass(), "Loss", WS_POPUP | WS_CAPTION, 40, 30, 240, 160, 0, 0));
    top.ShowWindow(SW_SHOW);
    ASSERT_TRUE(kvtest::PumpQueueUntil([&] { return top.paints > 0; }));

    // A worker's box is open on the server when it goes (the GUI thread runs the box's loop, inside
    // the pump, until then).
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ::MessageBox(top.m_hWnd, "Still there?", "Box", MB_OKCANCEL); });
    std::thread ending([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!BoxOpen("Still there?") && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      server.Kill();
    });
    EXPECT_TRUE(kvtest::PumpQueueUntil([&] { return told > 0 && answer != 0; }));
    ending.join();
    worker.join();
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_TRUE(kvp::DisplayLost());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toldOn, kvp::GuiThreadId());

    // Later boxes answer at once, as cancelled; windows go on in memory.
    EXPECT_EQ(::MessageBox(top.m_hWnd, "Quit?", "Box", MB_YESNO | MB_ICONQUESTION), IDCANCEL);
    Solid later(RGB(255, 0, 0));
    ASSERT_TRUE(later.CreateEx(0, SolidClass(), "Later", WS_POPUP | WS_CAPTION, 300, 200, 120, 80, 0, 0));
    later.ShowWindow(SW_SHOW);
    later.MoveWindow(310, 210, 140, 90, TRUE);
    later.SetWindowText("Renamed");
    ::SetCursor(::LoadCursor(0, IDC_WAIT));
    EXPECT_TRUE(::RegisterHotKey(later.m_hWnd, 1, MOD_CONTROL, VK_F2));
    top.Invalidate();
    EXPECT_TRUE(kvtest::PumpQueueUntil([&] { return later.paints > 0 && top.paints > 1; }));
    EXPECT_EQ(kvp::WindowPixel(later.m_hWnd, 5, 5), RGB(255, 0, 0));
    later.DestroyWindow();
    kvp::headless::Pump();
    EXPECT_EQ(told, 1);

    const auto log = kvp::MessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].result, IDCANCEL);
    EXPECT_EQ(log[1].result, IDCANCEL);
    EXPECT_EQ(log[1].box, 0u) << "a box was made on a display that is gone";
  }
  kvp::CloseDisplay();
  EXPECT_FALSE(kvp::DisplayIsOpen());
  EXPECT_FALSE(kvp::DisplayLost());
}

}  // namespace
