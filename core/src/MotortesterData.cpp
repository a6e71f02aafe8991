/*
 * Holds the engine tester's parameter block and meter state, and moves them between the tester
 * library, the registry and the voltmeter. A mutex guards the block. The engine type, speed-sensor
 * codes and coil type live in atomics, which GetParamBlock lays over a locked copy before each
 * SetAllParams call. LoadMotortesterParams lays accepted registry values, driven by the
 * kStoredFields table, over the library defaults and sends the diesel set, then the spark set;
 * SaveMotortesterParams reads both sets back and writes the same table out. WaitMotortesterReady
 * polls the link, reads probe kinds and checks them against kIdRules. ReadVoltCurrent converts raw
 * voltmeter samples per channel and reloads probe descriptions and ranges whenever the reported
 * probe changes.
 */
#include <core/MotortesterData.h>
#include <core/ProbeKind.h>

#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/MeasureEngine.h>
#include <core/NoValueMarks.h>
#include <core/NumberFormat.h>
#include <core/ProbeConnection.h>
#include <core/Reg.h>
#include <core/TextIds.h>

#include <platform/sync.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// ---- stored fields -------------------------------------------------------------------------

constexpr const char* kSparkKey = "SOFTWARE\\KELO\\KV310\\Parameter\\Spark";
constexpr const char* kDieselKey = "SOFTWARE\\KELO\\KV310\\Parameter\\Diesel";

// One registry value: where its field sits in the block, how wide and signed it is, and the
// values the library accepts for it (a stored value outside them takes the library's default).
struct StoredField {
  // Registry key path; the spark and diesel entries share value names and differ only by this key.
  const char* key;
  const char* name;
  // Byte offset of the field inside EngineParameterBlock; the converters below read and write
  // through it directly.
  size_t offset;
  int width;  // bytes
  bool isSigned;
  int minimum;
  int maximum;
  // Example: Stroke has minimum 2, maximum 4 and alternative 2, so only 2 and 4 are accepted and 3
  // is not; spark SpeedSensorType accepts 0, 1 and 3.
  int alternative;  // for fields with two or three allowed values: they are minimum, maximum and this
};
// Marker value that Accepts tests for; it lies outside every minimum and maximum in the table, so
// it is never one of the listed values.
constexpr int kRange = -1000000;  // alternative of a field that takes every value from minimum to maximum

// In the order they are written and read.
constexpr StoredField kStoredFields[] = {
    {kSparkKey, "NumberCylinders", offsetof(EngineParameterBlock, sparkNumberCylinders), 1, false, 1, 8, kRange},
    {kSparkKey, "NumberMarks", offsetof(EngineParameterBlock, sparkNumberMarks), 2, false, 1, 61, kRange},
    {kSparkKey, "MarkOffset", offsetof(EngineParameterBlock, sparkMarkOffset), 2, true, -359, 359, kRange},
    {kSparkKey, "Stroke", offsetof(EngineParameterBlock, sparkStroke), 1, false, 2, 4, 2},
    {kSparkKey, "Sensitivity", offsetof(EngineParameterBlock, sparkSensitivity), 1, false, 1, 10, kRange},
    {kSparkKey, "SpeedSensorType", offsetof(EngineParameterBlock, sparkSpeedSensorType), 4, true, 0, 3, 1},
    {kSparkKey, "CoilType", offsetof(EngineParameterBlock, sparkCoilType), 4, true, 0, 1, kRange},
    {kSparkKey, "HiVoltageTypeProbe", offsetof(EngineParameterBlock, sparkHiVoltageTypeProbe), 4, true, 0, 1, kRange},
    {kSparkKey, "PolarityHVProbe_1", offsetof(EngineParameterBlock, sparkPolarityHVProbes) + 0, 1, false, 0, 255, kRange},
    {kSparkKey, "PolarityHVProbe_2", offsetof(EngineParameterBlock, sparkPolarityHVProbes) + 1, 1, false, 0, 255, kRange},
    {kSparkKey, "PolarityHVProbe_3", offsetof(EngineParameterBlock, sparkPolarityHVProbes) + 2, 1, false, 0, 255, kRange},
    {kSparkKey, "PolarityHVProbe_4", offsetof(EngineParameterBlock, sparkPolarityHVProbes) + 3, 1, false, 0, 255, kRange},
    {kDieselKey, "NumberCylinders", offsetof(EngineParameterBlock, dieselNumberCylinders), 1, false, 1, 8, kRange},
    {kDieselKey, "NumberMarks", offsetof(EngineParameterBlock, dieselNumberMarks), 2, false, 1, 61, kRange},
    {kDieselKey, "MarkOffset", offsetof(EngineParameterBlock, dieselMarkOffset), 2, true, -359, 359, kRange},
    {kDieselKey, "Stroke", offsetof(EngineParameterBlock, dieselStroke), 1, false, 2, 4, 2},
    {kDieselKey, "ComparativeLevel", offsetof(EngineParameterBlock, dieselComparativeLevel), 1, false, 11, 15, 11},
    {kDieselKey, "PressureSensorType", offsetof(EngineParameterBlock, dieselPressureSensorType), 4, true, 0, 1, kRange},
    {kDieselKey, "SpeedSensorType", offsetof(EngineParameterBlock, dieselSpeedSensorType), 4, true, 0, 3, kRange},
    {kDieselKey, "Sensitivity", offsetof(EngineParameterBlock, dieselSensitivity), 4, true, 1, 10, kRange},
};

