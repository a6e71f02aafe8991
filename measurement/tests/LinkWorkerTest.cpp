// The link worker against the board model: frames, busy polls, aborts, time-outs, refusals, the
// block size, start and recovery.
#include "CommandSet.h"
#include "LinkFixture.h"
#include "LinkRequest.h"

#include <kvtest/ProcessThreads.h>


#include <cstring>

#include <kv310/ResultCodes.h>
#include <vector>

namespace kv310::testing {
namespace {

using sim::Bytes;
using sim::FaultKind;

// Each test drives the fixture's link through m_link and the board model; a case loop reuses the
// same link, so every case clears the board log first.
class LinkWorkerTest : public LinkFixture {};

// at() throws when fewer requests were logged, so a missing request fails the test instead of
// reading past the log.
Bytes Payloads(const sim::BoardModel& board, size_t i) { return board.RequestPayloads().at(i); }

TEST_F(LinkWorkerTest, SendsPayloadsOfOneTo4096BytesAndRefusesOthersWithNothingSent) {
  struct Case {
    int size;
    bool sent;
  } cases[] = {{2, true}, {4096, true}, {0, false}, {4097, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Board().ClearLog();
    // The buffer always holds 4097 bytes so that the oversized case has data behind it; the first
    // two bytes form the same status request that RefusedSendNeverYieldsThePreviousReply
    // exchanges.
    std::vector<uint8_t> payload(4097, 0x5A);
    payload[0] = 0x02;
    payload[1] = 0x02;
    // Send returns the count it queued, or 0 when it refuses: sizes 2 and 4096 go out whole, while
    // 0 and 4097 fall outside the one-to-4096 range.
    EXPECT_EQ(m_link->Send(payload.data(), c.size, 0), c.sent ? c.size : 0);
    m_link->WaitIdle();
    EXPECT_EQ(m_link->GetState(), kStateIdle);
    const auto requests = Board().RequestPayloads();
    if (c.sent) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0], Bytes(payload.begin(), payload.begin() + c.size));
    } else {
      EXPECT_TRUE(requests.empty());
    }
    // The board model saw no malformed frame, even for the 4096-byte payload.
    EXPECT_EQ(Board().Link().badFrames, 0);
  }
}

TEST_F(LinkWorkerTest, BusyReplyIsPolledAfter100MsWithAFreshTimeOut) {
  Board().Update([](sim::BoardScenario& s) {
    s.busy[0xC1] = {1, true};
    s.faultOnRequest[2] = {FaultKind::Silence};  // the poll is never answered
  });
  // Timeline: the request goes out at start, the poll at start + 100, and the poll's own 700 ms
  // window ends at start + 800. If the poll had kept the request's window, the time-out would fire
  // at start + 700, before the 799 ms advanced here.
  const uint64_t start = kvp::ClockNowMs();
  ProbeDescriptor probe{};
  auto result = InBackground([&] { return GetChannelProbe(0, &probe); });

  AdvanceWhenWaiting(100);  // the pause before the poll
  AdvanceWhenWaiting(699);  // the poll's own 700 ms window, not the request's, is running
  EXPECT_FALSE(Ready(result));
  AdvanceWhenWaiting(1);
  EXPECT_EQ(result.get(), kLinkTimeout);

  const auto log = Board().Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].payload, (Bytes{0xC1, 0x00}));
  EXPECT_EQ(log[0].timeMs, start);
  ASSERT_EQ(log[1].payload.size(), 2u);
  EXPECT_EQ(log[1].payload[0], 0xFD);
  EXPECT_EQ(log[1].payload[1], log[0].reply.at(1)) << "the poll carries the busy reply's token";
  EXPECT_EQ(log[1].timeMs, start + 100);
  EXPECT_EQ(kvp::ClockNowMs(), start + 800);
}

TEST_F(LinkWorkerTest, BusyPollsEndWithTheFinalReply) {
  // Three busy replies, the first to the request itself. Polls 1 and 2 are answered busy and poll
  // 3 gets the final reply, so each of the three polls needs its own 100 ms pause.
  Board().Update([](sim::BoardScenario& s) { s.busy[0xC1] = {3, false}; });
  ProbeDescriptor probe{};
  auto result = InBackground([&] { return GetChannelProbe(1, &probe); });
  for (int poll = 0; poll < 3; ++poll) AdvanceWhenWaiting(100);
  EXPECT_EQ(result.get(), kOk);
  EXPECT_EQ(probe.kind, 1);
  EXPECT_EQ(Board().CountRequests(0xFD), 3u);
}

