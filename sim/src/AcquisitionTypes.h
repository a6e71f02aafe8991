// What the data type byte of an acquisition set-up means (which channels a record carries,
// whether it is a recording into board memory or a rolling stream), the board clock in seconds,
// and how acquisitions keep to that clock (the pace of a reply, the parts of the rolling stream),
// shared by the board's and the engine-tester module's oscilloscopes.
#pragma once

#include "CommandTable.h"

#include <platform/clock.h>

#include <cmath>
#include <cstdint>

namespace sim {

// Seconds of the board clock (the platform clock).
inline double BoardSeconds() { return static_cast<double>(kvp::ClockNowMs()) / 1000.0; }

// Types 17 to 19 record into board memory (channel A, B, both).
inline bool IsRecordingType(uint8_t type) { return type >= 17 && type <= 19; }

// Types 3 to 5 roll (channel A, B, both): each acquisition answers with the part of one endless
// stream that the board has taken since the part before.
inline bool IsRollingType(uint8_t type) { return type >= 3 && type <= 5; }

// Which channels a data type carries: bit 0 channel A, bit 1 channel B.
inline int ChannelsOf(uint8_t type) {
  switch (type) {
    case 0: case 3: case 17: return 1;
    case 1: case 4: case 18: return 2;
    case 2: case 5: case 19: case 20: return 3;
    default: return 0;
  }
}

// Samples per second of the set-up's rate bytes: mantissa x 10^exponent.
inline double SampleRateOf(uint8_t mantissa, uint8_t exponent) { return mantissa * std::pow(10.0, exponent); }

// An acquisition takes as long as its samples do: the reply to one whose last sample is due
// `seconds` from now comes when that sample is taken, and one longer than a second is answered
// busy (abortable) until it is complete. Nothing waits in a scenario of instant acquisitions.
void PaceAcquisition(const BoardContext& board, CommandReply& reply, double seconds);

// The next part of the rolling stream at `rate` samples per second: the samples taken since the
// part before (the one due now included), at least one and at most `wanted`; the first part starts
// with the sample due now, and a gap longer than `wanted` samples keeps only the newest of them.
// Sample k of the part is taken at firstSeconds + k / rate of the board clock, so the signal runs
// on from part to part. A set-up starts a new stream (`osc` reset).
struct RollPart {
  double firstSeconds = 0;
  uint32_t count = 0;
  double lastSeconds = 0;  // when the part's last sample is taken (at most one period from now)
};
RollPart NextRollPart(OscilloscopeState& osc, double rate, uint32_t wanted);

}  // namespace sim