// A range field checks bounds, e.g. MarkOffset takes -359 to 359; any other field takes only its
// two or three listed values.
bool Accepts(const StoredField& f, int v) {
  if (f.alternative == kRange) return v >= f.minimum && v <= f.maximum;
  return v == f.minimum || v == f.maximum || v == f.alternative;
}

// The field widened to a DWORD: signed fields through int32, so -30 is 0xFFFFFFE2.
DWORD FieldToDword(const EngineParameterBlock& block, const StoredField& f) {
  // Reads through memcpy so that 2- and 4-byte fields need no alignment; 1-byte fields are
  // returned zero-extended, and every 1-byte field in the table is unsigned.
  const auto* p = reinterpret_cast<const uint8_t*>(&block) + f.offset;
  switch (f.width) {
    case 1: return *p;
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return f.isSigned ? static_cast<DWORD>(static_cast<int32_t>(static_cast<int16_t>(v))) : v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// The DWORD truncated to the field's width, as the field's signed or unsigned value.
int DwordToFieldValue(DWORD d, const StoredField& f) {
  // Example: a stored NumberMarks of 70000 truncates to 4464 and Accepts then rejects it;
  // 0xFFFFFFE2 for MarkOffset comes back as -30.
  switch (f.width) {
    case 1: return static_cast<uint8_t>(d);
    case 2: return f.isSigned ? static_cast<int>(static_cast<int16_t>(d)) : static_cast<int>(static_cast<uint16_t>(d));
    default: return static_cast<int32_t>(d);
  }
}

// Writes only the low bytes of v; LoadMotortesterParams calls it only after Accepts, so v already
// fits the field's width.
void StoreFieldValue(EngineParameterBlock& block, const StoredField& f, int v) {
  auto* p = reinterpret_cast<uint8_t*>(&block) + f.offset;
  switch (f.width) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: {
      const uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(p, &w, 2);
      break;
    }
    default: {
      const int32_t w = v;
      std::memcpy(p, &w, 4);
      break;
    }
  }
}

// ---- speed-sensor and pressure codes -----------------------------------------------------------

// User code -> stored code, per kind; the index is the user code.
int SparkSensorStored(int user) {
  // Example: spark user code 3 is stored as 3, and user code 2 as 1; any other user code gives -1,
  // which SetSpeedSensorType rejects.
  switch (user) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    default: return -1;
  }
}
// Inverse of SparkSensorStored; a stored 2 has no spark user code and reads back as -1.
int SparkSensorUser(int stored) {
  switch (stored) {
    case 0: return 1;
    case 1: return 2;
    case 3: return 3;
    default: return -1;
  }
}
// Diesel user codes are 2, 3 and 4; 4 is stored as 2, and user code 1 is rejected.
int DieselSensorStored(int user) {
  switch (user) {
    case 2: return 1;
    case 3: return 3;
    case 4: return 2;
    default: return -1;
  }
}
// Inverse of DieselSensorStored, used by GetSpeedSensorType.
int DieselSensorUser(int stored) {
  switch (stored) {
    case 1: return 2;
    case 3: return 3;
    case 2: return 4;
    default: return -1;
  }
}

// ---- probe check ---------------------------------------------------------------------------

// Every non-zero mask of `any` needs one fitting input among its bits; no mask: always met.
struct Need {
  // Up to three groups; a zero entry is skipped, so a rule with one mask leaves the other two at
  // zero.
  uint16_t any[3];
  // When set, WaitMotortesterReady ignores the masks and checks inputs 4 and 8 or 9 by the
  // reference code instead.
  bool byReference = false;  // ids 11 to 14: by the reference probe's code
};
// Builds a bit mask of input numbers; In({5, 8, 9}) sets bits 5, 8 and 9, which is 0x320.
constexpr uint16_t In(std::initializer_list<int> inputs) {
  uint16_t mask = 0;
  for (int i : inputs) mask = static_cast<uint16_t>(mask | (1u << i));
  return mask;
}
// No masks, so Met is true whatever the probes are.
constexpr Need kAlways{{0, 0, 0}, false};
constexpr Need kByReference{{0, 0, 0}, true};
constexpr uint16_t kSpeedInputs = In({5, 8, 9});

// Covers measurement ids first to last inclusive, with one Need per path; WaitMotortesterReady
// picks the path by whether the engine tester is ready.
struct IdRule {
  int first;
  int last;
  Need engineTester;  // the engine-tester board's inputs 0..9
  Need board;         // the measuring board's channels as inputs 0 and 1
};

