// The engine's requests for the oscilloscope: sending the changed settings, starting a
// measurement, reading the channel information and reading a finished record. Each request goes
// to the engine-tester oscilloscope when its board is ready, else to the board oscilloscope; both
// take the same arguments for the same operations.
#include <core/MeasureEngine.h>
#include <core/OscDeviceValues.h>
#include <core/ProbeKind.h>

#include <core/Messages.h>
#include <core/MeasureType.h>
#include <core/MotortesterData.h>
#include <core/NumberFormat.h>
#include <core/Texts.h>

#include <platform/afxwin.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>


// The same operation on the path in use (`mt`).
#define OSC(call) (mt ? m_pMTOscilloscope->call : m_pOscilloscope->call)

namespace {

// Returned as the result code when an angle-rate request is made without the engine-tester path;
// it goes into the error text like a board code.
constexpr int kNoEngineTester = 28;
// Samples per second above which the recorder gets a whole record, not rolling parts (see
// ReadBoardSignals).
constexpr int kFastRate = 50000;

bool IsEngineTesterType(int type) { return measure::IsEngineTesterScreen(measure::MeasureType{type}); }

const char* Letter(int channel) { return GetChannelText(channel); }

CString Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text longer than the 512-byte buffer is truncated by vsnprintf, which still terminates it.
CString Line(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return CString(buffer);
}

// Raw -32768..32767 onto -r..r.
CLinearMap RawMap(double r) {
  CLinearMap map;
  map.Set(-r, r, -32768.0, 32767.0);
  return map;
}

int16_t Clamp(int16_t sample, int16_t lower, int16_t upper) {
  // The upper limit is tested first, so if lower exceeds upper, a sample above upper still yields
  // upper.
  return sample > upper ? upper : (sample < lower ? lower : sample);
}

// out[i] = valueOf(i) for i < n. Every sample of every record passes through these loops, so they
// run in blocks of a fixed count, which the compiler turns into vector instructions at the
// build's optimisation level (a loop whose count is known only at run time stays one sample at a
// time there). A block is made apart from `out` and then copied, so no store can change what
// valueOf reads next (valueOf takes its inputs by value, so they stay in registers from block to
// block); the samples past the last whole block go one by one.
constexpr int kBlock = 16;

template <typename T, typename F>
void FillSamples(T* out, int n, F valueOf) {
  // For n of zero or less, neither loop runs. For example, n = 37 fills two blocks (0..31) and
  // then 32..36 one by one.
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    T block[kBlock];
    for (int j = 0; j < kBlock; ++j) block[j] = valueOf(i + j);
    std::memcpy(out + i, block, sizeof block);
  }
  for (; i < n; ++i) out[i] = valueOf(i);
}

// Keeps the first n samples within the board's saturation limits.
void ClampSamples(int16_t* samples, int n, int16_t lower, int16_t upper) {
  // Each output depends only on the input at its own index, so writing back into the same array
  // changes no value still to be read.
  FillSamples(samples, n, [=](int i) { return Clamp(samples[i], lower, upper); });
}

// Stores n samples as SetPoint would store each after SetSize(n) (value by the map, point flag,
// saturation flag by the signal's raw limits). Every element of the four arrays is written, so
// none is zeroed first.
void StoreSamples(CSignalData& signal, const int16_t* samples, int n, const CLinearMap& map) {
  // Resize runs before the early return, so an empty read leaves the signal with no samples.
  signal.Resize(n);
  if (n <= 0) return;

  FillSamples(signal.m_Values.GetData(), n, [samples, map](int i) { return map.ToValue(samples[i]); });
  std::memcpy(signal.m_Raw.GetData(), samples, static_cast<size_t>(n) * sizeof(SHORT));
  std::memset(signal.m_PointFlags.GetData(), 1, static_cast<size_t>(n));
  const SHORT upper = signal.m_nUpperRaw;
  const SHORT lower = signal.m_nLowerRaw;
  FillSamples(signal.m_SaturationFlags.GetData(), n,
              [=](int i) { return CSignalData::SaturationOf(samples[i], lower, upper); });
}

bool SameProbe(const ProbeDescriptor& a, const ProbeDescriptor& b) {
  // Every listed descriptor field must match. Any difference makes DescribeProbe rebuild the
  // cached description.
  return a.kind == b.kind && a.probeClass == b.probeClass && a.codeA == b.codeA && a.codeB == b.codeB &&
         a.scaleMantissa == b.scaleMantissa && a.scaleExponent == b.scaleExponent && a.rangeWindow == b.rangeWindow;
}

}  // namespace

