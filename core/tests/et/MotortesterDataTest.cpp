// The engine-tester data object against scripted library interfaces: the probe check per
// measurement on both paths, the state loop on the virtual clock, the user codes, the voltage and
// current reads, the registry keeping of both parameter sets, and the three polled readers.
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/MotortesterReaders.h>
#include <core/NoValueMarks.h>
#include <core/ProbeConnection.h>
#include <core/Reg.h>

#include <platform/clock.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <kvtest/CoreGlobals.h>

#include "Kv310Stubs.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using ettest::StubCommunication_1;
using ettest::StubMotortester_6;
using ettest::StubMTAdvancemeter_11;
using ettest::StubMTDwellanglemeter_13;
using ettest::StubMTTemperaturemeter_12;
using ettest::StubMTVoltmeter_8;
using ettest::StubOscilloscope_2;

// Values for ReadyCase::path: the loop below sets FakeTester::ready to path == kReady, so kReady
// makes the engine-tester board report ready and its ten inputs are used, while kBoard makes it
// report not ready and the two oscilloscope channels stand in as inputs 0 and 1.
constexpr int kReady = 1, kBoard = 0;

// ---- scripted interfaces ---------------------------------------------------------------------

struct FakeCommunication : StubCommunication_1 {
  // GetState answers these in order and then repeats the last entry on every later call. With the
  // default lone 2, the state-loop test expects no abort, no recovery and no wait.
  std::vector<int> states{2};  // answered in turn, the last one for ever
  // Counts every GetState call and keeps growing past the end of states; only the index used for
  // the lookup is clamped to the last entry.
  size_t next = 0;
  // Count the AbortRead and Recover calls the data object makes, so tests can check how often it
  // ended a pending read or recovered the link.
  int aborts = 0, recovers = 0;
  int GetState() override {
    const int s = states[next < states.size() ? next : states.size() - 1];
    ++next;
    return s;
  }
  // The comma operator counts the call and then returns 0, which every fake here uses as its
  // success code.
  int AbortRead() override { return ++aborts, 0; }
  int Recover() override { return ++recovers, 0; }
};

// The engine-tester board's probes and a library-like parameter store: SetAllParams takes only the
// selected set, validated field by field; GetAllParams fills the asked set.
struct FakeTester : StubMotortester_6 {
  // Returned by IsReady. The probe check takes the engine-tester path only while this is true, and
  // with it false ReadVoltCurrent skips the statistics read altogether.
  bool ready = true;
  // Probe kind per engine-tester input 0..9, the full set the ready cases start from. ReadProbes
  // indexes it by the input number the caller passes, so only inputs below 10 are valid.
  int kinds[10] = {1, 1, 3, 3, 11, 6, 8, 9, 7, 13};
  // Return code of FindReferenceProbe. When it is nonzero the reported code is forced to 0, so
  // referenceCode only matters while this is 0.
  int referenceRc = 0;
  int32_t referenceCode = 110;
  // Nonzero picks one query to fail with code 14: 5 fails GetInputCount, 6 fails ReadProbes and 7
  // fails FindReferenceProbe.
  int failSlot = 0;  // 5, 6 or 7 fail
  // defaults is what GetDefaultParams hands out; current is the stored state that SetAllParams
  // writes and GetAllParams reads back.
  EngineParameterBlock defaults{};
  EngineParameterBlock current{};
  // Incremented before validation, so rejected calls are counted as well.
  int setCalls = 0;

  FakeTester() {
    defaults.engineType = 0;
    defaults.sparkNumberCylinders = 4;
    defaults.sparkNumberMarks = 1;
    defaults.sparkStroke = 4;
    defaults.sparkSensitivity = 3;
    // Sets each of the four polarity bytes to 1. The registry test later expects PolarityHVProbe_3
    // to be saved as 1, and that value comes from here.
    std::memset(defaults.sparkPolarityHVProbes, 1, 4);
    defaults.dieselNumberCylinders = 4;
    defaults.dieselNumberMarks = 1;
    defaults.dieselStroke = 4;
    defaults.dieselComparativeLevel = 11;
    defaults.dieselPressureSensorType = 1;
    defaults.dieselSensitivity = 3;
    defaults.dieselSpeedSensorType = 2;
    // Starting from the defaults lets GetAllParams answer sensibly before any SetAllParams call.
    current = defaults;
  }
  bool IsReady() override { return ready; }
  // Reports 10 inputs, which matches the length of kinds.
  int GetInputCount(int16_t* count) override {
    if (failSlot == 5) return 14;
    *count = 10;
    return 0;
  }
  // Each record is zeroed first, so only input and probe kind carry data. For example, inputs {4}
  // yield one record with input 4 and kind kinds[4] = 11.
  int ReadProbes(uint16_t n, const uint8_t* inputs, ProbeInputRecord* records) override {
    if (failSlot == 6) return 14;
    for (int i = 0; i < n; ++i) {
      records[i] = ProbeInputRecord{};
      records[i].input = inputs[i];
      records[i].probe.kind = kinds[inputs[i]];
    }
    return 0;
  }
  int FindReferenceProbe(int32_t* code) override {
    if (failSlot == 7) return 14;
    *code = referenceRc == 0 ? referenceCode : 0;
    return referenceRc;
  }
  int GetDefaultParams(EngineParameterBlock* block) override { return *block = defaults, 0; }
  // Only the set named by engineType is taken: 0 copies 20 bytes starting at sparkNumberCylinders
  // plus the four polarity bytes, and 1 copies 20 bytes starting at dieselNumberCylinders. Any
  // other type is rejected with 29, and a cylinder count outside 1..8 is rejected with 12.
  int SetAllParams(EngineParameterBlock b) override {
    ++setCalls;
    if (b.engineType == 0) {
      if (b.sparkNumberCylinders < 1 || b.sparkNumberCylinders > 8) return 12;
      std::memcpy(&current.sparkNumberCylinders, &b.sparkNumberCylinders, 20);
      std::memcpy(current.sparkPolarityHVProbes, b.sparkPolarityHVProbes, 4);
    } else if (b.engineType == 1) {
      if (b.dieselNumberCylinders < 1 || b.dieselNumberCylinders > 8) return 12;
      std::memcpy(&current.dieselNumberCylinders, &b.dieselNumberCylinders, 20);
    } else {
      return 29;
    }
    // Reached only on success, so a rejected block leaves both the fields and the engine type of
    // current unchanged.
    current.engineType = b.engineType;
    return 0;
  }
  // The caller must set b->engineType before the call, because it decides which set is filled (24
  // bytes for spark, 20 for diesel). Any other type returns 29 and leaves b untouched.
  int GetAllParams(EngineParameterBlock* b) override {
    if (b->engineType == 0) {
      std::memcpy(&b->sparkNumberCylinders, &current.sparkNumberCylinders, 24);
    } else if (b->engineType == 1) {
      std::memcpy(&b->dieselNumberCylinders, &current.dieselNumberCylinders, 20);
    } else {
      return 29;
    }
    // Overwritten after the copy, so the block reports the stored type even when the other set was
    // asked for. For example, asking for 1 while current holds 0 fills the diesel fields and
    // returns engineType 0.
    b->engineType = current.engineType;
    return 0;
  }
  // A fixed packed value. The accessor test checks ReadPolarities against it and expects
  // polarities 1, 2 and 4 to read back as 0, 1 and 1.
  int GetSparkPolarityHVProbes(uint32_t* value) override { return *value = 0x01000100u, 0; }
};