// The probes each measurement needs, on either path.
constexpr IdRule kIdRules[] = {
    {4, 4, {{In({7, 8, 9})}}, kAlways},
    {5, 5, {{In({0}), In({2, 3})}}, kAlways},
    {6, 8, kAlways, kAlways},
    {9, 9, {{In({6})}}, kAlways},
    {10, 10, {{In({0, 1, 2, 3, 4})}}, {{In({0, 1})}}},
    {11, 14, kByReference, kAlways},
    {15, 16, {{In({0})}}, kAlways},
    {17, 17, {{In({5, 7, 8})}}, kAlways},
    {18, 18, {{In({0}), In({2, 3})}}, kAlways},
    {19, 19, {{In({5})}}, kAlways},
    {20, 20, {{In({6})}}, kAlways},
    {21, 21, {{In({0, 1, 2, 3, 4})}}, kAlways},
    {22, 22, {{In({0})}}, {{In({0})}}},
    {23, 23, {{In({2})}}, {{In({1})}}},
    {24, 24, {{In({0})}}, {{In({0})}}},
    {25, 25, {{In({0, 1, 2, 3, 4})}}, kAlways},
    {26, 26, {{In({0}), In({2, 3})}}, {{In({0}), In({1})}}},
    {32, 32, {{In({0}), In({1}), kSpeedInputs}}, {{In({0}), In({1})}}},
    {34, 34, {{In({0})}}, {{In({0})}}},
    {35, 35, {{In({0}), In({1})}}, {{In({0}), In({1})}}},
    {39, 40, {{In({0}), In({2, 3}), kSpeedInputs}}, {{In({0}), In({1})}}},
    {42, 42, {{In({0})}}, {{In({0})}}},
    {43, 43, {{In({2, 3})}}, {{In({0, 1})}}},
    // Every other id from 27 to 41.
    {4, 43, {{In({0}), kSpeedInputs}}, {{In({0})}}},
};

// Rules are searched in table order, so a specific entry wins over the final 4 to 43 catch-all.
// Example: id 30 matches nothing earlier and takes the last rule, which on the engine tester needs
// input 0 and one of inputs 5, 8 or 9.
const IdRule& RuleOf(int id) {
  for (const IdRule& rule : kIdRules)
    if (id >= rule.first && id <= rule.last) return rule;
  return kIdRules[std::size(kIdRules) - 1];
}

// Example for id 5 on the engine tester: input 0 must fit and input 2 or 3 must fit; a fit on
// input 3 alone fails the first mask.
bool Met(const Need& need, const bool fits[10]) {
  for (uint16_t mask : need.any) {
    if (mask == 0) continue;
    bool one = false;
    for (int i = 0; i < 10; ++i)
      if ((mask & (1u << i)) && fits[i]) one = true;
    if (!one) return false;
  }
  return true;
}

// Size of the kinds and fits arrays; bit positions in the masks run from 0 to 9 and match it.
constexpr int kMaxInputs = 10;

}  // namespace

// ---- construction and interfaces -----------------------------------------------------------

CMotortesterData::CMotortesterData() { m_Block.engineType = ENGINE_UNSET; }

// Drops the interfaces first, so concurrent readers see no interface rather than one paired with a
// cleared block. A coil type of -1 makes GetCoilType report -1 until SetCoilType is called, and
// m_bFirstRead makes the next ReadVoltCurrent re-read both channel probes.
void CMotortesterData::Reset() {
  SetInterfaces(nullptr, nullptr, nullptr, nullptr);
  {
    std::lock_guard lock(m_BlockLock);
    m_Block = EngineParameterBlock{};
  }
  m_nEngineType = ENGINE_UNSET;
  m_nSparkSpeedSensorType = 0;
  m_nDieselSpeedSensorType = 0;
  m_nSparkCoilType = -1;
  m_nHelpMode = 10;
  m_nEngineMode = 0;
  m_bPressure = 0;
  m_bAveraging = 1;
  m_bProbeSetupDone = 0;
  m_bAutoPolarity = 0;
  m_bFirstRead = 1;
  m_Status = StatusRecord();
  for (Channel& channel : m_Channels) channel = Channel();
}

// Each pointer is an atomic; every user loads it once into a local and works on that, so a
// concurrent swap does not change the pointer in the middle of a call.
void CMotortesterData::SetInterfaces(IMotortester_6* motortester, IMTVoltmeter_8* voltmeter,
                                     ICommunication_1* communication, IOscilloscope_2* oscilloscope) {
  m_pMotortester.store(motortester);
  m_pVoltmeter.store(voltmeter);
  m_pCommunication.store(communication);
  m_pOscilloscope.store(oscilloscope);
}

// Falls back to the library's shared oscilloscope when none was set here; WaitMotortesterReady
// uses this path when the engine tester is not ready.
IOscilloscope_2* CMotortesterData::GetBoardOscilloscope() const {
  IOscilloscope_2* own = m_pOscilloscope.load();
  return own ? own : GetKeloDll().Oscilloscope();
}

// FALSE when no tester interface is set, without asking the library.
BOOL CMotortesterData::IsReady() const {
  IMotortester_6* tester = m_pMotortester.load();
  return tester && tester->IsReady() ? TRUE : FALSE;
}

// ---- the block -----------------------------------------------------------------------------

EngineParameterBlock CMotortesterData::LockedBlock() const {
  // Returns a copy taken under the lock, so callers read a consistent block without holding the
  // mutex.
  std::lock_guard lock(m_BlockLock);
  return m_Block;
}

// The atomic engine type, speed-sensor codes and coil type override the block's own copies,
// because SetSpeedSensorType, SetCoilType and the engine-type setters change only the atomics.
EngineParameterBlock CMotortesterData::GetParamBlock() const {
  EngineParameterBlock block = LockedBlock();
  block.engineType = m_nEngineType.load();
  block.sparkSpeedSensorType = m_nSparkSpeedSensorType.load();
  block.sparkCoilType = m_nSparkCoilType.load();
  block.dieselSpeedSensorType = m_nDieselSpeedSensorType.load();
  return block;
}

