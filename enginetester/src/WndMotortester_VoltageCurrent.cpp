/*
 * Polls the device's voltage and current channel readings together with the engine speed. It shows
 * them on two meter faces with optional min/max texts and lets the user choose between up to two
 * current clamps. Showing the window starts polling and hiding it stops polling. Each TIMER_POLL
 * tick retries a failed start, then Poll turns the readings into strings and into doubles that
 * GetPrintValues hands out. m_pVoltage and m_pCurrent point into the device's channel readings
 * only when the device was ready at start, and are cleared at stop; Poll shows an error without
 * them.
 */
#include <enginetester/WndMotortester_VoltageCurrent.h>

#include <enginetester/PanelCommon.h>

#include <core/ColorScheme.h>
#include <core/EngineRecords.h>
#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/NumberFormat.h>
#include <core/ProbeKind.h>
#include <core/Sound.h>
#include <core/TextIds.h>
#include <core/ValueText.h>

#include <cmath>
#include <vector>

namespace {

// Indexed by child id: CreateChildren uses each index both as the array slot and as the control
// id, so the ids run 0..CHILD_COUNT-1 in this order.
const char* const kChildNames[CWndMotortester_VoltageCurrent::CHILD_COUNT] = {"Title",      "Speed",  "Voltmeter",
                                                                              "Ampermeter", "Probe0", "ProbeB"};
// The voltmeter channel whose inputs hold the current clamps.
constexpr int kCurrentChannel = 1;
// What a field shows while it has no value; the speed's unit follows when it is drawn.
constexpr const char* kNoVoltage = "--- V";
constexpr const char* kNoCurrent = "--- A";
constexpr const char* kNoSpeed = "---";

// The voltage in the precision of its size; exactly 0 as the zero of a small value's precision.
CString VoltageNumber(double v) { return v == 0.0 ? FormatMeasuredValue(0.01) : FormatValueByMagnitude(v); }

// The current's value and minimum/maximum texts in the display mode; false for a mode without a
// format (the texts stay).
bool CurrentTexts(int mode, double value, LPCSTR mark, CString& withMark, CString& plain) {
  // Modes 2, 3 and 15 give 1, 0 and 2 decimals.
  int decimals = 0;
  const char* zero = nullptr;
  switch (mode) {
    case 2: decimals = 1, zero = "0.0"; break;
    case 3: decimals = 0, zero = "0"; break;
    case 15: decimals = 2, zero = "0.00"; break;
    default: return false;
  }
  // The zero test comes after RoundToDecimals.
  RoundToDecimals(value, decimals);
  if (value == 0.0) {
    // Example: mode 2 with value 0 and mark "=" gives "0.0A =" and "0.0A".
    withMark.Format("%s%s %s", zero, "A", mark);
    plain.Format("%s%s", zero, "A");
    return true;
  }
  switch (mode) {
    case 2:
      // "%5.1f" pads to width 5: 12.34 gives " 12.3A ~".
      withMark.Format("%5.1f%s %s", value, "A", mark);
      plain.Format("%5.1f%s", value, "A");
      break;
    case 3:
      // The cast drops any fraction.
      withMark.Format("%d%s %s", static_cast<int>(value), "A", mark);
      plain.Format("%d%s", static_cast<int>(value), "A");
      break;
    default:
      withMark.Format("%.2f%s %s", value, "A", mark);
      plain.Format("%.2f%s", value, "A");
      break;
  }
  return true;
}

}  // namespace

CWndMotortester_VoltageCurrent::CWndMotortester_VoltageCurrent() = default;

CWndMotortester_VoltageCurrent::~CWndMotortester_VoltageCurrent() = default;

BOOL CWndMotortester_VoltageCurrent::CreateChildren() {
  for (int id = 0; id < CHILD_COUNT; ++id) {
    // The title gets the title face, the two clamp buttons the plain face, and speed and both
    // meters the display face.
    const et::Face face = id == ID_TITLE                           ? et::Face::Title
                          : id == ID_PROBE0 || id == ID_PROBEB ? et::Face::Plain
                                                                   : et::Face::Display;
    // The clamp buttons start hidden; ReadVoltmeterRecords shows them only when two clamps are
    // found.
    const BOOL visible = id != ID_PROBE0 && id != ID_PROBEB;
    if (!et::CreatePanelButton(m_Child[id], this, kChildNames[id], id, face, visible, this, this)) return FALSE;
  }
  return TRUE;
}

