// What the acquisition engine needs of the recorder's record list while it feeds it: the number of
// records, the raw sample ring of record k, the board channel it records and the rate and range its
// samples are read back with. The recorder keeps one record per channel switched on at the
// recording's start, in channel order; the engine feeds each channel's samples into the record of
// that channel (the engine-tester readers feed channel A only).
#pragma once

#include <core/ValueArrays.h>

class IRecordRings {
 public:
  virtual int GetRecordCount() const = 0;
  // The sample ring of record k, null when there is none.
  virtual CNxRoundShortIntArray* GetSampleRing(int k) = 0;
  // The sample rate and the full-scale value (the channel's range) of record k, 0 when there is
  // no record k. Its raw samples are read back at these, so the engine feeds it only parts
  // measured at both: a part still measured with the settings before the recording's start
  // would be stretched or scaled wrong.
  virtual double GetSampleRate(int k) const = 0;
  virtual double GetFullScale(int k) const = 0;
  // The board channel (0 A, 1 B) of record k, -1 when there is no record k. A part measured with
  // another channel set-up than the recording's (a channel switched right before its start) names
  // its channels by themselves, not by their position among the switched-on ones.
  virtual int GetChannel(int k) const = 0;
  // Whether record k keeps its samples negated (its channel was shown inverted when the recording
  // started). A record has one sign throughout: Invert pressed while recording turns the display,
  // not the samples the record already holds nor those still to come.
  virtual int IsInverted(int k) const = 0;

 protected:
  ~IRecordRings() = default;
};
