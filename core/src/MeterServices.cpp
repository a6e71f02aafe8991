// The meter services of the engine: voltmeter/ammeter and ohmmeter/diode test, called by the meter
// panes on the GUI thread. Each picks the engine-tester instrument when its board is ready, else
// the board's own, and leaves its outcome in the engine's voltmeter or ohmmeter result.
#include <core/MeasureEngine.h>
#include <core/ProbeKind.h>

#include <core/MotortesterData.h>
#include <core/NumberFormat.h>

#include <vector>

// The same operation on the path in use (`mt`).
#define VOLT(call) (mt ? m_pMTVoltmeter->call : m_pVoltmeter->call)
// OHM and DIODE work like VOLT: each calls the engine-tester interface when a local bool mt is
// true and the board's own otherwise, so they compile only where mt is in scope.
#define OHM(call) (mt ? m_pMTOhmmeter->call : m_pOhmmeter->call)
#define DIODE(call) (mt ? m_pMTDiodeTest->call : m_pDiodeTest->call)

namespace {

// The voltmeter channel of the current (the ammeter's).
constexpr uint16_t kCurrentChannel = 1;

// Maps raw samples -32768..32767 onto -r..r, so raw 32767 reads as r, where r is the full-scale
// value of the range in use.
CLinearMap RawMap(double r) {
  CLinearMap map;
  map.Set(-r, r, -32768.0, 32767.0);
  return map;
}

// Library codes 10, 16 and 17 get their own status; any other nonzero code becomes a general
// error.
int StatusOfCode(int code) {
  switch (code) {
    case 10: return RESULT_TIMEOUT;
    case 16: return RESULT_WRONG_PROBE;
    case 17: return RESULT_NOT_READY;
    default: return RESULT_OTHER_ERROR;
  }
}

}  // namespace

bool CMeasureEngine::HasOhmInterfaces(bool mt) const {
  // Both ohm interfaces of the chosen path are required, because one mode setting covers
  // resistance and diode test alike.
  return mt ? (m_pMTOhmmeter && m_pMTDiodeTest) : (m_pOhmmeter && m_pDiodeTest);
}

void CMeasureEngine::MeterFailure(MeterResult& result, int status, int code) {
  // The library code is kept in m_nValue, and Recover() runs after every failure.
  result.m_nStatus = status;
  result.m_nValue = code;
  result.m_Lines.RemoveAll();
  Recover();
}

bool CMeasureEngine::MeterLinkHeld(MeterResult& result) {
  // Unlike MeterFailure, this path never calls Recover().
  if (!IsLinkHeld()) return false;
  // Reported as the board's time-out, which it is: nothing is asked of it until the hold-off ends.
  result.m_nStatus = RESULT_TIMEOUT;
  result.m_nValue = kv310::kLinkTimeout;
  result.m_Lines.RemoveAll();
  return true;
}

void CMeasureEngine::ReadMeterRanges(bool mt, int channel, MeterReading& reading) {
  // Cleared first, so every early return leaves an empty range table.
  reading.m_Ranges.RemoveAll();
  if (reading.m_Ranges.m_nKind == probekind::kNone) return;
  const uint16_t ch = static_cast<uint16_t>(channel);
  uint16_t count = 0;
  if (VOLT(GetRangeCount(ch, &count)) != 0 || count == 0) return;
  std::vector<ScaledValue> values(count);
  if (VOLT(GetRanges(ch, count, values.data())) != 0) return;
  // The factor comes from the probe description, and on the engine tester the current channel is
  // passed in as such.
  const double factor = RangeFactor(reading.m_Ranges, mt && channel == kCurrentChannel);
  for (const ScaledValue& v : values) reading.m_Ranges.Add(ScaledValueToDouble(v) * factor);
}