TEST_F(LinkWorkerTest, AbortReadIsTakenOnlyDuringAnAbortableBusyAndSendsTheAbortFrameNext) {
  struct Case {
    bool abortable;
    bool taken;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abortable);
    Board().ClearLog();
    Board().Update([&](sim::BoardScenario& s) { s.busy[0xC1] = {3, c.abortable}; });
    EXPECT_FALSE(m_link->AbortRead()) << "nothing pending";
    const uint8_t request[2] = {0xC1, 0x00};
    ASSERT_EQ(m_link->Send(request, 2, 0), 2);
    while (kvp::ClockTimedWaiters() == 0) std::this_thread::yield();  // the worker pauses before its poll
    // AbortRead answers at once: true only when the pending busy allows an abort, and false leaves
    // the request to poll to its end.
    EXPECT_EQ(m_link->AbortRead(), c.taken);
    if (c.taken) {
      AdvanceWhenWaiting(100);  // poll 1 is answered busy; the abort goes out at once after it
      m_link->WaitIdle();
      const auto requests = Board().RequestPayloads();
      // Request, one busy poll, then the abort frame: the abort replaces any further poll.
      ASSERT_EQ(requests.size(), 3u);
      EXPECT_EQ(requests[1][0], 0xFD);
      EXPECT_EQ(requests[2], (Bytes{0x05}));
    } else {
      for (int poll = 0; poll < 3; ++poll) AdvanceWhenWaiting(100);
      m_link->WaitIdle();
      EXPECT_EQ(Board().CountRequests(0x05), 0u);
    }
    EXPECT_EQ(m_link->GetState(), kStateIdle);
    // Once the worker is idle, nothing is pending to abort.
    EXPECT_FALSE(m_link->AbortRead());
  }
}

TEST_F(LinkWorkerTest, FailedRequestsLeaveTheLinkInErrorUntilRecover) {
  struct Case {
    FaultKind fault;
    int linkError;
    int code;
  } cases[] = {
      {FaultKind::Silence, kErrorTimeout, kLinkTimeout},
      {FaultKind::Nack, kErrorRefused, kLinkError},
      {FaultKind::Malformed, kErrorFormat, kLinkError},
      {FaultKind::EmptyEvent, kErrorNoData, kLinkError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linkError);
    Board().ClearLog();
    Board().Update([&](sim::BoardScenario& s) { s.commandFaults[0xC1] = {{c.fault}, 1}; });
    const uint64_t start = kvp::ClockNowMs();
    ProbeDescriptor probe{};
    auto result = InBackground([&] { return GetChannelProbe(0, &probe); });
    if (c.fault == FaultKind::Silence) {
      AdvanceWhenWaiting(699);
      EXPECT_FALSE(Ready(result));
      AdvanceWhenWaiting(1);
    }
    EXPECT_EQ(result.get(), c.code);
    // Only the silent board costs time, the full 700 ms window; a NACK, a malformed reply and an
    // empty event fail as soon as they arrive.
    EXPECT_EQ(kvp::ClockNowMs() - start, c.fault == FaultKind::Silence ? 700u : 0u);
    EXPECT_EQ(m_link->GetState(), kStateError);
    EXPECT_EQ(m_link->GetLastError(), c.linkError);

    // Refused until recovered: nothing reaches the board, and instruments see the link as busy.
    const uint8_t request[2] = {0xC1, 0x00};
    EXPECT_EQ(m_link->Send(request, 2, 0), 0);
    int code = 0;
    EXPECT_FALSE(CheckLinkReady(&code));
    EXPECT_EQ(code, kLinkBusy);
    // Still one 0xC1 on the board: the refused Send reached nothing.
    EXPECT_EQ(Board().CountRequests(0xC1), 1u);

    const int initsBefore = Board().Link().initCalls;
    // Recover calls the link library's Init again, then resends the block size (0x40 = 64).
    EXPECT_EQ(m_link->Recover(), kStateIdle);
    EXPECT_EQ(Board().Link().initCalls, initsBefore + 1);
    EXPECT_EQ(Board().RequestPayloads().back(), (Bytes{0x01, 0x40})) << "recovery sets the block size again";
    EXPECT_EQ(GetChannelProbe(0, &probe), kOk);
    EXPECT_EQ(m_link->Recover(), kStateIdle) << "a link without error is left alone";
  }
}

