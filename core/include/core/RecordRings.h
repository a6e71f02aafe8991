// What the acquisition engine needs of the recorder's record list while it feeds it: the number of
// records, the raw sample ring of record k and the rate and range its samples are read back with.
// The board reader feeds each switched-on channel into the record whose position counts the
// switched-on channels before it; the engine-tester readers feed channel A into the first record.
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

 protected:
  ~IRecordRings() = default;
};
