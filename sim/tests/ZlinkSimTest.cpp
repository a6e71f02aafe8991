// The in-process link library, loaded by name the way the measurement library loads a link.
#include <sim/ZlinkSim.h>

#include <link/LinkBinding.h>

#include <platform/clock.h>
#include <platform/module.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace sim {
namespace {

// Each test loads the link module afresh, binds its link exports and the board hook, and resets
// the board, so knobs, queued replies and counters set by one test do not carry into the next.
class ZlinkSimTest : public testing::Test {
 protected:
  void SetUp() override {
    // By name in the build's bin folder, where the measurement library finds it beside itself.
    const char* bin = std::getenv("KV_BIN_DIR");
    // With KV_BIN_DIR unset, the bare module name goes to LoadLibrary, which then searches its
    // usual paths.
    const std::string name = bin ? std::string(bin) + "/" + kZlinkSimModule : kZlinkSimModule;
    module = LoadLibrary(name.c_str());
    ASSERT_NE(module, 0u) << name;
    ASSERT_TRUE(exports.Bind(module)) << "the seven link exports";
    // The board hook is bound separately from the seven link exports and can be missing on its
    // own, hence its own check.
    const auto boardOf = kvlink::BindExport<ZlinkSimBoardProc>(module, kZlinkSimBoardExport);
    ASSERT_NE(boardOf, nullptr);
    board = boardOf();
    ASSERT_NE(board, nullptr);
    board->Reset();
  }
  void TearDown() override {
    // Deinit is called only when bound, since a failed assertion earlier in SetUp can leave the
    // export set unbound.
    if (exports.Deinit) exports.Deinit();
    // Tests that switch to the virtual clock switch back here, so later tests in the process run
    // on the real clock.
    if (kvp::ClockIsVirtual()) kvp::ClockUseVirtual(false);
    if (module) FreeLibrary(module);
  }
  void Start() {
    // GetEvent is asked only after a successful Init; when Init fails it returns 0, as
    // InitResultComesFromTheScenario shows.
    ASSERT_EQ(exports.Init("Software\\KELO\\Kv310", nullptr), 0);
    event = exports.GetEvent();
    ASSERT_NE(event, 0u);
  }
  // Returns what Write accepted; for the two-byte request {0x02, 0x02} the frame is 7 bytes, so
  // framing adds 5.
  int Send(const Bytes& payload) {
    const Bytes frame = BuildFrame(payload);
    return exports.Write(frame.data(), static_cast<int>(frame.size()));
  }
  // One call drains whatever is queued, up to the buffer size; an empty queue gives empty Bytes.
  Bytes ReadAll() {
    uint8_t buffer[4112];
    const int count = exports.Read(buffer, sizeof buffer);
    return Bytes(buffer, buffer + count);
  }
  // A zero time-out polls without blocking; on the auto-reset event a successful wait consumes the
  // signal, so a second call is false unless another reply arrived.
  bool Signalled() { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

  HMODULE module = 0;
  kvlink::LinkExportSet exports;
  BoardModel* board = nullptr;
  HANDLE event = 0;
};

TEST_F(ZlinkSimTest, OneEventPerReplyAndReadReturnsTheFrame) {
  Start();
  // The reply payload ends with the scenario's hardware byte, which the expected frame below
  // checks.
  board->Update([](BoardScenario& s) { s.hardwareByte = 1; });
  const Bytes request{0x02, 0x02};
  EXPECT_EQ(Send(request), 7);
  EXPECT_TRUE(Signalled());
  EXPECT_FALSE(Signalled());  // auto-reset, set once
  EXPECT_EQ(ReadAll(), BuildFrame(Bytes{0x02, 0x00, 0x01}));
  EXPECT_EQ(ReadAll(), Bytes{});
  EXPECT_EQ(board->RequestPayloads(), std::vector<Bytes>{request});
}

TEST_F(ZlinkSimTest, ReadTakesAtMostWhatTheCallerAsks) {
  Start();
  Send({0xC1, 0x00});
  const Bytes frame = BuildFrame(Bytes{0xC1, 0x00, 3, 3});
  uint8_t part[3];
  // A short read leaves the rest of the frame queued for the next read.
  ASSERT_EQ(exports.Read(part, 3), 3);
  EXPECT_TRUE(std::equal(part, part + 3, frame.begin()));
  EXPECT_EQ(ReadAll(), Bytes(frame.begin() + 3, frame.end()));
}

TEST_F(ZlinkSimTest, BusyThenPollThenReply) {
  Start();
  // One busy reply for command 0x02: the first answer is an 8-byte busy frame with 0xFD at byte 4,
  // and echoing its byte 5 in an 0xFD poll gets the real reply.
  board->Update([](BoardScenario& s) { s.busy[0x02] = {1, true}; });
  Send({0x02, 0x02});
  ASSERT_TRUE(Signalled());
  const Bytes busy = ReadAll();
  ASSERT_EQ(busy.size(), 8u);
  EXPECT_EQ(busy[4], 0xFD);
  Send({0xFD, busy[5]});
  ASSERT_TRUE(Signalled());
  EXPECT_EQ(ReadAll(), BuildFrame(Bytes{0x02, 0x00, 0x00}));
}

TEST_F(ZlinkSimTest, FaultsAsTheHostSeesThem) {
  struct Case {
    FaultKind kind;
    bool event;
    Bytes bytes;
  };
  // Silence sets no event and leaves nothing to read, while EmptyEvent sets the event with nothing
  // to read, so a reader must not assume an event means bytes.
  const Case cases[] = {
      {FaultKind::Nack, true, {0x01, 0x00, 0x00, 0x00, 0xFF, 0x02}},
      {FaultKind::Silence, false, {}},
      {FaultKind::EmptyEvent, true, {}},
      {FaultKind::Malformed, true, {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Each pass replaces the fault for 0x01 with a count of one, so each case meets only its own
    // fault.
    board->Update([&c](BoardScenario& s) { s.commandFaults[0x01] = {Fault{c.kind, FrameDefect::BadEnd}, 1}; });
    Send({0x01, 0x40});
    EXPECT_EQ(Signalled(), c.event);
    EXPECT_EQ(ReadAll(), c.bytes);
  }
}

TEST_F(ZlinkSimTest, DelayedReplyArrivesAtItsDueTimeOnThePlatformClock) {
  Start();
  kvp::ClockUseVirtual(true);
  board->Update([](BoardScenario& s) { s.replyDelayMs = 700; });
  Send({0x02, 0x02});
  Send({0x01, 0x40});  // queued behind the first, in order
  EXPECT_FALSE(Signalled());
  // 699 ms stays short of the 700 ms delay; the 1 ms after it reaches the due time.
  kvp::ClockAdvance(699);
  EXPECT_FALSE(Signalled());
  kvp::ClockAdvance(1);
  // Queued by the advance itself, not later by the delivery thread: the clock cannot move on past
  // the due time (and past a link's reply time-out) before a busy machine lets that thread run.
  ASSERT_TRUE(Signalled());
  // Both were due at the same time and arrive in request order; each complete reply sets the
  // event, so a reader that reads once per event never waits for bytes already there.
  Bytes expected = BuildFrame(Bytes{0x02, 0x00, 0x00});
  const Bytes second = BuildFrame(Bytes{0x01, 0x00});
  expected.insert(expected.end(), second.begin(), second.end());
  Bytes both = ReadAll();
  // Reads again on each further event until both frames are in; the unbounded wait relies on each
  // complete reply setting the event.
  while (both.size() < expected.size() && WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) {
    const Bytes more = ReadAll();
    both.insert(both.end(), more.begin(), more.end());
  }
  EXPECT_EQ(both, expected);
}

TEST_F(ZlinkSimTest, DeinitDropsRepliesThatWereStillDue) {
  Start();
  kvp::ClockUseVirtual(true);
  board->Update([](BoardScenario& s) { s.replyDelayMs = 5000; });
  Send({0x02, 0x02});
  // With a new session started with no delay, advancing 6000 ms passes the old 5000 ms due time;
  // nothing arriving shows the pending reply was dropped, not carried over.
  EXPECT_EQ(exports.Deinit(), 1);
  board->Update([](BoardScenario& s) { s.replyDelayMs = 0; });
  Start();
  kvp::ClockAdvance(6000);
  EXPECT_FALSE(Signalled());
  EXPECT_EQ(ReadAll(), Bytes{});
}

TEST_F(ZlinkSimTest, InitResultComesFromTheScenario) {
  board->Update([](BoardScenario& s) { s.linkInitResult = -17; });
  EXPECT_EQ(exports.Init("Software\\KELO\\Kv310", nullptr), -17);
  EXPECT_EQ(exports.GetEvent(), 0u);
  const Bytes frame = BuildFrame(Bytes{0x01, 0x40});
  // After a failed Init, Write accepts nothing; the same holds after Deinit at the end.
  EXPECT_EQ(exports.Write(frame.data(), static_cast<int>(frame.size())), 0);  // nothing started
  board->Update([](BoardScenario& s) { s.linkInitResult = 0; });
  Start();
  const LinkRecord record = board->Link();
  // Both the failed and the successful Init are counted.
  EXPECT_EQ(record.initCalls, 2);
  EXPECT_EQ(record.lastInitKey, "Software\\KELO\\Kv310");
  EXPECT_EQ(exports.Deinit(), 1);
  EXPECT_EQ(board->Link().deinitCalls, 1);
  EXPECT_EQ(exports.Write(frame.data(), static_cast<int>(frame.size())), 0);
}

TEST_F(ZlinkSimTest, BoardInformationOnlyOnceStarted) {
  HwSwInfo info;
  // The 0xAA fill makes any byte GetHwSwInfo leaves untouched show up in the comparison with
  // zeros.
  std::memset(&info, 0xAA, sizeof info);
  exports.GetHwSwInfo(&info);
  const HwSwInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  Start();
  exports.GetHwSwInfo(&info);
  EXPECT_NE(info.boardId, 0);
  const HwSwInfo expected = board->Scenario().hwSwInfo;
  EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);
}

TEST_F(ZlinkSimTest, SerialBlocksizeIsRecorded) {
  // Needs no Init: the blocksize is echoed and recorded before any session.
  EXPECT_EQ(exports.SetSerialBlocksize(59), 59);
  EXPECT_EQ(board->Link().serialBlocksize, 59);
}

TEST_F(ZlinkSimTest, BrokenRequestFramesAreIgnored) {
  Start();
  const Bytes broken = BuildMalformedFrame(Bytes{0x02, 0x02}, FrameDefect::BadEnd);
  // A broken frame is still reported as fully written; it is only counted in badFrames, never
  // queued as a request.
  EXPECT_EQ(exports.Write(broken.data(), static_cast<int>(broken.size())), static_cast<int>(broken.size()));
  EXPECT_FALSE(Signalled());
  EXPECT_TRUE(board->Requests().empty());
  EXPECT_EQ(board->Link().badFrames, 1);
}

// Knobs are set by name through a C export that returns 0 when applied and -1 for an unknown or
// null name; "silent" 1 installs a fault for all 256 commands and 0 clears them all.
TEST_F(ZlinkSimTest, CControlSetsScenarioKnobs) {
  const auto set = kvlink::BindExport<ZlinkSimSetProc>(module, kZlinkSimSetExport);
  struct Case {
    const char* knob;
    double value;
    bool (*applied)(const BoardScenario&);
  } cases[] = {
      {"engineTester", 1, [](const BoardScenario& s) { return s.engineTesterAttached; }},
      {"identity", 23, [](const BoardScenario& s) { return s.engineTesterIdentity == 23; }},
      {"probe6", 0, [](const BoardScenario& s) { return s.inputProbeCodes[6] == 0; }},
      {"probe9", 300, [](const BoardScenario& s) { return s.inputProbeCodes[9] == 255; }},  // held to a byte
      {"rpm", 3000, [](const BoardScenario& s) { return s.engine.rpm == 3000.0; }},
      {"advance", 12.5, [](const BoardScenario& s) { return s.engine.advanceDegrees == 12.5; }},
      {"dwell", 40, [](const BoardScenario& s) { return s.engine.dwellPercent == 40.0; }},
      {"temperature", 85, [](const BoardScenario& s) { return s.engine.temperatureCelsius == 85.0; }},
      {"probeButton", 1, [](const BoardScenario& s) { return s.engine.probeButton; }},
      {"silent", 1, [](const BoardScenario& s) { return s.commandFaults.size() == 256; }},
      {"silent", 0, [](const BoardScenario& s) { return s.commandFaults.empty(); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.knob, c.value), 0) << c.knob;
    EXPECT_TRUE(c.applied(board->Scenario())) << c.knob;
  }
  // probe9 is accepted but probe10 is not, so probe indexes stop at 9.
  EXPECT_EQ(set("probe10", 1), -1);
  EXPECT_EQ(set("volume", 1), -1);
  EXPECT_EQ(set(nullptr, 1), -1);
}

}  // namespace
}  // namespace sim
