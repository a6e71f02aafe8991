// The COM port semantics on a virtual port, timed on the virtual clock: read time-outs, modem
// lines reaching the peer with time stamps, purge, exclusive open, pacing.
#include <platform/clock.h>
#include <platform/fileio.h>
#include <platform/serial.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <kvtest/PlatformGlobals.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One change of the modem lines as the peer saw it: both line states after the change and the
// clock time passed with it.
struct LineEvent {
  bool dtr, rts;
  uint64_t timeMs;
};

// Keeps everything the port hands its peer so the tests can check it afterwards; every record but
// lastBaud is guarded by mu, so the test thread can read them while the port calls in.
class RecordingPeer : public kvp::SerialPeer {
 public:
  void OnOpen(kvp::SerialHost* h) override {
    std::lock_guard lock(mu);
    // Push needs an open port: host is null before OnOpen and again after OnClose.
    host = h;
  }
  void OnClose() override {
    std::lock_guard lock(mu);
    host = nullptr;
  }
  void OnBytes(std::span<const uint8_t> b, uint64_t) override {
    std::lock_guard lock(mu);
    received.insert(received.end(), b.begin(), b.end());
  }
  void OnModemLines(bool dtr, bool rts, uint64_t t) override {
    std::lock_guard lock(mu);
    lines.push_back({dtr, rts, t});
  }
  void OnPurge(DWORD flags, uint64_t) override {
    std::lock_guard lock(mu);
    purges.push_back(flags);
  }
  // No lock here: lastBaud is atomic, and the test reads it without taking mu.
  void OnConfig(DWORD baud, BYTE, BYTE, BYTE) override { lastBaud = baud; }
  void Push(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mu);
    host->PushToHost(bytes);
  }

  std::mutex mu;
  kvp::SerialHost* host = nullptr;
  std::vector<uint8_t> received;
  std::vector<LineEvent> lines;
  std::vector<DWORD> purges;
  std::atomic<DWORD> lastBaud{0};
};

// The number of the virtual port every fixture test registers and opens as "\\.\COM41".
constexpr int kPort = 41;

