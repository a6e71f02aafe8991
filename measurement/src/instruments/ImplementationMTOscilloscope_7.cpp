/*
 * Drives the engine tester's oscilloscope mode of the board. The settings record m_s, the chosen
 * probe inputs and the dirty mark are changed by setters under the operation lock. Configure then
 * sends the probe selection, the configuration record and the oscilloscope set-up, and marks the
 * board as holding this mode. StartMeasurement sends a spaced acquisition request, and GetData or
 * ExchangeAcquisition hands the reply to TakeReply, which stores channel samples, engine blocks
 * with their peaks, engine speed or a measured value. Results are read under a separate results
 * lock, and m_modeNow mirrors the mode for readers that do not take the operation lock. Recording
 * into board memory runs CheckSettings, then WaitData, then StopMeasurement.
 */
#include "ImplementationMTOscilloscope_7.h"

#include "../Calibration.h"
#include "../CommandSet.h"
#include "../ComPort.h"
#include "../EngineMeters.h"
#include "../Library.h"
#include "../LinkRequest.h"
#include "../OscConfiguration.h"
#include "../ProbeTable.h"
#include "../ScaledArithmetic.h"
#include "../EngineTesterState.h"

#include <platform/byteorder.h>
#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kv310 {

namespace {

// SetBoardMode records this value after a complete Configure; Configured and SetAngleRateIndex
// compare BoardMode with it to tell whether the board still holds this instrument's set-up.
constexpr int kBoardModeMTOscilloscope = 6;
// Extra milliseconds the link allows on top of its own timeout when it waits for an acquisition
// reply.
constexpr int kAcquisitionExtraMs = 1300;
// Last trigger position accepted outside the engine-synchronous modes; those modes report 499 as
// their limit instead.
constexpr uint32_t kLastTriggerPosition = 999;
constexpr uint32_t kLastEngineTriggerPosition = 499;
// Count asked of the board by each chunk read while WaitData reads a recording.
constexpr uint32_t kChunkRequest = 1000;
constexpr int kSetupReplyCapacity = 30;
constexpr int kConfigurationReplyCapacity = 30;
// Status byte meaning the board has no new data; TakeReply still accepts such a reply and fills
// the engine buffers with 0x80.
constexpr uint8_t kStatusNoNewData = 2;
// Channel B has four probe inputs; this also sizes the per-channel probe record arrays and the
// query buffers.
constexpr int kChannelBInputs = 4;

// Data types whose body is an engine block (peak bytes plus samples) rather than channel samples:
// 8, 11 and 13 to 16.
bool IsEngineType(uint8_t type) { return type == 8 || type == 11 || (type >= 13 && type <= 16); }
// Types 13, 14 and 16 begin their body with two peak bytes per group.
bool HasPeakBytes(uint8_t type) { return type == 13 || type == 14 || type == 16; }
// Types 8 and 13 carry a single block, whatever group count the engine settings give.
bool OneBlockType(uint8_t type) { return type == 8 || type == 13; }

// The four-character tag the oscilloscope shows for a probe kind.
void ProbeTag(int kind, char tag[5]) {
  // Kinds not listed fall back to this tag.
  const char* text = "NOPR";
  switch (kind) {
    case 1: text = "400V"; break;
    case 2: text = "50A "; break;
    case 3: text = "500A"; break;
    case 6: text = "PIE "; break;
    case 11: text = "25kV"; break;
    case 14: text = "SSCN"; break;
    default: break;
  }
  // Copies five bytes, the four characters and the terminating NUL, so tag must have room for
  // five.
  std::memcpy(tag, text, 5);
}

// Which probes a probe input of the oscilloscope accepts.
bool ProbeAllowed(int channel, uint8_t input, int mode, const ProbeDescriptor& d) {
  // Kind 0 (no probe) is accepted on any input.
  if (d.kind == 0) return true;
  // Board input 4 accepts only kind 11, on either channel.
  if (input == 4) return d.kind == 11;
  // Channel B: board input 1 takes class 0 probes and inputs 2 and 3 take class 1; input 4 was
  // decided above.
  if (channel == 1) return input == 1 ? d.probeClass == 0 : d.probeClass == 1;
  // Channel A on the injection input in modes 5 and 6 takes only kind 6.
  if (input == 5 && (mode == 5 || mode == 6)) return d.kind == 6;
  return d.probeClass == 0 || d.probeClass == 1;
}

// Full-scale value of a range as a float; DecodeChannelSample takes the ratio of two of these.
float FullScale(int rangeIndex) { return ScaledValueToFloat(GetRangeScale(rangeIndex)); }

// Channel B's probe inputs 0..3 are board inputs 1..4; channel A has one input, which the mode
// decides: 5 (injection sensor) in modes 5 and 6, 4 (reference probe) in modes 7 to 9, else 0.
uint8_t BoardInputOf(int mode, int channel, uint8_t probeIndex) {
  // Example: probe index 2 on channel B gives board input 3.
  if (channel == 1) return static_cast<uint8_t>(probeIndex + 1);
  if (mode == 5 || mode == 6) return 5;
  if (IsEngineSynchronousMode(mode)) return 4;
  return 0;
}

}  // namespace

// Construction resets with sample rate index 11; Init resets again with index 6 before its first
// configuration.
ImplementationMTOscilloscope_7::ImplementationMTOscilloscope_7() { ResetSettings(11); }