void CWndMotortester_VoltageCurrent::RecalcLayout() {
  CXPWndBaseColor::RecalcLayout();
  const CRect& c = m_rcClient;
  const int w = c.Width();
  const int h = c.Height();
  const int titleHeight = h / 8;
  // The fonts are rebuilt before the window check, so they follow each size even without children.
  et::MakePanelFont(m_fntLarge, -(titleHeight / 2));
  et::MakePanelFont(m_fntSmall, h / -32);
  if (!m_Child[ID_TITLE].GetSafeHwnd()) return;
  // Example for 800x640: titles 80 high, margin 40, meters 340x320 at top 202. The voltmeter is at
  // the left and the ammeter at the right. The clamp buttons are 150x53 at top 538, under the
  // ammeter.
  const int margin = w / 20;
  m_Child[ID_TITLE].MoveWindow(c.left + margin, c.top, w - 2 * margin, titleHeight);
  const int rowTop = c.top + titleHeight + h / 30;
  m_Child[ID_SPEED].MoveWindow(c.right - margin - w / 3, rowTop, w / 3, h / 8);
  const int meterTop = rowTop + h / 8 + h / 30;
  const int meterWidth = (w - 3 * margin) / 2;
  const int meterHeight = h / 2;
  m_Child[ID_VOLTMETER].MoveWindow(c.left + margin, meterTop, meterWidth, meterHeight);
  m_Child[ID_AMPERMETER].MoveWindow(c.left + 2 * margin + meterWidth, meterTop, meterWidth, meterHeight);
  const int buttonTop = meterTop + meterHeight + h / 40;
  const int buttonWidth = (meterWidth - margin) / 2;
  m_Child[ID_PROBE0].MoveWindow(c.left + 2 * margin + meterWidth, buttonTop, buttonWidth, h / 12);
  m_Child[ID_PROBEB].MoveWindow(c.left + 3 * margin + meterWidth + buttonWidth, buttonTop, buttonWidth, h / 12);
}

void CWndMotortester_VoltageCurrent::OnSize(UINT type, int cx, int cy) {
  CXPWndBaseColor::OnSize(type, cx, cy);
  // The whole panel is repainted at the new size.
  Invalidate();
}

void CWndMotortester_VoltageCurrent::OnShowWindow(BOOL show, UINT status) {
  CXPWndBaseColor::OnShowWindow(show, status);
  // Showing the panel starts polling and hiding it stops polling, so nothing is polled while
  // hidden.
  if (show)
    StartVoltagePolling();
  else
    StopVoltagePolling();
}

