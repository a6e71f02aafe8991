// bin/KV310 with the engine tester on the simulated board, under a private Xvfb, over the serial
// and the USB link: a polled page of the engine tester open (the Advance Meter, the Voltage/Current
// page) and reading, the board's firmware hung busy (the file named by "SimulatedBusyFile" exists:
// every request is held behind busy replies that allow no abort). The window answers (a message
// sent to it is served) within a net of seconds; after its first silence, the page's first attempt
// on the hung board, it is never silent for long, also while the board is tried again after each
// hold-off; the page shows its failure meanwhile. Once the busy file is removed, the page shows its
// reading again (its value field, read from the server's pixels, as before the hang); hung again,
// SIGTERM ends the program with 0.
// With KV_BUSY_TIMES_FILE set, each case appends the longest silence and the longest after the
// first there.
#include <gtest/gtest.h>

#include "MainWindowLayout.h"

#include <enginetester/Motortester.h>

#include <core/Messages.h>

#include <platform/desktop.h>
#include <platform/display.h>

#include <kvtest/ProgramRun.h>
#include <kvtest/Screenshots.h>

// Last: the X11 headers define names (None, Status, Always) that the program's headers use.
#include "EngineTesterProgram.h"

#include "BusyBoardProgram.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using P = CWndMotortester;

using kvtest::UserDesktop;
using kvtest::WaitFor;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

enum class Page { Advance, VoltageCurrent };
const char* Name(Page page) { return page == Page::Advance ? "Advance Meter" : "Voltage/Current"; }

// Where the user clicks on the engine-tester tab to open a page, and where the page's value field
// lies (the advance, the voltage), in screen coordinates, as bin/KV310 lays out its maximised main
// window on a screen of that size.
struct Places {
  CPoint petrol{-1, -1};
  CPoint open{-1, -1};
  CRect field{0, 0, 0, 0};
};

Places FindPlaces(Page page) {
  Places places;
  kvtest::LookAtMainWindow(kScreenWidth, kScreenHeight, [&](CMainWndDlg& main, scope::CWndOscPane*, CWndOsc_ControlPanel*) {
    // Without a board the pane says so when it is opened.
    kvp::SetMessageBoxResponder([](const kvp::MessageBoxCall&) { return IDOK; });
    main.SendMessage(WM_SELECTTAB, 4, 0);
    kvp::headless::Pump();
    auto* pane = dynamic_cast<CWndMotortester*>(main.Pane(4));
    if (pane) {
      pane->SetProbeCheck([](int) { return TRUE; });
      places.petrol = kvtest::Centre(pane->ButtonById(P::kPetrol));
      pane->OnButtonClicked(P::kPetrol);
      const int button = page == Page::Advance ? P::kAdvance : P::kVoltCurrent;
      places.open = kvtest::Centre(pane->ButtonById(button));
      pane->OnButtonClicked(button);
      kvp::headless::Pump();
      CWnd* field = page == Page::Advance
                        ? static_cast<CWnd*>(pane->m_Advance.Field(CMotortesterPolledPanel::ID_VALUE))
                        : static_cast<CWnd*>(&pane->m_VoltCurrent.m_Child[CWndMotortester_VoltageCurrent::ID_VOLTMETER]);
      if (field && field->IsWindowVisible()) field->GetWindowRect(&places.field);
      pane->OnButtonClicked(P::kBack);
    }
    kvp::SetMessageBoxResponder(nullptr);
  });
  return places;
}

using kvtest::kAnsweringMs;
using kvtest::Link;
using kvtest::MeasureSilences;
using kvtest::Silences;

// One bin/KV310 with the engine tester attached to the simulated board (four cylinders at
// 3000 rpm).
class Program : public kvtest::BusyBoardProgram {
 public:
  Program(Link link, const std::string& name, const std::string& display)
      : BusyBoardProgram(link, "etbusy_" + name, display, kvtest::kEngineTesterAt3000Rpm) {}
};

// The first silence is bounded by the link's time-outs (its request and its recovery, about 5 s)
// and over within 8 s of the hang; two hold-offs and their retries fall in the 12 s after it.
// After it, the window is never silent for kAnsweringMs, the bound that tells a loaded machine
// from a retry on the GUI thread.
constexpr int kFirstSilenceSeconds = 8;
constexpr int kAfterFirstSeconds = 12;