// Probe source for the measuring-board path. GetProbeInfo indexes kinds by channel, so only
// channels 0 and 1 are valid, and fail makes every query return 14.
struct FakeOscilloscope : StubOscilloscope_2 {
  int kinds[2] = {1, 2};
  bool fail = false;
  int GetProbeInfo(uint16_t channel, ProbeDescriptor* probe) override {
    if (fail) return 14;
    *probe = ProbeDescriptor{};
    probe->kind = kinds[channel];
    return 0;
  }
};

// The probe's scale as the library's descriptors carry it: the clamps divide by 1.25 (50 A),
// 12.5 (500 A) and 0.125 (5 A), the other probes by 1.
ProbeDescriptor Probe(int kind, int probeClass) {
  ProbeDescriptor p{};
  p.kind = kind;
  p.probeClass = probeClass;
  // The scale is mantissa × 10^exponent. For example, kind 3 gives 125 × 10^-1 = 12.5, and any
  // other kind gives 1 × 10^0.
  p.scaleMantissa = kind == 2 || kind == 3 || kind == 15 ? 125 : 1;
  p.scaleExponent = kind == 2 ? -2 : kind == 3 ? -1 : kind == 15 ? -3 : 0;
  return p;
}

// Builds a value meaning mantissa × 10^exponent. For example, Scaled(450, -1) is the 45.0 dwell
// expected in the dwell-reader test.
ScaledValue Scaled(int32_t mantissa, int8_t exponent = 0) {
  ScaledValue v{};
  v.mantissa = mantissa;
  v.exponent = exponent;
  return v;
}

// Voltage channel: a test lead (kind 1, class 0) with ranges 2, 20 and 200 V; current channel: a
// 50 A clamp (kind 2, class 1) with one 40 A range, which the clamp scale makes 50 A.
struct FakeVoltmeter : StubMTVoltmeter_8 {
  // Copied out by both statistics reads. Tests edit values0, values1, the probes and rangeIndex0
  // between reads.
  DualVoltmeterReading reading{};
  // Both reads copy reading before returning this code, so a failing read still fills the caller's
  // structure.
  int readRc = 0;
  // Separate counters show whether the DC read or the RMS read was used; the AC test expects one
  // RMS read after SetACMode(1).
  int plainReads = 0, rmsReads = 0;
  int setModeRc = 0;
  MeasuredValue speed{};
  int speedRc = 0;
  FakeVoltmeter() {
    reading.probe0 = Probe(1, 0);
    reading.probe1 = Probe(2, 1);
    // Index 1 selects the 20 V range out of the three that GetRanges reports for channel 0.
    reading.rangeIndex0 = 1;
  }
  int SetMode(int32_t) override { return setModeRc; }
  int ReadProbe(uint16_t channel, ProbeDescriptor* probe) override {
    return *probe = channel ? reading.probe1 : reading.probe0, 0;
  }
  // Channel 0 reports three ranges and channel 1 reports one, matching what GetRanges writes.
  int GetRangeCount(uint16_t channel, uint16_t* count) override { return *count = channel ? 1 : 3, 0; }
  // The count argument is ignored; the number of entries written always matches what GetRangeCount
  // reported for the channel.
  int GetRanges(uint16_t channel, uint16_t count, ScaledValue* ranges) override {
    if (channel) {
      ranges[0] = Scaled(40);
    } else {
      ranges[0] = Scaled(2);
      ranges[1] = Scaled(20);
      ranges[2] = Scaled(200);
    }
    return 0;
  }
  int ReadStatistics(DualVoltmeterReading* r) override { return ++plainReads, *r = reading, readRc; }
  int ReadStatisticsRms(DualVoltmeterReading* r) override { return ++rmsReads, *r = reading, readRc; }
  int GetEngineSpeed(MeasuredValue* v) override { return *v = speed, speedRc; }
};

// ---- fixture ---------------------------------------------------------------------------------

class EngineTesterData : public kvtest::CoreTest {
 protected:
  // The base setup runs first. data() is the one device object returned by GetMotortesterDevice,
  // so each test installs its own fakes; these members live exactly as long as the test.
  void SetUp() override {
    kvtest::CoreTest::SetUp();
    data().SetInterfaces(&tester, &volt, &comm, &osc);
  }
  static CMotortesterData& data() { return *GetMotortesterDevice(); }

  FakeTester tester;
  FakeVoltmeter volt;
  FakeCommunication comm;
  FakeOscilloscope osc;
};

// ---- probe check -----------------------------------------------------------------------------

struct ReadyCase {
  int id;
  int path;  // kReady: engine-tester board, kBoard: measuring board
  // Each pair overwrites one entry of FakeTester::kinds on the kReady path, or of
  // FakeOscilloscope::kinds on the kBoard path.
  std::vector<std::pair<int, int>> kinds;  // input -> kind changed from the full set
  int referenceRc;
  int32_t referenceCode;
  // Written to m_nSparkCoilType before the check. For id 12, code 112 is accepted only with coil
  // 1.
  int coil;
  BOOL expected;
};