bool CMeasureEngine::UseEngineTester() const {
  // Checked on every request, so each request takes the engine-tester path only when that
  // interface is set and its board reports ready at that moment.
  return m_pMTOscilloscope != nullptr && GetMotortesterDevice()->IsReady();
}

BOOL CMeasureEngine::ApplyDeviceSettings(CMeasureProps& settings, CStringArrayEx& lines) {
  lines.RemoveAll();
  // Unchanged settings send nothing and succeed with no lines.
  if (!settings.IsChanged()) return TRUE;
  const bool mt = UseEngineTester();
  // Without a device, or without an interface for the chosen path, nothing is sent and one error
  // line is returned.
  if (!m_bDevicePresent.load() || (!mt && !m_pOscilloscope)) {
    lines.Add("Oscilloscope dll Error");
    return FALSE;
  }
  CWaitCursor wait;  // over the program's windows while the settings go to the board
  const MeasureType& preset = GetMeasureType();
  const bool angle = preset.m_nAngleMode.load() != 0;
  const int measureType = preset.m_nMeasureType.load();

  int failedRestart = 0;
  const auto addError = [&](const CString& text) { AddError(lines, text, &failedRestart); };

  // In angle mode only channel 0 is configured; channel 1 is left as it is.
  const int channels = angle ? 1 : 2;
  for (int ch = 0; ch < channels; ++ch) {
    CChannelProps& c = settings.m_Channels[ch];
    // A channel without a probe is skipped whatever its change flags say.
    if (c.m_Ranges.m_nKind == probekind::kNone) continue;
    const int flags = c.m_nChangeFlags;
    auto setRange = [&] {
      const int rc = OSC(SetRangeIndex(static_cast<uint16_t>(ch), static_cast<uint16_t>(c.m_nRangeIndex)));
      if (rc != 0)
        addError(Line("Error Channel %s - cannot set channel range:%f(%d) [err code:%d]", Letter(ch),
                      c.m_Ranges.GetValueOrZero(c.m_nRangeIndex), c.m_nRangeIndex, rc));
    };
    // With CHN_RANGE set, the range goes out both before and after the mode. With CHN_ON alone it
    // goes out only after the mode, so a channel switched on always ends with its range sent last.
    if (flags & CHN_RANGE) setRange();
    if (flags & (CHN_ON | CHN_COUPLING)) {
      const int mode = oscdevice::ChannelMode(c);
      const int rc = OSC(SetChannelMode(static_cast<uint16_t>(ch), mode));
      if (rc != 0) addError(Line("Error Channel %s - cannot set channel mode:%d [err code:%d]", Letter(ch), mode, rc));
    }
    if (flags & (CHN_ON | CHN_RANGE)) setRange();
  }

  if (settings.m_TimeBase.m_nFlags & TB_INDEX_CHANGED) {
    const int index = settings.m_TimeBase.m_nSelected;
    int rc;
    // Angle rates exist only on the engine-tester path; on the board path the step fails with
    // kNoEngineTester and adds an error line.
    if (angle) {
      rc = mt ? m_pMTOscilloscope->SetAngleRateIndex(static_cast<uint16_t>(index)) : kNoEngineTester;
    } else {
      rc = OSC(SetSampleRateIndex(static_cast<uint16_t>(index)));
    }
    if (rc != 0)
      addError(Line("Error - cannot set SAMPLE RATE:%f(%d) [err code:%d]",
                    settings.m_TimeBase.m_Rates.GetValueOrZero(index), index, rc));
  }

  // Each trigger step runs only for its change flag. A failing step adds a line, but the steps
  // after it still run.
  const int flags = settings.m_nChangeFlags;
  if (flags & (CHG_TRIGGER_CHANNEL | CHG_TRIGGER_SOURCE)) {
    const int source = oscdevice::TriggerSource(settings);
    const int rc = OSC(SetTriggerSource(source, static_cast<uint16_t>(settings.m_nTriggerChannel)));
    if (rc != 0)
      addError(Line("Error - cannot set TRIGGER SOURCE OR MODE:%d [err code:%d]", settings.m_nTriggerChannel, rc));
  }
  if (flags & CHG_TRIGGER_EDGE) {
    const int edge = oscdevice::TriggerEdge(settings);
    const int rc = OSC(SetTriggerEdge(edge));
    if (rc != 0) addError(Line("Error - cannot set TRIGGER EDGE:%d [err code:%d]", edge, rc));
  }
  if (flags & CHG_TRIGGER_MODE) {
    const int mode = oscdevice::TriggerMode(settings);
    const int rc = OSC(SetTriggerMode(mode));
    if (rc != 0) addError(Line("Error - cannot set TRIGGER MODE:%d [err code:%d]", mode, rc));
  }
  if (flags & CHG_TRIGGER_SENSITIVITY) {
    OSC(SetTriggerSensitivity(oscdevice::TriggerSensitivity(settings)));
  }
  if (flags & CHG_TRIGGER_FILTER) {
    const int filter = oscdevice::TriggerFilter(settings);
    const int rc = OSC(SetTriggerFilter(filter));
    if (rc != 0) addError(Line("Error - cannot set TRIGGER FILTER:%d [err code:%d]", filter, rc));
  }
  if (flags & CHG_TRIGGER_POSITION) {
    const int position = oscdevice::TriggerPosition(settings);
    // The position is not sent on the engine-tester path for an engine-tester screen type.
    if (!(mt && IsEngineTesterType(measureType))) {
      const int rc = OSC(SetTriggerPosition(static_cast<uint32_t>(position)));
      if (rc != 0) addError(Line("Error - cannot set TRIGGER POSITION:%d [err code:%d]", position, rc));
    }
  }
  // The level is skipped for engine-tester screen types on either path. The unscaled level is
  // computed only for the error text.
  if ((flags & CHG_TRIGGER_LEVEL) && !IsEngineTesterType(measureType)) {
    const double level = settings.m_TriggerLevelMap.ToValue(settings.m_nTriggerLevel);
    const ScaledValue scaled = oscdevice::TriggerLevel(settings);
    const int rc = OSC(SetTriggerLevel(scaled));
    if (rc != 0)
      addError(Line("Error - cannot set TRIGGER LEVEL:%.5f (%.5f) [%d; %d] [err code:%d]", level, level,
                    scaled.mantissa, static_cast<int>(scaled.exponent), rc));
  }
  // Succeeds only if no step added an error line.
  return lines.GetSize() == 0 ? TRUE : FALSE;
}

