// The values the acquisition engine gives the measurement library's oscilloscope for the settings
// of a CMeasureProps record, one rule per setting: CMeasureEngine::ApplyDeviceSettings sends them,
// and the scope compares them with a device block the library filled (a settings snapshot's), so
// both read the settings the same way.
#pragma once

#include <core/MeasureProps.h>

#include <kv310/Records.h>

#include <cstdint>

namespace oscdevice {

// 0 channel off, 1 AC, 2 DC.
int ChannelMode(const CChannelProps& channel);
// 1 for the differential sources (A-B, B-A), else 0; the channel goes beside it.
int TriggerSource(const CMeasureProps& settings);
// The board's edge is the other way round: the settings' 0 is its 1.
int TriggerEdge(const CMeasureProps& settings);
// Roll mode 1: 3; any other roll mode: 4; else by the trigger mode (-1: 0, Auto: 2, others: 1).
int TriggerMode(const CMeasureProps& settings);
int TriggerFilter(const CMeasureProps& settings);
// Samples of the record before the trigger point.
int TriggerPosition(const CMeasureProps& settings);
// The level step through the trigger-level map, in the trigger channel's unit.
ScaledValue TriggerLevel(const CMeasureProps& settings);
ScaledValue TriggerSensitivity(const CMeasureProps& settings);

}  // namespace oscdevice