void CMeasureEngine::SelectCurrentClamp() {
  // The current channel's probe slots (the test lead's input, then the two clamp inputs); reading
  // them also tells the library which clamp each input holds, which its configuration passes on
  // to the module.
  uint16_t count = 0;
  if (m_pMTVoltmeter->GetInputCount(kCurrentChannel, &count) != 0 || count == 0) return;
  std::vector<ChannelProbeRecord> records(count);
  if (m_pMTVoltmeter->ReadChannelProbes(kCurrentChannel, records.data()) != 0) return;
  // A clamp the channel reads already (the one the voltage-and-current page chose) stays.
  ProbeDescriptor selected{};
  if (m_pMTVoltmeter->ReadProbe(kCurrentChannel, &selected) == 0 && selected.kind != probekind::kNone &&
      selected.probeClass == probekind::kClassAmpere)
    return;
  // The first ampere-class probe in record order is selected; if there is none, the channel keeps
  // its input.
  for (const ChannelProbeRecord& r : records) {
    if (r.probe.kind == probekind::kNone || r.probe.probeClass != probekind::kClassAmpere) continue;
    m_pMTVoltmeter->SelectChannelInput(kCurrentChannel, r.slot);
    return;
  }
}

void CMeasureEngine::ApplyMeterProbe(bool mt, int channel, MeterReading& reading, const ProbeDescriptor& probe) {
  CNxDoubleArray description;
  ApplyProbeInfo(description, probe);
  // A probe with the same scale changes nothing, so readings and cached maps survive repeated
  // probe reads.
  if (description.IsSameScale(reading.m_Ranges)) return;
  // Otherwise the description replaces the table, the ranges are read anew, old values are dropped
  // and the change mark is raised for whoever consumes it.
  reading.m_Ranges.CopyFrom(description);
  ReadMeterRanges(mt, channel, reading);
  reading.ClearValues();
  reading.m_Ranges.m_nChangeMark = 1;
}

MeterResult& CMeasureEngine::ReadVoltmeterProbes() {
  MeterResult& result = m_VoltResult;
  result.Clear();
  // The interface pointers are fetched again here and kept for MeasureVoltage, which uses them as
  // they stand.
  m_pVoltmeter = m_Kelo.Voltmeter();
  m_pMTVoltmeter = m_Kelo.MTVoltmeter();
  if (MeterLinkHeld(result)) return result;
  WaitLinkIdle();
  // The hold is checked again after waiting, because it can begin during the wait.
  if (MeterLinkHeld(result)) return result;
  const bool mt = GetMotortesterDevice()->IsReady() != FALSE;
  if (mt ? !m_pMTVoltmeter : !m_pVoltmeter) {
    MeterFailure(result, RESULT_NO_INTERFACE, 0);
    return result;
  }
  VOLT(SetMode(0));
  uint16_t count = 0;
  if (VOLT(GetChannelCount(&count)) != 0) {
    MeterFailure(result, RESULT_LIBRARY_FAILED, 0);
    return result;
  }
  // Only the first two channels are read.
  if (count > 2) count = 2;
  // On the engine tester the current is read through a clamp, never through the test lead its
  // channel starts on.
  if (mt && count > kCurrentChannel) SelectCurrentClamp();
  for (int ch = 0; ch < count; ++ch) {
    MeterReading& reading = m_Readings[ch];
    // -1 forces MeasureVoltage to rebuild the raw map on the next reading.
    reading.m_nCachedRange = -1;
    ProbeDescriptor probe{};
    // A failed probe read resets that channel and marks the result failed, but the loop still goes
    // on to the other channel.
    if (VOLT(ReadProbe(static_cast<uint16_t>(ch), &probe)) != 0) {
      reading.m_Ranges.Reset();
      reading.ClearValues();
      MeterFailure(result, RESULT_LIBRARY_FAILED, 0);
      continue;
    }
    ApplyMeterProbe(mt, ch, reading, probe);
  }
  return result;
}

