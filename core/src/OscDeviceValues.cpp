/*
 * Turns the program's channel and measure settings into the integer codes and scaled values the
 * oscilloscope calls take. Each function only reads its settings and returns a value, so the order
 * of calls does not matter.
 */
#include <core/OscDeviceValues.h>

#include <core/NumberFormat.h>

namespace oscdevice {

int ChannelMode(const CChannelProps& channel) {
  if (channel.m_nModeEnable == 0) return 0;
  return channel.GetCoupling() == Coupling::DC ? 2 : 1;
}

int TriggerSource(const CMeasureProps& settings) {
  return settings.m_nTriggerSourceKind == 2 || settings.m_nTriggerSourceKind == 3 ? 1 : 0;
}

int TriggerEdge(const CMeasureProps& settings) { return settings.m_nTriggerEdge == 0 ? 1 : 0; }

int TriggerMode(const CMeasureProps& settings) {
  if (settings.m_nSlowRateModifier == 1) return 3;
  if (settings.m_nSlowRateModifier != 0) return 4;
  if (settings.m_nTriggerMode == -1) return 0;
  return settings.m_nTriggerMode == 1 ? 2 : 1;
}

int TriggerFilter(const CMeasureProps& settings) { return settings.m_nTriggerFilter != 0 ? 1 : 0; }

int TriggerPosition(const CMeasureProps& settings) {
  // The position is a percentage of the record length, truncated toward zero. For example, 25.0
  // with a record length of 1000 gives 250.
  return static_cast<int>(settings.m_dTriggerPosition * settings.m_nRecordLength / 100.0);
}

ScaledValue TriggerLevel(const CMeasureProps& settings) {
  ScaledValue level{};
  DoubleToScaledValue(settings.m_TriggerLevelMap.ToValue(settings.m_nTriggerLevel), level);
  return level;
}

ScaledValue TriggerSensitivity(const CMeasureProps& settings) {
  ScaledValue sensitivity{};
  DoubleToScaledValue(settings.m_dTriggerSensitivity, sensitivity);
  return sensitivity;
}

}  // namespace oscdevice