// Shows the high-voltage refusal, then tells the engine-tester window and makes the main window
// select tab 4. Stopping is checked again after the box, because the box blocks and a stop can
// begin while it is open.
void CMeasureEngine::RefuseHighVoltage() {
  // Once stopping, the thread shows nothing more.
  if (m_bStopping.load()) return;
  ShowBox(10097, MB_ICONEXCLAMATION);
  if (m_bStopping.load()) return;
  if (HWND tester = m_hEngineTesterWnd.load()) SendMessage(tester, WM_KVREFUSED, 0, 0);
  if (HWND main = m_hMainWnd.load()) SendMessage(main, WM_SELECTTAB, 4, 0);
}

// Returns the measuring flag: 1 when a start succeeded or one was already running, 0 otherwise.
int CMeasureEngine::StartMeasurementCmd(CMeasureProps& settings, CStringArrayEx& lines) {
  lines.RemoveAll();
  // A measurement already running returns 1 without a second start.
  if (!m_bDevicePresent.load() || m_bMeasuring.load()) return m_bMeasuring.load();
  const bool mt = UseEngineTester();
  if (!mt && !m_pOscilloscope) return m_bMeasuring.load();
  // One more than the record length, for example 1001 for a record of 1000.
  const uint32_t count = static_cast<uint32_t>(settings.m_nRecordLength + 1);
  std::atomic<int>& retry = GetMeasureType().m_bStartRetry;
  int rc = 0;
  // The start is repeated only while the preset's retry flag is set, for at most START_TRIES
  // attempts. The flag is then cleared, so one retry request covers one start.
  for (int tries = 0;;) {
    rc = OSC(StartMeasurement(count));
    if (rc == 0 || !retry.load() || ++tries >= START_TRIES) break;
  }
  retry.store(0);

  if (rc == 0) {
    m_bMeasuring.store(1);
  } else if (rc == 18) {
    if (m_bRecorderFeed.load()) return m_bMeasuring.load();
    AddError(lines, Line("Error - cannot START MEASUREMENT [err code:%d]", rc));
  } else if (rc == 34) {
    RefuseHighVoltage();
  } else {
    AddError(lines, Line("Error - cannot START MEASUREMENT [err code:%d]", rc));
  }
  return m_bMeasuring.load();
}