void ImplementationMTOscilloscope_7::ResetSettings(uint16_t sampleRateIndex) {
  m_s = MTOscSetup{};
  // The atomic mirror of the mode is kept equal to m_s.mode, so that GetMeasurements and
  // GetEngineSpeed can read it holding only the results lock.
  m_modeNow.store(m_s.mode);
  m_s.sampleRateIndex = sampleRateIndex;
  m_probeIndex[0] = m_probeIndex[1] = 0;
  for (int c = 0; c < 2; ++c) {
    // The channel's last known probe is copied into the set-up before its per-input records are
    // cleared to kind 0.
    m_s.channelProbe[c] = m_channelInfo[c].probe;
    for (int i = 0; i < kChannelBInputs; ++i) {
      ChannelProbeRecord& r = m_probeInputs[c][i];
      r = ChannelProbeRecord{};
      r.slot = static_cast<uint8_t>(i);
      r.probe = DescriptorOfKind(0);
      ProbeTag(0, r.tag);
    }
  }
  // The probe indexes were just reset to 0, so the board inputs are worked out again for the
  // default mode.
  RefreshInputs();
  m_modeInputs = MTModeInputs{};
  // Default mode inputs: one board input per channel, in channel order.
  m_modeInputs.count = 2;
  m_modeInputs.inputs[0] = m_s.input[0];
  m_modeInputs.inputs[1] = m_s.input[1];
  m_rearm = false;
  ResetRecording();
  // Forces the next Configure to select probes and resend the configuration even when the record
  // is unchanged.
  m_dirty = kDirtyProbes;
}

uint8_t ImplementationMTOscilloscope_7::InputOf(int channel) const {
  return BoardInputOf(m_s.mode, channel, m_probeIndex[channel]);
}

void ImplementationMTOscilloscope_7::RefreshInputs() {
  m_s.input[0] = InputOf(0);
  m_s.input[1] = InputOf(1);
}

bool ImplementationMTOscilloscope_7::ValidChannel(uint16_t channel) const {
  return IsSingleChannelMode(m_s.mode) ? channel == 0 : channel <= 1;
}

int ImplementationMTOscilloscope_7::Init() {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // Init resets settings, then clears the measurements under the results lock, then configures,
  // and returns Configure's code; the results lock is taken inside the operation lock, the same
  // order TakeReply uses.
  ResetSettings(6);
  {
    std::lock_guard<std::mutex> results(m_resultsLock);
    ResetMeasurements();
  }
  return Configure();
}

// ---- rates ----------------------------------------------------------------------------------------

int ImplementationMTOscilloscope_7::GetAngleRateCount(uint16_t* count) {
  if (!count) return kBadArgument;
  *count = kAngleRateCount;
  return kOk;
}

int ImplementationMTOscilloscope_7::GetAngleRates(uint16_t count, ScaledValue* rates) {
  // Fills only the first count entries; a count of 0 writes nothing and succeeds.
  if (!rates || count > kAngleRateCount) return kBadArgument;
  for (int i = 0; i < count; ++i) rates[i] = AngleRateOf(i);
  return kOk;
}

int ImplementationMTOscilloscope_7::GetAngleRate(ScaledValue* rate) {
  if (!rate) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  *rate = AngleRateOf(m_s.angleRateIndex);
  return kOk;
}

int ImplementationMTOscilloscope_7::GetAngleRateIndex(uint16_t* index) {
  if (!index) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  *index = m_s.angleRateIndex;
  return kOk;
}

int ImplementationMTOscilloscope_7::SetAngleRateIndex(uint16_t index) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // The angle rate applies only in modes 4 and 6, and cannot change while a recording is armed.
  if ((m_s.mode != 4 && m_s.mode != 6) || m_s.armed) return kNotAllowed;
  if (index >= kAngleRateCount) return kBadArgument;
  // The same index needs no exchange with the board.
  if (index == m_s.angleRateIndex) return kOk;
  m_s.angleRateIndex = index;
  // When the board holds another mode's set-up, the new index is only stored; the full
  // configuration sent at the next start carries it.
  if (BoardMode() != kBoardModeMTOscilloscope) {
    MarkDirty();
    return kOk;
  }
  // The board holds this mode's set-up: only the angle rate changes.
  uint8_t request[4] = {kCmdAngleRate, 0x01, 0, 0};
  // AngleRateCode fills the two bytes after the command and its count byte.
  AngleRateCode(index, request + 2);
  uint8_t reply[8];
  int received = 0;
  int code = ExchangeWithBoard(request, sizeof request, 0, reply, sizeof reply, &received);
  // The reply must echo the angle-rate command with a zero status in its second byte; the new
  // index stays stored even when this check fails.
  if (code == kOk && (received < 2 || reply[0] != kCmdAngleRate || reply[1] != 0)) code = kBadReply;
  // Not taken by the board: the next start sends the whole set-up with the new rate.
  if (code != kOk) MarkDirty();
  return code;
}

// ---- channels and ranges ----------------------------------------------------------------------

int ImplementationMTOscilloscope_7::GetChannelCount(uint16_t* count) {
  if (!count) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  *count = IsSingleChannelMode(m_s.mode) ? 1 : 2;
  return kOk;
}

int ImplementationMTOscilloscope_7::SetRangeIndex(uint16_t channel, uint16_t index) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (!ValidChannel(channel) || index >= kRangeCount) return kBadArgument;
  // The range must lie inside the window of the probe currently on the channel.
  if (!InsideProbeWindow(m_channelInfo[channel].probe, index)) return kOutsideProbeLimits;
  // Channels on the engine range also get an engine range index, worked out from the reference
  // probe's reference value; if that lookup fails, neither index changes.
  if (UsesEngineRange(m_s, channel)) {
    int32_t reference = 0;
    const int code = RangeReference(ReferenceProbeCode(), &reference);
    if (code != kOk) return code;
    Store(m_s.engineRangeIndex[channel], static_cast<uint16_t>(EngineRangeIndex(index, reference)));
  }
  Store(m_s.rangeIndex[channel], index);
  return kOk;
}

// ---- probe inputs ---------------------------------------------------------------------------------

int ImplementationMTOscilloscope_7::GetProbeFactor(uint16_t channel, uint16_t* inputCount) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (!ValidChannel(channel) || !inputCount) return kBadArgument;
  *inputCount = channel == 0 ? 1 : kChannelBInputs;
  return kOk;
}

