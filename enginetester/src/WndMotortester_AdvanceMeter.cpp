/*
 * Shows engine speed, ignition advance and temperature in a polled panel, and lets the user choose
 * among three probe kinds with buttons drawn as pictograms. StartPolling puts no-value marks in
 * the fields, starts the reader and sets a read timer. Each timer tick goes through Tick, which
 * first checks the board. On the first ready tick it only asks whether a speed sensor exists, and
 * on later ticks it reads the values. The probe buttons follow one rule, kept by
 * EnableProbeButtons: the button of the selected kind is disabled and the others are enabled. That
 * kind comes from the reader after a start, or from a successful SelectProbe.
 */
#include <enginetester/WndMotortester_AdvanceMeter.h>

#include <enginetester/PanelCommon.h>

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/MeasureEngine.h>
#include <core/MotortesterData.h>
#include <core/NoValueMarks.h>
#include <core/NumberFormat.h>
#include <core/TextIds.h>

#include <platform/dcscope.h>

namespace {

constexpr int kOk = CMotortesterData::STATUS_OK;
// kProbeNames and kProbeKinds are parallel, and index i belongs to the button with id
// ID_SEMICONDUCT + i. SelectProbe and Draw test the id range ID_SEMICONDUCT..ID_INDUCT, so those
// ids must be consecutive and in this order.
const char* const kProbeNames[] = {"Semiconduct", "Strobo", "Induct"};
const int kProbeKinds[] = {CWndMotortester_AdvanceMeter::KIND_SEMICONDUCT, CWndMotortester_AdvanceMeter::KIND_STROBO,
                           CWndMotortester_AdvanceMeter::KIND_INDUCT};

const char* Degrees() { return GetGlobalProps().GetText(kTextCrankDegrees); }

// The no-value text for the advance field: "--- " followed by the crank-degree unit text.
CString DashedAdvance() {
  CString s;
  s.Format("--- %s", Degrees());
  return s;
}

}  // namespace

CWndMotortester_AdvanceMeter::CWndMotortester_AdvanceMeter() = default;

IMTAdvancemeter_11* CWndMotortester_AdvanceMeter::Meter() const {
  // With interfaces given, m_pMeter is returned as it stands and may be null, which SelectProbe
  // checks; otherwise the meter comes from GetKeloDll.
  return m_bInterfacesGiven ? m_pMeter : GetKeloDll().MTAdvancemeter();
}

CWndMotortester_AdvanceMeter::~CWndMotortester_AdvanceMeter() = default;

void CWndMotortester_AdvanceMeter::SetDieselMode(BOOL diesel) {
  // Diesel mode changes the title and the advance label (see TitleText and LabelText), so the
  // title field m_Fields[0] and the other fields are redrawn, but only once the window exists.
  m_bDiesel = diesel ? TRUE : FALSE;
  if (GetSafeHwnd()) {
    RedrawNow(&m_Fields[0]);
    RepaintFields();
  }
}

BOOL CWndMotortester_AdvanceMeter::CreateChildren() {
  static const FieldDef kFields[] = {{"Title", ID_TITLE, -1},
                                      {"Current", ID_SPEED, TEXT_SPEED},
                                      {"Advance", ID_VALUE, TEXT_VALUE},
                                      {"Temperature", ID_TEMPERATURE, TEXT_TEMPERATURE}};
  // The count of 4 must match kFields. The title entry has -1 for its text index, so it carries no
  // value text.
  if (!CreateFields(kFields, 4)) return FALSE;
  // Buttons are created with an empty rectangle; RecalcLayout gives them their place.
  const CRect none(0, 0, 0, 0);
  for (int i = 0; i < PROBE_BUTTONS; ++i) {
    CXPCtrlBtn& b = m_Probe[i];
    b.drawClbck = this;
    b.btnClbck = this;
    b.SetColors(GetSchemeColor(14), 0x10000, m_crBack, RGB(80, 80, 80));
    // A failed button creation makes the whole creation fail; buttons created before it stay.
    if (!b.Create(kProbeNames[i], WS_CHILD | WS_VISIBLE, none, this, ID_SEMICONDUCT + i)) return FALSE;
  }
  // The reader selects the stroboscope when it first starts.
  EnableProbeButtons(KIND_STROBO);
  return TRUE;
}

