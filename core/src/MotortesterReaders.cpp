/*
 * Reads live values from three engine-tester meters (advance with speed and temperature, dwell
 * with speed and temperature, speed with temperature) and gives each value a status of ok, failed,
 * no probe or wrong probe. SetInterfaces hands each reader its meter and communication interface
 * and must come before Start or Read. Start waits until the shared measure engine's link is idle
 * and refuses while the engine holds it. Read fills the outputs only for probe kinds it accepts.
 * The helpers in the anonymous namespace judge each value and ask the engine from GetMeasureEngine
 * to recover the link after a failing status or a link-level result code.
 */
#include <core/MotortesterReaders.h>
#include <core/ProbeKind.h>

#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/NumberFormat.h>

#include <kv310/ResultCodes.h>

namespace {

// Status codes are taken from CMotortesterData, so every reader reports the same values the tester
// data uses.
constexpr int kOk = CMotortesterData::STATUS_OK;
constexpr int kFailed = CMotortesterData::STATUS_FAILED;
constexpr int kNoProbe = CMotortesterData::STATUS_NO_PROBE;
constexpr int kWrongProbe = CMotortesterData::STATUS_WRONG_PROBE;

// Status of a measured value whose probe must be of an accepted kind; on 1 `take` stores it.
template <typename Accept, typename Take>
int Judge(const MeasuredValue& v, Accept accepted, Take take) {
  // No probe is checked before wrong probe, so an empty input never reports wrong probe. `take`
  // also runs when the value is not valid, which lets each caller store its own no-value mark.
  if (v.probe.kind == probekind::kNone) return kNoProbe;
  if (!accepted(v.probe.kind)) return kWrongProbe;
  take(v.valid != 0, ScaledValueToDouble(v.value));
  return kOk;
}

bool IsAdvanceProbe(int kind) {
  return kind == probekind::kInductive || kind == probekind::kStroboscope || kind == probekind::kSemiconductor;
}

// Any status other than ok asks for one recovery, including no probe and wrong probe. For example,
// {ok, wrong probe, ok} recovers once. With a null `comm` the loop still returns at the first such
// status and recovers nothing.
void RecoverWhenNeeded(ICommunication_1* comm, const int* statuses, int count) {
  for (int i = 0; i < count; ++i) {
    if (statuses[i] != kOk) {
      if (comm) GetMeasureEngine().RecoverLink(comm);
      return;
    }
  }
}

// While the board holds the link (CMeasureEngine::IsLinkHeld) a reading asks it nothing: every
// value fails at once.
bool FailWhileHeld(int* statuses, int count) {
  if (!GetMeasureEngine().IsLinkHeld()) return false;
  for (int i = 0; i < count; ++i) statuses[i] = kFailed;
  return true;
}

// A request of a start or probe query that failed: on the link (it is recovered then, so that the
// next request finds it started, or the engine holds it) or through the board's own answer.
bool FailedOnLink(ICommunication_1* comm, int rc) {
  if (rc == kv310::kOk) return false;
  // Only these five codes count as a link failure. Any other failing code is the board's own
  // refusal: it returns false here and is left to the caller's check against kv310::kOk.
  const bool link = rc == kv310::kNoLink || rc == kv310::kLinkNotStarted || rc == kv310::kLinkBusy ||
                    rc == kv310::kLinkTimeout || rc == kv310::kLinkError;
  if (!link) return false;
  if (comm) GetMeasureEngine().RecoverLink(comm);
  return true;
}

}  // namespace

// ---- advance ---------------------------------------------------------------------------------

void CAdvanceReader::SetInterfaces(IMTAdvancemeter_11* meter, ICommunication_1* communication) {
  m_pMeter = meter;
  m_pCommunication = communication;
}