int ImplementationMTOscilloscope_7::SetProbe(uint16_t channel, ChannelProbeRecord* records) {
  // The query and the storing of what it found are one operation: a start on its way sees the
  // probes and the mark that they go to the board again whole.
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (!ValidChannel(channel) || !records) return kBadArgument;
  if (m_s.armed) return kNotAllowed;
  // Channel B queries board inputs 1 to 4; channel A queries only the input its mode chooses.
  uint8_t inputs[kChannelBInputs] = {1, 2, 3, 4};
  int count = kChannelBInputs;
  if (channel == 0) {
    inputs[0] = InputOf(0);
    count = 1;
  }
  ProbeDescriptor probes[kChannelBInputs];
  const int code = QueryProbes(inputs, count, probes);
  // The dirty mark is set before the query's result is checked, so even a failed query makes the
  // next start resend the probes.
  m_dirty = kDirtyProbes;
  if (code != kOk) return code;
  // records must have room for count entries: four for channel B.
  for (int i = 0; i < count; ++i) {
    ChannelProbeRecord record{};
    record.slot = static_cast<uint8_t>(i);
    ProbeTag(probes[i].kind, record.tag);
    record.probe = probes[i];
    records[i] = record;
    m_probeInputs[channel][i] = record;
    EngineState().StoreInputDescriptor(inputs[i], probes[i]);
    // The record for the currently selected input also becomes the channel's probe.
    if (i == m_probeIndex[channel]) {
      m_channelInfo[channel].probe = probes[i];
      m_s.channelProbe[channel] = probes[i];
    }
    // The probe is stored before this check; at the first refused probe the loop returns, so later
    // inputs are written neither to records nor to m_probeInputs.
    if (!ProbeAllowed(channel, inputs[i], m_s.mode, probes[i])) return kProbeOnWrongInput;
  }
  return kOk;
}

int ImplementationMTOscilloscope_7::GetProbeFlag(uint16_t channel, uint8_t* input) {
  if (channel > 1 || !input) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  *input = m_probeIndex[channel];
  return kOk;
}

int ImplementationMTOscilloscope_7::SetProbeFlag(uint16_t channel, uint8_t input) {
  // The input chosen changes the inputs and the probe a configuration on its way reads.
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // Channel A has only input 0; channel B has inputs 0 to 3.
  if (channel > 1 || (channel == 0 && input != 0) || (channel == 1 && input > 3)) return kBadArgument;
  m_probeIndex[channel] = input;
  RefreshInputs();
  // In modes 0 to 2 the mode inputs follow the chosen input, so the next probe selection uses it.
  if (m_s.mode <= 2 && channel < m_modeInputs.count) m_modeInputs.inputs[channel] = m_s.input[channel];
  // Takes the probe stored by the last SetProbe for that input; the board is not queried here.
  m_channelInfo[channel].probe = m_probeInputs[channel][input].probe;
  m_s.channelProbe[channel] = m_channelInfo[channel].probe;
  // A pending change of the settings stays pending in the engine-synchronous modes: it still has
  // to reach the board.
  if (!IsEngineSynchronousMode(m_s.mode)) m_dirty = kDirtyProbes;
  return kOk;
}

int ImplementationMTOscilloscope_7::GetProbeInfo(uint16_t channel, ProbeDescriptor* probe) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (!ValidChannel(channel) || !probe) return kBadArgument;
  if (m_s.armed) return kNotAllowed;
  const uint8_t input = InputOf(channel);
  // Queries only the input the channel uses now, whereas SetProbe queries every input of the
  // channel.
  const int code = QueryProbes(&input, 1, probe);
  // As in SetProbe, the mark is set whatever the query returns.
  m_dirty = kDirtyProbes;
  if (code != kOk) return code;
  EngineState().StoreInputDescriptor(input, *probe);
  m_channelInfo[channel].probe = *probe;
  m_s.channelProbe[channel] = *probe;
  return kOk;
}

// ---- trigger ------------------------------------------------------------------------------------

int ImplementationMTOscilloscope_7::GetTriggerPositionLimits(int32_t* minimum, int32_t* maximum) {
  if (!minimum || !maximum) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  *minimum = 0;
  *maximum = IsEngineSynchronousMode(m_s.mode) ? kLastEngineTriggerPosition : kLastTriggerPosition;
  return kOk;
}

int ImplementationMTOscilloscope_7::SetTriggerPosition(uint32_t position) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // The engine-synchronous modes set their own trigger position (256) in ApplyMode.
  if (IsEngineSynchronousMode(m_s.mode)) return kNotAllowed;
  if (position > kLastTriggerPosition) return kBadArgument;
  Store(m_s.triggerPosition, position);
  return kOk;
}

int ImplementationMTOscilloscope_7::SetTriggerLevel(ScaledValue level) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (IsEngineSynchronousMode(m_s.mode)) return kNotAllowed;
  StoreValue(m_s.triggerLevel, level);
  return kOk;
}

int ImplementationMTOscilloscope_7::SetTriggerMode(int32_t mode) {
  if (mode < 0 || mode > 4) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  const int m = m_s.mode;
  // Modes 4 and 6 and above refuse trigger modes 3 and 4.
  if ((m == 4 || m >= 6) && (mode == 3 || mode == 4)) return kBadArgument;
  // The engine-synchronous modes accept only trigger mode 1, the one ApplyMode sets for them.
  if (IsEngineSynchronousMode(m) && mode != 1) return kBadArgument;
  Store(m_s.triggerMode, mode);
  // Trigger mode 4 marks the set-up dirty even when Store left the value as it was.
  if (mode == 4) MarkDirty();
  return kOk;
}