void CMeasureEngine::DescribeProbe(int channel, const ProbeDescriptor& probe, CNxDoubleArray& description) {
  std::lock_guard<std::mutex> lock(m_probeLookLock);
  // Channel 1 uses the second cache slot and any other channel the first. The lock guards both
  // slots, because a change of probe rebuilds the cached description via ApplyProbeInfo.
  ProbeLook& look = m_ProbeLooks[channel == 1 ? 1 : 0];
  if (!look.valid || !SameProbe(look.probe, probe)) {
    ApplyProbeInfo(look.description, probe);
    look.probe = probe;
    look.valid = true;
  }
  description.CopyFrom(look.description);
}

void CMeasureEngine::UpdateDescription(int channel, CChannelProps& props, const ProbeDescriptor& probe,
                                       CNxDoubleArray& description, CStringArrayEx& lines) {
  DescribeProbe(channel, probe, description);
  // Only when the probe's scale differs from the channel's ranges are the ranges replaced, re-read
  // from the board by GetChannelRange and marked as changed.
  if (!description.IsSameScale(props.m_Ranges)) {
    props.m_Ranges.CopyFrom(description);
    GetChannelRange(channel, props, lines);
    props.m_Ranges.m_nChangeMark = 1;
  }
}

BOOL CMeasureEngine::ReadBoardSignals(AcquisitionRecord& record, CStringArrayEx& lines) {
  lines.RemoveAll();
  const bool mt = UseEngineTester();
  // Every exit clears the measuring flag, so the next StartMeasurementCmd can start.
  if (!m_bDevicePresent.load() || !m_bMeasuring.load() || (!mt && !m_pOscilloscope)) {
    m_bMeasuring.store(0);
    return FALSE;
  }
  CMeasureProps& settings = record.m_Settings;
  // A GetData failure adds a line but the read continues. That line makes the check in the channel
  // loop reset both channels.
  int rc = OSC(GetData());
  if (rc == 15) {
    AddError(lines, "Error - GET DATA [err code: ERR_DATASYNC]");
  } else if (rc != 0) {
    AddError(lines, Line("Error - GET DATA [err code:%d]", rc));
  }

  const int length = std::max(settings.m_nRecordLength, 0);
  // A buffer per channel: the recorder gets the part's channels together once both are read.
  std::vector<int16_t> buffers(2 * (static_cast<size_t>(length) + 1), 0);
  PartSamples fedSamples[2];
  OscTimeInfo time{};
  rc = OSC(GetTimeInfo(&time));
  if (rc == 0) {
    const bool append = m_bAppend.load() != 0;
    // Without appending, this part sets the trigger state. When appending, the first triggered
    // part sets it once, offset by the samples already held. For example, 3000 held plus a trigger
    // index of 120 gives 3120.
    if (!append) {
      record.m_bTriggered = time.triggerState == 0 ? 1 : 0;
      record.m_nTriggerIndex = time.triggerState == 0 ? time.triggerIndex : -1;
    } else if (!record.m_bTriggered && time.triggerState == 0) {
      record.m_bTriggered = 1;
      record.m_nTriggerIndex = record.m_Signal[0].GetCount() + time.triggerIndex;
    }

    const MeasureType& preset = GetMeasureType();
    const bool angle = preset.m_nAngleMode.load() != 0;
    const bool fed = m_bRecorderFeed.load() != 0;
    for (int ch = 0; ch < 2; ++ch) {
      CSignalData& signal = record.m_Signal[ch];
      CChannelProps& props = settings.m_Channels[ch];
      int16_t* buffer = buffers.data() + static_cast<size_t>(ch) * (static_cast<size_t>(length) + 1);
      signal.m_bValid = 0;
      if (ch == settings.m_nTriggerChannel) {
        double value = 0.0;
        // The trigger channel keeps its previous measured value when the reading fails.
        if (ReadChannelMeasurement(value)) signal.m_dMeasuredValue = value;
      }
      OscChannelInfo info{};
      rc = OSC(GetChannelInfo(static_cast<uint16_t>(ch), &info));
      CNxDoubleArray description;
      // A channel not in mode 1 is emptied, but its description is still refreshed when the info
      // was read.
      if (props.m_nModeEnable != 1) {
        signal.Reset();
        if (rc == 0) UpdateDescription(ch, props, info.probe, description, lines);
        continue;
      }
      // A failed info request leaves the old samples in place, marked not valid.
      if (rc != 0) continue;  // the samples stay, not valid
      UpdateDescription(ch, props, info.probe, description, lines);
      // The signal is emptied when there is no probe or no sample, or when any error line exists
      // so far, including lines from GetData or the other channel.
      if (description.m_nKind == probekind::kNone || lines.GetSize() > 0 || info.sampleCount < 1) {
        signal.Reset();
        continue;
      }
      // No more than the buffer holds: the record of this settings copy may be shorter than 1000.
      const int n = static_cast<int>(std::min<uint32_t>({info.sampleCount, MAX_SAMPLES, static_cast<uint32_t>(length)}));
      const CLinearMap map = RawMap(props.GetRangeValue());
      // Full int16 limits as defaults; the saturation query overwrites them.
      int16_t upper = 0x7FFF, lower = -0x8000;
      rc = OSC(ReadSaturationData(static_cast<uint16_t>(ch), &upper, &lower));
      if (rc != 0) {
        AddError(lines, Line("Error Channel %s - Probe:%s - cannot READ SATURATION DATA [err code:%d]", Letter(ch),
                             (LPCSTR)description.m_strLabel, rc));
        continue;
      }
      signal.m_nUpperRaw = upper;
      signal.m_nLowerRaw = lower;
      signal.m_dUpperLimit = map.ToValue(upper);
      signal.m_dLowerLimit = map.ToValue(lower);
      // The board is asked for the whole record length, but only the first n samples are clamped,
      // stored and fed.
      rc = OSC(GetSamples(static_cast<uint16_t>(ch), static_cast<uint32_t>(length), buffer));
      if (rc != 0) {
        AddError(lines, Line("Error Channel %s - Probe:%s - cannot STORE DATA [err code:%d]", Letter(ch),
                             (LPCSTR)description.m_strLabel, rc));
        continue;
      }
      ClampSamples(buffer, n, lower, upper);
      // Only channels that reach this point get recorder samples; the others stay empty.
      fedSamples[ch] = {buffer, n};

      if (append) {
        CSignalData part;
        // The part carries this read's raw and scaled limits, so the appended samples are flagged
        // against them.
        part.m_nUpperRaw = upper;
        part.m_nLowerRaw = lower;
        part.m_dUpperLimit = signal.m_dUpperLimit;
        part.m_dLowerLimit = signal.m_dLowerLimit;
        StoreSamples(part, buffer, n, map);
        signal.Append(part, -1, -1);
      } else {
        StoreSamples(signal, buffer, n, map);
        signal.m_bValid = 1;
      }
    }
    // The recorder: every part at slow rates (rolling), a whole record above 50000 S/s (and on the
    // engine-tester path in angle mode) followed by the gap markers.
    if (fed) {
      // Mask 0x3 feeds both channels. Slow rates feed every part (last argument false). Fast rates
      // feed only a non-appended record (last argument true), so a fast append is not fed here.
      const bool slow = settings.m_nSlowRateModifier != 0;
      const bool fast = settings.m_TimeBase.GetValueOrZero() > kFastRate || (mt && angle);
      if (slow || (fast && !append)) FeedRings(settings, fedSamples, 0x3, !slow);
    }
  }
  m_bMeasuring.store(0);
  return lines.GetSize() == 0 ? TRUE : FALSE;
}