// A board that stays busy: a request whose busy replies allow an abort (a measurement waiting for
// its trigger, which its caller ends with AbortRead) is polled 600 times; one whose replies forbid
// the abort, which nobody can end, 20 times (two seconds). Either then fails with a time-out.
TEST_F(LinkWorkerTest, BoardThatStaysBusyEndsWithATimeOutAfterTheBoundOfItsKind) {
  struct Case {
    const char* name;
    bool abortable;
    int polls;
  } cases[] = {
      {"abortable: 600 polls", true, CComPortRaw::kMaxBusyPolls},
      {"held without abort: 20 polls", false, CComPortRaw::kMaxHeldPolls},
  };
  // Pins the held bound so that the "two seconds" in the comment above stays true.
  ASSERT_EQ(CComPortRaw::kMaxHeldPolls, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board().ClearLog();
    // The previous case left the link in time-out error, which refuses every send until Recover.
    ASSERT_EQ(m_link->Recover(), kStateIdle);
    Board().Update([&](sim::BoardScenario& s) { s.busy[0xC1] = {100000, c.abortable}; });
    const uint64_t start = kvp::ClockNowMs();
    ProbeDescriptor probe{};
    auto result = InBackground([&] { return GetChannelProbe(0, &probe); });
    AdvanceUntilReady(result, 100);
    EXPECT_EQ(result.get(), kLinkTimeout);
    EXPECT_EQ(m_link->GetLastError(), kErrorTimeout);
    EXPECT_EQ(Board().CountRequests(0xFD), static_cast<size_t>(c.polls));
    // Every poll follows a 100 ms pause, and one more pause follows the last busy reply: 600 polls
    // take 60100 ms, 20 polls take 2100 ms.
    EXPECT_EQ(kvp::ClockNowMs() - start, static_cast<uint64_t>(c.polls + 1) * 100);
  }
}

TEST_F(LinkWorkerTest, DestroyingTheLinkEndsAnEndlessBusyPoll) {
  Board().Update([](sim::BoardScenario& s) { s.busy[0xC1] = {100000, false}; });
  const uint8_t request[2] = {0xC1, 0x00};
  ASSERT_EQ(m_link->Send(request, 2, 0), 2);
  CComPort* link = m_link;
  // The fixture loses its handle so that it neither uses nor deletes the link a second time.
  SetLink(nullptr);
  m_link = nullptr;
  // Deleting runs in the background because it waits for the worker, and the worker's pauses only
  // end while the simulated clock is advanced.
  auto destroyed = InBackground([link] { delete link; });
  AdvanceUntilReady(destroyed, 100);
  destroyed.get();
  // Fewer polls than the abortable bound shows the destructor cut the polling short.
  EXPECT_LT(Board().CountRequests(0xFD), static_cast<size_t>(CComPortRaw::kMaxBusyPolls));
  EXPECT_EQ(Board().Link().deinitCalls, 1) << "the link library was stopped";
}

TEST_F(LinkWorkerTest, RefusedSendNeverYieldsThePreviousReply) {
  uint8_t reply[20];
  int received = -1;
  const uint8_t status[2] = {0x02, 0x02};
  // A successful exchange first fills reply, so a refused exchange that left received at that old
  // length would be visible.
  ASSERT_EQ(ExchangeWithBoard(status, 2, 0, reply, sizeof reply, &received), kOk);
  EXPECT_GE(received, 3);
  for (int size : {0, 4097}) {
    std::vector<uint8_t> payload(4097, 0x02);
    received = -1;
    // Sizes 0 and 4097 are refused with kBadReply and a received count of 0, whatever the buffer
    // still holds.
    EXPECT_EQ(ExchangeWithBoard(payload.data(), size, 0, reply, sizeof reply, &received), kBadReply) << size;
    EXPECT_EQ(received, 0);
  }
}

class LinkStartTest : public LinkFixture {
 protected:
  // These tests open and start the link themselves.
  bool StartsLink() const override { return false; }
};