// Copies the sensor and coil fields into their atomics but leaves the engine type alone, so
// ReloadDefaults and LoadMotortesterParams keep the current type.
void CMotortesterData::StoreBlock(const EngineParameterBlock& block) {
  {
    std::lock_guard lock(m_BlockLock);
    m_Block = block;
  }
  m_nSparkSpeedSensorType.store(block.sparkSpeedSensorType);
  m_nSparkCoilType.store(block.sparkCoilType);
  m_nDieselSpeedSensorType.store(block.dieselSpeedSensorType);
}

// Same as StoreBlock, but it also takes the block's engine type.
void CMotortesterData::SetParamBlock(const EngineParameterBlock& block) {
  StoreBlock(block);
  m_nEngineType.store(block.engineType);
}

// Runs the change under the block lock and always returns 0, which the setters pass on as success.
template <typename F>
int CMotortesterData::WithBlock(F&& change) {
  std::lock_guard lock(m_BlockLock);
  change(m_Block);
  return 0;
}

// Only the block copy is changed; the library sees it on the next ApplyMotortesterParams. There is
// no range check, so 300 is stored as 44. An unknown kind returns kind - 1.
int CMotortesterData::SetNumberCylinders(int kind, int value) {
  if (kind == ENGINE_SPARK) return WithBlock([&](EngineParameterBlock& b) { b.sparkNumberCylinders = static_cast<uint8_t>(value); });
  if (kind == ENGINE_DIESEL) return WithBlock([&](EngineParameterBlock& b) { b.dieselNumberCylinders = static_cast<uint8_t>(value); });
  return kind - 1;
}

// -1 for a kind other than spark or diesel.
int CMotortesterData::GetNumberCylinders(int kind) const {
  const EngineParameterBlock b = LockedBlock();
  return kind == ENGINE_SPARK ? b.sparkNumberCylinders : kind == ENGINE_DIESEL ? b.dieselNumberCylinders : -1;
}

// Narrowed to 16 bits without a range check, like the other setters of this group.
int CMotortesterData::SetNumberMarks(int kind, int value) {
  if (kind == ENGINE_SPARK) return WithBlock([&](EngineParameterBlock& b) { b.sparkNumberMarks = static_cast<uint16_t>(value); });
  if (kind == ENGINE_DIESEL) return WithBlock([&](EngineParameterBlock& b) { b.dieselNumberMarks = static_cast<uint16_t>(value); });
  return kind - 1;
}

int CMotortesterData::GetNumberMarks(int kind) const {
  const EngineParameterBlock b = LockedBlock();
  return kind == ENGINE_SPARK ? b.sparkNumberMarks : kind == ENGINE_DIESEL ? b.dieselNumberMarks : -1;
}

// Stored as a signed 16-bit value; GetMarkOffset returns it sign-extended, so -30 reads back as
// -30.
int CMotortesterData::SetMarkOffset(int kind, int value) {
  if (kind == ENGINE_SPARK) return WithBlock([&](EngineParameterBlock& b) { b.sparkMarkOffset = static_cast<int16_t>(value); });
  if (kind == ENGINE_DIESEL) return WithBlock([&](EngineParameterBlock& b) { b.dieselMarkOffset = static_cast<int16_t>(value); });
  return kind - 1;
}

int CMotortesterData::GetMarkOffset(int kind) const {
  const EngineParameterBlock b = LockedBlock();
  return kind == ENGINE_SPARK ? b.sparkMarkOffset : kind == ENGINE_DIESEL ? b.dieselMarkOffset : -1;
}

int CMotortesterData::SetStroke(int kind, int value) {
  if (kind == ENGINE_SPARK) return WithBlock([&](EngineParameterBlock& b) { b.sparkStroke = static_cast<uint8_t>(value); });
  if (kind == ENGINE_DIESEL) return WithBlock([&](EngineParameterBlock& b) { b.dieselStroke = static_cast<uint8_t>(value); });
  return kind - 1;
}

int CMotortesterData::GetStroke(int kind) const {
  const EngineParameterBlock b = LockedBlock();
  return kind == ENGINE_SPARK ? b.sparkStroke : kind == ENGINE_DIESEL ? b.dieselStroke : -1;
}

// The user code is translated first; an unknown code returns -1 and changes nothing. Only the
// atomic is written, and GetParamBlock carries it to the library.
int CMotortesterData::SetSpeedSensorType(int kind, int userCode) {
  if (kind != ENGINE_SPARK && kind != ENGINE_DIESEL) return kind - 1;
  const int stored = kind == ENGINE_SPARK ? SparkSensorStored(userCode) : DieselSensorStored(userCode);
  if (stored < 0) return -1;
  (kind == ENGINE_SPARK ? m_nSparkSpeedSensorType : m_nDieselSpeedSensorType).store(stored);
  return 0;
}

// Translates the stored code back; a stored code with no user code for that kind returns -1.
int CMotortesterData::GetSpeedSensorType(int kind) const {
  if (kind == ENGINE_SPARK) return SparkSensorUser(m_nSparkSpeedSensorType.load());
  if (kind == ENGINE_DIESEL) return DieselSensorUser(m_nDieselSpeedSensorType.load());
  return -1;
}