MeterResult& CMeasureEngine::MeasureVoltage() {
  MeterResult& result = m_VoltResult;
  result.Clear();
  const bool mt = GetMotortesterDevice()->IsReady() != FALSE;
  if (mt ? !m_pMTVoltmeter : !m_pVoltmeter) {
    // Never a success without a reading.
    MeterFailure(result, RESULT_NO_INTERFACE, 0);
    return result;
  }
  if (MeterLinkHeld(result)) return result;
  Recover();
  if (MeterLinkHeld(result)) return result;
  // Any selection other than 1 reads channel 0.
  const int ch = m_nSelectedVoltChannel == 1 ? 1 : 0;
  MeterReading& reading = m_Readings[ch];
  VoltmeterReading measured{};
  // AC readings use the RMS measurement.
  const int rc = reading.m_bAC ? VOLT(MeasureRms(static_cast<uint16_t>(ch), &measured))
                               : VOLT(Measure(static_cast<uint16_t>(ch), &measured));
  if (rc != 0) {
    // Codes 10 and 16 keep their own status; any other code, 17 included, becomes a general error.
    MeterFailure(result, rc == 10 ? RESULT_TIMEOUT : (rc == 16 ? RESULT_WRONG_PROBE : RESULT_OTHER_ERROR), 0);
    return result;
  }
  ApplyMeterProbe(mt, ch, reading, measured.probe);
  // A reading without a probe is a failure even when the library call succeeded.
  if (reading.m_Ranges.m_nKind == probekind::kNone) {
    MeterFailure(result, RESULT_NO_PROBE, 0);
    return result;
  }
  const SHORT index = static_cast<SHORT>(measured.rangeIndex);
  // The raw map is rebuilt only when the range changes: with range value 20, raw 16384 maps to
  // about 10.
  if (index != reading.m_nCachedRange) {
    reading.m_Map = RawMap(reading.m_Ranges.GetValueOrZero(index));
    reading.m_nCachedRange = index;
  }
  const double value = reading.m_Map.ToValue(measured.values[0]);
  reading.m_dRawValue = value;
  // The raw value is kept as read; the offset applies only to m_dValue, which also feeds min/max.
  reading.m_dValue = value - reading.m_dOffset;
  UpdateReadingMinMax(reading);
  return result;
}

MeterResult& CMeasureEngine::ReadOhmmeterRanges() {
  MeterResult& result = m_OhmResult;
  result.Clear();
  if (MeterLinkHeld(result)) return result;
  WaitLinkIdle();
  result.Clear();
  // -1 until a range table has been read.
  m_nFixedRangeIndex = -1;
  m_pOhmmeter = m_Kelo.Ohmmeter();
  m_pDiodeTest = m_Kelo.DiodeTest();
  m_pMTOhmmeter = m_Kelo.MTOhmmeter();
  m_pMTDiodeTest = m_Kelo.MTDiodeTest();
  const bool mt = GetMotortesterDevice()->IsReady() != FALSE;
  // Without both interfaces the result is returned as cleared, with no failure recorded.
  if (!HasOhmInterfaces(mt)) return result;
  if (MeterLinkHeld(result)) return result;

  COhmReading& reading = m_OhmReading;
  reading.Reset();
  uint16_t count = 0;
  int rc = OHM(GetRangeCount(&count));
  if (rc != 0) {
    MeterFailure(result, RESULT_LIBRARY_FAILED, rc);
    return result;
  }
  if (count != 0) {
    std::vector<ScaledValue> values(count);
    if (OHM(GetRanges(count, values.data())) == 0)
      for (const ScaledValue& v : values) reading.m_Ranges.Add(ScaledValueToDouble(v));
    // Fixed mode defaults to the highest range index, so 6 ranges give 5. It is set even when
    // GetRanges fails and the table stays empty.
    m_nFixedRangeIndex = static_cast<SHORT>(count - 1);
  }
  ScaledValue diode{};
  rc = DIODE(GetRange(&diode));
  if (rc != 0) {
    MeterFailure(result, RESULT_LIBRARY_FAILED, rc);
    // A diode-range failure also discards the ohm ranges just read.
    reading.Reset();
  } else {
    reading.m_dDiodeRange = ScaledValueToDouble(diode);
  }
  // Only a fully successful read configures the ohmmeter, from m_nOhmMode and m_nFixedRangeIndex.
  if (result.m_nStatus == RESULT_OK) ConfigureOhmmeter();
  return result;
}