int ImplementationMTOscilloscope_7::SetTriggerEdge(int32_t edge) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (IsEngineSynchronousMode(m_s.mode)) return kNotAllowed;
  if (edge < 0 || edge > 1) return kBadArgument;
  Store(m_s.triggerEdge, edge);
  return kOk;
}

int ImplementationMTOscilloscope_7::SetTriggerSource(int32_t source, uint16_t channel) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (IsEngineSynchronousMode(m_s.mode)) return kNotAllowed;
  // Source 0 to 2 on channel 0 or 1; the channel is not checked against a single-channel mode
  // here.
  if (source < 0 || source > 2 || channel >= 2) return kBadArgument;
  m_s.triggerSource = source;
  m_s.triggerSourceChannel = channel;
  MarkDirty();
  return kOk;
}

int ImplementationMTOscilloscope_7::SetTriggerFilter(int32_t filter) {
  if (filter < 0 || filter > 1) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  m_s.triggerFilter = filter;
  MarkDirty();
  return kOk;
}

int ImplementationMTOscilloscope_7::Rearm() {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // The next StartMeasurement consumes this flag: it sets bit 0x01 in the request flags and clears
  // it.
  m_rearm = true;
  return kOk;
}

int ImplementationMTOscilloscope_7::ToggleOption() {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // The option exists only in mode 9; ApplyMode clears it on every mode change.
  if (m_s.mode != 9) return kNotAllowed;
  m_s.option = !m_s.option;
  m_dirty = kDirtyProbes;
  return kOk;
}

// ---- acquisition mode ---------------------------------------------------------------------------

int ImplementationMTOscilloscope_7::GetAcquisitionMode(int32_t* mode) {
  if (!mode) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  *mode = m_s.mode;
  return kOk;
}

// Callers hold the operation lock.
int ImplementationMTOscilloscope_7::ApplyMode(int32_t mode) {
  if (mode < 0 || mode >= kMTModeCount) return kBadArgument;
  // The new mode is worked out on a copy, so a refused mode leaves m_s and the mode inputs as they
  // were.
  MTOscSetup next = m_s;
  next.mode = mode;
  for (int c = 0; c < 2; ++c) next.input[c] = BoardInputOf(mode, c, m_probeIndex[c]);
  MTModeInputs inputs;
  // ModeInputs decides the board inputs and the configuration id from the candidate set-up and the
  // engine parameters.
  const int code = ModeInputs(next, EngineParams(), &inputs);
  if (code != kOk) return code;
  m_s = next;
  m_modeNow.store(mode);
  m_modeInputs = inputs;
  m_s.configurationId = inputs.configurationId;
  // The engine-synchronous modes take a fixed trigger: mode 1, position 256, source 0 on channel
  // 0, and in mode 7 also edge 1.
  if (IsEngineSynchronousMode(mode)) {
    m_s.triggerMode = 1;
    m_s.triggerPosition = 256;
    m_s.triggerSource = 0;
    m_s.triggerSourceChannel = 0;
    if (mode == 7) m_s.triggerEdge = 1;
  }
  m_s.option = false;
  // The mode inputs were just computed from the current engine parameters, so their change flag is
  // cleared.
  EngineState().SetParamsChanged(false);
  m_dirty = kDirtyProbes;
  return kOk;
}

int ImplementationMTOscilloscope_7::SetAcquisitionMode(int32_t mode) {
  // The mode chooses the inputs that a configuration on its way (the acquisition thread's) reads.
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  return ApplyMode(mode);
}

int ImplementationMTOscilloscope_7::SetAll(MTOscSettings s) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // Field by field in this order; the first refusal stops, with the fields before it applied.
  if (s.acquisitionMode != m_s.mode) {
    const int code = ApplyMode(s.acquisitionMode);
    if (code != kOk) return code;
  }
  // At most two channel entries; entries require a non-null array.
  if (s.channelCount > 2 || (s.channelCount > 0 && !s.channels)) return kBadArgument;
  // Each channel is stored field by field, so a refused mode value leaves that channel's new range
  // stored.
  for (int c = 0; c < s.channelCount; ++c) {
    const OscChannelSetting& channel = s.channels[c];
    if (channel.rangeIndex >= kRangeCount) return kBadArgument;
    if (!InsideProbeWindow(m_channelInfo[c].probe, channel.rangeIndex)) return kOutsideProbeLimits;
    if (UsesEngineRange(m_s, c)) {
      int32_t reference = 0;
      const int code = RangeReference(ReferenceProbeCode(), &reference);
      if (code != kOk) return code;
      m_s.engineRangeIndex[c] = static_cast<uint16_t>(EngineRangeIndex(channel.rangeIndex, reference));
    }
    m_s.rangeIndex[c] = channel.rangeIndex;
    if (channel.mode < 0 || channel.mode > 2) return kBadArgument;
    // previousMode keeps the channel mode held before this call.
    m_s.previousMode[c] = m_s.channelMode[c];
    m_s.channelMode[c] = channel.mode;
  }
  if (s.sampleRateIndex >= kSampleRateCount) return kBadArgument;
  m_s.sampleRateIndex = s.sampleRateIndex;
  if (s.angleRateIndex >= kAngleRateCount) return kBadArgument;
  m_s.angleRateIndex = s.angleRateIndex;
  const bool sync = IsEngineSynchronousMode(m_s.mode);
  // The engine-synchronous modes set their own trigger; their record keeps those settings.
  if (!sync) {
    if (s.triggerPosition > kLastTriggerPosition) return kBadArgument;
    m_s.triggerPosition = s.triggerPosition;
    if (s.triggerEdge < 0 || s.triggerEdge > 1) return kBadArgument;
    m_s.triggerEdge = s.triggerEdge;
    if (s.triggerMode < 0 || s.triggerMode > 4) return kBadArgument;
    m_s.triggerMode = s.triggerMode;
    // Copies only the mantissa and exponent; the third field of the stored value starts empty.
    m_s.triggerLevel = ScaledValue{s.triggerLevel.mantissa, s.triggerLevel.exponent, {}};
    if (s.triggerSource < 0 || s.triggerSource > 2 || s.triggerSourceChannel >= 2) return kBadArgument;
    m_s.triggerSource = s.triggerSource;
    m_s.triggerSourceChannel = s.triggerSourceChannel;
  }
  // The sensitivity must be positive; a NaN also fails, since the comparison is then false.
  if (!(ScaledValueToFloat(s.triggerSensitivity) > 0.0f)) return kBadArgument;
  m_s.triggerSensitivity = ScaledValue{s.triggerSensitivity.mantissa, s.triggerSensitivity.exponent, {}};
  if (s.triggerFilter < 0 || s.triggerFilter > 1) return kBadArgument;
  m_s.triggerFilter = s.triggerFilter;
  // Marks the set-up dirty whether or not any value actually changed.
  MarkDirty();
  return kOk;
}

