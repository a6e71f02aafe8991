/*
 * Shows engine speed, dwell angle and temperature in a polled panel. StartPolling puts no-value
 * marks in the fields, starts the reader and sets a read timer. Each tick reads through the reader
 * and shows the dwell as a whole percent, and StopPolling only kills the timer.
 */
#include <enginetester/WndMotortester_DwellAngleMeter.h>

#include <enginetester/PanelCommon.h>

#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/TextIds.h>

#include <cmath>

namespace {
constexpr int kOk = CMotortesterData::STATUS_OK;
}  // namespace

CWndMotortester_DwellAngleMeter::CWndMotortester_DwellAngleMeter() = default;

IMTDwellanglemeter_13* CWndMotortester_DwellAngleMeter::Meter() const {
  return m_bInterfacesGiven ? m_pMeter : GetKeloDll().MTDwellanglemeter();
}

CWndMotortester_DwellAngleMeter::~CWndMotortester_DwellAngleMeter() = default;

BOOL CWndMotortester_DwellAngleMeter::CreateChildren() {
  static const FieldDef kFields[] = {{"Title", ID_TITLE, -1},
                                      {"Current", ID_SPEED, TEXT_SPEED},
                                      {"Advance", ID_VALUE, TEXT_VALUE},
                                      {"Temperature", ID_TEMPERATURE, TEXT_TEMPERATURE}};
  // The count of 4 must match kFields; the title has no value text (-1).
  return CreateFields(kFields, 4);
}

void CWndMotortester_DwellAngleMeter::StartPolling() {
  // "---" until the first reading, not the zeros or the values of the last visit.
  ShowNoValues(novalue::kDwell, "--- %", "---");
  StartReaderAtShow();
  SetTimer(TIMER_READ, READ_MS);
}

BOOL CWndMotortester_DwellAngleMeter::StartReader() {
  m_Reader.SetInterfaces(Meter(), Communication());
  return m_Reader.Start();
}

void CWndMotortester_DwellAngleMeter::StopPolling() { KillTimer(TIMER_READ); }

void CWndMotortester_DwellAngleMeter::OnReadTimer(UINT_PTR id) {
  if (id == TIMER_READ) Tick();
}

void CWndMotortester_DwellAngleMeter::Tick() {
  ClearErrors();
  // Board not ready: the fields show their units alone and nothing is read.
  if (!BoardReady()) {
    SetText(TEXT_SPEED, CString());
    SetText(TEXT_VALUE, "%");
    SetText(TEXT_TEMPERATURE, "\260C");
    RepaintFields();
    return;
  }
  // Interfaces are set on every read tick, since Meter() depends on m_bInterfacesGiven.
  m_Reader.SetInterfaces(Meter(), Communication());
  // Preset to OK and indexed by CDwellReader::DWELL and TEMPERATURE.
  int statuses[2] = {kOk, kOk};
  m_Reader.Read(m_Values.speed, m_Values.value, m_Values.temperature, statuses);
  // The speed comes with the dwell angle from one input: it shares that status.
  m_nStatus[TEXT_SPEED] = m_nStatus[TEXT_VALUE] = statuses[CDwellReader::DWELL];
  m_nStatus[TEXT_TEMPERATURE] = statuses[CDwellReader::TEMPERATURE];

  CString s;
  if (m_nStatus[TEXT_VALUE] == kOk) {
    // An OK status may still carry the no-value mark, which is shown as "--- %".
    if (m_Values.value == novalue::kDwell) {
      SetText(TEXT_VALUE, "--- %");
    } else {
      // lround rounds halves away from zero, so 37.5 shows "38%"; "%%" prints the percent sign.
      s.Format("%d%%", static_cast<int>(std::lround(m_Values.value)));
      SetValueText(TEXT_VALUE, s);
    }
  } else {
    SetText(TEXT_VALUE, et::StatusText(m_nStatus[TEXT_VALUE]), 1);
  }
  ShowTemperature();
  ShowSpeed("---");
  RepaintFields();
}

CString CWndMotortester_DwellAngleMeter::TitleText() const { return GetGlobalProps().GetText(kTextDwellAngle); }

CString CWndMotortester_DwellAngleMeter::LabelText(int id) const {
  const GlobalProps& props = GetGlobalProps();
  switch (id) {
    case ID_SPEED:
      return props.GetText(kTextEngineSpeed);
    case ID_VALUE:
      return props.GetText(kTextDwellAngle);
    // ID_TEMPERATURE and any other id get the oil-temperature label.
    default:
      return props.GetText(kTextOilTemperature);
  }
}