TEST_F(EngineTesterData, WaitMotortesterReadyPerMeasurement) {
  const ReadyCase cases[] = {
      // outside 4..43: at once
      {3, kReady, {{0, 0}, {9, 0}}, 0, 110, 0, TRUE},
      {44, kReady, {{0, 0}}, 0, 110, 0, TRUE},
      // engine-tester path
      {4, kReady, {}, 0, 110, 0, TRUE},
      {4, kReady, {{7, 0}, {8, 0}, {9, 0}}, 0, 110, 0, FALSE},
      {4, kReady, {{7, 0}, {8, 0}}, 0, 110, 0, TRUE},
      {5, kReady, {}, 0, 110, 0, TRUE},
      {5, kReady, {{2, 0}, {3, 15}}, 0, 110, 0, TRUE},   // the 5 A clamp fits as current
      {5, kReady, {{2, 0}, {3, 0}}, 0, 110, 0, FALSE},
      {5, kReady, {{0, 14}}, 0, 110, 0, FALSE},          // voltage only on input 0 for id 5
      {6, kReady, {{0, 0}, {6, 0}}, 0, 110, 0, TRUE},
      {9, kReady, {}, 0, 110, 0, TRUE},
      {9, kReady, {{6, 0}}, 0, 110, 0, FALSE},
      {10, kReady, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, 110, 0, TRUE},  // the reference probe on 4
      {10, kReady, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 35, 0, 0, FALSE},
      {11, kReady, {}, 0, 110, 0, TRUE},
      {11, kReady, {}, 0, 111, 0, TRUE},
      {11, kReady, {{9, 0}}, 0, 110, 0, FALSE},
      {11, kReady, {}, 0, 112, 0, FALSE},                // N4 is not listed for mode 11
      {12, kReady, {{8, 12}}, 0, 112, 1, TRUE},          // N4 with the SYNC1 pick-up, coil 1
      {12, kReady, {{8, 12}}, 0, 112, 0, FALSE},         // coil 0: N4 not listed
      {13, kReady, {}, 31, 0, 0, FALSE},                 // reference found off input 4
      {14, kReady, {}, 35, 0, 0, FALSE},
      {17, kReady, {{5, 0}, {7, 0}}, 0, 110, 0, TRUE},
      {19, kReady, {{5, 0}}, 0, 110, 0, FALSE},
      {23, kReady, {{3, 0}}, 0, 110, 0, TRUE},
      {23, kReady, {{2, 0}}, 0, 110, 0, FALSE},
      {26, kReady, {}, 0, 110, 0, TRUE},
      {26, kReady, {{2, 2}, {3, 2}}, 0, 110, 0, FALSE},  // wants the 500 A clamp
      {30, kReady, {{5, 0}, {8, 0}, {9, 0}}, 0, 110, 0, FALSE},
      {32, kReady, {{1, 0}}, 0, 110, 0, FALSE},
      {35, kReady, {{5, 0}, {8, 0}, {9, 0}}, 0, 110, 0, TRUE},
      {39, kReady, {{2, 2}, {3, 2}}, 0, 110, 0, TRUE},
      {39, kReady, {}, 0, 110, 0, FALSE},                // wants the 50 A clamp
      {43, kReady, {{0, 0}}, 0, 110, 0, TRUE},
      {43, kReady, {{2, 2}, {3, 2}}, 0, 110, 0, FALSE},  // 50 A clamps only
      // board path: channels as inputs 0 and 1
      {4, kBoard, {{0, 0}, {1, 0}}, 0, 0, 0, TRUE},
      {21, kBoard, {{0, 0}, {1, 0}}, 0, 0, 0, TRUE},
      {10, kBoard, {{0, 0}}, 0, 0, 0, TRUE},
      {10, kBoard, {{0, 0}, {1, 0}}, 0, 0, 0, FALSE},
      {43, kBoard, {{0, 2}, {1, 3}}, 0, 0, 0, TRUE},
      {43, kBoard, {{0, 1}, {1, 2}}, 0, 0, 0, FALSE},
      {23, kBoard, {{1, 1}}, 0, 0, 0, FALSE},
      {23, kBoard, {{0, 0}, {1, 15}}, 0, 0, 0, TRUE},
      {26, kBoard, {{0, 1}, {1, 3}}, 0, 0, 0, TRUE},
      {26, kBoard, {{0, 1}, {1, 2}}, 0, 0, 0, FALSE},
      {22, kBoard, {{0, 2}}, 0, 0, 0, FALSE},
      {33, kBoard, {{0, 1}, {1, 0}}, 0, 0, 0, TRUE},
  };
  // Fresh fakes for every case keep one case's overrides from leaking into the next. volt and comm
  // come from the fixture and are shared.
  for (const ReadyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << (c.path == kReady ? " engine tester" : " board"));
    FakeTester t;
    FakeOscilloscope o;
    // Both channels start as kind 1 rather than the fake's default {1, 2}, so each board case
    // changes only what its pairs name.
    o.kinds[0] = 1;
    o.kinds[1] = 1;
    t.ready = c.path == kReady;
    // The ternary yields an lvalue into whichever array the path uses, so one assignment covers
    // both paths.
    for (auto [input, kind] : c.kinds) (c.path == kReady ? t.kinds[input] : o.kinds[input]) = kind;
    t.referenceRc = c.referenceRc;
    t.referenceCode = c.referenceCode;
    // The interfaces point at this iteration's t and o, so they are valid only until the next
    // SetInterfaces call.
    data().SetInterfaces(&t, &volt, &comm, &o);
    data().m_nSparkCoilType = c.coil;
    EXPECT_EQ(data().WaitMotortesterReady(c.id), c.expected);
  }
}

TEST_F(EngineTesterData, FailingProbeQueriesGiveFalse) {
  for (int slot : {5, 6, 7}) {
    SCOPED_TRACE(slot);
    tester.failSlot = slot;
    // Id 6 runs on the engine-tester path; a failure of any one of the three queries makes the
    // whole check FALSE.
    EXPECT_FALSE(data().WaitMotortesterReady(6));
  }
  // Switches to the board path, where a failing GetProbeInfo must also give FALSE.
  tester.ready = false;
  osc.fail = true;
  EXPECT_FALSE(data().WaitMotortesterReady(4));
}

