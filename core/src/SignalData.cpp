/*
 * Holds and analyses sampled signal records. CSignalData keeps four parallel arrays (value, raw
 * sample, point flag, saturation flag) that SetSize, Resize, Append and Reset keep at one length,
 * and SetPoint fills one point. FindMinMax, GetDutyCycle and MeasurePeriod read only the points
 * HasSample accepts, with each value times m_nMultiplier. MeasurePeriod takes its extremes from
 * FindMinMax and calls it only when m_bMinMaxValid is clear. CSignalBuffer is a simpler record:
 * one value array with two flag arrays.
 */
#include <core/SignalData.h>

#include <platform/debug.h>

#include <vector>

int CSignalData::SetSize(int n) {
  Resize(n);
  // Both flag arrays are cleared, so no point counts as written until SetPoint sets it; values and
  // raw samples keep what Resize left.
  for (INT_PTR i = 0; i < GetCount(); ++i) {
    m_PointFlags[i] = 0;
    m_SaturationFlags[i] = 0;
  }
  return 1;
}

void CSignalData::Resize(int n) {
  // A negative count becomes 0. Each array is resized only where its length differs, so arrays of
  // unequal length all end at n.
  if (n < 0) n = 0;
  if (m_Values.GetSize() != n) m_Values.SetSize(n);
  if (m_Raw.GetSize() != n) m_Raw.SetSize(n);
  if (m_PointFlags.GetSize() != n) m_PointFlags.SetSize(n);
  if (m_SaturationFlags.GetSize() != n) m_SaturationFlags.SetSize(n);
  m_bValid = 0;
}

int CSignalData::SetPoint(int position, double value, SHORT raw) {
  // A position outside the record changes nothing and is returned just as a written one is.
  if (position < 0 || position >= GetCount()) return position;
  m_Values[position] = value;
  m_Raw[position] = raw;
  m_PointFlags[position] = 1;
  m_SaturationFlags[position] = SaturationOf(raw, m_nLowerRaw, m_nUpperRaw);
  return position;
}

void CSignalData::Append(const CSignalData& source, int keep, int take, int* dropped) {
  // The source may be this record itself: take a copy of what is appended first.
  const int available = source.GetCount();
  // A take below 0 or beyond the source's count means the whole source.
  const int n = (take < 0 || take > available) ? available : take;
  const std::vector<double> values(source.m_Values.GetData(), source.m_Values.GetData() + n);
  const std::vector<SHORT> raw(source.m_Raw.GetData(), source.m_Raw.GetData() + n);
  const std::vector<BYTE> points(source.m_PointFlags.GetData(), source.m_PointFlags.GetData() + n);
  const std::vector<BYTE> sats(source.m_SaturationFlags.GetData(), source.m_SaturationFlags.GetData() + n);
  for (int i = 0; i < n; ++i) {
    m_Values.Add(values[i]);
    m_Raw.Add(raw[i]);
    m_PointFlags.Add(points[i]);
    m_SaturationFlags.Add(sats[i]);
  }
  int removed = 0;
  const int length = GetCount();
  // Keep caps the length by dropping the oldest points from the front: appending 50 to 1000 with
  // keep 1000 drops 50. A keep of 0 or less keeps everything.
  if (keep > 0 && keep < length) {
    removed = length - keep;
    m_Values.RemoveAt(0, removed);
    m_Raw.RemoveAt(0, removed);
    m_PointFlags.RemoveAt(0, removed);
    m_SaturationFlags.RemoveAt(0, removed);
  }
  if (dropped) *dropped = removed;
  m_bValid = 1;
}

void CSignalData::Reset() {
  m_Values.RemoveAll();
  m_Raw.RemoveAll();
  m_PointFlags.RemoveAll();
  m_SaturationFlags.RemoveAll();
  m_dUpperLimit = 0.0;
  m_bValid = 0;
  m_bMinMaxValid = 0;
}

// Under inversion an upper-limit flag becomes a lower-limit one and the reverse; any other value
// becomes 0.
static BYTE SwapSaturation(int flag) { return flag == 1 ? 2 : (flag == 2 ? 1 : 0); }