int ImplementationMTOscilloscope_7::GetAll(MTOscSettings* s, uint16_t channelCount, OscChannelSetting* channels) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // On failure the mode and angle rate index fields are not written.
  const int code = GetCommonSettings(s, channelCount, channels);
  if (code != kOk) return code;
  s->acquisitionMode = m_s.mode;
  s->angleRateIndex = m_s.angleRateIndex;
  return kOk;
}

// ---- configuration and acquisition --------------------------------------------------------------

int ImplementationMTOscilloscope_7::Configure() {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  int code;
  // The recursive lock lets Init, CheckSettings and the start preparation call this while already
  // holding it.
  if (!CheckLinkReady(&code)) return code;
  // Engine parameters changed elsewhere: the mode is applied again so its inputs and configuration
  // id match them.
  if (EngineState().ParamsChanged()) {
    code = ApplyMode(m_s.mode);
    if (code != kOk) return code;
    EngineState().SetParamsChanged(false);
  }
  // Another board mode means the board no longer holds this instrument's probes or configuration.
  const bool boardHoldsOthers = BoardMode() != kBoardModeMTOscilloscope;
  // Probe selection goes out only when probes changed or the board was in another mode.
  if (m_dirty == kDirtyProbes || boardHoldsOthers) {
    code = SelectProbes(m_modeInputs.inputs, m_modeInputs.count);
    if (code != kOk) return code;
  }
  code = EnsureFirmwareChecked();
  if (code != kOk) return code;

  const EngineParameterBlock params = EngineParams();
  uint8_t record[kConfigurationLength];
  code = BuildBoardRecord(m_s, params, ReferenceProbeCode(), record);
  if (code != kOk) return code;
  // ReplaceLastConfiguration reports whether the new record differs from the one kept from before;
  // an unchanged record is not sent again unless probes changed or the board was in another mode.
  const bool differed = ReplaceLastConfiguration(record);
  if (differed || m_dirty == kDirtyProbes || boardHoldsOthers) {
    code = SendConfiguration(record, true, m_modeInputs.inputs, m_modeInputs.count, kConfigurationReplyCapacity);
    if (code != kOk) return code;
  }

  uint8_t setup[kMTSetupMaxLength];
  int length = 0;
  // The oscilloscope set-up is sent on every configuration, unlike the steps above.
  code = BuildMTSetup(m_s, params, ReferenceProbeCode(), setup, &length);
  if (code != kOk) return code;
  uint8_t reply[kSetupReplyCapacity];
  int received = 0;
  code = ExchangeWithBoard(setup, length, 0, reply, sizeof reply, &received);
  if (code != kOk) return code;
  // The reply must be at least four bytes and echo the configuration command with a zero status.
  if (received < 4 || reply[0] != kCmdOscConfiguration || reply[1] != 0) return kBadReply;
  // Byte 2 of the reply names the module; any other module clears the engine tester flags.
  if (!IsEngineTesterModule(reply[2])) {
    EngineState().ClearEngineTesterFlags();
    return kNoEngineTester;
  }
  // Only a complete pass marks the board mode, clears the dirty mark and starts the spacing
  // interval for the next start; any earlier failure leaves the set-up to be sent again.
  SetBoardMode(kBoardModeMTOscilloscope);
  m_dirty = kDirtyClean;
  m_startSpacing.Mark();
  return kOk;
}

bool ImplementationMTOscilloscope_7::Configured() const {
  // Any pending change, another board mode or changed engine parameters makes the next start
  // configure first.
  return BoardMode() == kBoardModeMTOscilloscope && m_dirty == kDirtyClean && !EngineState().ParamsChanged();
}

int ImplementationMTOscilloscope_7::StartMeasurement(uint32_t count) {
  // A count of 0 is refused before any locking or exchange.
  if (count == 0) return kBadArgument;
  // The three steps are handed to SendSpacedStart with m_startSpacing, the interval Configure
  // marks.
  const auto prepare = [this] {
    int code;
    if (!CheckLinkReady(&code)) return code;
    if (m_s.armed) return static_cast<int>(kNotAllowed);
    return Configured() ? static_cast<int>(kOk) : Configure();
  };
  const auto configured = [this] { return Configured() && !m_s.armed; };
  const auto send = [this, count] {
    // The data type is cleared when the request goes out, so data read before this acquisition's
    // reply is not taken for its type.
    m_dataType = kNoDataType;
    // Modes 0 and 1 set flag 0x80 in the request.
    uint8_t flags = (m_s.mode == 0 || m_s.mode == 1) ? 0x80 : 0x00;
    if (m_rearm) {
      flags |= 0x01;
      m_rearm = false;
    }
    uint8_t request[8];
    // The count asked of the board is capped at kRecordLength.
    BuildAcquisitionRequest(flags, std::min<uint32_t>(count, kRecordLength), request);
    CComPort* link = Link();
    // Nothing went out (the link left the idle state meanwhile): say so rather than let the
    // previous reply pass for this acquisition's.
    if (!link || link->Send(request, sizeof request, kAcquisitionExtraMs) == 0) return static_cast<int>(kBadReply);
    return static_cast<int>(kOk);
  };
  return SendSpacedStart(m_startSpacing, prepare, configured, send);
}