// The bottom seventh of the client height is kept for the probe-button row; a height of 700 keeps
// 100.
int CWndMotortester_AdvanceMeter::ReservedBottom() const { return m_rcClient.Height() / 7; }

void CWndMotortester_AdvanceMeter::RecalcLayout() {
  CMotortesterPolledPanel::RecalcLayout();
  // Called before the buttons exist, only the base layout is done.
  if (!m_Probe[0].GetSafeHwnd()) return;
  const CRect& c = m_rcClient;
  // Worked example for a client of 800x700: reserved 100, so h = 90, w = 135 and gap = 45. The row
  // is 3*135 + 2*45 = 495 wide, so left = (800-495)/2 = 152 from the client's left edge. The
  // buttons stand 180 apart, with their tops 100 above the bottom. Below a height of 70, h turns
  // negative and the height is clamped to 0.
  const int h = ReservedBottom() - 10;
  const int w = h * 3 / 2;
  const int gap = w / 3;
  const int left = c.left + (c.Width() - (PROBE_BUTTONS * w + (PROBE_BUTTONS - 1) * gap)) / 2;
  for (int i = 0; i < PROBE_BUTTONS; ++i) m_Probe[i].MoveWindow(left + i * (w + gap), c.bottom - h - 10, w, h > 0 ? h : 0);
}

void CWndMotortester_AdvanceMeter::EnableProbeButtons(int selectedKind) {
  for (int i = 0; i < PROBE_BUTTONS; ++i) {
    const bool enable = kProbeKinds[i] != selectedKind;
    // The enabled flag is stored even without a window, so the pictogram drawn later matches. A
    // kind that matches no entry leaves all three buttons enabled.
    m_Probe[i].data.enabled = enable ? 1 : 0;
    if (m_Probe[i].GetSafeHwnd()) {
      m_Probe[i].EnableWindow(enable);
      RedrawNow(&m_Probe[i]);
    }
  }
}

void CWndMotortester_AdvanceMeter::StartPolling() {
  // Nothing of the last visit and no zeros: "---" until the first reading (the second tick, after
  // the first has found the speed sensor).
  ShowNoValues(novalue::kAdvance, DashedAdvance(), "--- ");
  // Hold is cleared for the new visit; m_bHold is passed to every Read.
  m_bHold = FALSE;
  // Forces the speed-sensor query again on the first ready tick of this visit.
  m_bSpeedSensorFound = FALSE;
  StartReaderAtShow();
  // OnReadTimer routes each TIMER_READ tick to Tick.
  SetTimer(TIMER_READ, READ_MS);
}

BOOL CWndMotortester_AdvanceMeter::StartReader() {
  // Interfaces are set again on each start, since Meter() can return a different interface
  // depending on m_bInterfacesGiven.
  m_Reader.SetInterfaces(Meter(), Communication());
  const BOOL started = m_Reader.Start();
  // A reader kind of 0 leaves the buttons as they were: stroboscope after creation, else the last
  // selection. The start result is returned either way.
  if (m_Reader.GetSelectedKind() != 0) EnableProbeButtons(m_Reader.GetSelectedKind());
  return started;
}

void CWndMotortester_AdvanceMeter::StopPolling() {
  // Lets the board finish what it measures before the next panel uses it; a board that holds the
  // link measures nothing, and is not asked.
  if (IMotortester_6* tester = GetMotortesterDevice()->GetMotortester())
    if (!GetMeasureEngine().IsLinkHeld()) tester->WaitReady();
  // The timer is killed only after the wait, so no tick runs during it.
  KillTimer(TIMER_READ);
}

void CWndMotortester_AdvanceMeter::OnReadTimer(UINT_PTR id) {
  if (id == TIMER_READ) Tick();
}