BOOL CMeasureEngine::ReadEngineSignals(int highVoltageChannel, AcquisitionRecord& record, CStringArrayEx& lines) {
  return ReadEngineSamples(highVoltageChannel, false, record, lines);
}

BOOL CMeasureEngine::ReadEngineCylinderSignals(AcquisitionRecord& record, CStringArrayEx& lines) {
  return ReadEngineSamples(0, true, record, lines);
}

BOOL CMeasureEngine::ReadEngineSamples(int cylinder, bool cylinderRead, AcquisitionRecord& record,
                                       CStringArrayEx& lines) {
  lines.RemoveAll();
  IMTOscilloscope_7* osc = m_pMTOscilloscope;
  if (!m_bDevicePresent.load() || !m_bMeasuring.load() || !osc) {
    m_bMeasuring.store(0);
    return FALSE;
  }
  const measure::MeasureType type = GetMeasureType().Type();
  if (cylinderRead) {
    uint16_t cylinders = 0;
    // The board's cylinder count is used, 4 when the query fails, and always 2 for the secondary
    // double-coil type.
    SHORT count = osc->GetCylinderInfo(&cylinders) == 0 ? static_cast<SHORT>(cylinders) : 4;
    if (type == measure::MeasureType::kSecondaryDoubleCoil) count = 2;
    m_nCylinderCount.store(count);
  }
  int rc = osc->GetData();
  if (rc == 15) {
    AddError(lines, "Error - GET DATA [err code: ERR_DATASYNC]");
  } else if (rc != 0) {
    AddError(lines, Line("Error - GET DATA [err code:%d]", rc));
  }

  CMeasureProps& settings = record.m_Settings;
  const int length = std::max(settings.m_nRecordLength, 0);
  // Zeroed, so samples the board leaves unfilled are stored as zero.
  std::vector<int16_t> buffer(static_cast<size_t>(length) + 1, 0);  // zeroed: the record is stored whole
  CSignalData& signal = record.m_Signal[0];
  CChannelProps& props = settings.m_Channels[0];
  signal.m_bValid = 0;
  OscChannelInfo info{};
  rc = osc->GetChannelInfo(0, &info);
  CNxDoubleArray description;
  if (props.m_nModeEnable != 1) {
    signal.Reset();
    if (rc == 0) UpdateDescription(0, props, info.probe, description, lines);
  } else if (rc == 0) {
    UpdateDescription(0, props, info.probe, description, lines);
    // The engine record is the whole record length, whatever the channel's sample count says: that
    // count is the last live record's (none yet on a program that has measured only engine
    // records, 60 after roll parts). The record is clamped, stored and fed whole.
    if (description.m_nKind == probekind::kNone || lines.GetSize() > 0) {
      signal.Reset();
    } else {
      const CLinearMap map = RawMap(props.GetRangeValue());
      int16_t upper = 0x7FFF, lower = -0x8000;
      EngineSampleRecord samples{};
      samples.samples = buffer.data();
      if ((rc = osc->ReadSaturationData(0, &upper, &lower)) != 0) {
        AddError(lines, Line("Error Channel %s - Probe:%s - cannot READ SATURATION DATA [err code:%d]", Letter(0),
                             (LPCSTR)description.m_strLabel, rc));
      } else if ((rc = osc->GetEngineSamples(static_cast<int16_t>(cylinder), static_cast<uint32_t>(length), &samples)) != 0) {
        AddError(lines, Line("Error Channel %s - Probe:%s - cannot STORE DATA [err code:%d]", Letter(0),
                             (LPCSTR)description.m_strLabel, rc));
      } else {
        signal.m_nUpperRaw = upper;
        signal.m_nLowerRaw = lower;
        signal.m_dUpperLimit = map.ToValue(upper);
        signal.m_dLowerLimit = map.ToValue(lower);
        // Here the whole record length is clamped and stored, not a count from the board.
        ClampSamples(buffer.data(), length, lower, upper);
        StoreSamples(signal, buffer.data(), length, map);
        signal.m_bValid = 1;
        if (m_bRecorderFeed.load()) {
          // Only channel A is fed: mask 0x1, and the second entry is empty.
          const PartSamples fedSamples[2] = {{buffer.data(), length}, {}};
          FeedRings(settings, fedSamples, 0x1, true);  // channel A only
        }
        // RearmCheck gets the record's peak only with coil type 1, and only for cylinder reads or
        // the selected-secondary type.
        if (GetMotortesterDevice()->GetCoilType() == 1 && (cylinderRead || type == measure::MeasureType::kSecondarySelected)) RearmCheck(samples.peak);
      }
    }
  }
  m_bMeasuring.store(0);
  return lines.GetSize() == 0 ? TRUE : FALSE;
}