int ImplementationMTOscilloscope_7::GetData() {
  // The reply is read for the mode and inputs set now, which a setter may be changing.
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  int code;
  if (!CheckLinkReady(&code)) return code;
  // Receive's byte count goes to TakeReply, which rejects replies shorter than the header for the
  // mode.
  const int received = Link()->Receive(m_reply, sizeof m_reply, 0);
  return TakeReply(m_reply, received);
}

int ImplementationMTOscilloscope_7::EngineGroups() const {
  // Mode 9 always has two groups, and a selected cylinder means one group.
  if (m_s.mode == 9) return 2;
  if (m_s.selectedCylinder != 0) return 1;
  const EngineParameterBlock p = EngineParams();
  // Spark engines (type 0) and diesel engines (type 1) use their cylinder count; any other type
  // has one group.
  const int cylinders = p.engineType == 0 ? p.sparkNumberCylinders : p.engineType == 1 ? p.dieselNumberCylinders : 1;
  // The cylinder information: never more groups than the buffers hold.
  if (m_s.mode == 8) return 1;
  // Example: a cylinder count of 0 still gives one group.
  return std::clamp(cylinders, 1, kMaxEngineGroups);
}

EngineSampleScale ImplementationMTOscilloscope_7::EngineScale() const {
  EngineSampleScale scale;
  scale.rangeIndex = m_s.rangeIndex[0];
  scale.engineRangeIndex = m_s.engineRangeIndex[0];
  scale.referenceProbeCode = ReferenceProbeCode();
  RangeReference(scale.referenceProbeCode, &scale.reference);
  scale.sampleRateIndex = m_s.sampleRateIndex;
  scale.triggerPosition = m_s.triggerPosition;
  return scale;
}

int ImplementationMTOscilloscope_7::TakeEngineData(const uint8_t* body, int available, uint8_t type, bool noNewData) {
  // Example: type 14 with four groups takes 8 peak bytes and up to 4 * kEngineGroupSamples
  // samples; type 13 takes 2 peak bytes and one group's samples.
  const int groups = OneBlockType(type) ? 1 : EngineGroups();
  const int peakBytes = HasPeakBytes(type) ? 2 * groups : 0;
  const int blockSamples = (type == 11 || type == 14) ? groups * kEngineGroupSamples : kEngineGroupSamples;
  uint8_t peaks[2 * kMaxEngineGroups];
  if (noNewData) {
    // No new data: peaks and samples are filled with 0x80, the same byte GetEngineSamples pads
    // with.
    std::memset(peaks, 0x80, sizeof peaks);
    std::memset(m_engineSamples, 0x80, static_cast<size_t>(blockSamples));
    m_engineCount = blockSamples;
  } else {
    // Every group brings its two peak bytes, or the reply is not engine data.
    if (available < peakBytes) return kNoData;
    std::memcpy(peaks, body, static_cast<size_t>(peakBytes));
    // A short body is taken as far as it goes, leaving m_engineCount below the block size; a
    // longer one is cut at the block size.
    const int n = std::min(available - peakBytes, blockSamples);
    std::memcpy(m_engineSamples, body + peakBytes, static_cast<size_t>(n));
    m_engineCount = n;
  }
  m_engineGroups = groups;
  // Only types with peak bytes decode new group peaks; other types leave the previous m_groupPeaks
  // as they are.
  if (peakBytes > 0) {
    const EngineSampleScale scale = EngineScale();
    for (int g = 0; g < groups; ++g) m_groupPeaks[g] = DecodeGroupPeak(peaks + 2 * g, g, scale);
  }
  return kOk;
}

int ImplementationMTOscilloscope_7::TakeReply(const uint8_t* reply, int received) {
  const int mode = m_s.mode;
  // The header extension length: 3 in mode 0, 7 in mode 1, 4 in the other modes. Example: in mode
  // 1 the type is byte 11, the trigger byte 12, the index bytes 13 and 14, and the body starts at
  // byte 15.
  const int e = mode == 0 ? 3 : mode == 1 ? 7 : 4;
  if (received < 8 + e || reply[0] != kCmdAcquisition) return kNoData;
  if (!IsEngineTesterModule(reply[2])) {
    EngineState().ClearEngineTesterFlags();
    return kNoEngineTester;
  }
  const uint8_t status = reply[1];
  const bool noNewData = status == kStatusNoNewData;
  // Any other status is a board error when its high bit is set, and a bad reply otherwise.
  if (status != 0 && !noNewData) return (status & 0x80) ? kBoardErrorStatus : kBadReply;
  // In modes 0 and 1, byte 4 must echo the number of mode inputs.
  if ((mode == 0 || mode == 1) && reply[4] != m_modeInputs.count) return kBadReply;

  AcquisitionReply r;
  r.type = reply[4 + e];
  const uint8_t trigger = reply[5 + e];
  const int state = trigger & 0x0F;
  // Low nibble 0 gives state 0, 2 gives state 2, and every other value gives 1.
  r.triggerState = state == 0 ? 0 : state == 2 ? 2 : 1;
  r.errorFlags = static_cast<uint8_t>(trigger >> 4);
  r.indexOrProgress = kvp::ReadBe16(reply + 6 + e);
  // The type is stored before the body is decoded, so it stays set even when decoding fails.
  m_dataType = r.type;

  if (IsEngineType(r.type)) {
    const int code = TakeEngineData(reply + 8 + e, received - (8 + e), r.type, noNewData);
    if (code != kOk) return code;
  } else {
    const int code = DecodeAcquisitionBody(reply, received, e, m_s.armed, &r);
    if (code != kOk) return code;
    StoreBody(r);
  }

  // Modes 2 and up carry a 32-bit counter in bytes 4 to 7; the 64-bit product counter * 60 * a
  // keeps the multiplication from overflowing before SpeedTenths divides by b * 100.
  if (mode >= 2) {
    uint32_t a = 1, b = 1;
    const EngineParameterBlock params = EngineParams();
    EngineSpeedFactors(mode, params, &a, &b);
    const uint64_t counter = kvp::ReadBe32(reply + 4);
    std::lock_guard<std::mutex> results(m_resultsLock);
    m_engineSpeed = MeasuredValue{};
    m_engineSpeed.value = SpeedTenths(counter * 60 * a, uint64_t{b} * 100);
    m_engineSpeed.probe = EngineState().InputDescriptor(EngineSpeedInput(mode, m_modeInputs, ReferenceProbeCode()));
    m_engineSpeed.valid = 1;
  } else {
    // Modes 0 and 1 carry each channel's probe code in bytes 5 and 6.
    LookupProbeDescriptor(&m_channelInfo[0].probe, reply[5]);
    LookupProbeDescriptor(&m_channelInfo[1].probe, reply[6]);
    if (mode == 1) {
      // A signed value, as the board oscilloscope reads the same field.
      std::lock_guard<std::mutex> results(m_resultsLock);
      // Integer division truncates toward zero: 12345 gives 123 with exponent -1 (12.3), and -250
      // gives -2 (-0.2).
      m_measurements.value = ScaledValue{kvp::ReadBe32Signed(reply + 7) / 100, -1, {}};
      m_measurements.valid = 1;
    }
  }
  return StoreTrigger(r);
}