MeterResult& CMeasureEngine::ConfigureOhmmeter() {
  MeterResult& result = m_OhmResult;
  result.Clear();
  const bool mt = GetMotortesterDevice()->IsReady() != FALSE;
  if (!HasOhmInterfaces(mt)) {
    MeterFailure(result, RESULT_NO_INTERFACE, 0);
    return result;
  }
  if (MeterLinkHeld(result)) return result;
  int rc = 0;
  switch (m_nOhmMode) {
    case OHM_AUTO: {
      // Auto mode asks the library for its automatic range index and selects that index.
      const int automatic = OHM(GetAutoRangeIndex());
      rc = OHM(SetRangeIndex(static_cast<uint16_t>(automatic)));
      break;
    }
    case OHM_FIXED:
      rc = OHM(SetRangeIndex(static_cast<uint16_t>(m_nFixedRangeIndex)));
      break;
    case OHM_DIODE:
      rc = DIODE(Configure());
      break;
    // Any other mode leaves the meter as it is and records no failure.
    default:
      break;
  }
  if (rc != 0) MeterFailure(result, RESULT_OTHER_ERROR, rc);
  return result;
}

MeterResult& CMeasureEngine::MeasureResistance() {
  MeterResult& result = m_OhmResult;
  result.Clear();
  const bool mt = GetMotortesterDevice()->IsReady() != FALSE;
  if (!HasOhmInterfaces(mt)) {
    MeterFailure(result, RESULT_NO_INTERFACE, 0);
    return result;
  }
  if (MeterLinkHeld(result)) return result;
  COhmReading& reading = m_OhmReading;
  // A probe of another kind than the last reading's starts afresh.
  auto takeKind = [&reading](int kind) {
    if (kind == reading.m_Ranges.m_nKind) return;
    reading.m_Ranges.m_nKind = kind;
    reading.ClearValues();
    reading.m_Ranges.m_nChangeMark = 1;
  };
  if (m_nOhmMode == OHM_DIODE) {
    DiodeReading measured{};
    const int rc = DIODE(Measure(&measured));
    if (rc != 0) {
      MeterFailure(result, StatusOfCode(rc), rc);
      return result;
    }
    reading.m_nMode = OHM_DIODE;
    takeKind(measured.probeKind);
    // The diode map is built on first use and again whenever the diode range read by
    // ReadOhmmeterRanges changes.
    if (!reading.m_bDiodeMapSet || reading.m_dDiodeMapRange != reading.m_dDiodeRange) {
      reading.m_DiodeMap = RawMap(reading.m_dDiodeRange);
      reading.m_dDiodeMapRange = reading.m_dDiodeRange;
      reading.m_bDiodeMapSet = true;
    }
    reading.m_dValue = reading.m_dRawValue = reading.m_DiodeMap.ToValue(measured.value);
    reading.m_bOverRange = 0;
  } else {
    OhmReading measured{};
    const int rc = OHM(Measure(&measured));
    if (rc != 0) {
      // A wrong-probe code also drops the stored values.
      if (rc == 16) reading.ClearValues();
      MeterFailure(result, StatusOfCode(rc), rc);
      return result;
    }
    reading.m_nMode = m_nOhmMode;
    // An invalid measurement is reported as over-range with zero values and exponents, and returns
    // before display rounding.
    if (!measured.valid) {
      reading.m_dValue = reading.m_dRawValue = 0.0;
      reading.m_nValueExponent = reading.m_nValueDecimals = reading.m_nRawExponent = reading.m_nRawDecimals = 0;
      reading.m_bOverRange = 1;
      return result;
    }
    takeKind(measured.probeKind);
    const SHORT index = static_cast<SHORT>(measured.rangeIndex);
    // As with the voltmeter, the raw map follows the range index the meter reports.
    if (index != reading.m_nOhmMapIndex) {
      reading.m_OhmMap = RawMap(reading.m_Ranges.GetValueOrZero(index));
      reading.m_nOhmMapIndex = index;
    }
    reading.m_dRawValue = reading.m_OhmMap.ToValue(measured.value);
    const double value = reading.m_dRawValue - reading.m_dOffset;
    // After the offset the value is floored at 0; over-range is flagged only in fixed mode above
    // 15.
    reading.m_dValue = value < 0.0 ? 0.0 : value;
    reading.m_bOverRange = m_nOhmMode == OHM_FIXED && reading.m_dValue > 15.0 ? 1 : 0;
  }
  // Both values are rounded for display, each with its own exponent and decimals.
  RoundForDisplay(reading.m_dValue, reading.m_nValueExponent, reading.m_nValueDecimals);
  RoundForDisplay(reading.m_dRawValue, reading.m_nRawExponent, reading.m_nRawDecimals);
  return result;
}