TEST_F(LinkStartTest, SerialBlockSizeComesFromTheRegistryModulo241) {
  struct Case {
    int64_t value;  // -1 = missing
    int size;
  } cases[] = {{-1, 64}, {0, 64}, {241, 64}, {300, 59}, {240, 240}, {1, 1}, {482, 64}};
  OpenLink();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetSerialBlockSizeValue(c.value);
    Board().ClearLog();
    ASSERT_EQ(m_link->Start(), kStateIdle);
    ASSERT_EQ(Board().RequestPayloads().size(), 1u);
    // Start sends exactly one request: command 0x01 carrying the size.
    EXPECT_EQ(Payloads(Board(), 0), (Bytes{0x01, static_cast<uint8_t>(c.size)}));
    EXPECT_EQ(Board().Link().serialBlocksize, c.size);
  }
}

TEST_F(LinkStartTest, StartStopAndFailedStarts) {
  OpenLink();
  int code = 0;
  EXPECT_FALSE(CheckLinkReady(&code));
  EXPECT_EQ(code, kLinkNotStarted);

  // A link library whose Init fails leaves the link ready, and it can be started again.
  Board().Update([](sim::BoardScenario& s) { s.linkInitResult = -5; });
  // A failed Init leaves the link ready and sends nothing, so Start can be called again.
  EXPECT_EQ(m_link->Start(), kStateReady);
  EXPECT_TRUE(Board().RequestPayloads().empty());
  Board().Update([](sim::BoardScenario& s) { s.linkInitResult = 0; });
  EXPECT_EQ(m_link->Start(), kStateIdle);
  EXPECT_EQ(Board().Link().lastInitKey, "Software\\KELO\\Kv310");
  EXPECT_TRUE(CheckLinkReady(&code));

  // A board that does not answer the block size leaves the started link in error.
  Board().Update([](sim::BoardScenario& s) { s.commandFaults[0x01] = {{FaultKind::Silence}, 1}; });
  auto started = InBackground([&] { return m_link->Start(); });
  // The block-size request waits 700 + 1500 = 2200 ms, so the link is still starting after 2199
  // ms.
  AdvanceWhenWaiting(2199);
  EXPECT_FALSE(Ready(started)) << "the block size gets 1500 ms on top of the 700";
  AdvanceWhenWaiting(1);
  EXPECT_EQ(started.get(), kStateError);

  // Stop from error and Stop from ready both end in the ready state.
  EXPECT_EQ(m_link->Stop(), kStateReady);
  EXPECT_EQ(m_link->Stop(), kStateReady) << "a ready link stays ready";
  EXPECT_EQ(m_link->GetState(), kStateReady);
}

TEST_F(LinkStartTest, WithoutALinkLibraryNothingWorks) {
  struct Case {
    const char* dll;
  } cases[] = {{""}, {"no_such_link.dll"}, {"Kv310core_missing.dll"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dll);
    SetLinkLibrary(c.dll);
    OpenLink();
    EXPECT_EQ(m_link->GetState(), kStateNoLibrary);
    EXPECT_EQ(m_link->Start(), kStateNoLibrary);
    int code = 0;
    EXPECT_FALSE(CheckLinkReady(&code));
    EXPECT_EQ(code, kNoLink);
    CloseLink();
  }
  int code = 0;
  EXPECT_FALSE(CheckLinkReady(&code));
  EXPECT_EQ(code, kNoLink) << "no link object";
  // With no link object at all, TakeLinkError still reports kNoLink and returns true.
  EXPECT_TRUE(TakeLinkError(&code));
  EXPECT_EQ(code, kNoLink);
}

TEST_F(LinkStartTest, BoardNameFromTheInformationRecord) {
  struct Case {
    uint16_t boardId;
    const char* board;
    const char* firmware;
    int maxLength;
    const char* name;
  } cases[] = {
      {1, "KV31", "V2.1", 14, "V2.1 (KV31)"},
      {1, "KV310", "V2.10.345", 14, "V2.10.345 (KV3"},  // unterminated fields are read within their width
      {1, "KV31", "V2.1", 4, "V2.1"},
      {0, "KV31", "V2.1", 14, ""},
  };
  OpenLink();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board().Update([&](sim::BoardScenario& s) {
      s.hwSwInfo.boardId = c.boardId;
      sim::SetHwSwText(s.hwSwInfo.boardName, c.board);
      sim::SetHwSwText(s.hwSwInfo.firmwareText, c.firmware);
    });
    ASSERT_EQ(m_link->Start(), kStateIdle);
    char name[32];
    // Filling the buffer with 'x' makes EXPECT_STREQ fail whenever GetBoardName writes no
    // terminator.
    std::memset(name, 'x', sizeof name);
    m_link->GetBoardName(name, c.maxLength);
    EXPECT_STREQ(name, c.name);
  }
}

