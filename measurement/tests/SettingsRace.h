// What both oscilloscopes' tests check of callers on two threads, as the program has them: its
// window thread sets and reads the settings while its acquisition thread starts acquisitions and
// reads their samples. Two whole sets of settings take turns; every getter, every settings record
// and every set-up sent to the board must show one of them whole, never a part of each. Under
// ThreadSanitizer a setting read or written beside the library's lock is reported.
#pragma once

#include "OscConfiguration.h"

#include <kv310/Records.h>
#include <kv310/ResultCodes.h>
#include <sim/BoardModel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kv310::testing {

// The settings the window thread changes. Fast sample rates, so that an acquisition takes little
// of the board model's time.
struct SettingsSet {
  uint16_t rateIndex;
  uint16_t rangeIndexA;
  uint32_t triggerPosition;
  ScaledValue triggerLevel;
  int32_t triggerEdge;
};
inline constexpr SettingsSet kSettingsSets[2] = {
    {14, 3, 100, {1, 0, {}}, 0},
    {17, 7, 700, {-5, -1, {}}, 1},
};

// The set a value of each field comes from (0 or 1), -1 when it matches neither; `Same` folds the
// fields of one record: the set they all come from, or -1.
inline int Same(int a, int b) { return a == b ? a : -1; }
template <typename Field>
int SetOf(Field value, Field SettingsSet::* field) {
  for (int k = 0; k < 2; ++k)
    if (kSettingsSets[k].*field == value) return k;
  return -1;
}
inline int SetOfLevel(ScaledValue level) {
  for (int k = 0; k < 2; ++k)
    if (kSettingsSets[k].triggerLevel.mantissa == level.mantissa &&
        kSettingsSets[k].triggerLevel.exponent == level.exponent)
      return k;
  return -1;
}

// The set an oscilloscope set-up (command 0x10) was built from: rate digit and decade, channel A's
// range code, trigger control (the edge), trigger position.
inline int SetOfSetup(const sim::Bytes& setup) {
  if (setup.size() < kOscSetupLength) return -1;
  for (int k = 0; k < 2; ++k) {
    const SettingsSet& s = kSettingsSets[k];
    const bool whole = setup[6] == SampleRateDigit(s.rateIndex) && setup[7] == SampleRateDecade(s.rateIndex) &&
                       setup[3] == static_cast<uint8_t>(GetRangeCode(s.rangeIndexA)) &&
                       setup[8] == TriggerControlCode(2, 0, 0, 0, s.triggerEdge) &&
                       ((setup[11] << 8) | setup[12]) == static_cast<int>(s.triggerPosition);
    if (whole) return k;
  }
  return -1;
}

// Gives a set whole (SetAll: channel A on, auto trigger on channel A), then each of its values
// again through its own setter. Returns the first code other than kOk.
template <typename Record, typename Oscilloscope>
int GiveSet(Oscilloscope& osc, const SettingsSet& s) {
  OscChannelSetting channelA{1, s.rangeIndexA};
  Record r{};
  r.sampleRateIndex = s.rateIndex;
  r.triggerPosition = s.triggerPosition;
  r.triggerMode = 2;
  r.triggerLevel = s.triggerLevel;
  r.triggerEdge = s.triggerEdge;
  r.triggerSensitivity = ScaledValue{1, -1, {}};
  r.channelCount = 1;
  r.channels = &channelA;
  const int codes[] = {
      osc.SetAll(r),
      osc.SetSampleRateIndex(s.rateIndex),
      osc.SetRangeIndex(0, s.rangeIndexA),
      osc.SetChannelMode(0, 1),
      osc.SetTriggerPosition(s.triggerPosition),
      osc.SetTriggerLevel(s.triggerLevel),
      osc.SetTriggerEdge(s.triggerEdge),
      osc.SetTriggerMode(2),
      osc.SetTriggerSource(0, 0),
      osc.SetTriggerSensitivity(ScaledValue{1, -1, {}}),
  };
  for (int code : codes)
    if (code != kOk) return code;
  return kOk;
}

