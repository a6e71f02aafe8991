/*
 * Turns a probe descriptor into a channel's range description: the kind, the unit, and a full
 * scale and multiplier decoded from mantissa-exponent pairs. It also splits the range window into
 * two 16-bit bounds and picks a display scale, decimals and label by kind. A missing probe gets
 * the default text; a kind without a look keeps the reset values and an empty label. RangeFactor
 * then chooses which stored factor applies to a channel.
 */
#include <core/MeasureEngine.h>
#include <core/ProbeKind.h>

#include <core/NumberFormat.h>
#include <core/Texts.h>

namespace {

ScaledValue Scaled(int32_t mantissa, int32_t exponent) {
  ScaledValue v{};
  v.mantissa = mantissa;
  // Only the low byte of the exponent is kept, read as a signed 8-bit value.
  v.exponent = static_cast<int8_t>(exponent & 0xFF);
  return v;
}

struct KindLook {
  double scale;
  int decimals;
  const char* label;  // null: the full-scale text
};

// Scale factor, decimals and label by probe kind; kinds not listed keep the reset values.
bool LookOfKind(int kind, KindLook& look) {
  switch (kind) {
    case probekind::kVoltage: case probekind::kPressure: look = {1.0, 3, nullptr}; return true;
    case probekind::kClamp50A: case probekind::kClamp500A: look = {1.25, 3, nullptr}; return true;
    case probekind::kHighVoltageReference: case probekind::kReferenceC4: case probekind::kReferenceN:
    case probekind::kReferenceN4: look = {1.0, 8, nullptr}; return true;
    case probekind::kScan: look = {1.0, 3, "SSCN"}; return true;
    case probekind::kClamp5A: look = {1.25, 7, nullptr}; return true;
    case probekind::kHighVoltageCapacitive: look = {1.25, 3, "HV/C"}; return true;
    default: return false;
  }
}

}  // namespace

void ApplyProbeInfo(CNxDoubleArray& target, const ProbeDescriptor& probe) {
  target.Reset();
  if (probe.kind == probekind::kNone) {
    target.m_nKind = probekind::kNone;
    target.m_strLabel = GetDefaultText(18);
    return;
  }
  target.m_nKind = probe.kind;
  target.m_nUnit = probe.probeClass;
  target.m_dFullScale = ScaledValueToDouble(Scaled(probe.codeA, probe.codeB));
  target.m_dMultiplier = ScaledValueToDouble(Scaled(probe.scaleMantissa, probe.scaleExponent));
  // The window packs the low bound in its upper 16 bits and the high bound in its lower 16 bits:
  // 0x00020005 gives low 2 and high 5.
  target.m_nRangeLow = static_cast<int>((static_cast<uint32_t>(probe.rangeWindow) >> 16) & 0xFFFF);
  target.m_nRangeHigh = static_cast<int>(static_cast<uint32_t>(probe.rangeWindow) & 0xFFFF);
  KindLook look{};
  if (!LookOfKind(probe.kind, look)) {
    target.m_strLabel.Empty();
    return;
  }
  target.m_dScale = look.scale;
  target.m_nDecimals = look.decimals;
  if (look.label) {
    target.m_strLabel = look.label;
  } else {
    CString number;
    FormatScaledValue(number, target.m_dFullScale, GetEngineeringExponent(target.m_dFullScale), 1);
    // The label is the full scale followed by the unit symbol, as in the 20V of a test lead or the
    // 50A of a clamp.
    target.m_strLabel.Format("%s%s", (LPCSTR)number, GetUnitSymbol(target.m_nUnit));
  }
}

double RangeFactor(const CNxDoubleArray& description, bool engineTesterCurrentChannel) {
  // On the engine tester's current channel, a kind that IsHighCurrentClamp accepts uses the look's
  // scale (1.25 for the clamps in the table) instead of the probe's multiplier.
  if (engineTesterCurrentChannel && probekind::IsHighCurrentClamp(description.m_nKind)) return description.m_dScale;
  return description.m_dMultiplier;
}