// Only spark engines have a coil type; the value is stored unchecked, and GetCoilType filters it.
int CMotortesterData::SetCoilType(int kind, int value) {
  if (kind != ENGINE_SPARK) return kind - 1;
  m_nSparkCoilType.store(value);
  return 0;
}

// Only 0 and 1 pass; the -1 left by Reset, or any other stored value, reads as -1.
int CMotortesterData::GetCoilType() const {
  const int type = m_nSparkCoilType.load();
  return type == 0 || type == 1 ? type : -1;
}

// User codes 1 and 2 are stored as 0 and 1.
int CMotortesterData::SetPressureSensorType(int kind, int userCode) {
  if (kind != ENGINE_DIESEL) return kind - 1;
  if (userCode != 1 && userCode != 2) return -1;
  return WithBlock([&](EngineParameterBlock& b) { b.dieselPressureSensorType = userCode - 1; });
}

// Maps stored 0 and 1 back to 1 and 2; anything else gives -1.
int CMotortesterData::GetPressureSensorType(int kind) const {
  if (kind != ENGINE_DIESEL) return -1;
  const int stored = LockedBlock().dieselPressureSensorType;
  return stored == 0 || stored == 1 ? stored + 1 : -1;
}

// Probes are numbered 1 to 4. Any non-zero byte becomes 0 and 0 becomes 1. Returns 1 when it
// toggled and 0 for a probe number out of range.
int CMotortesterData::TogglePolarity(int probe) {
  if (probe < 1 || probe > 4) return 0;
  WithBlock([&](EngineParameterBlock& b) {
    uint8_t& p = b.sparkPolarityHVProbes[probe - 1];
    p = p ? 0 : 1;
  });
  return 1;
}

// Returns the raw byte, which after ReadPolarities may be any byte value, not only 0 or 1.
int CMotortesterData::GetPolarity(int probe) const {
  if (probe < 1 || probe > 4) return -1;
  return LockedBlock().sparkPolarityHVProbes[probe - 1];
}

// ---- library calls on a copy -----------------------------------------------------------------

int CMotortesterData::ApplyMotortesterParams(int engineType) {
  // The engine type is stored even when no tester interface is set.
  m_nEngineType.store(engineType);
  return ApplyMotortesterParams();
}

// Sends a snapshot from GetParamBlock, so each call reflects both the locked block and the
// atomics.
int CMotortesterData::ApplyMotortesterParams() {
  IMotortester_6* tester = m_pMotortester.load();
  if (!tester) return NO_INTERFACE;
  return tester->SetAllParams(GetParamBlock());
}

// Replaces only the current engine type's part of the block with library defaults; the other part
// keeps its values. Returns the library's error code if fetching defaults fails.
int CMotortesterData::ReloadDefaults() {
  IMotortester_6* tester = m_pMotortester.load();
  if (!tester) return NO_INTERFACE;
  EngineParameterBlock defaults{};
  const int rc = tester->GetDefaultParams(&defaults);
  if (rc != 0) return rc;
  EngineParameterBlock block = GetParamBlock();
  // The byte copies depend on the block holding all spark fields from sparkNumberCylinders up to
  // dieselNumberCylinders, and all diesel fields from there to the end.
  switch (block.engineType) {
    case ENGINE_SPARK:
      std::memcpy(&block.sparkNumberCylinders, &defaults.sparkNumberCylinders,
                  offsetof(EngineParameterBlock, dieselNumberCylinders) - offsetof(EngineParameterBlock, sparkNumberCylinders));
      break;
    case ENGINE_DIESEL:
      std::memcpy(&block.dieselNumberCylinders, &defaults.dieselNumberCylinders,
                  sizeof(EngineParameterBlock) - offsetof(EngineParameterBlock, dieselNumberCylinders));
      break;
    // With no engine type chosen, every field takes its default, but the type stays unset.
    case ENGINE_UNSET: {
      const int type = block.engineType;
      block = defaults;
      block.engineType = type;
      break;
    }
    // Any other engine type returns 0 and leaves the block untouched.
    default: return 0;
  }
  // rc is 0 here, because every failure returned earlier.
  StoreBlock(block);
  return rc;
}

BOOL CMotortesterData::ReadPolarities() {
  IMotortester_6* tester = m_pMotortester.load();
  uint32_t packed = 0;
  // Without an interface or on a library error, the polarities stay as they were.
  if (!tester || tester->GetSparkPolarityHVProbes(&packed) != 0) return FALSE;
  WithBlock([&](EngineParameterBlock& b) {
    // Byte i of the packed word goes to probe i + 1; packed 0x00000100 sets probe 2 to 1 and the
    // rest to 0.
    for (int i = 0; i < 4; ++i) b.sparkPolarityHVProbes[i] = static_cast<uint8_t>(packed >> (8 * i));
  });
  return TRUE;
}

BOOL CMotortesterData::SaveMotortesterParams() {
  IMotortester_6* tester = m_pMotortester.load();
  if (!tester) return FALSE;
  EngineParameterBlock both{};
  for (int set : {ENGINE_SPARK, ENGINE_DIESEL}) {
    // Word 0 selects the set the library fills; the other words keep what the first call wrote.
    both.engineType = set;
    // Any library error aborts before the registry is touched.
    if (tester->GetAllParams(&both) != 0) return FALSE;
  }
  CReg reg;
  // Stops at the first failed write; values written before it stay in the registry.
  for (const StoredField& f : kStoredFields) {
    if (reg.WriteDword(HKEY_CURRENT_USER, f.key, f.name, FieldToDword(both, f)) != CReg::OK) return FALSE;
  }
  return TRUE;
}