// The set every getter and the settings record show now, -1 when they mix the two.
template <typename Record, typename Oscilloscope>
int SetShown(Oscilloscope& osc) {
  Record r{};
  OscChannelSetting channels[2] = {};
  uint16_t rate = 0, range = 0;
  uint32_t position = 0;
  ScaledValue level{};
  int32_t edge = 0;
  int32_t rateValue = 0;
  if (osc.GetAll(&r, 2, channels) != kOk || osc.GetSampleRateIndex(&rate) != kOk ||
      osc.GetSampleRate(&rateValue) != kOk || osc.GetRangeIndex(0, &range) != kOk ||
      osc.GetTriggerPosition(&position) != kOk || osc.GetTriggerLevel(&level) != kOk ||
      osc.GetTriggerEdge(&edge) != kOk)
    return -1;
  // The record is one set; each getter is one of the two.
  const int rateAndRange = Same(SetOf(r.sampleRateIndex, &SettingsSet::rateIndex),
                                SetOf(channels[0].rangeIndex, &SettingsSet::rangeIndexA));
  const int trigger = Same(Same(SetOf(r.triggerPosition, &SettingsSet::triggerPosition), SetOfLevel(r.triggerLevel)),
                           SetOf(r.triggerEdge, &SettingsSet::triggerEdge));
  const int record = Same(rateAndRange, trigger);
  const bool rateKnown = rateValue == SampleRateOf(kSettingsSets[0].rateIndex) ||
                         rateValue == SampleRateOf(kSettingsSets[1].rateIndex);
  const bool gettersKnown = rateKnown && SetOf(rate, &SettingsSet::rateIndex) >= 0 &&
                            SetOf(range, &SettingsSet::rangeIndexA) >= 0 &&
                            SetOf(position, &SettingsSet::triggerPosition) >= 0 && SetOfLevel(level) >= 0 &&
                            SetOf(edge, &SettingsSet::triggerEdge) >= 0;
  return gettersKnown ? record : -1;
}

// The window thread gives the two sets in turn, one per round of the acquisition thread (this
// thread), which reads the settings and then runs `acquire()` (start, wait, GetData) and reads
// the acquisition's time, channel information, samples and limits. The oscilloscope must hold
// set 0 and the board log be cleared before.
template <typename Record, typename Oscilloscope, typename Acquire>
void RaceSettingsAgainstAcquisitions(Oscilloscope& osc, sim::BoardModel& board, Acquire acquire, int rounds) {
  std::atomic<int> go{0};
  std::atomic<int> refusedSets{0};
  std::thread setter([&] {
    for (int round = 0; round < rounds; ++round) {
      // Each round starts as the acquisition thread's round does, and then runs beside it.
      while (go.load() <= round) std::this_thread::yield();
      if (GiveSet<Record>(osc, kSettingsSets[(round + 1) % 2]) != kOk) ++refusedSets;
    }
  });
  int mixed = 0, failedAcquisitions = 0, failedReads = 0;
  std::vector<int16_t> samples(1000);
  for (int round = 0; round < rounds; ++round) {
    go.store(round + 1);
    mixed += SetShown<Record>(osc) < 0;
    if (acquire() != kOk) {
      ++failedAcquisitions;
      continue;
    }
    OscTimeInfo time{};
    OscChannelInfo info{};
    int16_t positive = 0, negative = 0;
    const bool read = osc.GetTimeInfo(&time) == kOk && osc.GetChannelInfo(0, &info) == kOk && info.sampleCount > 0 &&
                      osc.GetSamples(0, info.sampleCount, samples.data()) == kOk &&
                      osc.ReadSaturationData(0, &positive, &negative) == kOk;
    failedReads += !read;
  }
  setter.join();
  EXPECT_EQ(refusedSets.load(), 0);
  EXPECT_EQ(mixed, 0) << "settings read half of one set and half of the other";
  EXPECT_EQ(failedAcquisitions, 0);
  EXPECT_EQ(failedReads, 0);
  int setups = 0, mixedSetups = 0;
  for (const sim::Bytes& request : board.RequestPayloads()) {
    if (request.empty() || request[0] != 0x10) continue;
    ++setups;
    mixedSetups += SetOfSetup(request) < 0;
  }
  EXPECT_GT(setups, 1) << "the changes reached the board";
  EXPECT_EQ(mixedSetups, 0) << "a set-up sent half of one set and half of the other";
}

}  // namespace kv310::testing