TEST(ProgramEngineTesterBusyBoard, APolledPageOnABoardThatStaysBusyKeepsTheWindowAnsweringAndReadsOnceItAnswers) {
  struct Case {
    Link link;
    Page page;
  } cases[] = {{Link::Serial, Page::Advance},
               {Link::Usb, Page::Advance},
               {Link::Serial, Page::VoltageCurrent},
               {Link::Usb, Page::VoltageCurrent}};
  for (const Case& c : cases) {
    const std::string name = std::string(Name(c.link)) + ", " + Name(c.page);
    SCOPED_TRACE(name);
    const Places places = FindPlaces(c.page);
    ASSERT_GE(places.petrol.x, 0);
    ASSERT_GE(places.open.x, 0);
    ASSERT_GT(places.field.Width(), 10);
    UserDesktop x;
    ASSERT_TRUE(x.Ready()) << "no Xvfb";
    Display* dpy = x.keyboard.Connection();
    Program program(c.link, std::string(c.link == Link::Serial ? "serial" : "usb") +
                                (c.page == Page::Advance ? "_advance" : "_voltage"),
                    x.server.Name());
    ASSERT_TRUE(program.Start("mt"));
    ASSERT_TRUE(program.WaitShown()) << "the main window never showed";
    x.keyboard.Click(places.petrol.x, places.petrol.y);
    Pause(1000);
    x.keyboard.Click(places.open.x, places.open.y);

    // The page reads four times a second: its value field shows the same reading twice in a row.
    const auto field = [&] { return kvtest::Grab(dpy, places.field).pixels; };
    std::vector<uint32_t> reading;
    const int requests = program.Requests();
    ASSERT_TRUE(WaitFor(60, [&] { return program.Requests() > requests + 12; })) << "the page does not read";
    ASSERT_TRUE(WaitFor(30, [&] {
      const std::vector<uint32_t> before = field();
      Pause(600);
      reading = field();
      return !reading.empty() && reading == before;
    })) << "the page shows no steady reading";
    const std::string file = std::string("program-et-busy-") + (c.link == Link::Serial ? "serial" : "usb") +
                             (c.page == Page::Advance ? "-advance" : "-voltage");
    EXPECT_TRUE(kvtest::SavePng(kvtest::Grab(dpy, CRect(0, 0, kScreenWidth, kScreenHeight)),
                                kvtest::ScreenshotPath(file + "-reading")));

    // The board hangs: the window answers again and again; after the page's first attempt on the
    // hung board, retrying it (every hold-off) never keeps the window from answering, and the field
    // shows no reading meanwhile.
    program.Hang();
    std::vector<uint32_t> hung;
    const Silences silence = MeasureSilences(program, kFirstSilenceSeconds, kAfterFirstSeconds, [&] {
      hung = field();
      kvtest::SavePng(kvtest::Grab(dpy, CRect(0, 0, kScreenWidth, kScreenHeight)), kvtest::ScreenshotPath(file + "-hung"));
    });
    kvtest::ReportBusyTimes(std::string("engine tester\t") + name + "\tlongest_silence_ms=" + std::to_string(silence.longest));
    kvtest::ReportBusyTimes(std::string("engine tester\t") + name + "\tlongest_silence_after_first_ms=" + std::to_string(silence.afterFirst));
    EXPECT_GE(silence.longest, 0) << "the window never answered";
    EXPECT_LT(silence.longest, 15000) << "the window froze";
    EXPECT_GE(silence.afterFirst, 0) << "the window did not answer after its first silence";
    EXPECT_LT(silence.afterFirst, kAnsweringMs) << "a retry of the board kept the window from answering";
    EXPECT_NE(hung, reading) << "the page shows its reading on the hung board";

    // The board answers again: the page shows its reading again.
    program.Release();
    EXPECT_TRUE(WaitFor(30, [&] { return field() == reading; })) << "the page does not read the board that answers again";

    program.Hang();
    Pause(1000);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Exit(30), 0);
  }
}

}  // namespace