int16_t ImplementationMTOscilloscope_7::DecodeChannelSample(int channel, uint8_t raw) const {
  // In modes 0 to 2 a channel on board input 4 is read with its engine range and then rescaled.
  const bool onInput4 = m_s.mode <= 2 && m_s.input[channel] == 4;
  const int range = onInput4 ? m_s.engineRangeIndex[channel] : m_s.rangeIndex[channel];
  const int probeClass = m_channelInfo[channel].probe.probeClass;
  int16_t s = DecodeSample(raw, range, probeClass, CalibrationPair(channel, range, probeClass == 1 ? 1 : 0));
  if (onInput4) {
    // Starts at 5000, the value used unless RangeReference writes another.
    int32_t reference = 5000;
    RangeReference(ReferenceProbeCode(), &reference);
    const float ratio = FullScale(m_s.engineRangeIndex[channel]) / FullScale(m_s.rangeIndex[channel]);
    // Example: reference 5000 and a full-scale ratio of 2 give a factor of 1.0, so the sample is
    // unchanged.
    const float v = static_cast<float>(s) * (static_cast<float>(reference) * ratio / 10000.0f);
    // Clamped to the int16 range before narrowing.
    s = v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : static_cast<int16_t>(v);
  }
  return s;
}

int ImplementationMTOscilloscope_7::GetSamples(uint16_t channel, uint32_t count, int16_t* samples) {
  if (channel > 1 || !samples) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // Live channel samples exist only outside recording and outside the engine-synchronous modes;
  // those modes use GetEngineSamples.
  if (m_s.armed || IsEngineSynchronousMode(m_s.mode)) return kNotAllowed;
  return LiveSamples(channel, count, samples, [this](int c, uint8_t raw) { return DecodeChannelSample(c, raw); });
}

int ImplementationMTOscilloscope_7::GetCylinderInfo(uint16_t* cylinders) {
  if (!cylinders) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  const EngineParameterBlock p = EngineParams();
  // Modes 8 and 9 report a single cylinder whatever the engine is.
  if (m_s.mode == 8 || m_s.mode == 9) {
    *cylinders = 1;
    return kOk;
  }
  // Otherwise only spark engines (type 0) are accepted, and the count is capped at
  // kMaxEngineGroups.
  if (p.engineType != 0) return kBadEngineType;
  *cylinders = std::min<uint16_t>(p.sparkNumberCylinders, kMaxEngineGroups);
  return kOk;
}