// Sets the engine type to spark even when no interface is set and the call returns NO_INTERFACE.
int CMotortesterData::LoadMotortesterParams() {
  m_nEngineType.store(ENGINE_SPARK);
  IMotortester_6* tester = m_pMotortester.load();
  if (!tester) return NO_INTERFACE;
  EngineParameterBlock block{};
  const int rc = tester->GetDefaultParams(&block);
  if (rc != 0) return rc;
  CReg reg;
  for (const StoredField& f : kStoredFields) {
    DWORD stored = 0;
    // A value that is missing or unreadable keeps the library default.
    if (reg.ReadDword(HKEY_CURRENT_USER, f.key, f.name, stored) != CReg::OK) continue;
    const int value = DwordToFieldValue(stored, f);
    // An out-of-range value also keeps the default, e.g. a stored Stroke of 3.
    if (Accepts(f, value)) StoreFieldValue(block, f, value);
  }
  // The atomic engine type was set to spark above; this makes the block's own copy agree.
  block.engineType = ENGINE_SPARK;
  StoreBlock(block);
  // The library takes one set per call: the diesel set first, so that it ends in spark mode.
  EngineParameterBlock diesel = block;
  diesel.engineType = ENGINE_DIESEL;
  // The results of both SetAllParams calls are ignored; the method returns 1 either way.
  tester->SetAllParams(diesel);
  tester->SetAllParams(block);
  return 1;
}

// ---- probes ----------------------------------------------------------------------------------

BOOL CMotortesterData::WaitMotortesterReady(int measurementId) {
  // Ids outside 4 to 43 need no probes and pass at once.
  if (measurementId < 4 || measurementId > 43) return TRUE;
  if (ICommunication_1* comm = m_pCommunication.load()) {
    // A request holding the link (a leak test recording) is waited for and its read never ended.
    CMeasureEngine& engine = GetMeasureEngine();
    if (engine.IsLinkReserved()) engine.WaitLinkIdle();
    // Polls at most 8 times, 250 ms apart, so about 2 s; state 2 ends the wait early, state 3
    // aborts the pending read unless the link is reserved, and state 4 triggers link recovery.
    for (int i = 0; i < 8; ++i) {
      const int state = comm->GetState();
      if (state == 2) break;
      if (state == 3 && !engine.IsLinkReserved()) comm->AbortRead();
      if (state == 4) engine.RecoverLink(comm);
      Sleep(250);
    }
  }

  // Zero means no probe; an input that is never read keeps 0 and so never fits.
  int kinds[kMaxInputs] = {};
  int referenceCode = 0;
  // The path is chosen once: the engine tester's ten inputs when it is ready, otherwise the
  // board's two oscilloscope channels.
  const bool engineTester = IsReady() != FALSE;
  if (engineTester) {
    IMotortester_6* tester = m_pMotortester.load();
    int16_t count = 0;
    if (tester->GetInputCount(&count) != 0) return FALSE;
    // A count reported above 10 is capped at 10, and a negative one at 0, so the arrays cannot
    // overflow.
    const int n = std::clamp<int>(count, 0, kMaxInputs);
    uint8_t inputs[kMaxInputs];
    ProbeInputRecord records[kMaxInputs] = {};
    for (int i = 0; i < n; ++i) inputs[i] = static_cast<uint8_t>(i);
    // With no inputs, ReadProbes is skipped and every kind stays 0.
    if (n > 0 && tester->ReadProbes(static_cast<uint16_t>(n), inputs, records) != 0) return FALSE;
    for (int i = 0; i < n; ++i) kinds[i] = records[i].probe.kind;
    int32_t code = 0;
    // Return codes 31 and 35 are not failures: the reference code stays 0, which later fails only
    // the by-reference ids.
    const int rc = tester->FindReferenceProbe(&code);
    if (rc == 0) {
      referenceCode = code;
    } else if (rc != 31 && rc != 35) {
      return FALSE;
    }
    // Input 4's slot holds the reference code instead of the probe kind read above, so its fit is
    // tested against that code.
    kinds[4] = referenceCode;
  } else {
    IOscilloscope_2* osc = GetBoardOscilloscope();
    if (!osc) return FALSE;
    // Only channels 0 and 1 are read; kinds 2 to 9 stay 0 on this path.
    for (uint16_t ch = 0; ch < 2; ++ch) {
      ProbeDescriptor probe{};
      if (osc->GetProbeInfo(ch, &probe) != 0) return FALSE;
      kinds[ch] = probe.kind;
    }
  }

  // Read once and passed to FormatProbeConnection for every input, so all inputs are judged
  // against the same coil type.
  const int coil = GetCoilType();
  bool fits[kMaxInputs] = {};
  for (int i = 0; i < kMaxInputs; ++i) {
    ProbeConnection connection;
    FormatProbeConnection(i, measurementId, engineTester ? TRUE : FALSE, coil, connection);
    // An input fits only when a probe is present and its kind is among those the connection text
    // lists for this input, measurement and path.
    fits[i] = kinds[i] != 0 && connection.Contains(kinds[i]);
  }
  const IdRule& rule = RuleOf(measurementId);
  // The board path uses only the board rule; by-reference handling applies to the engine tester
  // alone.
  if (!engineTester) return Met(rule.board, fits) ? TRUE : FALSE;
  if (rule.engineTester.byReference) {
    // Reference codes 110 and 111 need inputs 4 and 9 to fit, and 112 needs inputs 4 and 8.
    if (referenceCode == 110 || referenceCode == 111) return fits[4] && fits[9] ? TRUE : FALSE;
    if (referenceCode == 112) return fits[4] && fits[8] ? TRUE : FALSE;
    // Any other reference code, including the 0 left when none was found, fails ids 11 to 14.
    return FALSE;
  }
  return Met(rule.engineTester, fits) ? TRUE : FALSE;
}

