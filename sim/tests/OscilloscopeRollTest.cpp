// The rolling stream of partial records (data types 3 to 5), from the measuring board and from the
// engine-tester module alike: each part holds the samples the board clock has taken since the part
// before, and the signal's time runs on from part to part; no part reports a trigger. Parts are asked for as the library
// asks for them, for 1000 samples about every 300 ms, on the virtual clock.
#include <sim/BoardModel.h>

#include <kvtest/PlatformGlobals.h>

#include <platform/clock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {
namespace {

constexpr double kRate = 200.0;          // samples per second: digit 2, decade 2
constexpr uint64_t kSamplePeriodMs = 5;  // 1 / kRate
// Samples whose raw byte lies above this read as the signal's upper level: on the 40 V range the
// upper levels (13.8 V, 10 V) read 155 and more, the lower ones (1 V, -10 V) 131 and less.
constexpr int kUpperLevelRaw = 143;

// An acquisition request for 1000 samples per channel, as the library sends it.
const Bytes kPartRequest{0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8};

// The rolling set-up of channel A alone on the 40 V range (DC) at kRate: trigger mode 3 (code
// 0x10), data type 3; `mode` is the engine-tester module's acquisition mode in byte 1.
Bytes RollingSetup(uint8_t mode) {
  return {0x10, mode, 0x03, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x80, 0x80, 0x01, 0x00, 0x10, 0x00, 0x03};
}

struct RollCase {
  const char* name;
  std::function<void(BoardScenario&)> scenario;
  uint8_t mode;       // set-up byte 1
  size_t headerSize;  // reply bytes before the samples
  // Whether the signal is at its upper level at `ms` of the board clock.
  std::function<bool(uint64_t ms)> upper;
};

class OscilloscopeRollTest : public kvtest::VirtualClockTest {};

// N seconds of rolling parts deliver N x rate samples (within one part's worth), the samples of
// the board clock one after the other: sample i is the signal at the first part's request plus
// i sample periods, however many samples each part holds.
TEST_F(OscilloscopeRollTest, PartsDeliverTheSamplesOfTheBoardClockOneAfterTheOther) {
  const RollCase cases[] = {
      // The module's channel A on the ignition primary (mode 3): 600 rpm, four cylinders, four
      // strokes give a spark every 50 ms; the coil is charged (about 1 V) in the last 40 % of
      // each spark period, at the battery's 13.8 V or above in the rest.
      {"engine-tester module, ignition primary",
       [](BoardScenario& s) {
         s.engineTesterAttached = true;
         s.engine.rpm = 600;
         s.engine.cylinders = 4;
         s.engine.strokes = 4;
         s.engine.dwellPercent = 40;
       },
       3, 12, [](uint64_t ms) { return ms % 50 < 30; }},
      // The measuring board's channel A: a 4 Hz square wave of 10 V, up in the first half of
      // each 250 ms.
      {"measuring board, square wave",
       [](BoardScenario& s) { s.channelSignals[0] = SignalSource{Waveform::Square, 10.0, 0.0, 4.0}; },
       0, 8, [](uint64_t ms) { return ms % 250 < 125; }},
  };
  constexpr uint64_t kSeconds = 10;
  for (const RollCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardModel board;
    board.Update(c.scenario);
    ASSERT_EQ(board.Handle(RollingSetup(c.mode)).outcome, Outcome::Reply);
    // The first sample is taken 2 ms past a whole sample period of the signals, so that no
    // sample falls on one of their edges.
    kvp::ClockAdvance(250 - kvp::ClockNowMs() % 250 + 2);
    const uint64_t startMs = kvp::ClockNowMs();
    std::vector<uint8_t> samples;
    size_t largestPart = 0;
    int parts = 0;
    // Starts at least 300 ms apart, each a little later than the one before (not a whole number
    // of the signals' periods), for kSeconds.
    for (uint64_t step = 300; kvp::ClockNowMs() - startMs < kSeconds * 1000; step = 300 + (step - 293) % 50) {
      const BoardResponse response = board.Handle(kPartRequest);
      ASSERT_EQ(response.outcome, Outcome::Reply);
      ASSERT_GT(response.payload.size(), c.headerSize);
      samples.insert(samples.end(), response.payload.begin() + static_cast<std::ptrdiff_t>(c.headerSize),
                     response.payload.end());
      largestPart = std::max(largestPart, response.payload.size() - c.headerSize);
      // A rolling part is never a triggered record: state 1, no trigger index.
      const uint8_t* tail = response.payload.data() + c.headerSize - 3;
      EXPECT_EQ(tail[0] & 0x0F, 1) << "trigger state of part " << parts;
      EXPECT_EQ(tail[1] << 8 | tail[2], 0) << "trigger index of part " << parts;
      ++parts;
      kvp::ClockAdvance(step);
    }
    ASSERT_GT(parts, 20);
    EXPECT_LE(largestPart, static_cast<size_t>(kRate * 0.36)) << "a part holds what the clock took since the last";
    EXPECT_NEAR(static_cast<double>(samples.size()), kSeconds * kRate, static_cast<double>(largestPart));
    std::string wrong;
    for (size_t i = 0; i < samples.size() && wrong.size() < 200; ++i) {
      const uint64_t ms = startMs + i * kSamplePeriodMs;
      if ((samples[i] > kUpperLevelRaw) != c.upper(ms))
        wrong += " " + std::to_string(i) + ":" + std::to_string(samples[i]);
    }
    EXPECT_EQ(wrong, "") << "samples not at the signal's level at their moment of the board clock";
  }
}

}  // namespace
}  // namespace sim