BOOL CAdvanceReader::Start() {
  CMeasureEngine& engine = GetMeasureEngine();
  engine.WaitLinkIdle();
  // Once started, Start selects no probe again; it only reports whether the engine holds the link.
  if (m_bStarted) return engine.IsLinkHeld() ? FALSE : TRUE;
  // A selection the board never got is made at the next start: without it no advance probe is
  // accepted.
  if (engine.IsLinkHeld()) return FALSE;
  // The selection is made only with a meter set and the tester device ready; otherwise Start
  // succeeds and m_nSelectedKind keeps its earlier value.
  if (m_pMeter && GetMotortesterDevice()->IsReady()) {
    const int rc = m_pMeter->SelectProbe(9);
    // A link failure returns before m_bStarted is set, so the next Start tries the selection
    // again. A refusal by the board still marks the reader started but records no selected kind.
    if (FailedOnLink(m_pCommunication, rc)) return FALSE;
    if (rc == kv310::kOk) m_nSelectedKind = 9;
  }
  m_bStarted = true;
  return TRUE;
}

void CAdvanceReader::Read(int& speed, double& advance, double& temperature, int statuses[3], BOOL& hold) {
  if (FailWhileHeld(statuses, 3)) return;
  AdvanceReading r{};
  if (!m_pMeter || m_pMeter->Measure(&r) != 0) {
    statuses[SPEED] = statuses[ADVANCE] = statuses[TEMPERATURE] = kFailed;
    RecoverWhenNeeded(m_pCommunication, statuses, 3);
    return;
  }
  // Hold flips only when the button's low byte goes from zero to non-zero. For example, buttons 0,
  // 5, 5, 0, 5 flip hold on the second and fifth reads, so a button kept down flips it once.
  const int button = r.flag & 0xFF;
  if (button != 0 && m_nLastButton == 0) hold = hold ? FALSE : TRUE;
  m_nLastButton = button;
  // While hold is set, the statuses are still updated but no output is written, so the caller
  // keeps the values it last received.
  const bool keep = hold != FALSE;

  // Speed is accepted from the single and double ignition pickups and from the pressure probe; the
  // value is truncated to int.
  statuses[SPEED] = Judge(r.speed, [](int k) { return k == probekind::kIgnitionPickup || k == probekind::kPressure || k == probekind::kIgnitionPickupDouble; }, [&](bool valid, double v) {
    if (!keep) speed = valid ? static_cast<int>(v) : novalue::kSpeed;
  });
  statuses[TEMPERATURE] = Judge(r.temperature, [](int k) { return k == probekind::kTemperature; }, [&](bool valid, double v) {
    if (!keep) temperature = valid ? v : novalue::kTemperature;
  });
  // Advance is accepted only from an advance probe whose kind equals the one Start selected. The
  // kind is copied into the lambda by value.
  const int selected = m_nSelectedKind;
  statuses[ADVANCE] = Judge(r.advance, [selected](int k) { return IsAdvanceProbe(k) && k == selected; },
                            [&](bool valid, double v) {
                              if (!keep) advance = valid ? v : novalue::kAdvance;
                            });
  RecoverWhenNeeded(m_pCommunication, statuses, 3);
}

BOOL CAdvanceReader::HasSpeedProbe(int* status) {
  // Without a `status` pointer, `result` binds to a local, so the writes below need no null check.
  int failed = kFailed;
  int& result = status ? *status : failed;
  result = kFailed;
  // Returns FALSE with a failed status when there is no meter or the engine holds the link; the
  // board is not asked then.
  if (!m_pMeter || GetMeasureEngine().IsLinkHeld()) return FALSE;
  ProbeDescriptor advance{}, speed{}, temperature{};
  const int rc = m_pMeter->ReadProbes(&advance, &speed, &temperature);
  if (rc != kv310::kOk) {
    // Recovered, so that the query after the engine's hold-off reaches a board that answers.
    if (m_pCommunication) GetMeasureEngine().RecoverLink(m_pCommunication);
    return FALSE;
  }
  result = kOk;
  // TRUE only when the probes were read and the speed input's kind is a speed sensor; the advance
  // and temperature descriptors are ignored.
  return probekind::IsSpeedSensor(speed.kind) ? TRUE : FALSE;
}

// ---- dwell -----------------------------------------------------------------------------------

void CDwellReader::SetInterfaces(IMTDwellanglemeter_13* meter, ICommunication_1* communication) {
  m_pMeter = meter;
  m_pCommunication = communication;
}