int CMeasureEngine::ReadProbeDescriptor(bool mt, int channel, ProbeDescriptor& probe) {
  probe = ProbeDescriptor{};
  const uint16_t ch = static_cast<uint16_t>(channel);
  // The board path recovers a link that is not idle before asking for the probe.
  if (!mt) {
    if (GetLinkState() != kv310::kLinkIdle) Recover();
    return m_pOscilloscope->GetProbeInfo(ch, &probe);
  }
  uint16_t inputs = 0;
  int rc = m_pMTOscilloscope->GetProbeFactor(ch, &inputs);
  if (rc != 0) return rc;
  // Zero inputs return success with the descriptor reset above.
  if (inputs == 0) return 0;  // no probe inputs: the no-probe description
  // At least 16 records are allocated, whatever the input count.
  std::vector<ChannelProbeRecord> records(std::max<size_t>(inputs, 16));
  // Only a busy link is retried, waiting for idle between tries, for at most PROBE_TRIES tries.
  for (int tries = 1;; ++tries) {
    rc = m_pMTOscilloscope->SetProbe(ch, records.data());
    if (rc != kv310::kLinkBusy || tries >= PROBE_TRIES) break;
    WaitLinkIdle();
  }
  if (rc != 0) return rc;
  // The first input with a probe is returned and its slot is flagged. With none, the last input's
  // descriptor is returned with success.
  for (uint16_t i = 0; i < inputs; ++i) {
    if (records[i].probe.kind != probekind::kNone) {
      probe = records[i].probe;
      return m_pMTOscilloscope->SetProbeFlag(ch, records[i].slot);
    }
  }
  probe = records[inputs - 1].probe;
  return 0;
}