TEST_F(EngineTesterData, StateLoopRecoversAndWaitsOnTheClock) {
  kvp::ClockUseVirtual(true);
  // waitedMs is the virtual time that passes. The clock moves in steps of 250 ms, so 750 is three
  // steps (states 3, 4, 1 before the idle 2) and 2000 is eight steps of a link that stays busy.
  struct Case {
    std::vector<int> states;
    int aborts, recovers;
    uint64_t waitedMs;
  } cases[] = {
      {{2}, 0, 0, 0},
      {{3, 4, 1, 2}, 1, 1, 750},
      {{4}, 0, 8, 2000},  // never idle: eight polls, then the probes are asked anyway
  };
  for (const Case& c : cases) {
    FakeCommunication link;
    link.states = c.states;
    data().SetInterfaces(&tester, &volt, &link, &osc);
    // Read before the call, because the virtual clock keeps its time across cases.
    const uint64_t begin = kvp::ClockNowMs();
    std::atomic<bool> done{false};
    // Advances the virtual clock only while the code under test is blocked in a timed wait, so the
    // waits complete without real time passing.
    std::thread clock([&] {
      while (!done) {
        if (kvp::ClockTimedWaiters() > 0) kvp::ClockAdvance(250);
        std::this_thread::yield();
      }
    });
    // Expected TRUE even when the link never becomes idle, because the probes are asked after the
    // eighth poll anyway.
    EXPECT_TRUE(data().WaitMotortesterReady(6));
    // Must be set before the join, or the clock thread would never leave its loop.
    done = true;
    clock.join();
    EXPECT_EQ(link.aborts, c.aborts);
    EXPECT_EQ(link.recovers, c.recovers);
    EXPECT_EQ(kvp::ClockNowMs() - begin, c.waitedMs);
  }
}

// A request holding the link (a leak test recording) is waited for, at most its own time, and its
// pending read is never ended: the state loop then polls without aborting.
TEST_F(EngineTesterData, StateLoopNeverAbortsAReservedLink) {
  kvp::ClockUseVirtual(true);
  FakeCommunication link;
  link.states = {3};
  data().SetInterfaces(&tester, &volt, &link, &osc);
  CMeasureEngine& engine = GetMeasureEngine();
  // The token is held for the whole wait and handed back afterwards, so later tests find the link
  // free.
  const unsigned token = engine.ReserveLink(1000);
  const uint64_t begin = kvp::ClockNowMs();
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      if (kvp::ClockTimedWaiters() > 0) kvp::ClockAdvance(250);
      std::this_thread::yield();
    }
  });
  data().WaitMotortesterReady(6);
  done = true;
  clock.join();
  engine.ReleaseLink(token);
  EXPECT_EQ(link.aborts, 0);
  // 3000 ms is the 1000 ms of the reservation followed by 8 × 250 ms of polling; aborts must stay
  // 0 throughout.
  EXPECT_EQ(kvp::ClockNowMs() - begin, 1000u + 2000u) << "the reservation's time, then the eight polls";
}

// ---- accessors -------------------------------------------------------------------------------

TEST_F(EngineTesterData, SpeedSensorAndPressureUserCodes) {
  // kind 0 is the spark set and kind 1 the diesel set. The user code and the stored code differ:
  // spark 1, 2, 3 store 0, 1, 3, and diesel 2, 3, 4 store 1, 3, 2. The getter maps the stored code
  // back.
  struct Case {
    int kind, user, stored;
  } sensors[] = {{0, 1, 0}, {0, 2, 1}, {0, 3, 3}, {1, 2, 1}, {1, 3, 3}, {1, 4, 2}};
  for (const Case& c : sensors) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.user);
    EXPECT_EQ(data().SetSpeedSensorType(c.kind, c.user), 0);
    EXPECT_EQ((c.kind ? data().m_nDieselSpeedSensorType : data().m_nSparkSpeedSensorType).load(), c.stored);
    EXPECT_EQ(data().GetSpeedSensorType(c.kind), c.user);
  }
  // Stored values with no user code, spark 2 and diesel 0, read as -1, and so does kind 2.
  data().m_nSparkSpeedSensorType = 2;
  data().m_nDieselSpeedSensorType = 0;
  EXPECT_EQ(data().GetSpeedSensorType(0), -1);
  EXPECT_EQ(data().GetSpeedSensorType(1), -1);
  EXPECT_EQ(data().GetSpeedSensorType(2), -1);
  // 4 is not a spark user code, so this is refused with -1. Kind 3 returns 2.
  EXPECT_EQ(data().SetSpeedSensorType(0, 4), -1);
  EXPECT_EQ(data().SetSpeedSensorType(3, 1), 2);

  // Diesel pressure code 2 is stored in the parameter block as 1. Kind 0 gives -1 both when
  // reading and when setting.
  EXPECT_EQ(data().SetPressureSensorType(1, 2), 0);
  EXPECT_EQ(data().GetParamBlock().dieselPressureSensorType, 1);
  EXPECT_EQ(data().GetPressureSensorType(1), 2);
  EXPECT_EQ(data().GetPressureSensorType(0), -1);
  EXPECT_EQ(data().SetPressureSensorType(0, 1), -1);

  // Reads -1 before any coil type is set, and again once the stored value is 5.
  EXPECT_EQ(data().GetCoilType(), -1);
  data().SetCoilType(0, 1);
  EXPECT_EQ(data().GetCoilType(), 1);
  data().m_nSparkCoilType = 5;
  EXPECT_EQ(data().GetCoilType(), -1);
  // Setting with kind 1 returns 0 and leaves the spark coil type at 5.
  EXPECT_EQ(data().SetCoilType(1, 0), 0 /* kind 1 - 1 */);
  EXPECT_EQ(data().m_nSparkCoilType.load(), 5);

  // Only the low byte is kept: 0x106 reads back as 6.
  data().SetNumberCylinders(1, 0x106);
  EXPECT_EQ(data().GetNumberCylinders(1), 6);
  data().SetMarkOffset(0, -30);
  EXPECT_EQ(data().GetMarkOffset(0), -30);
  EXPECT_EQ(data().GetStroke(2), -1);
  // TogglePolarity returns the new value, here 1; for index 5 it returns 0.
  EXPECT_EQ(data().TogglePolarity(2), 1);
  EXPECT_EQ(data().GetPolarity(2), 1);
  EXPECT_EQ(data().TogglePolarity(5), 0);
  // Reading from the board replaces the toggled state with the packed value that the tester fake
  // returns.
  EXPECT_TRUE(data().ReadPolarities());
  EXPECT_EQ(data().GetPolarity(1), 0);
  EXPECT_EQ(data().GetPolarity(2), 1);
  EXPECT_EQ(data().GetPolarity(4), 1);
}

TEST_F(EngineTesterData, ConstructionValues) {
  EXPECT_EQ(data().GetEngineType(), 2);
  EXPECT_EQ(data().GetHelpMode(), 10);
  EXPECT_EQ(data().m_bAveraging.load(), 1);
  EXPECT_EQ(data().m_bFirstRead.load(), 1);
  EXPECT_EQ(data().GetEngineModeFlag(), 0);
}