BOOL CDwellReader::Start() {
  CMeasureEngine& engine = GetMeasureEngine();
  engine.WaitLinkIdle();
  if (engine.IsLinkHeld()) return FALSE;
  ProbeDescriptor dwell{}, temperature{};
  // The precedence is (m_pMeter && FailedOnLink(...)) ? FALSE : TRUE. Start fails only when the
  // probe query fails on the link; with no meter, or when the board itself refuses, it returns
  // TRUE.
  return m_pMeter && FailedOnLink(m_pCommunication, m_pMeter->ReadProbes(&dwell, &temperature)) ? FALSE : TRUE;
}

void CDwellReader::Read(int& speed, double& dwell, double& temperature, int statuses[2]) {
  if (FailWhileHeld(statuses, 2)) return;
  DwellReading r{};
  if (!m_pMeter || m_pMeter->Measure(&r) != 0) {
    statuses[DWELL] = statuses[TEMPERATURE] = kFailed;
    RecoverWhenNeeded(m_pCommunication, statuses, 2);
    return;
  }
  // Dwell is judged by the probe class, not its kind, so any probe of the volt class is accepted.
  // Speed is written only together with dwell, shares its valid flag and has no status of its own.
  if (r.dwellProbe.kind == probekind::kNone) {
    statuses[DWELL] = kNoProbe;
  } else if (r.dwellProbe.probeClass != probekind::kClassVolt) {
    statuses[DWELL] = kWrongProbe;
  } else {
    statuses[DWELL] = kOk;
    dwell = r.valid ? ScaledValueToDouble(r.dwell) : novalue::kDwell;
    speed = r.valid ? static_cast<int>(ScaledValueToDouble(r.speed)) : novalue::kSpeed;
  }
  statuses[TEMPERATURE] = Judge(r.temperature, [](int k) { return k == probekind::kTemperature; },
                                [&](bool valid, double v) { temperature = valid ? v : novalue::kTemperature; });
  RecoverWhenNeeded(m_pCommunication, statuses, 2);
}

// ---- temperature -----------------------------------------------------------------------------

void CTemperatureReader::SetInterfaces(IMTTemperaturemeter_12* meter, ICommunication_1* communication) {
  m_pMeter = meter;
  m_pCommunication = communication;
}

BOOL CTemperatureReader::Start() {
  GetMeasureEngine().WaitLinkIdle();
  // Start only waits for the link; these probes are queried by ReadProbes, which the caller
  // invokes on its own.
  return GetMeasureEngine().IsLinkHeld() ? FALSE : TRUE;
}

void CTemperatureReader::ReadProbes() {
  if (!m_pMeter || GetMeasureEngine().IsLinkHeld()) return;
  ProbeDescriptor temperature{}, speed{};
  // The descriptors are discarded: the query only serves to recover the link when it fails there.
  FailedOnLink(m_pCommunication, m_pMeter->ReadProbes(&temperature, &speed));
}

void CTemperatureReader::Read(int& speed, int& temperature, int statuses[2]) {
  if (FailWhileHeld(statuses, 2)) return;
  SpeedTemperatureReading r{};
  if (!m_pMeter || m_pMeter->Measure(&r) != 0) {
    statuses[SPEED] = statuses[TEMPERATURE] = kFailed;
    RecoverWhenNeeded(m_pCommunication, statuses, 2);
    return;
  }
  // Speed accepts every kind probekind::IsSpeedSensor accepts. Both values are stored as int, and
  // the temperature's no-value mark is cast to int as well.
  statuses[SPEED] = Judge(r.speed, probekind::IsSpeedSensor,
                          [&](bool valid, double v) { speed = valid ? static_cast<int>(v) : novalue::kSpeed; });
  statuses[TEMPERATURE] = Judge(r.temperature, [](int k) { return k == probekind::kTemperature; }, [&](bool valid, double v) {
    temperature = valid ? static_cast<int>(v) : static_cast<int>(novalue::kTemperature);
  });
  RecoverWhenNeeded(m_pCommunication, statuses, 2);
}
