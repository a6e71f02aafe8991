/*
 * Holds the steps that the engine-tester meters share, driven by the engine tester's current
 * parameter block and board state from EngineState(). The Active* and degree helpers pick spark
 * (engine type 0) or diesel (1) fields to patch configuration records. A meter decides with
 * MeterNeedsConfiguration, selects probes and runs the firmware check in SelectMeterInputs, sends
 * its record in SendMeterConfiguration while a ParamsChangeTaken guard holds the changed flag,
 * then reads counts with ReadMeterCounts. The speed, advance and temperature helpers turn those
 * counts into MeasuredValue readings.
 */
#include "EngineMeters.h"

#include "CommandSet.h"
#include "EngineMeterReplies.h"
#include "Library.h"
#include "LinkRequest.h"
#include "ProbeTable.h"
#include "ScaledArithmetic.h"
#include "EngineTesterState.h"

#include <kv310/ResultCodes.h>

namespace kv310 {

namespace {

// Reply buffer size for one meter read; DecodeMeterReply is given the received count, not this
// capacity.
constexpr int kMeterReplyCapacity = 50;

}  // namespace

EngineParameterBlock EngineParams() {
  return EngineState().CurrentParams();
}

// On an engine type other than 0 or 1 the output stays untouched; the two helpers below follow the
// same rule.
int ActiveNumberMarks(const EngineParameterBlock& p, uint16_t* marks) {
  if (p.engineType == 0) {
    *marks = p.sparkNumberMarks;
  } else if (p.engineType == 1) {
    *marks = p.dieselNumberMarks;
  } else {
    return kBadEngineType;
  }
  return kOk;
}

int ActiveMarkOffset(const EngineParameterBlock& p, int16_t* offset) {
  if (p.engineType == 0) {
    *offset = p.sparkMarkOffset;
  } else if (p.engineType == 1) {
    *offset = p.dieselMarkOffset;
  } else {
    return kBadEngineType;
  }
  return kOk;
}

int ActiveSpeedSensorType(const EngineParameterBlock& p, int32_t* type) {
  if (p.engineType == 0) {
    *type = p.sparkSpeedSensorType;
  } else if (p.engineType == 1) {
    *type = p.dieselSpeedSensorType;
  } else {
    return kBadEngineType;
  }
  return kOk;
}

int SparkDegreesPerMark(const EngineParameterBlock& p, uint8_t* degrees) {
  int base;
  if (p.sparkStroke == 2) {
    base = 20;
  } else if (p.sparkStroke == 4) {
    base = 60;
  } else {
    return kBadArgument;
  }
  *degrees = static_cast<uint8_t>(base + 5 * (p.sparkSensitivity - 5));
  return kOk;
}

int SetMeterEngineBytes(const EngineParameterBlock& p, uint8_t record[]) {
  if (p.engineType == 1) {
    // Adding 0x80 flips bit 7 of byte 5, modulo 256. The diesel branch returns before the
    // engine-type check, so diesel never reaches the spark stroke rule.
    if (p.dieselPressureSensorType == 0) record[5] = static_cast<uint8_t>(record[5] + 0x80);
    record[7] = 75;
    return kOk;
  }
  if (p.engineType != 0) return kBadEngineType;
  // A bad stroke leaves record[7] as it was and returns kBadArgument.
  return SparkDegreesPerMark(p, &record[7]);
}

// Diesel gets 60 here, while SetMeterEngineBytes writes 75 into the record.
int DegreesPerMark(const EngineParameterBlock& p, uint8_t* degrees) {
  if (p.engineType == 1) {
    *degrees = 60;
    return kOk;
  }
  if (p.engineType != 0) return kBadEngineType;
  return SparkDegreesPerMark(p, degrees);
}

uint8_t PolarityByte(const EngineParameterBlock& p, int mode) {
  const uint8_t* polarity = p.sparkPolarityHVProbes;  // non-zero = normal polarity
  if (p.sparkCoilType != 1) {
    if (mode == 1 || mode == 2) return 0x55;
    if (mode == 3 || mode == 4) return 0xFF;
    return 0xF5;
  }
  switch (mode) {
    case 1: return polarity[0] == 0 ? 0x55 : 0x00;
    case 2: return polarity[1] == 0 ? 0x55 : 0x00;
    case 3: return polarity[2] != 0 ? 0xAA : 0xFF;
    case 4: return polarity[3] != 0 ? 0xAA : 0xFF;
    default: break;
  }
  // All four probes normal gives 0x80 | 0x20 = 0xA0. All four zero gives 0xC0 | 0x30 | 0x04 | 0x01
  // = 0xF5, the same byte as the non-coil-type-1 default.
  uint8_t byte = polarity[3] != 0 ? 0x80 : 0xC0;
  byte |= polarity[2] != 0 ? 0x20 : 0x30;
  if (polarity[1] == 0) byte |= 0x04;
  if (polarity[0] == 0) byte |= 0x01;
  return byte;
}

// These overloads read the current parameters again on each call, so they follow any change at
// once.
int DegreesPerMark(uint8_t* degrees) {
  return DegreesPerMark(EngineState().CurrentParams(), degrees);
}

int PolarityByte(int mode, uint8_t* polarity) {
  *polarity = PolarityByte(EngineState().CurrentParams(), mode);
  return kOk;
}

uint16_t TimingCorrection(int word) {
  return EngineState().Correction(word);
}

bool MeterNeedsConfiguration(int boardMode, int dirty) {
  return BoardMode() != boardMode || dirty != 0 || EngineState().ParamsChanged();
}

// The flag is written before any board exchange, so the caller has it even when SelectProbes
// fails. The firmware check is reached on every call that gets this far.
int SelectMeterInputs(int boardMode, int dirty, const uint8_t* inputs, int count, bool* otherInstrument) {
  *otherInstrument = BoardMode() != boardMode;
  if (dirty == kMeterProbesChanged || *otherInstrument) {
    const int code = SelectProbes(inputs, count);
    if (code != kOk) return code;
  }
  return EnsureFirmwareChecked();
}

int SendMeterConfiguration(const uint8_t* record, int dirty, bool otherInstrument, const uint8_t* inputs, int count,
                           int replyCapacity, uint8_t* changed) {
  *changed = DiffersFromLastConfiguration(record) ? 1 : 0;
  // A pending setting change (dirty 1) with an unchanged record sends nothing.
  if (!*changed && dirty != kMeterProbesChanged && !otherInstrument) return kOk;
  const int code = SendConfiguration(record, true, inputs, count, replyCapacity);
  // The record is kept only when the board accepted it. A refused record still differs next time
  // and is sent again.
  if (code == kOk) SetLastConfiguration(record);
  return code;
}

ParamsChangeTaken::ParamsChangeTaken() {
  m_taken = EngineState().TakeParamsChanged();
}

// The flag is restored only if the constructor actually took it set, so a configuration that began
// with the flag clear sets nothing.
ParamsChangeTaken::~ParamsChangeTaken() {
  if (m_taken && !m_accepted)
    EngineState().SetParamsChanged(true);
}

int QueryMeterProbes(const uint8_t* inputs, int count, ProbeDescriptor* probes) {
  const int code = QueryProbes(inputs, count, probes);
  if (code != kOk) return code;
  // The engine tester is updated only after the whole query succeeded, one descriptor per input in
  // order.
  for (int i = 0; i < count; ++i) EngineState().StoreInputDescriptor(inputs[i], probes[i]);
  return kOk;
}

int SendMeterStart(const uint8_t* request, int size) {
  uint8_t reply[20];
  int received = 0;
  const int code = ExchangeWithBoard(request, size, 0, reply, sizeof reply, &received);
  if (code != kOk) return code;
  // Reply byte 0 echoes the command, byte 1 is the status and byte 2 the module code.
  if (received < 4 || reply[0] != kCmdMeterStart || reply[1] != 0) return kBadReply;
  if (!IsEngineTesterModule(reply[2])) {
    EngineState().ClearEngineTesterFlags();
    return kNoEngineTester;
  }
  return kOk;
}

int ReadMeterCounts(MeterCounts* counts) {
  const uint8_t request[2] = {kCmdMeterReading, 0x00};
  uint8_t reply[kMeterReplyCapacity];
  int received = 0;
  int code = ExchangeWithBoard(request, sizeof request, 0, reply, sizeof reply, &received);
  if (code != kOk) return code;
  code = DecodeMeterReply(reply, received, counts);
  // Clears the flags in the same way as SendMeterStart.
  if (code == kNoEngineTester) EngineState().ClearEngineTesterFlags();
  return code;
}

uint8_t HighVoltageSpeedInput(int32_t referenceProbeCode) { return referenceProbeCode == 112 ? 8 : 9; }

ScaledValue SpeedTenths(uint64_t numerator, uint64_t denominator) {
  // A zero denominator gives speed 0, and a quotient above INT32_MAX saturates. For example,
  // 36000000 / 1200 = 30000 tenths, which is 3000 rpm.
  const uint64_t tenths = denominator ? numerator / denominator : 0;
  return ScaledValue{static_cast<int32_t>(tenths > INT32_MAX ? INT32_MAX : tenths), -1, {}};
}

ScaledValue RoundSpeed(ScaledValue speed) {
  ScaledValue rounded{};
  RoundScaledValue(speed, 2, &rounded);
  return rounded;
}

bool SpeedInWindow(ScaledValue speed) {
  const float rpm = ScaledValueToFloat(speed);
  return rpm > 400.0f && rpm < 10000.0f;
}

MeasuredValue SpeedReading(ScaledValue tenths, const ProbeDescriptor& probe) {
  MeasuredValue speed{};
  speed.value = RoundSpeed(tenths);
  speed.probe = probe;
  speed.valid = 1;
  // The window is tested on the rounded value, so a speed that rounds to 400 or 10000 rpm is
  // invalid.
  if (!SpeedInWindow(speed.value)) {
    speed.value = ScaledValue{0, 0, {}};
    speed.valid = 0;
  }
  return speed;
}

bool AdvanceTenths(uint64_t interval, uint32_t w, uint32_t period, bool stroboscope, int16_t markOffset,
                   int32_t* tenths) {
  *tenths = 0;
  if (period == 0) return false;
  // The interval is multiplied by w before the division and the x 3600. For example, interval 100,
  // w 1 and period 3600 give x = 100.
  const double x = static_cast<double>(interval) * w / period * 3600;
  const double value = stroboscope ? x : x - 10.0 * markOffset;
  // Checked before the conversion, which has no result outside the range.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  int32_t t = static_cast<int32_t>(value);
  // With markOffset 5, x = 100 gives 100 - 50 = 50 tenths, which is 5.0 degrees. x = 3000 with
  // offset 0 wraps to -600.
  if (!stroboscope && t > 2700) t -= 3600;
  *tenths = t;
  return true;
}

MeasuredValue TemperatureReading(uint16_t millivolts) {
  MeasuredValue temperature{};
  // Millivolts with exponent -3 are volts. TemperatureFromVoltage converts the value in place, and
  // the probe descriptor is attached afterwards.
  temperature.value = ScaledValue{millivolts, -3, {}};
  temperature.valid = 1;
  TemperatureFromVoltage(&temperature);
  temperature.probe = DescriptorOfKind(8);
  return temperature;
}

}  // namespace kv310
