// The locked byte ring: capacity, wrapping, whole frames, and its event.
#include <link/RingBuffer.h>

#include <platform/debug.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The length field is payloadLength - 1, so the whole frame is payloadLength + 5 bytes, which is
// the field + 6 that ReadFrame expects: Frame(3) is 8 bytes with a field of 2.
std::vector<uint8_t> Frame(int payloadLength) {
  std::vector<uint8_t> f{0x01, 0x00, static_cast<uint8_t>((payloadLength - 1) & 0xFF),
                         static_cast<uint8_t>((payloadLength - 1) >> 8)};
  for (int i = 0; i < payloadLength; ++i) f.push_back(static_cast<uint8_t>(i));
  f.push_back(0x02);
  return f;
}

// One slot always stays free, so 8 slots take 7 bytes, and the fill is 7 × 100 / 8 = 87 by integer
// division.
TEST(RingBuffer, HoldsOneByteLessThanItsSize) {
  CRingBuffer ring;
  ASSERT_NE(ring.SetBufferSize(8), nullptr);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ring.WriteBytes(bytes, 8, false), 7);
  EXPECT_EQ(ring.GetDataSize(), 7);
  EXPECT_EQ(ring.WriteBytes(bytes, 1, false), 0);
  // Holds the lock from here to Unlock, as WriteAll needs.
  EXPECT_EQ(ring.LockAndGetFree(), 0);
  EXPECT_EQ(ring.WriteAll(bytes, 1, false), 0);
  ring.Unlock();
  EXPECT_EQ(ring.GetFillPercent(), 87);
}

TEST(RingBuffer, WrapsAtTheEndOfItsStorage) {
  CRingBuffer ring;
  ring.SetBufferSize(8);
  uint8_t scratch[8];
  const uint8_t first[6] = {};
  ring.WriteBytes(first, 6, false);
  // With both positions at 6, the 5 bytes split into 2 at slots 6 and 7 and 3 at slots 0 to 2.
  ring.ReadBytes(scratch, 6);  // both positions now at 6
  const uint8_t bytes[5] = {10, 11, 12, 13, 14};
  EXPECT_EQ(ring.WriteBytes(bytes, 5, false), 5);
  EXPECT_EQ(ring.GetDataSize(), 5);
  EXPECT_EQ(ring.ReadBytes(scratch, 8), 5);
  EXPECT_EQ(std::vector<uint8_t>(scratch, scratch + 5), std::vector<uint8_t>(bytes, bytes + 5));
}

TEST(RingBuffer, FillPercentWithoutStorageIsFull) {
  CRingBuffer ring;
  EXPECT_EQ(ring.GetFillPercent(), 100);
  const uint8_t b = 1;
  // Without storage, a write with notice takes nothing.
  EXPECT_EQ(ring.WriteBytes(&b, 1, true), 0);
}