// Each test starts with port 41 registered to a fresh RecordingPeer, opened overlapped with the
// read time-outs below, and an event it reuses for its reads.
class VirtualPortTest : public kvtest::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    peer = std::make_shared<RecordingPeer>();
    kvp::RegisterVirtualComPort(kPort, peer);
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // Interval 20 ms, total 1 ms per byte plus 1000 ms, no write time-out: a 4-byte read ends at
    // the latest 4 × 1 + 1000 = 1004 ms after it starts.
    COMMTIMEOUTS t{20, 1, 1000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &t));
    event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    CloseHandle(event);
    // A test may close the port itself and open it again; only a handle still open is closed here.
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    kvp::UnregisterVirtualComPort(kPort);
    VirtualClockTest::TearDown();
  }
  HANDLE Open(DWORD flags = FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING) {
    return CreateFile("\\\\.\\COM41", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, 0);
  }
  // Advances the clock and waits until the port's thread has handled it and waits again.
  void Advance(uint64_t ms) {
    kvp::ClockAdvance(ms);
    // The loop yields until ClockTimedWaiters reports a timed waiter, bounded by ten seconds of
    // real time so a port thread that never sleeps again fails the expectations rather than
    // hanging the run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kvp::ClockTimedWaiters() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  }
  void StartRead(DWORD n) {
    ov = OVERLAPPED{};
    ov.hEvent = event;
    // The read must be queued, not completed at once: a test that leaves bytes waiting would fail
    // here.
    ASSERT_FALSE(ReadFile(port, buffer, n, nullptr, &ov));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  DWORD Result() {
    DWORD n = 0;
    // TRUE makes this block until the port completes the request, so a test can end a read by a
    // last ClockAdvance without waiting for the thread.
    EXPECT_TRUE(GetOverlappedResult(port, &ov, &n, TRUE));
    return n;
  }

  std::shared_ptr<RecordingPeer> peer;
  HANDLE port = INVALID_HANDLE_VALUE;
  HANDLE event = 0;
  OVERLAPPED ov{};
  uint8_t buffer[4096] = {};
};

// Traces: 1003 ms leaves the read pending and 1 more reaches 1004, ending it empty; bytes at 10
// and 25 ms are 15 ms apart, inside the interval, and the read ends 21 ms after the last; the
// trickle's bytes at 0, 20 and 40 ms never exceed the interval, so 40 + 964 = 1004 ends it with 3.
TEST_F(VirtualPortTest, ReadTimeouts) {
  // Read of 4 bytes with interval 20, 1 ms per byte + 1000 ms.
  struct Step {
    uint64_t advanceMs;   // before the step
    int pushBytes;        // then pushed
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool pendingAfterSteps;  // still outstanding after the steps
    uint64_t finalAdvance;   // then advanced
    DWORD bytes;             // and completed with
  } cases[] = {
      {"all bytes arrive", {{0, 4}}, false, 0, 4},
      {"nothing within the total", {{1003, 0}}, true, 1, 0},
      {"interval counts only after the first byte", {{500, 0}}, true, 504, 0},
      {"interval ends a started read", {{0, 2}, {20, 0}}, true, 1, 2},
      {"gaps within the interval keep it going", {{10, 1}, {15, 1}, {20, 0}}, true, 1, 2},
      {"total ends a trickle", {{0, 1}, {20, 1}, {20, 1}}, true, 964, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one port: clearing the input first keeps bytes from an earlier case out of
    // this one.
    PurgeComm(port, PURGE_RXCLEAR);
    StartRead(4);
    for (const auto& s : c.steps) {
      if (s.advanceMs) Advance(s.advanceMs);
      if (s.pushBytes) peer->Push(std::vector<uint8_t>(s.pushBytes, 0x5A));
    }
    if (c.pendingAfterSteps) {
      // Lets the port's thread handle the last pushes and go back to sleep before the request is
      // checked as still pending.
      Advance(0);
      EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
    }
    if (c.finalAdvance) kvp::ClockAdvance(c.finalAdvance);
    EXPECT_EQ(Result(), c.bytes);
  }
}

// The bytes are 30 ms old when the read starts, yet the read only ends 21 ms after its own start,
// not at once; buffer[1] == 2 checks that they arrived in order.
TEST_F(VirtualPortTest, BytesWaitingBeforeAReadCountFromItsStart) {
  peer->Push({1, 2});
  kvp::ClockAdvance(30);  // older than the interval, but the read had not started
  StartRead(4);
  Advance(0);
  EXPECT_FALSE(HasOverlappedIoCompleted(&ov));  // both taken, waiting for two more
  Advance(20);
  EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
  kvp::ClockAdvance(1);
  EXPECT_EQ(Result(), 2u);
  EXPECT_EQ(buffer[1], 2);
}

// Bytes are read in the order they came, whole, across long streams that arrive while earlier
// bytes are still being read: a type byte, a length byte and a block at a time, as the block
// protocol reads, and in larger pieces.
TEST_F(VirtualPortTest, LongStreamsAreReadInTheOrderTheyCame) {
  // Values run 1 to 250 and start over, so a byte lost, doubled or moved shows in the final
  // compare; the twelve batches of 1500 + 97 × batch bytes make 24402 bytes in all.
  std::vector<uint8_t> sent, read;
  uint8_t next = 0;
  size_t waiting = 0;
  const DWORD pieces[] = {1, 1, 65, 512, 7, 1, 300};
  size_t piece = 0;
  for (int batch = 0; batch < 12; ++batch) {
    std::vector<uint8_t> bytes(1500 + 97 * batch);
    for (uint8_t& b : bytes) b = next = static_cast<uint8_t>((next + 1) % 251);
    sent.insert(sent.end(), bytes.begin(), bytes.end());
    peer->Push(bytes);
    waiting += bytes.size();
    // Leave some of every batch for the next to arrive behind.
    while (waiting > 600) {
      const DWORD n = pieces[piece++ % std::size(pieces)];
      ov = OVERLAPPED{};
      ov.hEvent = event;
      DWORD got = 0;
      // With enough bytes waiting, ReadFile completes at once, returning TRUE with the full count
      // in got.
      ASSERT_TRUE(ReadFile(port, buffer, n, &got, &ov)) << "bytes waiting: the read completes at once";
      ASSERT_EQ(got, n);
      read.insert(read.end(), buffer, buffer + got);
      waiting -= got;
    }
  }
  while (waiting > 0) {
    // Draining the rest in pieces no larger than the 4096-byte buffer.
    const DWORD n = static_cast<DWORD>(std::min<size_t>(waiting, sizeof buffer));
    ov = OVERLAPPED{};
    ov.hEvent = event;
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(port, buffer, n, &got, &ov));
    read.insert(read.end(), buffer, buffer + got);
    waiting -= got;
  }
  EXPECT_EQ(read, sent);
}

// Four events exactly: SETDTR and SETRTS at t0, CLRDTR at t0 + 20, and SetCommState at t0 + 25
// dropping only RTS; DTR_CONTROL_DISABLE finds DTR already low and must report nothing.
TEST_F(VirtualPortTest, ModemLinesReachThePeerWithTimeStamps) {
  const uint64_t t0 = kvp::ClockNowMs();
  EscapeCommFunction(port, SETDTR);
  EscapeCommFunction(port, SETRTS);
  kvp::ClockAdvance(20);
  EscapeCommFunction(port, CLRDTR);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 250000;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  kvp::ClockAdvance(5);
  ASSERT_TRUE(SetCommState(port, &dcb));  // drops RTS
  // The lock is held to the end of the test while the records are read.
  std::lock_guard lock(peer->mu);
  ASSERT_EQ(peer->lines.size(), 4u);
  const LineEvent expected[] = {{true, false, t0}, {true, true, t0}, {false, true, t0 + 20}, {false, false, t0 + 25}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(peer->lines[i].dtr, expected[i].dtr) << i;
    EXPECT_EQ(peer->lines[i].rts, expected[i].rts) << i;
    EXPECT_EQ(peer->lines[i].timeMs, expected[i].timeMs) << i;
  }
  EXPECT_EQ(peer->lastBaud, 250000u);
}

// The read of 8 has taken the three bytes when the purge aborts it; the 7 pushed next is dropped
// by the second purge, so the read of 1 gets the 9, and each PurgeComm call reaches the peer once.
TEST_F(VirtualPortTest, PurgeDropsInputAndAbortsRequests) {
  peer->Push({1, 2, 3});
  StartRead(8);  // takes the three bytes and waits for more
  PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  DWORD n = 0;
  EXPECT_FALSE(GetOverlappedResult(port, &ov, &n, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  peer->Push({7});
  PurgeComm(port, PURGE_RXCLEAR);
  StartRead(1);
  peer->Push({9});
  EXPECT_EQ(Result(), 1u);
  EXPECT_EQ(buffer[0], 9);
  std::lock_guard lock(peer->mu);
  EXPECT_EQ(peer->purges.size(), 2u);
}

// A read and a write outstanding at once: the write completes while the read still waits, and the
// read then completes with the bytes pushed afterwards.
TEST_F(VirtualPortTest, ReadAndWriteOutstandingTogether) {
  StartRead(2);
  OVERLAPPED wov{};
  wov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  const uint8_t out[3] = {0xA, 0xB, 0xC};
  if (!WriteFile(port, out, 3, &written, &wov)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  ASSERT_TRUE(GetOverlappedResult(port, &wov, &written, TRUE));
  EXPECT_EQ(written, 3u);
  peer->Push({0x10, 0x11});
  EXPECT_EQ(Result(), 2u);
  CloseHandle(wov.hEvent);
  std::lock_guard lock(peer->mu);
  EXPECT_EQ(peer->received, std::vector<uint8_t>(out, out + 3));
}

// A second open of a held port is refused as in use, a number never registered is not found, and
// closing with a read pending completes it as aborted, with the code in ov.Internal.
TEST_F(VirtualPortTest, OpenIsExclusiveAndCloseAbortsARead) {
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFile("\\\\.\\COM42", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  StartRead(1);
  CloseHandle(port);
  EXPECT_TRUE(HasOverlappedIoCompleted(&ov));
  EXPECT_EQ(ov.Internal, static_cast<ULONG_PTR>(ERROR_OPERATION_ABORTED));
  port = Open();
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  std::lock_guard lock(peer->mu);
  // Opening again gives the peer a host once more, after OnClose had cleared it.
  EXPECT_NE(peer->host, nullptr);
}

class VirtualPortPacing : public kvtest::VirtualClockTest {};

TEST_F(VirtualPortPacing, BytesTakeTheirTimeOnTheLine) {
  auto peer = std::make_shared<RecordingPeer>();
  // A port registered with VirtualPortOptions{true}, opened overlapped without
  // FILE_FLAG_NO_BUFFERING.
  kvp::RegisterVirtualComPort(43, peer, kvp::VirtualPortOptions{true});
  HANDLE port = CreateFile("\\\\.\\COM43", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, 0);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  GetCommState(port, &dcb);
  dcb.BaudRate = 115200;  // 10 bits a byte: 1152 bytes take 100 ms
  SetCommState(port, &dcb);
  // All read time-outs zero: the read waits for its full count with no time limit, so only the
  // line's pacing decides when it ends.
  COMMTIMEOUTS t{0, 0, 0, 0, 0};
  SetCommTimeouts(port, &t);
  std::vector<uint8_t> buf(1152);
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_FALSE(ReadFile(port, buf.data(), 1152, nullptr, &ov));
  peer->Push(std::vector<uint8_t>(1152, 0x33));
  // One millisecond short of the 100 ms the bytes take: once the thread sleeps again, the read
  // must still be pending; the last millisecond then completes it with all 1152.
  kvp::ClockAdvance(99);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kvp::ClockTimedWaiters() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
  kvp::ClockAdvance(1);
  DWORD n = 0;
  EXPECT_TRUE(GetOverlappedResult(port, &ov, &n, TRUE));
  EXPECT_EQ(n, 1152u);
  CloseHandle(ov.hEvent);
  CloseHandle(port);
  kvp::UnregisterVirtualComPort(43);
}

}  // namespace