BOOL CMeasureEngine::ReadChannelInfo(CMeasureProps& settings, CStringArrayEx& lines) {
  lines.RemoveAll();
  // Without a device the settings stay as they are and the call succeeds.
  if (!m_bDevicePresent.load()) return TRUE;
  const bool mt = UseEngineTester();
  if (!mt && !m_pOscilloscope) {
    lines.Add("Oscilloscope dll Error");
    return FALSE;
  }
  const bool angle = GetMeasureType().m_nAngleMode.load() != 0;
  CNxDoubleArray& rates = settings.m_TimeBase.m_Rates;
  rates.RemoveAll();

  uint16_t count = 0;
  int rc = angle ? (mt ? m_pMTOscilloscope->GetAngleRateCount(&count) : kNoEngineTester) : OSC(GetSampleRateCount(&count));
  // A failure in the rate count, values or index ends the call at once. Failures for a single
  // channel add a line and move on to the next channel.
  if (rc != 0) {
    AddError(lines, Line("Cannot get sample rate items count [err code:%d]", rc));
    return FALSE;
  }
  if (angle) {
    std::vector<ScaledValue> values(count);
    rc = count ? m_pMTOscilloscope->GetAngleRates(count, values.data()) : 0;
    if (rc == 0)
      for (const ScaledValue& v : values) rates.Add(ScaledValueToDouble(v));
  } else {
    std::vector<int32_t> values(count);
    rc = count ? OSC(GetSampleRates(count, values.data())) : 0;
    if (rc == 0)
      for (int32_t v : values) rates.Add(static_cast<double>(static_cast<uint32_t>(v)));
  }
  if (rc != 0) {
    AddError(lines, Line("Cannot get sample rate items values [err code:%d]", rc));
    return FALSE;
  }
  uint16_t index = 0;
  rc = angle ? m_pMTOscilloscope->GetAngleRateIndex(&index) : OSC(GetSampleRateIndex(&index));
  if (rc != 0) {
    AddError(lines, Line("Cannot get current sample rate index [err code:%d]", rc));
    return FALSE;
  }
  settings.SetTimeBaseIndex(index, FALSE, FALSE);

  uint16_t channels = 0;
  rc = OSC(GetChannelCount(&channels));
  if (rc != 0) {
    AddError(lines, Line("Cannot get number of channels [err code:%d]", rc));
    return FALSE;
  }
  // At most two channels are read, matching the two channel settings used here.
  channels = std::min<uint16_t>(channels, 2);
  for (int ch = 0; ch < channels; ++ch) {
    CChannelProps& props = settings.m_Channels[ch];
    ProbeDescriptor probe{};
    rc = ReadProbeDescriptor(mt, ch, probe);
    if (rc != 0) {
      AddError(lines, Line("Error Channel %s - cannot get probe info [err code:%d]", Letter(ch), rc));
      continue;
    }
    ApplyProbeInfo(props.m_Ranges, probe);
    props.m_bEnabled = props.m_Ranges.m_nKind != probekind::kNone ? 1 : 0;
    GetChannelRange(ch, props, lines);
    int32_t state = 0;
    rc = OSC(GetChannelMode(static_cast<uint16_t>(ch), &state));
    if (rc != 0) {
      AddError(lines, Line("Error Channel %s - cannot get channel info [err code:%d]", Letter(ch), rc));
      continue;
    }
    // Inverse of oscdevice::ChannelMode: state 0 is off, 1 is mode 0 and 2 is mode 1. Any other
    // state leaves the channel settings as they were.
    if (state == 0) {
      props.SetChannelOption(0);
    } else if (state == 1) {
      props.SetChannelMode(0);
    } else if (state == 2) {
      props.SetChannelMode(1);
    }
  }
  return lines.GetSize() == 0 ? TRUE : FALSE;
}