void CSignalData::FindMinMax() {
  // Only points that hold a sample count: a rolling trace is 1000 points from its start, filled
  // from the right, and its empty points read 0.
  auto flagAt = [&](int i) -> int { return i < m_SaturationFlags.GetSize() ? m_SaturationFlags[i] : 0; };
  bool any = false;
  double minimum = 0.0, maximum = 0.0;
  int minFlag = 0, maxFlag = 0, over = 0, under = 0;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    if (!HasSample(i)) continue;
    const double v = m_Values[i] * m_nMultiplier;
    const int flag = flagAt(i);
    if (!any || v < minimum) {
      minimum = v;
      minFlag = flag;
    }
    if (!any || v > maximum) {
      maximum = v;
      maxFlag = flag;
    }
    any = true;
    if (flag == SAT_UPPER) over = 1;
    if (flag == SAT_LOWER) under = 1;
  }
  m_dMin = minimum;
  m_dMax = maximum;
  // A multiplier of -1 mirrors the trace, so the top of the scaled trace is the raw lower limit
  // and the flags swap.
  if (m_nMultiplier == -1) {
    m_bOverRangeSeen = under;
    m_bUnderRangeSeen = over;
    m_nMinFlag = SwapSaturation(minFlag);
    m_nMaxFlag = SwapSaturation(maxFlag);
  } else {
    m_bOverRangeSeen = over;
    m_bUnderRangeSeen = under;
    m_nMinFlag = minFlag;
    m_nMaxFlag = maxFlag;
  }
  // No sample: no minimum or maximum (the screen shows "---").
  m_bMinMaxValid = any ? 1 : 0;
}

BOOL CSignalData::GetDutyCycle(double& percent) const {
  percent = 0.0;
  const int n = GetCount();
  // An invalid, empty or wholly unsampled record gives FALSE with 0 percent.
  if (!m_bValid || n == 0) return FALSE;
  // The levels and the runs are those of the points that hold a sample; the others are skipped.
  double sum = 0.0;
  int samples = 0;
  for (int i = 0; i < n; ++i) {
    if (!HasSample(i)) continue;
    sum += m_Values[i] * m_nMultiplier;
    ++samples;
  }
  if (samples == 0) return FALSE;
  const double mean = sum / samples;
  double highSum = 0.0, lowSum = 0.0;
  int highCount = 0, lowCount = 0;
  for (int i = 0; i < n; ++i) {
    if (!HasSample(i)) continue;
    const double v = m_Values[i] * m_nMultiplier;
    if (v >= mean) {
      highSum += v;
      ++highCount;
    } else {
      lowSum += v;
      ++lowCount;
    }
  }
  // The threshold lies halfway between the mean of the samples at or above the overall mean and
  // the mean of those below it. A square wave of 0 and 5 gives high 5, low 0 and a threshold of
  // 2.5.
  const double high = highCount ? highSum / highCount : mean;
  const double low = lowCount ? lowSum / lowCount : mean;
  const double threshold = low + (high - low) / 2.0;

  // Runs between consecutive crossings; the partial runs at both ends are not counted.
  bool started = false, above = false;
  int runStart = -1;
  double highRuns = 0.0, lowRuns = 0.0;
  int highRunCount = 0, lowRunCount = 0;
  for (int i = 0; i < n; ++i) {
    if (!HasSample(i)) continue;
    const bool now = m_Values[i] * m_nMultiplier >= threshold;
    // The first sample only sets the starting level; no run starts there.
    if (!started) {
      started = true;
      above = now;
      continue;
    }
    if (now == above) continue;
    // runStart stays -1 until the first crossing, so the partial run before it is not counted.
    if (runStart >= 0) {
      if (above) {
        highRuns += i - runStart;
        ++highRunCount;
      } else {
        lowRuns += i - runStart;
        ++lowRunCount;
      }
    }
    runStart = i;
    above = now;
  }
  // At least one whole high run and one whole low run are needed.
  if (highRunCount == 0 || lowRunCount == 0) return FALSE;
  const double meanHigh = highRuns / highRunCount;
  const double meanLow = lowRuns / lowRunCount;
  // Mean high runs of 30 samples and mean low runs of 70 give 30 / 100 * 100 = 30 percent.
  percent = meanLow == 0.0 ? 0.0 : meanHigh / (meanHigh + meanLow) * 100.0;
  return TRUE;
}