void CWndMotortester_VoltageCurrent::ShowInputButtons(bool show) {
  for (int id : {ID_PROBE0, ID_PROBEB})
    if (m_Child[id].GetSafeHwnd()) m_Child[id].ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Resets the texts to the dashes, the doubles to their no-value marks and the error flags to 0,
// then redraws the three displays.
void CWndMotortester_VoltageCurrent::ShowNoValues() {
  m_strVoltage = m_strVoltageMin = m_strVoltageMax = kNoVoltage;
  m_strCurrent = m_strCurrentMin = m_strCurrentMax = kNoCurrent;
  m_strSpeed = kNoSpeed;
  ClearValues();
  for (int& e : m_bError) e = 0;
  for (int id : {ID_SPEED, ID_VOLTMETER, ID_AMPERMETER})
    if (m_Child[id].GetSafeHwnd()) m_Child[id].Redraw();
}

void CWndMotortester_VoltageCurrent::StartVoltagePolling() {
  // Nothing of the last visit: "---" until the first tick reads.
  ShowNoValues();
  ShowInputButtons(false);
  CMotortesterData* data = GetMotortesterDevice();
  // Set only when the device is ready and the start fails. If the device is not ready, the
  // pointers stay null and Poll shows the unit texts.
  m_bStartAgain = 0;
  if (data->IsReady()) {
    m_bPolling = 1;
    m_bStartAgain = StartReading() ? 0 : 1;
    m_pVoltage = &data->GetChannel(CMotortesterData::CHANNEL_VOLTAGE).m_Reading;
    m_pCurrent = &data->GetChannel(CMotortesterData::CHANNEL_CURRENT).m_Reading;
  }
  // The timer runs even when the device was not ready, so Poll keeps the fields current.
  SetTimer(TIMER_POLL, POLL_MS);
}

BOOL CWndMotortester_VoltageCurrent::StartReading() {
  CMotortesterData* data = GetMotortesterDevice();
  data->StartVoltCurrent();
  ReadVoltmeterRecords();
  ICommunication_1* comm = data->GetCommunication();
  // Success means no held link and a communication that is absent or not failed; the result of
  // StartVoltCurrent is not checked.
  return !GetMeasureEngine().IsLinkHeld() && (!comm || comm->GetState() != kv310::kLinkFailed) ? TRUE : FALSE;
}

int CWndMotortester_VoltageCurrent::StopVoltagePolling() {
  // A sound state of 0 or more means ZeroAdjust started the alarm; -1 means there is none to stop.
  if (m_nSoundState >= 0) {
    GetSound().Stop();
    m_nSoundState = -1;
  }
  if (GetSafeHwnd()) KillTimer(TIMER_POLL);
  m_bPolling = 0;
  m_bStartAgain = 0;
  m_pVoltage = nullptr;
  m_pCurrent = nullptr;
  // Returns 1 in every case.
  return 1;
}

int CWndMotortester_VoltageCurrent::ReadVoltmeterRecords() {
  IMTVoltmeter_8* volt = GetMotortesterDevice()->GetVoltmeter();
  if (!volt) return 0;
  uint16_t count = 0;
  if (volt->GetInputCount(kCurrentChannel, &count) != 0) return 0;
  // No inputs: no active clamp and no buttons; this still counts as success (1).
  if (count == 0) {
    m_nActiveInput = -1;
    ShowInputButtons(false);
    return 1;
  }
  std::vector<ChannelProbeRecord> records(count);
  if (volt->ReadChannelProbes(kCurrentChannel, records.data()) != 0) return 0;
  int clamps = 0;
  for (const ChannelProbeRecord& r : records) {
    // At most two records are taken, and only those whose probe is of the ampere class.
    if (clamps == 2) break;
    if (r.probe.kind == probekind::kNone || r.probe.probeClass != probekind::kClassAmpere) continue;
    ScaledValue range{};
    range.mantissa = r.probe.codeA;
    // The range is built from codeA as the mantissa and the low byte of codeB as a signed
    // exponent, and captioned in whole amperes.
    range.exponent = static_cast<int8_t>(r.probe.codeB & 0xFF);
    m_strInput[clamps].Format("%dA", static_cast<int>(ScaledValueToDouble(range)));
    // The slot is the input code later passed to SelectChannelInput.
    m_nInputCode[clamps] = r.slot;
    ++clamps;
  }
  if (clamps == 2 && m_strInput[0] == m_strInput[1]) {
    // Two clamps of one range: the board input each sits on (the current channel's slots 0 to 2
    // are the inputs 1 to 3).
    for (int i = 0; i < 2; ++i) {
      CString caption;
      // Example: two "100A" clamps on slots 0 and 2 become "100A (1)" and "100A (3)".
      caption.Format("%s (%d)", static_cast<LPCSTR>(m_strInput[i]), m_nInputCode[i] + 1);
      m_strInput[i] = caption;
    }
  }
  if (clamps == 0) {
    m_nActiveInput = -1;
    ShowInputButtons(false);
    return 1;
  }
  // The current is measured through a clamp, never through the test lead the channel may still
  // have selected: the clamp chosen on an earlier visit when it is still there, else the first.
  const int choice = clamps == 2 && m_nChosenCode == m_nInputCode[1] ? 1 : 0;
  // A failed selection makes the whole read fail (0) and leaves the buttons hidden.
  if (!SelectClamp(choice)) return 0;
  // With one clamp there is nothing to choose, so the buttons stay hidden.
  ShowInputButtons(clamps == 2);
  return 1;
}

bool CWndMotortester_VoltageCurrent::SelectClamp(int button) {
  IMTVoltmeter_8* volt = GetMotortesterDevice()->GetVoltmeter();
  if (!volt || button < 0 || button > 1) return false;
  if (volt->SelectChannelInput(kCurrentChannel, m_nInputCode[button]) != 0) return false;
  m_nActiveInput = button;
  // The code is kept so a later visit can pick the same clamp again.
  m_nChosenCode = m_nInputCode[button];
  PressInputButtons();
  return true;
}

void CWndMotortester_VoltageCurrent::PressInputButtons() {
  for (int i = 0; i < 2; ++i) {
    CXPCtrlBtn& b = m_Child[ID_PROBE0 + i];
    // The active button is pressed and disabled. With m_nActiveInput at -1, both buttons are
    // enabled and not pressed.
    const bool active = i == m_nActiveInput;
    b.data.state = active ? 1 : 0;
    b.data.enabled = active ? 0 : 1;
    if (b.GetSafeHwnd()) {
      b.EnableWindow(active ? FALSE : TRUE);
      b.Redraw();
    }
  }
}

void CWndMotortester_VoltageCurrent::OnClick(XPCtrlBtnData* data, CXPCtrlBtn*) {
  if (data->id != ID_PROBE0 && data->id != ID_PROBEB) return;
  // This maps ID_PROBE0 and ID_PROBEB to 0 and 1, so ID_PROBEB must follow ID_PROBE0.
  SelectClamp(data->id - ID_PROBE0);
}

void CWndMotortester_VoltageCurrent::OnTimer(UINT_PTR id) {
  if (id == TIMER_POLL) {
    // A held link is tried again off this thread once its hold-off is over, never by this tick's
    // requests: on a board that stays busy the tick would wait out the link's bound every time.
    const BOOL held = GetMeasureEngine().RetryHeldLinkOffThread(GetMotortesterDevice()->GetCommunication());
    // The start is retried only after a failed start, while polling, with no held link and a ready
    // device.
    if (m_bStartAgain && m_bPolling && !held && GetMotortesterDevice()->IsReady())
      m_bStartAgain = StartReading() ? 0 : 1;
    // Poll runs on every tick, whether or not a start succeeded.
    Poll();
  } else
    CXPWndBaseColor::OnTimer(id);
}

void CWndMotortester_VoltageCurrent::ZeroAdjust() {
  // Called only from Poll's branch where m_pCurrent is set.
  MeterReading& r = *m_pCurrent;
  const int mode = r.GetDisplayMode();
  // The band is a 25th of full scale in modes 2 and 15, else a 50th. Example: full scale 100 in
  // mode 3 gives a band of 2: raw 1.5 is zeroed and raw 2.5 sounds the alarm.
  const double band = r.GetFullScaleValue() / (mode == 2 || mode == 15 ? 25.0 : 50.0);
  if (r.m_dRawValue > -band && r.m_dRawValue < band) {
    ApplyZeroOffset(r);
  } else {
    // The alarm may still be playing when polling stops: that stop ends it.
    m_nSoundState = 0;
    PlayAlarmSound();
  }
}

void CWndMotortester_VoltageCurrent::Poll() {
  // The error flags are cleared on every tick and set again below.
  for (int& e : m_bError) e = 0;
  CMotortesterData* data = GetMotortesterDevice();
  // A field that shows no reading (the units alone, a status text, nothing) keeps its value's
  // no-value mark, which a print takes.
  if (!data->IsReady()) {
    // Device not ready: the fields show their units alone.
    m_strVoltage = m_strVoltageMin = m_strVoltageMax = "V";
    m_strCurrent = m_strCurrentMin = m_strCurrentMax = "A";
    m_strSpeed = " ";
    ClearValues();
  } else if (!m_bPolling || !m_pVoltage || !m_pCurrent) {
    for (int& e : m_bError) e = 1;
    m_strSpeed = m_strVoltage = m_strCurrent = GetGlobalProps().GetText(kTextError);
    m_strVoltageMin.Empty();
    m_strVoltageMax.Empty();
    m_strCurrentMin.Empty();
    m_strCurrentMax.Empty();
    ClearValues();
  } else {
    if (m_nResetCount > 0) {
      // When the reset ends, the statistics start again from the next reading.
      if (--m_nResetCount == 0) {
        for (MeterReading* r : {m_pVoltage, m_pCurrent}) {
          r->m_dMin = r->m_dMax = 0.0;
          r->m_bMinMaxSet = 0;
        }
      }
    }
    // A zero countdown adjusts on the tick it reaches zero, before this tick's reading.
    if (m_nZeroCount > 0 && --m_nZeroCount == 0) ZeroAdjust();

    // In the status record, index 0 is the voltage and index 1 the current.
    const CMotortesterData::StatusRecord status = data->ReadVoltCurrent();
    const MeterReading& current = *m_pCurrent;
    const MeterReading& voltage = *m_pVoltage;
    if (status.m_nStatus[1] == CMotortesterData::STATUS_OK) {
      const char* mark = current.m_bAC ? "~" : "=";
      CString plain;
      // For a mode without a format, the texts and m_dCurrent keep their previous values.
      if (CurrentTexts(current.GetDisplayMode(), current.m_dValue, mark, m_strCurrent, plain)) {
        m_dCurrent = current.m_dValue;
        if (m_bMinMax == 1) {
          CString unused;
          // Only the plain texts are kept for the min/max; the texts with the mark are thrown
          // away.
          CurrentTexts(current.GetDisplayMode(), current.m_dMin, mark, unused, m_strCurrentMin);
          CurrentTexts(current.GetDisplayMode(), current.m_dMax, mark, unused, m_strCurrentMax);
          m_dCurrentMin = current.m_dMin;
          m_dCurrentMax = current.m_dMax;
        }
      }
    } else {
      m_bError[ERROR_CURRENT] = 1;
      m_strCurrent = et::StatusText(status.m_nStatus[1]);
      m_dCurrent = novalue::kCurrent;
    }
    if (status.m_nStatus[0] == CMotortesterData::STATUS_OK) {
      const char* mark = voltage.m_bAC ? "~" : "=";
      m_dVoltage = voltage.m_dValue;
      // The number, then "V", then "~" for AC or "=" otherwise.
      m_strVoltage.Format("%s%s %s", (LPCSTR)VoltageNumber(voltage.m_dValue), "V", mark);
      if (m_bMinMax == 1) {
        m_strVoltageMin.Format("%s%s", (LPCSTR)VoltageNumber(voltage.m_dMin), "V");
        m_strVoltageMax.Format("%s%s", (LPCSTR)VoltageNumber(voltage.m_dMax), "V");
        m_dVoltageMin = voltage.m_dMin;
        m_dVoltageMax = voltage.m_dMax;
      }
    } else {
      m_bError[ERROR_VOLTAGE] = 1;
      m_strVoltage = et::StatusText(status.m_nStatus[0]);
      m_dVoltage = novalue::kVoltage;
    }
    double speed = 0.0;
    // The speed is read separately; its status is index 0 of its own record.
    m_nSpeedStatus = data->ReadVoltCurrentSpeed(speed).m_nStatus[0];
    if (m_nSpeedStatus == CMotortesterData::STATUS_OK && speed == novalue::kSpeed) {
      // A speed the board marks not valid: "---" as on the other pages, and printed so.
      m_dSpeed = novalue::kSpeed;
      m_strSpeed = kNoSpeed;
    } else if (m_nSpeedStatus == CMotortesterData::STATUS_OK) {
      m_dSpeed = speed;
      // The speed is shown as a whole number, with the fraction dropped.
      m_strSpeed.Format("%d", static_cast<int>(speed));
    } else {
      m_bError[ERROR_SPEED] = 1;
      m_strSpeed = et::StatusText(m_nSpeedStatus);
      m_dSpeed = novalue::kSpeed;
    }
  }
  // The three displays are redrawn on every tick, whichever branch ran.
  for (int id : {ID_SPEED, ID_VOLTMETER, ID_AMPERMETER})
    if (m_Child[id].GetSafeHwnd()) m_Child[id].Redraw();
}

void CWndMotortester_VoltageCurrent::ClearValues() {
  // The no-value marks that a print takes when a field has no reading.
  m_dVoltage = m_dVoltageMin = m_dVoltageMax = novalue::kVoltage;
  m_dCurrent = m_dCurrentMin = m_dCurrentMax = novalue::kCurrent;
  m_dSpeed = novalue::kSpeed;
}

// A copy of the doubles and flags from the last tick, with no-value marks wherever no reading is
// shown.
CWndMotortester_VoltageCurrent::PrintValues CWndMotortester_VoltageCurrent::GetPrintValues() const {
  PrintValues p;
  p.voltage = m_dVoltage;
  p.voltageMin = m_dVoltageMin;
  p.voltageMax = m_dVoltageMax;
  p.current = m_dCurrent;
  p.currentMin = m_dCurrentMin;
  p.currentMax = m_dCurrentMax;
  p.polling = m_bPolling;
  p.minMax = m_bMinMax;
  p.speed = m_dSpeed;
  return p;
}

void CWndMotortester_VoltageCurrent::DrawMeter(CDC* dc, const RECT& rect, const MeterReading* reading,
                                               const CString& value, const CString& min, const CString& max,
                                               LPCSTR zero) {
  const CRect r(rect);
  const COLORREF color = GetSchemeColor(et::kTitleTextScheme);
  const int line = r.Height() / 6;
  CString probe;
  // A null reading, which happens while not polling, gives an empty probe name.
  probe.Format("%s: %s", GetGlobalProps().GetText(kTextProbe), reading ? reading->GetProbeName() : "");
  et::DrawFaceText(dc, CRect(r.left + 10, r.top + 5, r.right - 10, r.top + 5 + line), probe, &m_fntSmall, color,
                   DT_LEFT | DT_VCENTER);
  et::DrawFaceText(dc, CRect(r.left + 10, r.top + line, r.right - 10, r.bottom - 2 * line), value, &m_fntLarge, color,
                   DT_CENTER | DT_VCENTER);
  if (m_bMinMax == 1) {
    const bool reset = m_nResetCount > 0;
    const CRect low(r.left + 10, r.bottom - 2 * line, r.right - 10, r.bottom - 5);
    // The minimum at the left, the maximum at the right.
    et::DrawFaceText(dc, low, reset ? zero : (LPCSTR)min, &m_fntSmall, color, DT_LEFT | DT_VCENTER);
    et::DrawFaceText(dc, low, reset ? zero : (LPCSTR)max, &m_fntSmall, color, DT_RIGHT | DT_VCENTER);
  }
}

void CWndMotortester_VoltageCurrent::Draw(CDC* dc, RECT* content, XPCtrlBtnData* data, CXPCtrlBtn*) {
  const COLORREF color = GetSchemeColor(et::kTitleTextScheme);
  switch (data->id) {
    case ID_TITLE:
      et::DrawFaceText(dc, *content, GetGlobalProps().GetText(kTextVoltageCurrent), &m_fntLarge, color, DT_LEFT | DT_BOTTOM);
      break;
    case ID_SPEED: {
      // Background mode and text colour are restored after drawing.
      const int oldMode = dc->SetBkMode(TRANSPARENT);
      const COLORREF oldColor = dc->SetTextColor(color);
      DrawValueWithUnit(m_strSpeed, GetGlobalProps().GetText(kTextRpm), content->left, content->top, content->right - 5,
                        content->bottom, dc);
      dc->SetTextColor(oldColor);
      dc->SetBkMode(oldMode);
      break;
    }
    case ID_VOLTMETER:
      DrawMeter(dc, *content, m_pVoltage, m_strVoltage, m_strVoltageMin, m_strVoltageMax, "0V");
      break;
    case ID_AMPERMETER:
      DrawMeter(dc, *content, m_pCurrent, m_strCurrent, m_strCurrentMin, m_strCurrentMax, "0A");
      break;
    case ID_PROBE0:
    case ID_PROBEB:
      // The caption for button index 0 or 1 comes from ReadVoltmeterRecords.
      et::DrawFaceText(dc, *content, m_strInput[data->id - ID_PROBE0], &m_fntSmall,
                       GetSchemeColor(et::kCaptionTextScheme), DT_CENTER | DT_VCENTER);
      break;
    default: break;
  }
}