// ReloadDefaults restores only the set of the current engine type. With type 1, the diesel
// cylinders go back to 4 and the speed sensor to stored 2, which is user code 4, while the spark
// cylinders stay at 7.
TEST_F(EngineTesterData, ReloadDefaultsByEngineType) {
  data().SetNumberCylinders(0, 7);
  data().SetNumberCylinders(1, 7);
  data().SetEngineType(1);
  EXPECT_EQ(data().ReloadDefaults(), 0);
  EXPECT_EQ(data().GetNumberCylinders(0), 7);
  EXPECT_EQ(data().GetNumberCylinders(1), 4);
  EXPECT_EQ(data().GetSpeedSensorType(1), 4);
  data().SetEngineType(0);
  data().ReloadDefaults();
  EXPECT_EQ(data().GetNumberCylinders(0), 4);
  EXPECT_EQ(data().GetCoilType(), 0);
}

// ---- voltage and current ---------------------------------------------------------------------

TEST_F(EngineTesterData, VoltageMapAndClampScale) {
  // The expected values fit value = (raw + 0.5) × range / 32767.5. For example, raw 32767 gives
  // 32767.5 × 20 / 32767.5 = 20 V, and raw 0 gives 0.5 × 20 / 32767.5 = 20/65535.
  struct Case {
    int16_t raw;
    double voltage;  // range 20 V
    double current;  // range 40 A x 1.25
  } cases[] = {{-32768, -20.0, -50.0}, {32767, 20.0, 50.0}, {0, 20.0 / 65535, 50.0 / 65535}};
  // The test requires the measurement to start successfully before any read.
  EXPECT_TRUE(data().StartVoltCurrent());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    volt.reading.values0[0] = c.raw;
    volt.reading.values1[0] = c.raw;
    // A reference into the data object; each later read overwrites it.
    const auto& status = data().ReadVoltCurrent();
    EXPECT_EQ(status.m_nStatus[0], 1);
    EXPECT_EQ(status.m_nStatus[1], 1);
    EXPECT_NEAR(data().GetChannel(0).m_dValues[0], c.voltage, 1e-9);
    EXPECT_NEAR(data().GetChannel(1).m_dValues[0], c.current, 1e-9);
  }
  EXPECT_EQ(data().GetChannel(0).m_Reading.GetDisplayMode(), 1);
  EXPECT_EQ(data().GetChannel(1).m_Reading.GetDisplayMode(), 2);
  // Another range index re-maps: 2 V.
  volt.reading.rangeIndex0 = 0;
  volt.reading.values0[0] = 32767;
  data().ReadVoltCurrent();
  EXPECT_NEAR(data().GetChannel(0).m_dValues[0], 2.0, 1e-9);
}