BOOL CSignalData::MeasurePeriod(PeriodResult& r) {
  r = PeriodResult();
  if (!m_bMinMaxValid) FindMinMax();
  if (!m_bMinMaxValid) return FALSE;
  r.m_dMin = m_dMin;
  r.m_dMax = m_dMax;
  r.m_dMiddle = m_dMin + (m_dMax - m_dMin) / 2.0;
  // The band is 10 percent of the peak-to-peak on each side of the middle: min 0 and max 10 give
  // middle 5, upper 6 and lower 4.
  r.m_dUpper = r.m_dMiddle + (m_dMax - m_dMin) * 0.1;
  r.m_dLower = r.m_dMiddle - (m_dMax - m_dMin) * 0.1;
  // A flat signal has no band to cross (every sample would touch both thresholds).
  if (!(m_dMax > m_dMin)) return FALSE;

  enum { UNKNOWN, LOW, HIGH } state = UNKNOWN;
  bool haveFirst = false;
  bool firstRising = false;
  // Half periods counted up to the last other-direction crossing: the span from the first
  // crossing to it holds exactly that many half periods.
  double halvesAtLastOther = 0.0;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    if (!HasSample(i)) continue;
    const double v = m_Values[i] * m_nMultiplier;
    bool crossing = false, rising = false;
    // The first sample beyond either threshold sets the state without counting a crossing; samples
    // inside the band leave it unknown.
    if (state == UNKNOWN) {
      if (v >= r.m_dUpper) state = HIGH;
      else if (v <= r.m_dLower) state = LOW;
      continue;
    }
    if (state == LOW && v >= r.m_dUpper) {
      crossing = rising = true;
      state = HIGH;
    } else if (state == HIGH && v <= r.m_dLower) {
      crossing = true;
      state = LOW;
    }
    if (!crossing) continue;
    // The first crossing fixes the reference direction and sets all three crossing indices.
    if (!haveFirst) {
      haveFirst = true;
      firstRising = rising;
      r.m_nFirstCrossing = r.m_nLastSameCrossing = r.m_nLastOtherCrossing = i;
      continue;
    }
    r.m_dHalfPeriods += 0.5;
    // Crossings in the reference direction are one period apart; their spacing updates the longest
    // and shortest period.
    if (rising == firstRising) {
      const int period = i - r.m_nLastSameCrossing;
      if (period > r.m_nLongest) r.m_nLongest = period;
      if (period < r.m_nShortest) r.m_nShortest = period;
      r.m_nLastSameCrossing = i;
    } else {
      r.m_nLastOtherCrossing = i;
      halvesAtLastOther = r.m_dHalfPeriods;
    }
  }
  if (haveFirst && r.m_nFirstCrossing < r.m_nLastOtherCrossing && halvesAtLastOther > 0.0) {
    // Rising crossings at 100 and 200 and falling ones at 150 and 250 give (250 - 100) / 1.5 = 100
    // samples per period.
    r.m_dMeanPeriod = (r.m_nLastOtherCrossing - r.m_nFirstCrossing) / halvesAtLastOther;
    return TRUE;
  }
  r.m_dMeanPeriod = 0.0;
  return FALSE;
}

int CSignalBuffer::SetSize(int n) {
  if (n < 0) n = 0;
  m_Values.SetSize(n);
  m_Flags1.SetSize(n);
  m_Flags2.SetSize(n);
  // Unlike CSignalData::SetSize, the arrays are resized even when their length already matches.
  for (int i = 0; i < n; ++i) m_Flags1[i] = m_Flags2[i] = 0;
  m_bValid = 0;
  return 1;
}

void CSignalBuffer::Clear() {
  m_Values.RemoveAll();
  m_Flags1.RemoveAll();
  m_Flags2.RemoveAll();
  m_dLevel1 = m_dLevel2 = 0.0;
  m_bValid = 0;
}

double CSignalBuffer::GetValue(int index) const {
  const int n = GetCount();
  if (n == 0) {
    // A caller that skipped the count check: report it on the debug channel, never throw from
    // what is usually a paint handler.
    OutputDebugString("CSignalBuffer::GetValue on an empty buffer\n");
    return 0.0;
  }
  // An index outside the buffer reads the first value instead.
  if (index < 0 || index >= n) index = 0;
  return m_Values[index];
}

int CSignalBuffer::SetPoint(int position, double value, BYTE flags) {
  if (position < 0 || position >= GetCount()) return position;
  m_Values[position] = value;
  // Bit 0x80 sets the first flag. The second flag is 1 for bit 0x01, otherwise 2 for bit 0x02, so
  // 0x03 gives 1.
  m_Flags1[position] = (flags & 0x80) ? 1 : 0;
  m_Flags2[position] = (flags & 0x01) ? 1 : ((flags & 0x02) ? 2 : 0);
  return position;
}