void CWndMotortester_AdvanceMeter::Tick() {
  ClearErrors();
  CString s;
  // Board not ready: speed blank, advance shows its unit alone, temperature "--". No query and no
  // read is made.
  if (!BoardReady()) {
    SetText(TEXT_SPEED, CString());
    s.Format("%s", Degrees());
    SetText(TEXT_VALUE, s);
    SetText(TEXT_TEMPERATURE, "--");
    RepaintFields();
    return;
  }
  if (!m_bSpeedSensorFound) {
    m_Reader.SetInterfaces(Meter(), Communication());
    int answered = kOk;
    // answered starts as kOk and is set by HasSpeedProbe. A found sensor stays found until
    // StartPolling clears the flag, so the query is made once per visit.
    m_bSpeedSensorFound = m_Reader.HasSpeedProbe(&answered);
    if (answered != kOk) {
      // The board did not answer the query: its failure, not a sensor said to be missing.
      m_nStatus[TEXT_SPEED] = m_nStatus[TEXT_VALUE] = m_nStatus[TEXT_TEMPERATURE] = answered;
      // Every status of the three fields is set to the board's answer, and the speed field carries
      // its status text.
      SetText(TEXT_SPEED, et::StatusText(answered), 1);
      SetText(TEXT_VALUE, DashedAdvance());
      SetText(TEXT_TEMPERATURE, "--- \260C");
    } else if (!m_bSpeedSensorFound) {
      SetText(TEXT_SPEED, GetGlobalProps().GetText(kTextSpeedSensorMissing), 1);
      SetText(TEXT_VALUE, DashedAdvance());
      SetText(TEXT_TEMPERATURE, "--- ");
    }
    RepaintFields();
    return;
  }

  // Preset to OK and indexed by CAdvanceReader::SPEED, ADVANCE and TEMPERATURE, which map onto the
  // three text fields.
  int statuses[3] = {kOk, kOk, kOk};
  m_Reader.Read(m_Values.speed, m_Values.value, m_Values.temperature, statuses, m_bHold);
  m_nStatus[TEXT_SPEED] = statuses[CAdvanceReader::SPEED];
  m_nStatus[TEXT_VALUE] = statuses[CAdvanceReader::ADVANCE];
  m_nStatus[TEXT_TEMPERATURE] = statuses[CAdvanceReader::TEMPERATURE];

  if (m_nStatus[TEXT_VALUE] == kOk) {
    // An OK status can still carry the no-value mark, which is shown as dashes rather than as a
    // number.
    if (m_Values.value == novalue::kAdvance) {
      SetText(TEXT_VALUE, DashedAdvance());
    } else {
      // One decimal and then the unit, e.g. 12.34 gives "12.3" followed by the crank-degree text.
      s.Format("%3.1f%s", m_Values.value, Degrees());
      SetValueText(TEXT_VALUE, s);
    }
  } else {
    SetText(TEXT_VALUE, et::StatusText(m_nStatus[TEXT_VALUE]), 1);
  }
  ShowTemperature();
  ShowSpeed("--- ");
  // This check comes after the advance and temperature were written, so a bad speed status
  // overwrites both with dashes; moving it earlier would let them show.
  if (m_nStatus[TEXT_SPEED] != kOk) {
    // Without a valid speed the advance and the temperature mean nothing.
    SetText(TEXT_VALUE, DashedAdvance());
    SetText(TEXT_TEMPERATURE, "--- \260C");
  }
  RepaintFields();
}

void CWndMotortester_AdvanceMeter::SelectProbe(int buttonId) {
  // Nothing changes when the id is out of range, the board is not ready, the meter is null or the
  // meter's SelectProbe returns nonzero. A failed choice therefore leaves the previous probe's
  // button disabled.
  if (buttonId < ID_SEMICONDUCT || buttonId > ID_INDUCT) return;
  if (!BoardReady()) return;
  IMTAdvancemeter_11* meter = Meter();
  const int kind = kProbeKinds[buttonId - ID_SEMICONDUCT];
  if (!meter || meter->SelectProbe(kind) != 0) return;
  // The reader's kind is updated only after the meter accepted it, so the reader and the buttons
  // stay in step.
  m_Reader.SetSelectedKind(kind);
  EnableProbeButtons(kind);
}