// ---- voltage and current ---------------------------------------------------------------------

void CMotortesterData::ResetStatus() { m_Status = StatusRecord(); }

// Does nothing without a communication interface.
void CMotortesterData::RecoverLink() {
  if (ICommunication_1* comm = m_pCommunication.load()) GetMeasureEngine().RecoverLink(comm);
}

// Status is cleared and the link is allowed to go idle before the mode change; the result is TRUE
// only when a voltmeter is set and SetMode(2) returns 0.
BOOL CMotortesterData::StartVoltCurrent() {
  ResetStatus();
  GetMeasureEngine().WaitLinkIdle();
  IMTVoltmeter_8* volt = m_pVoltmeter.load();
  return volt && volt->SetMode(2) == 0 ? TRUE : FALSE;
}

void CMotortesterData::SetACMode(int ac) {
  for (Channel& channel : m_Channels) {
    MeterReading& r = channel.m_Reading;
    // Channels already in the requested mode keep their min and max.
    if (r.m_bAC == ac) continue;
    r.m_bAC = ac;
    // Switching between AC and DC clears min and max, so extremes from the old mode are not
    // compared with new readings.
    r.m_bMinMaxSet = 0;
    r.m_dMin = r.m_dMax = 0.0;
  }
}

void CMotortesterData::LoadChannelRanges(int channel) {
  MeterReading& r = m_Channels[channel].m_Reading;
  // The ranges, cached index and map are cleared first, so on any early return the channel has no
  // ranges and ConvertChannel reports STATUS_NO_PROBE.
  r.m_Ranges.RemoveAll();
  r.m_nCachedRange = -1;
  r.m_Map.Reset();
  IMTVoltmeter_8* volt = m_pVoltmeter.load();
  if (!volt || r.m_Ranges.m_nKind == probekind::kNone) return;
  const uint16_t ch = static_cast<uint16_t>(channel);
  uint16_t count = 0;
  // A range count of 0 is treated like a failure and leaves the channel without ranges.
  if (volt->GetRangeCount(ch, &count) != 0 || count == 0) return;
  std::vector<ScaledValue> values(count);
  if (volt->GetRanges(ch, count, values.data()) != 0) return;
  // In the probe's units by the rule of every reader of the module's channels (the ammeter and
  // voltmeter tabs, the scope, the recorder), so that all of them show one value: the 5 A clamp
  // and the capacitive probe on their own scale, not the common clamp scale of the 50 A and
  // 500 A clamps.
  const double factor = RangeFactor(r.m_Ranges, channel == CHANNEL_CURRENT);
  // Every range is scaled by the same factor; the current channel passes true to RangeFactor.
  for (const ScaledValue& v : values) r.m_Ranges.Add(ScaledValueToDouble(v) * factor);
}

// The description of a probe: the core's probe look (unit, multiplier, scale factor, label),
// with "no probe" for kind 0.
static void DescribeChannel(CMotortesterData::Channel& channel, const ProbeDescriptor& probe) {
  // The stored descriptor is what ConvertChannel compares byte by byte to notice a probe change.
  channel.m_Probe = probe;
  MeterReading& r = channel.m_Reading;
  ApplyProbeInfo(r.m_Ranges, probe);
  r.m_strProbe = probe.kind == probekind::kNone ? CString(GetGlobalProps().GetText(kTextNoProbe)) : r.m_Ranges.m_strLabel;
  // Flags the range set as changed for its readers.
  r.m_Ranges.m_nChangeMark = 1;
}

// On failure the channel keeps its previous description and ranges and false is returned.
bool CMotortesterData::ReadChannelProbe(int channel) {
  IMTVoltmeter_8* volt = m_pVoltmeter.load();
  ProbeDescriptor probe{};
  if (!volt || volt->ReadProbe(static_cast<uint16_t>(channel), &probe) != 0) return false;
  DescribeChannel(m_Channels[channel], probe);
  LoadChannelRanges(channel);
  return true;
}