int ImplementationMTOscilloscope_7::GetEngineSamples(int16_t cylinder, uint32_t length, EngineSampleRecord* records) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (m_s.armed || !IsEngineSynchronousMode(m_s.mode)) return kNotAllowed;
  const int mode = m_s.mode;
  // Mode 9 allows twice one group's samples, since it holds two groups; every other mode allows
  // one group's.
  const bool lengthOk = mode == 9 ? length <= 2 * kEngineGroupSamples : length <= kEngineGroupSamples;
  const bool cylinderOk = mode == 7 ? (cylinder >= 0 && cylinder <= 4)
                        : mode == 9 ? cylinder == 0
                                    : (cylinder >= 0 && cylinder <= 8);
  // Only the first record is written, and it must bring a sample buffer.
  if (!records || !records[0].samples || !lengthOk || !cylinderOk) return kBadArgument;
  if (static_cast<uint8_t>(cylinder) != m_s.selectedCylinder) {
    // The next start asks the board for this group; the samples at hand are still returned.
    m_s.selectedCylinder = static_cast<uint8_t>(cylinder);
    m_dirty = kDirtyProbes;
  }

  const EngineSampleScale scale = EngineScale();
  EngineSampleRecord& record = records[0];
  int written = 0;
  int groups = 1;
  // One-block types copy up to length samples, capped by the samples received.
  if (OneBlockType(m_dataType)) {
    written = std::min<int>(static_cast<int>(length), m_engineCount);
  } else if (IsEngineType(m_dataType)) {
    // Types 11, 14, 15, 16: the groups one after another in the first record.
    groups = std::max(m_engineGroups, 1);
    // Example with K = kEngineGroupSamples: length K and four groups give K/4 samples per group,
    // taken from the start of each group's share of the received samples.
    const int perGroup = std::min<int>(static_cast<int>(length), kEngineGroupSamples) / groups;
    written = perGroup * groups;
  } else {
    return kNoData;
  }
  // A length of 0, or fewer samples asked than groups, writes nothing and returns kNoData.
  if (written <= 0) return kNoData;

  const int perGroup = written / groups;
  // The source stride splits the received samples evenly between groups; a single group reads from
  // position 0.
  const int sourceStride = groups == 1 ? 0 : m_engineCount / groups;
  for (int g = 0; g < groups; ++g) {
    const int from = g * sourceStride;
    for (int i = 0; i < perGroup; ++i) {
      const int at = from + i;
      // Positions past the received samples are filled with the converted 0x80 byte.
      record.samples[g * perGroup + i] = at < m_engineCount ? ConvertEngineSample(m_engineSamples[at], scale)
                                                            : ConvertEngineSample(0x80, scale);
    }
  }
  int32_t magnitude = 0;
  uint8_t negative = 0;
  int32_t at = 0;
  // FindPeak gives the index of the largest sample, which sets the starting peak.
  FindPeak(record.samples, written, &magnitude, &negative, &at);
  int16_t peak = record.samples[at];
  // For types with peak bytes, each group's decoded peak may replace that starting value through
  // ReconstructPeak.
  if (HasPeakBytes(m_dataType)) {
    for (int g = 0; g < groups; ++g) {
      const GroupPart part{g * perGroup, perGroup, (m_dataType == 13) ? 1 : groups};
      ReconstructPeak(record.samples, part, m_groupPeaks[g], scale, &peak);
    }
  }
  record.peak = peak;
  record.length = static_cast<uint32_t>(written);
  // The record carries the cylinder asked for, even when the samples returned were measured for
  // the previous selection.
  record.group = static_cast<uint16_t>(cylinder);
  record.valid = 1;
  return kOk;
}

int ImplementationMTOscilloscope_7::GetMeasurements(OscMeasurements* measurements) {
  if (!measurements) return kBadArgument;
  std::lock_guard<std::mutex> results(m_resultsLock);
  // Only mode 1 has a measured value; in every other mode the stored value is marked invalid
  // before it is copied.
  if (m_modeNow.load() != 1) m_measurements.valid = 0;
  *measurements = m_measurements;
  return kOk;
}

int ImplementationMTOscilloscope_7::GetEngineSpeed(MeasuredValue* speed) {
  if (!speed) return kBadArgument;
  std::lock_guard<std::mutex> results(m_resultsLock);
  // Modes 0 and 1, or a speed outside the accepted window, clear the stored speed itself, not only
  // the copy returned.
  if (m_modeNow.load() <= 1 || !SpeedInWindow(m_engineSpeed.value)) {
    m_engineSpeed.value = ScaledValue{0, 0, {}};
    m_engineSpeed.valid = 0;
  }
  *speed = m_engineSpeed;
  return kOk;
}

// ---- saturation -----------------------------------------------------------------------------------

// ---- recording into board memory ------------------------------------------------------------------

int ImplementationMTOscilloscope_7::CheckSettings() {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  // Recording into board memory requires mode 0, a sample rate index of at most 10, and trigger
  // mode 0 or 2.
  if (m_s.mode != 0) return kAcquisitionModeRefused;
  if (m_s.sampleRateIndex > 10) return kSampleRateTooHigh;
  if (m_s.triggerMode != 0 && m_s.triggerMode != 2) return kTriggerModeRefused;
  // The armed flag is set before Configure, so the record it builds has it set and setters refuse
  // changes meanwhile; it is cleared again if configuration fails.
  m_s.armed = true;
  BeginRecording(AcquisitionTypeOf(m_s.channelMode[0] != 0, m_s.channelMode[1] != 0, true, m_s.triggerMode,
                                   m_s.triggerSource));
  MarkDirty();
  const int code = Configure();
  if (code != kOk) m_s.armed = false;
  return code;
}

int ImplementationMTOscilloscope_7::ExchangeAcquisition(uint8_t flags, uint32_t count) {
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  m_dataType = kNoDataType;
  uint8_t request[8];
  BuildAcquisitionRequest(flags, count, request);
  int received = 0;
  // Unlike StartMeasurement, this waits for the reply itself and decodes it at once.
  const int code = ExchangeWithBoard(request, sizeof request, kAcquisitionExtraMs, m_reply, sizeof m_reply, &received);
  if (code != kOk) return code;
  return TakeReply(m_reply, received);
}

int ImplementationMTOscilloscope_7::StopMeasurement(uint32_t* recordedCount) {
  if (!recordedCount) return kBadArgument;
  std::lock_guard<std::recursive_mutex> hold(OperationLock());
  if (!m_s.armed) return kNotStarted;
  // Flags 0x80 with a count of 0 end the recording on the board.
  const int code = ExchangeAcquisition(0x80, 0);
  *recordedCount = m_expectedCount;
  m_s.armed = false;
  MarkDirty();
  // Board mode 0 makes the next Configure send probes and configuration in full.
  SetBoardMode(0);
  return code;
}

int ImplementationMTOscilloscope_7::WaitData(uint32_t capacity, int16_t* samples, uint32_t* count, uint8_t* done) {
  // ReadRecording drives the chunk reads: each sends flags 0 asking for kChunkRequest samples, and
  // the samples are decoded per channel as in live mode.
  return ReadRecording(
      capacity, samples, count, done, [this] { return ExchangeAcquisition(0x00, kChunkRequest); },
      [this](int channel, uint8_t raw) { return DecodeChannelSample(channel, raw); });
}

}  // namespace kv310