TEST(RingBuffer, EventOnlyForTakenBytesWithNotice) {
  struct Case {
    int count;
    bool notify;
    bool expectSet;
  } cases[] = {{0, true, false}, {3, false, false}, {3, true, true}};
  for (const auto& c : cases) {
    // A fresh ring for each case, so no event carries over from the case before.
    CRingBuffer ring;
    ring.SetBufferSize(16);
    const uint8_t bytes[3] = {1, 2, 3};
    ring.WriteBytes(bytes, c.count, c.notify);
    EXPECT_EQ(WaitForSingleObject(ring.GetEventHandle(), 0) == WAIT_OBJECT_0, c.expectSet) << c.count << c.notify;
  }
  CRingBuffer ring;
  ring.SetBufferSize(16);
  const uint8_t bytes[3] = {1, 2, 3};
  ring.WriteBytes(bytes, 3, true);
  ring.Clear();  // also resets the event
  EXPECT_EQ(WaitForSingleObject(ring.GetEventHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(ring.GetDataSize(), 0);
}

// The emptied event follows the contents through every way bytes come and go.
TEST(RingBuffer, EmptiedEventIsSetExactlyWhileTheRingHoldsNoBytes) {
  CRingBuffer ring;
  ASSERT_NE(ring.SetBufferSize(16), nullptr);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  uint8_t out[8];
  // Polls with a zero timeout; the emptied event is manual-reset, so the poll does not change it.
  auto emptied = [&] { return WaitForSingleObject(ring.GetEmptiedHandle(), 0) == WAIT_OBJECT_0; };
  const struct {
    const char* what;
    std::function<void()> step;
    bool empty;
  } steps[] = {
      {"new", [] {}, true},
      {"bytes written", [&] { ring.WriteBytes(bytes, 4, false); }, false},
      {"some read", [&] { ring.ReadBytes(out, 3); }, false},
      {"the last read", [&] { ring.ReadBytes(out, 8); }, true},
      {"written under the lock", [&] { ring.LockAndGetFree(); ring.WriteAll(bytes, 4, true); ring.Unlock(); }, false},
      {"cleared", [&] { ring.Clear(); }, true},
      {"written over the end", [&] { ring.WriteBytes(bytes, 4, false); ring.WriteBytes(bytes, 4, false); }, false},
      {"read over the end", [&] { ring.ReadBytes(out, 8); }, true},
      {"a frame written", [&] { auto f = Frame(3); ring.WriteBytes(f.data(), static_cast<int>(f.size()), false); }, false},
      {"the frame read", [&] { ring.ReadFrame(out, 8); }, true},
  };
  // Each step runs on the state the one before left, and the event must agree with GetDataSize
  // after every step.
  for (const auto& s : steps) {
    s.step();
    EXPECT_EQ(emptied(), s.empty) << s.what;
    EXPECT_EQ(ring.GetDataSize() == 0, s.empty) << s.what;
  }
}

TEST(RingBuffer, ReadFrameTakesOnlyWholeFrames) {
  // Length field 10: a frame of 16 bytes.
  const auto frame = Frame(11);
  ASSERT_EQ(frame.size(), 16u);
  struct Case {
    size_t waiting;
    int result;
  } cases[] = {{3, 0}, {15, 0}, {16, 16}, {20, 16}};
  for (const auto& c : cases) {
    CRingBuffer ring;
    ring.SetBufferSize(32);
    auto bytes = frame;
    bytes.resize(c.waiting, 0xEE);
    // Start near the end of the storage so the length field wraps.
    const uint8_t skip[30] = {};
    uint8_t scratch[5000];
    // After 30 bytes in and out of 32 slots, the frame starts at slot 30, so its length bytes land
    // at slots 0 and 1.
    ring.WriteBytes(skip, 30, false);
    ring.ReadBytes(scratch, 30);
    ring.WriteBytes(bytes.data(), static_cast<int>(bytes.size()), false);
    EXPECT_EQ(ring.ReadFrame(scratch, sizeof scratch), c.result) << c.waiting;
    // Whatever ReadFrame did not take stays in the ring: 20 waiting leaves 4, an incomplete frame
    // leaves all.
    EXPECT_EQ(ring.GetDataSize(), static_cast<int>(c.waiting) - c.result) << c.waiting;
    if (c.result) {
      EXPECT_EQ(std::vector<uint8_t>(scratch, scratch + 16), frame);
    }
  }
}

TEST(RingBuffer, FrameLongerThanTheBufferClearsTheRing) {
  std::vector<std::string> trace;
  // Routes trace lines into the vector; the previous sink is put back before the assertions.
  auto previous = kvp::SetDebugSink([&](const std::string& line) { trace.push_back(line); });
  CRingBuffer ring;
  // The ring is large enough to hold the 6-byte header, so only the announced length, far past the
  // 5000-byte destination, can make ReadFrame clear it.
  ring.SetBufferSize(0x8000);
  const uint8_t header[6] = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00};  // announces 65,541 bytes
  ring.WriteBytes(header, 6, false);
  uint8_t dst[5000];
  EXPECT_EQ(ring.ReadFrame(dst, sizeof dst), 0);
  EXPECT_EQ(ring.GetDataSize(), 0);
  kvp::SetDebugSink(previous);
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("ring cleared"), std::string::npos);
}

}  // namespace