void CWndMotortester_AdvanceMeter::OnClick(XPCtrlBtnData* data, CXPCtrlBtn*) { SelectProbe(data->id); }

CString CWndMotortester_AdvanceMeter::TitleText() const {
  return GetGlobalProps().GetText(m_bDiesel ? 10031 : 10024);
}

CString CWndMotortester_AdvanceMeter::LabelText(int id) const {
  const GlobalProps& props = GetGlobalProps();
  switch (id) {
    case ID_SPEED:
      return props.GetText(kTextEngineSpeed);
    case ID_VALUE:
      return props.GetText(m_bDiesel ? 10057 : 10053);
    // Any other id, ID_TEMPERATURE included, gets the oil-temperature label.
    default:
      return props.GetText(kTextOilTemperature);
  }
}

void CWndMotortester_AdvanceMeter::Draw(CDC* dc, RECT* content, XPCtrlBtnData* data, CXPCtrlBtn* button) {
  // Probe buttons draw their pictogram, dimmed when disabled; every other control is drawn by the
  // base panel.
  if (data->id >= ID_SEMICONDUCT && data->id <= ID_INDUCT) {
    DrawPictogram(dc, CRect(*content), data->id, data->enabled != 0);
    return;
  }
  CMotortesterPolledPanel::Draw(dc, content, data, button);
}

// The probes as small drawings: a semiconductor sensor (a chip on three leads), the stroboscope
// (a lamp with its beam) and the inductive clamp (an ring round a lead).
void CWndMotortester_AdvanceMeter::DrawPictogram(CDC* dc, const CRect& rc, int id, bool enabled) {
  // Black ink when enabled; otherwise the scheme colour shifted by AdjustColor(-60).
  const COLORREF ink = enabled ? RGB(0, 0, 0) : AdjustColor(GetSchemeColor(14), -60);
  CPen pen(PS_SOLID, 2, ink);
  CBrush fill(ink);
  kvp::DcSelect selectPen(dc, &pen);
  // A null brush makes the shapes outlines; only the semiconductor case selects the fill brush,
  // for a solid chip.
  kvp::DcSelect selectBrush(dc->GetSafeHdc(), GetStockObject(NULL_BRUSH));
  const int cx = rc.CenterPoint().x, cy = rc.CenterPoint().y;
  // u is a sixth of the shorter side, and no drawing reaches beyond 3u from the centre, so each
  // one fits. With content 90x135, u = 15: the chip is 60x30, with leads 15 long at x offsets -15,
  // 0 and +15.
  const int u = (rc.Height() < rc.Width() ? rc.Height() : rc.Width()) / 6;
  switch (id) {
    case ID_SEMICONDUCT: {
      dc->SelectObject(&fill);
      dc->Rectangle(cx - 2 * u, cy - u, cx + 2 * u, cy + u);
      for (int i = -1; i <= 1; ++i) {
        dc->MoveTo(cx + i * u, cy + u);
        dc->LineTo(cx + i * u, cy + 2 * u);
      }
      break;
    }
    case ID_STROBO: {
      // The lamp body spans 2u to the left of the centre. The beam widens from its u-high face to
      // 4u high at 2u to the right.
      dc->Rectangle(cx - 2 * u, cy - u / 2, cx, cy + u / 2);
      const POINT beam[] = {{cx, cy - u / 2}, {cx + 2 * u, cy - 2 * u}, {cx + 2 * u, cy + 2 * u}, {cx, cy + u / 2}};
      dc->Polygon(beam, 4);
      break;
    }
    default: {
      // The ring has a radius of 2u; the lead crosses it from -3u to +3u.
      dc->Ellipse(cx - 2 * u, cy - 2 * u, cx + 2 * u, cy + 2 * u);
      dc->MoveTo(cx - 3 * u, cy);
      dc->LineTo(cx + 3 * u, cy);
      break;
    }
  }
}