// raw holds three samples; only the first becomes the displayed value, while all three are kept in
// m_dValues.
void CMotortesterData::ConvertChannel(int channel, const int16_t raw[3], uint16_t rangeIndex,
                                      const ProbeDescriptor& probe) {
  Channel& c = m_Channels[channel];
  int32_t& status = m_Status.m_nStatus[channel];
  // Checks run in this order: no probe, then a probe whose class does not match the channel index,
  // then a changed descriptor, then missing ranges.
  if (probe.kind == probekind::kNone) {
    status = STATUS_NO_PROBE;
    return;
  }
  if (probe.probeClass != channel) {
    status = STATUS_WRONG_PROBE;
    return;
  }
  // Any byte difference from the last descriptor re-describes the channel and reloads its ranges
  // before the sample is converted.
  if (std::memcmp(&probe, &c.m_Probe, sizeof probe) != 0) {
    DescribeChannel(c, probe);
    LoadChannelRanges(channel);
  }
  MeterReading& r = c.m_Reading;
  if (r.m_Ranges.GetSize() == 0) {
    status = STATUS_NO_PROBE;
    return;
  }
  const SHORT index = static_cast<SHORT>(rangeIndex);
  // The map is rebuilt only when the reported range index changes, so samples within one range
  // reuse it.
  if (index != r.m_nCachedRange) {
    const double range = r.m_Ranges.GetValueOrZero(index);
    // Built from the symmetric span of the selected range and the full signed 16-bit raw span.
    r.m_Map.Set(-range, range, -32768.0, 32767.0);
    r.m_nCachedRange = index;
  }
  for (int i = 0; i < 3; ++i) c.m_dValues[i] = r.m_Map.ToValue(raw[i]);
  r.m_dRawValue = c.m_dValues[0];
  // The displayed value subtracts the channel's offset from the first sample; min and max are
  // updated from it.
  r.m_dValue = r.m_dRawValue - r.m_dOffset;
  UpdateReadingMinMax(r);
}

const CMotortesterData::StatusRecord& CMotortesterData::ReadVoltCurrent() {
  ResetStatus();
  IMTVoltmeter_8* volt = m_pVoltmeter.load();
  // Without a ready tester or a voltmeter, the cleared status comes back unchanged.
  if (!IsReady() || !volt) return m_Status;
  if (GetMeasureEngine().IsLinkHeld()) {
    // The board holds the link: nothing is asked of it until the hold-off ends.
    for (int32_t& status : m_Status.m_nStatus) status = STATUS_FAILED;
    return m_Status;
  }
  RecoverLink();
  DualVoltmeterReading reading{};
  // If either channel is in AC mode, both channels are read through the RMS statistics call.
  const bool ac = m_Channels[0].m_Reading.m_bAC || m_Channels[1].m_Reading.m_bAC;
  const int rc = ac ? volt->ReadStatisticsRms(&reading) : volt->ReadStatistics(&reading);
  if (rc != 0) {
    for (int32_t& status : m_Status.m_nStatus) {
      status = STATUS_FAILED;
      RecoverLink();
    }
    return m_Status;
  }
  // exchange clears the flag, so both probes are re-read only on the first successful read after
  // Reset.
  if (m_bFirstRead.exchange(0)) {
    ReadChannelProbe(CHANNEL_VOLTAGE);
    ReadChannelProbe(CHANNEL_CURRENT);
  }
  // The current channel is converted before the voltage channel; each sets its own status entry.
  ConvertChannel(CHANNEL_CURRENT, reading.values1, reading.rangeIndex1, reading.probe1);
  ConvertChannel(CHANNEL_VOLTAGE, reading.values0, reading.rangeIndex0, reading.probe0);
  // Any channel that is not OK triggers a link recovery before returning.
  if (m_Status.m_nStatus[0] != STATUS_OK || m_Status.m_nStatus[1] != STATUS_OK) RecoverLink();
  return m_Status;
}

const CMotortesterData::StatusRecord& CMotortesterData::ReadVoltCurrentSpeed(double& speed) {
  ResetStatus();
  int32_t& status = m_Status.m_nStatus[0];
  IMTVoltmeter_8* volt = m_pVoltmeter.load();
  MeasuredValue measured{};
  // Only status entry 0 is used here. A missing tester or voltmeter, a held link or a library
  // error all report STATUS_FAILED.
  if (!IsReady() || !volt || GetMeasureEngine().IsLinkHeld() || volt->GetEngineSpeed(&measured) != 0) {
    status = STATUS_FAILED;
  } else if (measured.probe.kind == probekind::kNone) {
    status = STATUS_NO_PROBE;
  } else {
    const int type = m_nEngineType.load();
    // Without a spark or diesel engine type there is no sensor code to compare against.
    if (type != ENGINE_SPARK && type != ENGINE_DIESEL) {
      status = STATUS_FAILED;
    } else {
      const int sensor = type == ENGINE_SPARK ? m_nSparkSpeedSensorType.load() : m_nDieselSpeedSensorType.load();
      // The sensor type the connected probe implies must equal the stored code for the current
      // engine type; otherwise the probe is wrong for this engine.
      const int needed = probekind::SpeedSensorTypeOf(measured.probe.kind);
      if (needed < 0 || needed != sensor) {
        status = STATUS_WRONG_PROBE;
      } else {
        // The board reports a speed it cannot measure as 0 with the valid byte 0: no speed, not 0 rpm.
        speed = measured.valid ? ScaledValueToDouble(measured.value) : novalue::kSpeed;
      }
    }
  }
  // speed is written only on success; on any other status it keeps the caller's value and the link
  // is recovered.
  if (status != STATUS_OK) RecoverLink();
  return m_Status;
}

CMotortesterData* GetMotortesterDevice() {
  // One instance per process, built on the first call; C++ makes that first construction
  // thread-safe.
  static CMotortesterData data;
  return &data;
}