// Status 1 is fine, 2 means no probe on the clamp input, 3 means the wrong probe class there, and
// 0 means the read failed, which zeroes both channels.
TEST_F(EngineTesterData, StatusesOtherThanOneRecover) {
  struct Case {
    const char* what;
    ProbeDescriptor probe1;
    int readRc;
    int status0, status1;
  } cases[] = {
      {"all fine", Probe(2, 1), 0, 1, 1},
      {"no clamp", Probe(0, 0), 0, 1, 2},
      {"test lead on the clamp input", Probe(1, 0), 0, 1, 3},
      {"read failed", Probe(2, 1), 14, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeVoltmeter v;
    v.reading.probe1 = c.probe1;
    v.readRc = c.readRc;
    FakeCommunication link;
    // Fresh fakes per case give a recovery count that starts at zero.
    data().SetInterfaces(&tester, &v, &link, &osc);
    const auto& status = data().ReadVoltCurrent();
    EXPECT_EQ(status.m_nStatus[0], c.status0);
    EXPECT_EQ(status.m_nStatus[1], c.status1);
    // One recovery before the read, one more when anything is not fine (two after a failed read).
    EXPECT_EQ(link.recovers, 1 + (c.readRc ? 2 : (c.status1 != 1)));
  }
  // With the engine-tester board not ready, no statistics read is made and channel 0 still reports
  // 1.
  tester.ready = false;
  const auto& status = data().ReadVoltCurrent();
  EXPECT_EQ(status.m_nStatus[0], 1);
  EXPECT_EQ(volt.plainReads, 0);
}

TEST_F(EngineTesterData, AcSwitchRestartsStatistics) {
  // Two DC reads with different values build a real minimum and maximum.
  volt.reading.values0[0] = 1000;
  data().ReadVoltCurrent();
  volt.reading.values0[0] = 2000;
  data().ReadVoltCurrent();
  // A reference into the live reading, so the later checks see what SetACMode and the reads
  // change.
  MeterReading& r = data().GetChannel(0).m_Reading;
  EXPECT_TRUE(r.m_bMinMaxSet);
  EXPECT_LT(r.m_dMin, r.m_dMax);
  // Switching to AC clears the statistics; the next read uses the RMS call and starts the minimum
  // and maximum afresh from one value.
  data().SetACMode(1);
  EXPECT_FALSE(r.m_bMinMaxSet);
  data().ReadVoltCurrent();
  EXPECT_EQ(volt.rmsReads, 1);
  EXPECT_EQ(r.m_dMin, r.m_dMax);
  data().SetACMode(1);  // unchanged: the statistics go on
  EXPECT_TRUE(r.m_bMinMaxSet);
}

// A speed the board marks not valid (it reports the engine standing, or turning below 400 rpm,
// as 0 with the valid byte 0) is no speed: the no-value mark with status ok, never 0 rpm.
TEST_F(EngineTesterData, SpeedNeedsTheConfiguredSensor) {
  // Status 1 means the probe kind fits the stored sensor type of the engine type, 2 means no probe
  // (kind 0), 3 means a kind that does not fit, and 0 means engine type 2. For example, spark
  // stored 1 accepts kind 7, and spark stored 0 rejects it. Only status 1 writes the speed.
  struct Case {
    int engineType;
    int kind;
    int spark, diesel;  // stored sensor types
    int status;
    int value = 3000;
    uint8_t valid = 1;
    double speed = 3000.0;  // read out; -5: left as it was
  } cases[] = {
      {0, 5, 0, 1, 1}, {0, 13, 0, 1, 1}, {0, 7, 1, 1, 1}, {0, 10, 3, 1, 1}, {0, 7, 0, 1, 3, 3000, 1, -5},
      {1, 6, 0, 2, 1}, {1, 7, 0, 1, 1},  {1, 5, 0, 1, 3, 3000, 1, -5}, {0, 0, 0, 1, 2, 3000, 1, -5},
      {2, 5, 0, 1, 0, 3000, 1, -5}, {0, 8, 0, 1, 3, 3000, 1, -5},
      {0, 5, 0, 1, 1, 0, 0, novalue::kSpeed},     // the engine standing
      {1, 6, 0, 2, 1, 0, 0, novalue::kSpeed},     // cranking below 400 rpm
      {0, 5, 0, 1, 1, 3000, 0, novalue::kSpeed},  // whatever value comes with it
      {0, 7, 0, 1, 3, 0, 0, -5},                  // a wrong sensor stays a wrong sensor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.engineType << "/" << c.kind << " valid " << int(c.valid));
    data().SetEngineType(c.engineType);
    data().m_nSparkSpeedSensorType = c.spark;
    data().m_nDieselSpeedSensorType = c.diesel;
    volt.speed.probe.kind = c.kind;
    volt.speed.value = Scaled(c.value);
    volt.speed.valid = c.valid;
    // Preset to -5 so that a speed left unwritten shows up in the comparison.
    double speed = -5;
    EXPECT_EQ(data().ReadVoltCurrentSpeed(speed).m_nStatus[0], c.status);
    EXPECT_EQ(speed, c.speed);
  }
}

// ---- registry --------------------------------------------------------------------------------

constexpr const char* kSpark = "SOFTWARE\\KELO\\KV310\\Parameter\\Spark";
// The spark and diesel sets are stored under separate keys in HKEY_CURRENT_USER.
constexpr const char* kDiesel = "SOFTWARE\\KELO\\KV310\\Parameter\\Diesel";

class EngineTesterParams : public EngineTesterData {
 protected:
  void SetUp() override {
    EngineTesterData::SetUp();
    // Both keys are deleted before each test, so every test starts with nothing stored.
    RegDeleteKey(HKEY_CURRENT_USER, kSpark);
    RegDeleteKey(HKEY_CURRENT_USER, kDiesel);
  }
  static DWORD Stored(const char* key, const char* name) {
    // The preset is returned unchanged when the value is missing; the no-library test expects
    // exactly this preset.
    DWORD v = 0xDEADBEEF;
    CReg().ReadDword(HKEY_CURRENT_USER, key, name, v);
    return v;
  }
  static void Store(const char* key, const char* name, DWORD v) { CReg().WriteDword(HKEY_CURRENT_USER, key, name, v); }
};

TEST_F(EngineTesterParams, LoadSetSaveKeepsBothSets) {
  Store(kSpark, "NumberCylinders", 6);
  Store(kDiesel, "NumberCylinders", 5);
  Store(kDiesel, "ComparativeLevel", 15);
  // Load returns 1 and pushes both stored sets to the board; afterwards the board holds spark 6,
  // diesel 5 and engine type 0.
  EXPECT_EQ(data().LoadMotortesterParams(), 1);
  EXPECT_EQ(tester.current.engineType, 0);
  EXPECT_EQ(tester.current.dieselNumberCylinders, 5);
  EXPECT_EQ(tester.current.sparkNumberCylinders, 6);

  data().SetNumberCylinders(0, 3);
  // Only the spark set is applied and saved with new values; the diesel values and their defaults
  // survive untouched.
  EXPECT_EQ(data().ApplyMotortesterParams(0), 0);
  EXPECT_TRUE(data().SaveMotortesterParams());
  EXPECT_EQ(Stored(kSpark, "NumberCylinders"), 3u);
  EXPECT_EQ(Stored(kDiesel, "NumberCylinders"), 5u);
  EXPECT_EQ(Stored(kDiesel, "ComparativeLevel"), 15u);
  // The raw board code 2 is saved here, not the user code 4 that GetSpeedSensorType would report.
  EXPECT_EQ(Stored(kDiesel, "SpeedSensorType"), 2u);
  EXPECT_EQ(Stored(kSpark, "PolarityHVProbe_3"), 1u);
}

TEST_F(EngineTesterParams, MarkOffsetIsStoredSignExtended) {
  data().LoadMotortesterParams();
  data().SetMarkOffset(0, -30);
  data().ApplyMotortesterParams(0);
  ASSERT_TRUE(data().SaveMotortesterParams());
  // -30 is saved as its 32-bit two's complement, 0xFFFFFFE2, and loads back as -30.
  EXPECT_EQ(Stored(kSpark, "MarkOffset"), 0xFFFFFFE2u);
  // The interfaces are set again after Reset, before the next load.
  data().Reset();
  data().SetInterfaces(&tester, &volt, &comm, &osc);
  data().LoadMotortesterParams();
  EXPECT_EQ(data().GetMarkOffset(0), -30);
}

TEST_F(EngineTesterParams, MissingOrBadValuesKeepTheirDefaultOnly) {
  Store(kSpark, "NumberMarks", 60);
  // A value outside the range keeps its default of 4, while the other values in the same key still
  // load.
  Store(kSpark, "NumberCylinders", 12);  // outside 1..8
  Store(kSpark, "Stroke", 0x102);        // truncated to its byte: 2
  Store(kDiesel, "Sensitivity", 7);
  // "MarkOffset" and the rest are missing
  EXPECT_EQ(data().LoadMotortesterParams(), 1);
  EXPECT_EQ(data().GetNumberCylinders(0), 4);
  EXPECT_EQ(data().GetNumberMarks(0), 60);
  // Only the low byte of 0x102 is kept, so the stroke reads 2.
  EXPECT_EQ(data().GetStroke(0), 2);
  EXPECT_EQ(data().GetMarkOffset(0), 0);
  EXPECT_EQ(data().GetParamBlock().dieselSensitivity, 7);
  // The accepted values also reach the board's stored parameters through SetAllParams.
  EXPECT_EQ(tester.current.sparkNumberMarks, 60);
  EXPECT_EQ(tester.current.dieselSensitivity, 7);
  EXPECT_EQ(data().GetEngineType(), 0);
}

TEST_F(EngineTesterParams, WithoutLibraryNothingIsSaved) {
  // Without interfaces, Save returns FALSE and no registry value is written.
  data().SetInterfaces(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(data().SaveMotortesterParams());
  EXPECT_EQ(Stored(kSpark, "NumberCylinders"), 0xDEADBEEFu);
}

// ---- probe-connection lists ------------------------------------------------------------------

TEST(ProbeConnectionLists, TextsAndCodes) {
  struct Case {
    int input, mode;
    BOOL engineTester;
    int coil;
    const char* text;
    std::vector<int> codes;
  } cases[] = {
      {0, 5, TRUE, 0, "voltage", {1}},
      {0, 10, TRUE, 0, "voltage, current, indication", {1, 15, 2, 3, 14, 16}},
      {1, 3, TRUE, 0, "voltage, indication", {1, 14, 16}},
      {2, 43, TRUE, 0, "current 500A", {3}},
      {3, 39, TRUE, 0, "current 50A", {2}},
      {4, 11, TRUE, 0, "high-voltage N, C4", {111, 110}},
      {4, 12, TRUE, 1, "high-voltage C4, N4", {110, 112}},
      {4, 12, TRUE, 0, "high-voltage N, C4", {111, 110}},
      {4, 20, TRUE, 0, "high-voltage N, C4, N4", {111, 110, 112}},
      {6, 9, TRUE, 0, "tempereture", {8}},
      {8, 13, TRUE, 0, "SYNC1", {12}},
      {8, 4, TRUE, 0, "inductive, semiconduct, SYNC1", {7, 10, 12}},
      {9, 12, TRUE, 0, "ignition 2x", {13}},
      {9, 4, TRUE, 0, "ignition, ignition 2x", {13, 5}},
      {0, 43, FALSE, 0, "current 500A", {3}},
      {1, 23, FALSE, 0, "current", {2, 3, 15}},
      {1, 35, FALSE, 0, "voltage", {1}},
      {1, 10, FALSE, 0, "voltage, current, indication", {1, 15, 2, 3, 14, 16}},
      {2, 10, FALSE, 0, "", {}},
      {10, 10, TRUE, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << "/" << c.mode);
    ProbeConnection out;
    // The preset shows that the text is always replaced, with "" for an input or mode that has no
    // list.
    out.m_strText = "old";
    // The result is TRUE exactly when at least one code comes back.
    EXPECT_EQ(FormatProbeConnection(c.input, c.mode, c.engineTester, c.coil, out), c.codes.empty() ? FALSE : TRUE);
    EXPECT_STREQ((LPCSTR)out.m_strText, c.text);
    // Only the first m_nCodeCount entries of m_nCodes are compared.
    EXPECT_EQ(std::vector<int>(out.m_nCodes, out.m_nCodes + out.m_nCodeCount), c.codes);
  }
}

// ---- polled readers --------------------------------------------------------------------------

MeasuredValue Measured(int kind, int32_t value, bool valid = true) {
  // A measured value from the given probe kind with value × 10^0; valid sets the valid byte to 1
  // or 0.
  MeasuredValue v{};
  v.probe.kind = kind;
  v.value = Scaled(value);
  v.valid = valid ? 1 : 0;
  return v;
}

// Measure returns reading and rc; ReadProbes fills only the speed descriptor's kind, which is what
// HasSpeedProbe checks.
struct FakeAdvance : StubMTAdvancemeter_11 {
  AdvanceReading reading{};
  int rc = 0;
  int selectRc = 0;
  int speedKind = 5;
  int Measure(AdvanceReading* r) override { return *r = reading, rc; }
  int SelectProbe(int32_t) override { return selectRc; }
  int ReadProbes(ProbeDescriptor*, ProbeDescriptor* speed, ProbeDescriptor*) override {
    return speed->kind = speedKind, 0;
  }
};

TEST_F(EngineTesterData, AdvanceReaderMarkers) {
  struct Case {
    const char* what;
    MeasuredValue speed, advance, temperature;
    int selected;
    int rc;
    int statuses[3];
    int speedOut;
    double advanceOut, temperatureOut;
  } cases[] = {
      {"all valid", Measured(5, 3000), Measured(9, 12), Measured(8, 85), 9, 0, {1, 1, 1}, 3000, 12.0, 85.0},
      {"not valid", Measured(13, 3000, false), Measured(9, 12, false), Measured(8, 85, false), 9, 0, {1, 1, 1}, -1, -1000.0, -1.0},
      {"no probes", Measured(0, 1), Measured(0, 1), Measured(0, 1), 9, 0, {2, 2, 2}, 7, 7.0, 7.0},
      {"wrong probes", Measured(8, 1), Measured(5, 1), Measured(5, 1), 9, 0, {3, 3, 3}, 7, 7.0, 7.0},
      {"advance probe not selected", Measured(6, 800), Measured(7, 5), Measured(8, 20), 9, 0, {1, 3, 1}, 800, 7.0, 20.0},
      {"read failed", Measured(5, 1), Measured(9, 1), Measured(8, 1), 9, 14, {0, 0, 0}, 7, 7.0, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAdvance meter;
    meter.reading.speed = c.speed;
    meter.reading.advance = c.advance;
    meter.reading.temperature = c.temperature;
    meter.rc = c.rc;
    FakeCommunication link;
    CAdvanceReader reader;
    reader.SetInterfaces(&meter, &link);
    reader.Start();
    // After Start with the fixture's board ready, kind 9 is selected. The reader takes only the
    // meter and the link, so the readiness comes from the shared device object.
    EXPECT_EQ(reader.GetSelectedKind(), 9);
    int speed = 7, statuses[3] = {};
    double advance = 7, temperature = 7;
    BOOL hold = FALSE;
    // A reading marked not valid gives -1 for speed and temperature and -1000 for advance. Status
    // 2 or 3 leaves the output at its preset 7, as does status 0 on a failed read.
    reader.Read(speed, advance, temperature, statuses, hold);
    EXPECT_EQ(std::vector<int>(statuses, statuses + 3), std::vector<int>(c.statuses, c.statuses + 3));
    EXPECT_EQ(speed, c.speedOut);
    EXPECT_EQ(advance, c.advanceOut);
    EXPECT_EQ(temperature, c.temperatureOut);
    const bool allOk = c.statuses[0] == 1 && c.statuses[1] == 1 && c.statuses[2] == 1;
    // The link is recovered exactly once when any status is not 1.
    EXPECT_EQ(link.recovers, allOk ? 0 : 1);
  }
}

TEST_F(EngineTesterData, AdvanceSelectionNeedsTheBoard) {
  FakeAdvance meter;
  CAdvanceReader reader;
  tester.ready = false;
  reader.SetInterfaces(&meter, &comm);
  reader.Start();
  // With the board not ready, Start selects nothing, and a later Start does not retry.
  EXPECT_EQ(reader.GetSelectedKind(), 0);
  tester.ready = true;
  reader.Start();  // only the first start selects
  EXPECT_EQ(reader.GetSelectedKind(), 0);
  // These five kinds count as speed probes; kind 8 does not.
  for (int kind : {5, 6, 7, 10, 13}) {
    meter.speedKind = kind;
    EXPECT_TRUE(reader.HasSpeedProbe()) << kind;
  }
  meter.speedKind = 8;
  EXPECT_FALSE(reader.HasSpeedProbe());
}

TEST_F(EngineTesterData, HoldFlagTogglesOnButtonPressesOnly) {
  FakeAdvance meter;
  meter.reading.speed = Measured(5, 1000);
  meter.reading.advance = Measured(9, 10);
  meter.reading.temperature = Measured(8, 80);
  CAdvanceReader reader;
  reader.SetInterfaces(&meter, &comm);
  reader.Start();
  struct Step {
    int button;
    int32_t speed;
    BOOL hold;
    int shown;
  } steps[] = {{0, 1000, FALSE, 1000}, {1, 1100, TRUE, 1000}, {1, 1200, TRUE, 1000}, {0, 1300, TRUE, 1000},
               {1, 1400, FALSE, 1400}, {0, 1500, FALSE, 1500}, {1, 1600, TRUE, 1500}};
  // Starts at 1000 so the first step reads the same speed as the meter.
  int speed = 1000, statuses[3];
  double advance = 0, temperature = 0;
  BOOL hold = FALSE;
  for (const Step& s : steps) {
    meter.reading.flag = s.button;
    meter.reading.speed = Measured(5, s.speed);
    reader.Read(speed, advance, temperature, statuses, hold);
    EXPECT_EQ(hold, s.hold) << s.speed;
    EXPECT_EQ(speed, s.shown) << s.speed;
  }
}

struct FakeDwell : StubMTDwellanglemeter_13 {
  DwellReading reading{};
  int rc = 0;
  int Measure(DwellReading* r) override { return *r = reading, rc; }
};

TEST_F(EngineTesterData, DwellReaderMarkers) {
  struct Case {
    const char* what;
    ProbeDescriptor dwellProbe;
    bool valid;
    MeasuredValue temperature;
    int rc;
    int statuses[2];
    int speedOut;
    double dwellOut, temperatureOut;
  } cases[] = {
      {"valid", Probe(1, 0), true, Measured(8, 90), 0, {1, 1}, 3000, 45.0, 90.0},
      {"not valid", Probe(1, 0), false, Measured(8, 90, false), 0, {1, 1}, -1, -1.0, -1.0},
      {"no probe", Probe(0, 0), true, Measured(0, 90), 0, {2, 2}, 7, 7.0, 7.0},
      {"wrong class", Probe(2, 1), true, Measured(5, 90), 0, {3, 3}, 7, 7.0, 7.0},
      {"failed", Probe(1, 0), true, Measured(8, 90), 14, {0, 0}, 7, 7.0, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDwell meter;
    meter.reading.dwellProbe = c.dwellProbe;
    // 450 × 10^-1 gives the expected dwell of 45.0.
    meter.reading.dwell = Scaled(450, -1);
    meter.reading.speed = Scaled(3000);
    meter.reading.valid = c.valid;
    meter.reading.temperature = c.temperature;
    meter.rc = c.rc;
    FakeCommunication link;
    CDwellReader reader;
    reader.SetInterfaces(&meter, &link);
    reader.Start();
    int speed = 7, statuses[2] = {};
    double dwell = 7, temperature = 7;
    reader.Read(speed, dwell, temperature, statuses);
    EXPECT_EQ(statuses[0], c.statuses[0]);
    EXPECT_EQ(statuses[1], c.statuses[1]);
    EXPECT_EQ(speed, c.speedOut);
    EXPECT_DOUBLE_EQ(dwell, c.dwellOut);
    EXPECT_EQ(temperature, c.temperatureOut);
    // As with the advance reader, one recovery follows whenever either status is not 1.
    EXPECT_EQ(link.recovers, c.statuses[0] == 1 && c.statuses[1] == 1 ? 0 : 1);
  }
}

struct FakeTemperature : StubMTTemperaturemeter_12 {
  SpeedTemperatureReading reading{};
  int rc = 0;
  int Measure(SpeedTemperatureReading* r) override { return *r = reading, rc; }
};

// Speed and temperature come out as whole numbers: a not-valid reading gives -1, and statuses 2, 3
// and 0 leave the preset 7.
TEST_F(EngineTesterData, TemperatureReaderMarkers) {
  struct Case {
    MeasuredValue speed, temperature;
    int rc;
    int statuses[2];
    int speedOut, temperatureOut;
  } cases[] = {
      {Measured(7, 2500), Measured(8, 853), 0, {1, 1}, 2500, 853},
      {Measured(10, 2500, false), Measured(8, 85, false), 0, {1, 1}, -1, -1},
      {Measured(0, 1), Measured(0, 1), 0, {2, 2}, 7, 7},
      {Measured(9, 1), Measured(5, 1), 0, {3, 3}, 7, 7},
      {Measured(5, 1), Measured(8, 1), 14, {0, 0}, 7, 7},
  };
  for (const Case& c : cases) {
    FakeTemperature meter;
    meter.reading.speed = c.speed;
    meter.reading.temperature = c.temperature;
    meter.rc = c.rc;
    CTemperatureReader reader;
    reader.SetInterfaces(&meter, &comm);
    reader.Start();
    int speed = 7, temperature = 7, statuses[2] = {};
    reader.Read(speed, temperature, statuses);
    EXPECT_EQ(statuses[0], c.statuses[0]);
    EXPECT_EQ(statuses[1], c.statuses[1]);
    EXPECT_EQ(speed, c.speedOut);
    EXPECT_EQ(temperature, c.temperatureOut);
  }
  // Whole degrees: 85.9 reads 85.
  FakeTemperature meter;
  meter.reading.speed = Measured(5, 800);
  meter.reading.temperature = Measured(8, 859);
  // 859 × 10^-1 = 85.9, and the reader truncates it to 85.
  meter.reading.temperature.value.exponent = -1;
  CTemperatureReader reader;
  reader.SetInterfaces(&meter, &comm);
  int speed = 0, temperature = 0, statuses[2];
  reader.Read(speed, temperature, statuses);
  EXPECT_EQ(temperature, 85);
}

}  // namespace