TEST_F(LinkStartTest, UnloadEndsALinkTheCallerLeftOpen) {
  struct Case {
    const char* dll;
    bool start;
  } cases[] = {{"", false}, {"zlinksim.dll", false}, {"zlinksim.dll", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dll);
    SetLinkLibrary(c.dll);
    // Detaching before counting threads takes the baseline without any link worker.
    LibraryDetach();
    const size_t threads = kvtest::ThreadsOfProcess();
    const int deinits = Board().Link().deinitCalls;
    LibraryAttach();
    OpenLink();
    if (c.start) {
      ASSERT_EQ(m_link->Start(), kStateIdle);
    }
    // The local handle is dropped, so only the unload can end the link.
    m_link = nullptr;  // left for the unload
    LibraryDetach();
    EXPECT_EQ(Link(), nullptr);
    EXPECT_EQ(kvtest::ThreadsSettledAt(threads), threads) << "the link worker has ended";
    // Deinit runs only for a link that was started; an opened-only link has nothing to stop.
    EXPECT_EQ(Board().Link().deinitCalls, deinits + (c.start ? 1 : 0));
    LibraryAttach();
  }
}

}  // namespace
}  // namespace kv310::testing

namespace kv310::testing {
namespace {

// A link whose trace hooks keep what they are given.
class TracingLink : public CComPortRaw {
 public:
  TracingLink() : CComPortRaw(kLinkRegistryKey, kLinkBaseTimeoutMs) {}
  ~TracingLink() override = default;
  // Returning true opens the trace, so TraceWrite receives the link's lines from Start onward.
  bool TraceOpen() override { return true; }
  // Each line is stored as its level, a space, then the text, matching the expected strings below.
  void TraceWrite(const char* text, int level) override {
    // TraceWrite can run on the link worker while the test reads Lines, so both take the lock.
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(std::to_string(level) + " " + text);
  }
  // Returns a copy taken under the lock, so the caller never holds the live vector.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock);
    return lines;
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

TEST_F(LinkStartTest, TraceHooksHearTheLinksStory) {
  TracingLink link;
  EXPECT_TRUE(link.Lines().empty()) << "nothing is traced before the start opens the trace";
  Board().Update([](sim::BoardScenario& s) { s.commandFaults[0xC1] = {{FaultKind::Nack}, 1}; });
  ASSERT_EQ(link.Start(), kStateIdle);
  const uint8_t request[2] = {0xC1, 0x00};
  link.Send(request, 2, 0);
  link.WaitIdle();
  // This zero-length send is refused without a trace line: the expected story goes straight from
  // the NACK to the recovery's Clear.
  link.Send(request, 0, 0);
  EXPECT_EQ(link.Recover(), kStateIdle);
  EXPECT_EQ(link.Stop(), kStateReady);
  const std::vector<std::string> expected = {
      "4 Communication DLL: zlinksim.dll",
      "3 Start",
      "3 Started OK",
      "4 Block size: 64 (default)",
      "1 Tx: 01 40 (2 bytes)",
      "1 Rx: 01 00 (2 bytes)",
      "1 Tx: C1 00 (2 bytes)",
      "2 Comm error: NACK",
      "3 Clear",
      "3 Restarted OK",
      "4 Block size: 64 (default)",
      "1 Tx: 01 40 (2 bytes)",
      "1 Rx: 01 00 (2 bytes)",
      "3 Stop",
  };
  std::vector<std::string> lines = link.Lines();
  // The library's version line depends on the build; the board line on the scenario.
  std::erase_if(lines, [](const std::string& l) {
    // rfind with position 0 matches only at the start, so it acts as a prefix test for the lines
    // whose text varies.
    return l.rfind("4 Version: ", 0) == 0 || l.rfind("4 Board: ", 0) == 0 || l.rfind("4 Firmware: ", 0) == 0;
  });
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kv310::testing