BOOL CMeasureEngine::GetChannelRange(int channel, CChannelProps& props, CStringArrayEx& lines) {
  // A channel without a probe asks nothing and succeeds.
  if (props.m_Ranges.m_nKind == probekind::kNone) return TRUE;
  const bool mt = UseEngineTester();
  if (!mt && !m_pOscilloscope) return FALSE;
  const uint16_t ch = static_cast<uint16_t>(channel);
  props.m_Ranges.RemoveAll();
  uint16_t count = 0;
  int rc = OSC(GetRangeCount(ch, &count));
  if (rc != 0) {
    AddError(lines, Line("Error Channel %s - cannot get channel range items [err code:%d]", Letter(channel), rc));
    return FALSE;
  }
  std::vector<ScaledValue> values(count);
  rc = count ? OSC(GetRanges(ch, count, values.data())) : 0;
  if (rc != 0) {
    AddError(lines, Line("Error Channel %s - cannot get channel range values [err code:%d]", Letter(channel), rc));
    return FALSE;
  }
  // Every board range is scaled by RangeFactor; its second argument is true only for channel 1 on
  // the engine-tester path.
  const double factor = RangeFactor(props.m_Ranges, mt && channel == 1);
  for (const ScaledValue& v : values) props.m_Ranges.Add(ScaledValueToDouble(v) * factor);
  uint16_t index = 0;
  rc = OSC(GetRangeIndex(ch, &index));
  if (rc != 0) {
    AddError(lines, Line("Error Channel %s - cannot get current channel range [err code:%d]", Letter(channel), rc));
    return FALSE;
  }
  props.m_nRangeIndex = index;
  // After a probe change the library keeps the range of the probe before, which the new probe may
  // refuse: the channel gets a range the probe accepts before anything else is sent.
  const int allowed = props.AllowedRangeIndex(index);
  if (allowed == index) return TRUE;
  rc = OSC(SetRangeIndex(ch, static_cast<uint16_t>(allowed)));
  if (rc != 0) {
    AddError(lines, Line("Error Channel %s - cannot set channel range:%f(%d) [err code:%d]", Letter(channel),
                         props.m_Ranges.GetValueOrZero(allowed), allowed, rc));
    return FALSE;
  }
  // Only a range the board accepted is stored; on failure m_nRangeIndex keeps the board's index.
  props.m_nRangeIndex = allowed;
  return TRUE;
}

int CMeasureEngine::ReadChannelMeasurement(double& value) {
  const bool mt = UseEngineTester();
  // Returns 0 and leaves `value` untouched when there is no interface or the request fails.
  // Otherwise it stores the value, or -1.0 when the valid byte is zero.
  if (!mt && !m_pOscilloscope) return 0;
  OscMeasurements measured{};
  if (OSC(GetMeasurements(&measured)) != 0) return 0;
  value = (measured.valid & 0xFF) ? ScaledValueToDouble(measured.value) : -1.0;
  return 1;
}

int CMeasureEngine::ReadEngineSpeed(double& value) {
  // Without the engine-tester interface it returns 1 and leaves `value` unchanged; every other
  // call recovers the link first.
  if (!m_pMTOscilloscope) return 1;
  Recover();
  MeasuredValue speed{};
  if (m_pMTOscilloscope->GetEngineSpeed(&speed) != 0) {
    value = -1.0;
    return 0;
  }
  // An invalid reading returns 1 with -1.0; only a failed request returns 0.
  if (!speed.valid) {
    value = -1.0;
    return 1;
  }
  const int kind = speed.probe.kind;
  const measure::MeasureType type = GetMeasureType().Type();
  bool fits;
  // Tester set-up screens accept any of five kinds. Otherwise the kind must match the speed sensor
  // configured for the engine type, and an unknown sensor setting accepts only an input without a
  // probe.
  if (measure::IsTesterSetUp(type)) {
    fits = kind == probekind::kVoltage || kind == probekind::kIgnitionPickup || kind == probekind::kPressure ||
           kind == probekind::kSync1 || kind == probekind::kIgnitionPickupDouble;
  } else {
    const CMotortesterData* tester = GetMotortesterDevice();
    if (tester->m_nEngineType.load() == CMotortesterData::ENGINE_DIESEL) {
      switch (tester->m_nDieselSpeedSensorType.load()) {
        case 1: fits = kind == probekind::kInductive; break;
        case 2: fits = kind == probekind::kPressure; break;
        case 3: fits = kind == probekind::kSemiconductor; break;
        default: fits = kind == probekind::kNone; break;
      }
    } else {
      switch (tester->m_nSparkSpeedSensorType.load()) {
        case 0: fits = kind == probekind::kIgnitionPickup || kind == probekind::kIgnitionPickupDouble; break;
        case 1: fits = kind == probekind::kInductive; break;
        case 3: fits = kind == probekind::kSemiconductor; break;
        default: fits = kind == probekind::kNone; break;
      }
    }
  }
  value = fits ? ScaledValueToDouble(speed.value) : -1.0;
  return 1;
}
