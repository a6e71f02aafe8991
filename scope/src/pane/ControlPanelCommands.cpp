// The control panel's commands: the button and spinner dispatchers, the refresh by notification,
// run/stop, zoom, inversion, the trigger and channel refreshes, probe selection, the cylinder
// buttons, the saved-scope buttons, the controls a recording locks, the timers and the hot keys.
// The recording itself is in PanelRecording.cpp, the file commands in PanelFiles.cpp.
#include <scope/pane/ControlPanel.h>

#include <scope/ApplySnapshot.h>
#include <scope/SavedScopeFill.h>
#include <scope/ScopeState.h>

#include "PanelTraces.h"

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/Measure.h>
#include <core/MeasureType.h>
#include <core/Messages.h>
#include <core/OscScale.h>
#include <core/ProbeKind.h>
#include <core/ResourceHolder.h>
#include <core/SavedScope.h>
#include <core/TextIds.h>

#include <kv310/Kv310.h>

#include <algorithm>
#include <cmath>

namespace {

// The sender every notice from this panel carries; OnSystemNotify skips its second switch for it,
// so controls the user just moved are not overwritten by the echo of their own change.
constexpr notify::Sender kUser = notify::kFromControlPanel;
// Shown by PrintCommand when printing is asked for while a run is active.
constexpr const char kPrintRefused[] = "First you have to stop Oscilloscope";

using scope::DisplayTrace;
using scope::OccupiedSavedScopes;

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------

void CWndOsc_ControlPanel::Notify(notify::Sender sender, notify::Code code, int value) { m_Device.Notify(sender, code, value); }

// True when channels are switched through probe selection in the library rather than by the board;
// this changes how on/off clicks, channel refreshes and section layout behave.
bool CWndOsc_ControlPanel::EngineTesterPath() const { return m_Device.IsEngineTesterPath(); }

// Looks the id up as a button first, then as a spinner, then as the dialogs popup. A button keeps
// its enabled flag in its data even without a window, and a spinner without a window only stores
// the flag in its record. Any other id is ignored.
void CWndOsc_ControlPanel::EnableControl(int id, bool enable) {
  if (CXPCtrlBtn* b = Button(id)) {
    b->data.enabled = enable ? 1 : 0;
    if (b->GetSafeHwnd()) b->EnableWindow(enable);
    b->Redraw();
  } else if (CRepeatCtrl* s = Spinner(id)) {
    if (s->GetSafeHwnd()) s->Enable(enable, TRUE);
    else s->record.enabled = enable ? 1 : 0;
  } else if (id == kDialogs && m_popup.GetSafeHwnd()) {
    m_popup.EnableWindow(enable);
  }
}

// Does nothing for an id with no control or for a control whose window does not exist yet.
void CWndOsc_ControlPanel::ShowControl(int id, bool show) {
  CWnd* w = Control(id);
  if (w && w->GetSafeHwnd()) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Blocks until the user closes the box and returns the id of the button pressed.
int CWndOsc_ControlPanel::ShowMessage(const char* text, UINT type) {
  return ::MessageBox(GetSafeHwnd(), text, "KV310", type);
}

// Only an undocked panel hides itself. Each call restarts the one-shot timer, so the panel
// minimises kAutoHideMs after the last click, value change or mouse move (see OnTimer).
void CWndOsc_ControlPanel::RestartAutoHide() {
  if (!IsDocked() && GetSafeHwnd()) SetTimer(kTimerAutoHide, kAutoHideMs, nullptr);
}

// ---- button dispatcher -------------------------------------------------------------------------

void CWndOsc_ControlPanel::OnClick(XPCtrlBtnData* data, CXPCtrlBtn*) {
  // Any click keeps an undocked panel open.
  RestartAutoHide();
  GlobalProps& p = GetGlobalProps();
  // The button's new state; what it means depends on which button sent it.
  const int v = data->value;
  const measure::MeasureType type = GetMeasureType().Type();
  switch (data->id) {
    case kTriggerUpDown:
      p.SetTriggerEdge(v);
      Notify(kUser, notify::kTriggerEdgeChanged);
      break;
    case kTriggerMode:
      p.SetTriggerMode(v);
      Notify(kUser, notify::kTriggerModeChanged);
      break;
    case kTriggerSource: {
      // Sources 2 and 3 force trigger mode 0 before the source is set. The mode button is
      // repainted only when SetTriggerMode reports a change, but the notice always goes out.
      if (v == 2 || v == 3) {
        if (p.SetTriggerMode(0)) ShowTriggerMode();
        Notify(kUser, notify::kTriggerModeChanged);
      }
      p.SetTriggerSource(v, Send::Always);
      // Sources 1 and 3 trigger on channel B, 0 and 2 on channel A; for example, v = 3 gives onB =
      // 1. When the trigger channel changes, the level index is applied again so it is placed on
      // the new channel's scale.
      const int onB = (v == 1 || v == 3) ? 1 : 0;
      if (p.SetTriggerChannel(onB)) {
        p.SetTriggerLevelIndex(p.m_nTriggerLevel);
        Notify(kUser, notify::kTriggerChannelChanged);
      }
      ShowTriggerSource();
      RedrawNow(Button(kTriggerUpDown));
      break;
    }
    case kTriggerSensitiv:
      p.SetTriggerFilter(v);
      Notify(kUser, notify::kTriggerFilterChanged);
      break;
    case kRollMode:
      p.SetSlowRateModifier(v);
      Notify(kUser, notify::kRollModeChanged);
      break;
    case kChAMode:
    case kChBMode: {
      const int ch = data->id == kChAMode ? 0 : 1;
      if (p.m_Channels[ch].SetChannelMode(v)) Notify(kUser, notify::Nth(notify::kChannelModeA, ch));
      break;
    }
    case kChAOnOff:
    case kChBOnOff: {
      const int ch = data->id == kChAOnOff ? 0 : 1;
      // On the probe path the button starts a probe search instead of a plain switch. It is
      // disabled until the kProbeHoldMs timer fires (OnTimer enables it again), and
      // SelectProbe(ch, 0, 0, 0) takes the next listed probe after the current one.
      if (EngineTesterPath()) {
        scope::GetScopeState().ChannelSwitchPending = 1;
        SetTimer(ch == 0 ? kTimerProbeA : kTimerProbeB, kProbeHoldMs, nullptr);
        EnableControl(data->id, false);
        SelectProbe(ch, 0, 0, 0);
        RefreshProbeControls(ch);
        Button(data->id)->Redraw();
        // This path sends kChannelOnOffA for either channel.
        Notify(kUser, notify::kChannelOnOffA);
      } else if (p.SwitchChannel(ch, v)) {
        RefreshChannelControls();
        Notify(kUser, notify::Nth(notify::kChannelOnOffA, ch));
      }
      break;
    }
    case kBtnRun:
      RunStop();
      break;
    case kBtnZoom:
      Zoom(v);
      break;
    case kBtnCursor:
      // The cursor state is stored both in the field and through SetCursorsOn; the button's value
      // is written back so it shows that state.
      p.m_bCursorsOn = v;
      p.SetCursorsOn(v);
      if (m_pPane) m_pPane->ShowMeasuresOrCursors();
      data->value = v;
      Button(kBtnCursor)->Redraw();
      Notify(kUser, notify::kCursorsShown);
      // Both cursor styles still at 0.0 are taken as never placed, so an extra notice asks for
      // them to be placed.
      if (p.m_Styles[GlobalProps::STYLE_CURSOR_LEFT].m_dValue == 0.0 &&
          p.m_Styles[GlobalProps::STYLE_CURSOR_RIGHT].m_dValue == 0.0)
        Notify(kUser, notify::kCursorsPlaced);
      break;
    case kBtnAutoSet:
      // A second click while autoset runs finishes it. Without an open device or a pane the click
      // does nothing.
      if (m_Device.HasOpenDevice() && m_pPane) {
        if (m_pPane->IsAutosetRunning()) m_pPane->FinishAutoset();
        else m_pPane->StartAutoset();
      }
      break;
    case kBtnOpen:
      m_Files.OpenSignals();
      break;
    case kBtnSave:
      m_Files.SaveSignals();
      break;
    case kBtnDelete:
      DeleteSavedScopes();
      break;
    case kBtnPrint:
      PrintCommand();
      break;
    case kBtnCylFirst:
    case kBtnCylSecond:
    case kBtnCylThird:
    case kBtnCylFourth:
      // The four cylinder buttons have consecutive ids, so kBtnCylFirst..kBtnCylFourth select
      // cylinders 1 to 4, the range RefreshCylinderButtons accepts.
      m_Library.SetSelectedChannel(data->id - kBtnCylFirst + 1);
      RefreshCylinderButtons();
      break;
    case kBtnSynchro:
      m_Library.Synchronise(type == measure::MeasureType::kSecondaryDoubleCoil);
      break;
    case kBtnCSave:
      m_Files.CustomSettingsCommand(true);
      break;
    case kBtnCLoad:
      m_Files.CustomSettingsCommand(false);
      break;
    case kBtnRecord:
      m_Recording.OnRecordButton();
      break;
    case kBtnInvert:
      // InvertCycle already asks for a full redraw; this notice tells every listener that the
      // inversion changed.
      InvertCycle();
      Notify(notify::kFromAnyone, notify::kInversionChanged);
      break;
    case kBtnDock:
      // The dock button is hidden before the pane is toggled.
      ShowControl(kBtnDock, false);
      if (m_pPane) m_pPane->ToggleDock();
      break;
    default:
      break;
  }
}

// Roll mode is checked first. With a non-zero slow-rate modifier the button toggles the run;
// otherwise trigger modes 0 and 1 toggle and mode 2 always starts. Any other mode only repaints
// the button.
void CWndOsc_ControlPanel::RunStop() {
  GlobalProps& p = GetGlobalProps();
  if (p.m_nSlowRateModifier != 0) {
    if (p.m_bRunning) {
      m_Device.StopMeasurement();
    } else {
      // The run is requested before measurement starts.
      p.RequestRun();
      // The rolling screen with trigger re-arms its countdown.
      if (p.m_nSlowRateModifier == 2) p.SetSlowRateModifier(2, Send::Always);
      m_Device.StartMeasurement();
    }
  } else if (p.m_nTriggerMode == 0 || p.m_nTriggerMode == 1) {
    if (p.m_bRunning) m_Device.StopMeasurement();
    else m_Device.StartMeasurement();
  } else if (p.m_nTriggerMode == 2) {
    m_Device.StartMeasurement();  // re-arms a single shot
  }
  Button(kBtnRun)->Redraw();
}

void CWndOsc_ControlPanel::Zoom(int state) {
  // The new time offset is derived from the current offset o, the grid's visible steps v and its
  // total steps t. A zoom factor that is not accepted leaves everything unchanged.
  if (!GetResourceHolder().SetZoomFactor(state)) return;
  const CStepScale& grid = GetTimeStepScale();
  const int o = GetOscScale().m_nHorizontalOffset;
  const int v = grid.m_nCurrentStep;
  const int t = grid.m_nSteps;
  int offset = 0;
  switch (state) {
    case 0:
      offset = IsDocked() ? 5 : 10;
      break;
    case 1:
      // For example, o = 10, v = 20 and t = 40 give 25; because 25 + 20 >= 40 it becomes 20, so
      // the view ends on the last step.
      offset = static_cast<int>(o * 2.5);
      if (offset + v >= t) offset = t - v;
      break;
    case 2:
      offset = static_cast<int>(o * 2.0);
      if (offset + v >= t) offset = t - v;
      break;
    case 3: {
      // Zoom 3 keeps a rounded fifth of the offset in m_nZoom3Offset, limited so z + v stays below
      // 2t, and sets the time offset to 0. For example, o = 12 gives trunc(2.4 + 0.5) = 2.
      int z = static_cast<int>(o / 5.0 + 0.5);
      if (z + v >= 2 * t) z = 2 * t - v;
      m_nZoom3Offset = z;
      offset = 0;
      break;
    }
    default:
      return;
  }
  // A negative offset, when t - v is below zero, becomes 0.
  offset = std::max(0, offset);
  GetOscScale().SetTimeOffset(offset);
  GetGlobalProps().RecomputeTimeBase(TRUE, FALSE);
  ShowZoom(state);
  RebuildTimePosRange();
  Notify(kUser, notify::kZoomChanged);
}

// The inversion state counts 0 to 3 and wraps through & 3. Bit 0 inverts channel A and bit 1
// inverts channel B; for example, 1 goes to 2, so A is shown normally and B inverted.
void CWndOsc_ControlPanel::InvertCycle() {
  GlobalProps& p = GetGlobalProps();
  const int next = (scope::GetScopeState().InvertState + 1) & 3;
  const bool a = next == 1 || next == 3;
  const bool b = next == 2 || next == 3;
  p.m_Channels[0].m_bInverted = a;
  p.m_Channels[1].m_bInverted = b;
  // A multiplier of -1 mirrors the drawn trace. A channel with no display trace keeps only the
  // flag.
  if (CMeasure* t = DisplayTrace(0)) t->m_nMultiplier = a ? -1 : 1;
  if (CMeasure* t = DisplayTrace(1)) t->m_nMultiplier = b ? -1 : 1;
  scope::GetScopeState().InvertState = next;
  Button(kBtnInvert)->Redraw();
  Notify(kUser, notify::kRedrawAll);
}

// ---- spinner dispatcher ------------------------------------------------------------------------

void CWndOsc_ControlPanel::OnValueChanged(NumericOptionRecord* record, CRepeatCtrl* control) {
  RestartAutoHide();
  // Both the record and the control are needed to know the value and which spinner sent it.
  if (!record || !control) return;
  GlobalProps& p = GetGlobalProps();
  // The spinner holds a double; integer settings take the nearest whole number.
  const int value = static_cast<int>(std::lround(record->value));
  const measure::MeasureType type = GetMeasureType().Type();
  switch (control->GetDlgCtrlID()) {
    case kTriggerPos: {
      // The position is set from the unrounded value, and the notice carries the converted result
      // truncated to an int.
      const double converted = p.SetTriggerPosition(record->value);
      Notify(kUser, notify::kTriggerPositionChanged, static_cast<int>(converted));
      break;
    }
    case kTriggerLevel:
      p.SetTriggerLevelIndex(value);
      Notify(kUser, notify::kTriggerLevelChanged);
      break;
    case kChAScale:
    case kChBScale: {
      const int ch = control->GetDlgCtrlID() == kChAScale ? 0 : 1;
      // The trigger level keeps its value in volts across the range change.
      const double volts = p.m_TriggerLevelMap.ToValue(p.m_nTriggerLevel);
      p.SetChannelRangeIndex(ch, value, TRUE, TRUE);
      const int step = static_cast<int>(std::lround(p.m_TriggerLevelMap.ToStep(volts)));
      p.SetTriggerLevelIndex(step);
      Notify(kUser, notify::Nth(notify::kChannelRangeA, ch));
      break;
    }
    case kChAPos:
    case kChBPos: {
      const int ch = control->GetDlgCtrlID() == kChAPos ? 0 : 1;
      if (p.SetChannelPosition(ch, value)) Notify(kUser, notify::Nth(notify::kChannelPositionA, ch));
      break;
    }
    case kTimeScale: {
      // Engine-tester screens have a lowest time-base index: 11 for the all-secondary screen and 6
      // for the others. A lower value is put back into the spinner and never requested.
      if (measure::IsEngineTesterScreen(type)) {
        const int minimum = type == measure::MeasureType::kSecondaryAll ? 11 : 6;
        if (value < minimum) {
          record->value = minimum;
          control->Redraw();
          return;
        }
      }
      p.RequestTimeBaseIndex(value);
      // A false result means the roll mode did not change, so only the time base is announced.
      if (!p.UpdateSlowRateTriggerMode()) {
        Notify(kUser, notify::kTimeBaseChanged);
        break;
      }
      // Entering roll mode on a normal screen maps source kinds 2 and 3 back to 0 and 1, which is
      // the range ApplyRollModeToTrigger allows there.
      if (!measure::IsEngineTesterScreen(type) && (p.m_nTriggerSourceKind == 2 || p.m_nTriggerSourceKind == 3)) {
        p.SetTriggerSource(p.m_nTriggerSourceKind - 2);
        ShowTriggerSource();
      }
      Notify(kUser, notify::kTimeBaseChanged);
      Notify(kUser, notify::kRollModeChanged);
      break;
    }
    case kTimePos:
      GetOscScale().SetTimeOffset(value);
      Notify(kUser, notify::kTimePositionChanged);
      break;
    default:
      break;
  }
}

// ---- notifications -----------------------------------------------------------------------------

void CWndOsc_ControlPanel::OnSystemNotify(notify::Sender sender, notify::Code code, int value) {
  // Two passes: the first switch handles notices from any sender, and the second only notices from
  // elsewhere.
  GlobalProps& p = GetGlobalProps();
  switch (code) {
    // All ranges are rebuilt before the controls and the roll-mode layout are refreshed.
    case notify::kScopeInit:
      RebuildTimeScaleRange(1);
      RebuildScaleRanges(1, -1);
      RebuildTriggerLevelRange(1);
      RebuildPositionRange(-1);
      RefreshChannelControls();
      ApplyRollModeToTrigger();
      ShowRollMode();
      ShowTriggerMode();
      break;
    case notify::kRollModeChanged:
      ShowRollMode();
      ApplyRollModeToTrigger();
      break;
    case notify::kZoomChanged:
      RebuildTimePosRange();
      RebuildTimeScaleRange(0);
      break;
    case notify::kTriggerChannelChanged:
      RebuildTriggerLevelRange(1);
      Button(kTriggerUpDown)->Redraw();
      break;
    case notify::kChannelRangeA:
    case notify::kChannelRangeB:
      RebuildTriggerLevelRange(1);
      break;
    case notify::kRunStarted:
    case notify::kRunStopped:
      Button(kBtnRun)->Redraw();
      break;
    case notify::kChannelShown:
      // The value carries the index of the shown channel.
      RebuildScaleRanges(1, value);
      if (value == p.m_nTriggerChannel) RebuildTriggerLevelRange(1);
      RefreshChannelControls();
      break;
    case notify::kSignalFileOpened:
      Button(kBtnOpen)->Redraw();
      break;
    case notify::kShowCursors:
      // Acts only while cursors are off. It switches them on the way the cursor button would, and
      // sends both cursor-moved notices with the style indices as values.
      if (!p.m_bCursorsOn) {
        p.SetCursorsOn(TRUE);
        p.m_bCursorsOn = 1;
        SetCursorButton(1);
        if (m_pPane) m_pPane->ShowMeasuresOrCursors();
        Notify(kUser, notify::kCursorsShown);
        Notify(kUser, notify::kCursorsPlaced);
        Notify(notify::kFromCursorPanel, notify::kCursorLeftMoved, GlobalProps::STYLE_CURSOR_LEFT);
        Notify(notify::kFromCursorPanel, notify::kCursorRightMoved, GlobalProps::STYLE_CURSOR_RIGHT);
      }
      break;
    case notify::kCylinderChanged:
      RefreshCylinderButtons();
      break;
    default:
      break;
  }
  if (sender == kUser) return;
  switch (code) {
    case notify::kTriggerPositionChanged: {
      CRepeatCtrl* s = Spinner(kTriggerPos);
      s->record.value = p.m_dTriggerPosition;
      s->Redraw();
      break;
    }
    case notify::kTriggerLevelChanged: {
      CRepeatCtrl* s = Spinner(kTriggerLevel);
      s->record.value = p.m_nTriggerLevel;
      s->Redraw();
      break;
    }
    case notify::kTriggerFilterChanged:
      ShowSensitivity();
      break;
    case notify::kTimePositionChanged:
      RebuildTimePosRange();
      break;
    case notify::kChannelRangeA:
    case notify::kChannelRangeB:
      RebuildScaleRanges(1, -1);
      RebuildTriggerLevelRange(1);
      break;
    case notify::kChannelPositionA:
    case notify::kChannelPositionB:
      // The channel index is the code's distance from kChannelPositionA, so B's code must directly
      // follow A's.
      RebuildPositionRange(notify::ToInt(code) - notify::ToInt(notify::kChannelPositionA));
      break;
    case notify::kSettingsReplaced:
      RebuildTimePosRange();
      RebuildTimeScaleRange(1);
      RebuildScaleRanges(1, -1);
      RebuildTriggerLevelRange(1);
      ShowChannelMode(0);
      ShowChannelMode(1);
      ShowTriggerMode();
      // The roll mode is one of the settings replaced: the trigger section follows it.
      ShowRollMode();
      ApplyRollModeToTrigger();
      break;
    case notify::kRedrawAll:
      // Redraws every id from kTriggerPos through kBtnDock, so these ids must be contiguous; ids
      // without a control are skipped.
      if (GetSafeHwnd()) {
        Redraw();
        for (int id = kTriggerPos; id <= kBtnDock; ++id)
          if (CWnd* w = Control(id)) RedrawNow(w);
      }
      break;
    case notify::kStopRecording:
      // The stop request goes through the same handler as a click on the record button.
      m_Recording.OnRecordButton();
      break;
    default:
      break;
  }
}

// ---- trigger and channel sections --------------------------------------------------------------

void CWndOsc_ControlPanel::ApplyRollModeToTrigger() {
  // Roll mode 1 disables trigger position, level, edge, source and filter. Mode 0 shows the
  // trigger-mode button, and any roll mode shows the roll-mode button instead.
  const int roll = GetGlobalProps().m_nSlowRateModifier;
  const bool enabled = roll != 1;
  for (int id : {kTriggerPos, kTriggerLevel, kTriggerUpDown, kTriggerSource, kTriggerSensitiv})
    EnableControl(id, enabled);
  ShowControl(kTriggerMode, roll == 0);
  ShowControl(kRollMode, roll != 0);
  if (m_titles[kTitleTrigger]) {
    if (m_titles[kTitleTrigger]->GetSafeHwnd())
      m_titles[kTitleTrigger]->SetWindowText(roll != 0 ? "TRIGGER MENU - ROLL" : "TRIGGER MENU");
  }
  CXPCtrlBtn* source = Button(kTriggerSource);
  source->data.min = 0;
  // In roll mode only sources 0 and 1 (channel A or B) can be chosen; otherwise 0 to 3.
  source->data.max = roll != 0 ? 1 : 3;
  ShowTriggerSource();
  if (m_titles[kTitleTrigger]) m_titles[kTitleTrigger]->Redraw();
}

// Bit 1 in the trigger position and level styles shows their markers. When enabling, the bits are
// set only if roll mode is not 1; when disabling, both are cleared.
void CWndOsc_ControlPanel::EnableTriggerControls(bool enable) {
  GlobalProps& p = GetGlobalProps();
  for (int id : {kTriggerPos, kTriggerLevel, kTriggerUpDown, kTriggerSource, kTriggerSensitiv, kTriggerMode, kRollMode})
    EnableControl(id, enable);
  int& a = p.m_Styles[GlobalProps::STYLE_TRIGGER_POSITION].m_nFlags;
  int& b = p.m_Styles[GlobalProps::STYLE_TRIGGER_LEVEL].m_nFlags;
  if (enable) {
    ApplyRollModeToTrigger();
    const bool shown = p.m_nSlowRateModifier != 1;
    a = shown ? (a | 1) : (a & ~1);
    b = shown ? (b | 1) : (b & ~1);
  } else {
    a &= ~1;
    b &= ~1;
  }
  if (m_titles[kTitleTrigger] && m_titles[kTitleTrigger]->GetSafeHwnd())
    m_titles[kTitleTrigger]->SetWindowText(p.m_nSlowRateModifier != 0 ? "TRIGGER MENU - ROLL" : "TRIGGER MENU");
  // Sent as from a snapshot, so the chart redraws the trigger position marker with the new flags.
  Notify(notify::kFromSnapshot, notify::kTriggerPositionChanged);
  if (m_titles[kTitleTrigger]) m_titles[kTitleTrigger]->Redraw();
}

// Channel markers are updated first on both paths. On the board path the on/off button shows
// m_nModeEnable, and scale, position and mode are shown only when it is exactly 1 and the channel
// is enabled.
void CWndOsc_ControlPanel::RefreshChannelControls() {
  if (m_pPane) m_pPane->UpdateChannelMarkers();
  if (EngineTesterPath()) {
    RefreshProbeControls(0);
    RefreshProbeControls(1);
    return;
  }
  GlobalProps& p = GetGlobalProps();
  for (int ch = 0; ch < 2; ++ch) {
    const CChannelProps& c = p.m_Channels[ch];
    const int onOff = ch == 0 ? kChAOnOff : kChBOnOff;
    Button(onOff)->data.value = c.m_nModeEnable;
    const bool show = c.m_nModeEnable == 1 && c.m_bEnabled;
    for (int id : {ch == 0 ? kChAScale : kChBScale, ch == 0 ? kChAPos : kChBPos, ch == 0 ? kChAMode : kChBMode})
      ShowControl(id, show);
    Button(onOff)->Redraw();
  }
}

void CWndOsc_ControlPanel::RefreshProbeControls(int channel) {
  // & 1 keeps the index at 0 or 1.
  const int ch = channel & 1;
  GlobalProps& p = GetGlobalProps();
  CChannelProps& c = p.m_Channels[ch];
  bool show = false;
  // A probe name of "OFF" means no probe: channel option 0 and hidden controls. A named probe on a
  // channel that is not enabled is reset to "OFF".
  if (m_strProbe[ch] != "OFF") {
    c.SetChannelOption(1);
    show = c.m_bEnabled != 0;
  } else {
    c.SetChannelOption(0);
  }
  for (int id : {ch == 0 ? kChAScale : kChBScale, ch == 0 ? kChAPos : kChBPos, ch == 0 ? kChAMode : kChBMode})
    ShowControl(id, show);
  if (!show) m_strProbe[ch] = "OFF";
  Button(ch == 0 ? kChAOnOff : kChBOnOff)->Redraw();
  if (m_pPane) m_pPane->UpdateChannelMarkers();
}

void CWndOsc_ControlPanel::SelectProbe(int channel, int matchMode, int wanted, int keepStopped) {
  const int ch = channel & 1;
  GlobalProps& p = GetGlobalProps();
  const bool wasRunning = p.m_bRunning != 0;
  // A running measurement is stopped while the probe list is read and restarted at the end unless
  // keepStopped is set.
  if (wasRunning) m_Device.StopMeasurement();
  // A read of the stopped run may still be pending on the link: the probe calls wait for it.
  m_Library.WaitLinkIdle();
  std::vector<scope::ProbeEntry> list;
  int rc = m_Library.ReadProbeList(ch, list);
  // A busy library is asked again 100 ms later, a bounded number of times.
  for (int tries = 0; rc == 8 && tries < kSelectProbeBusyRetries; ++tries) {
    m_Library.Sleep(100);
    list.clear();
    rc = m_Library.ReadProbeList(ch, list);
  }
  if (rc == 0) {
    int taken = -1;
    const int wantedKind = scope::WantedProbeKind(wanted);
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      if (list[i].m_nKind == probekind::kNone) continue;
      // In match mode the first probe of the wanted kind is taken; otherwise it is the first
      // listed probe after the current index, skipping kNone entries. For example, with index 1
      // selected and kinds [a, none, b, c], index 2 is taken. A current index of -1 takes the
      // first usable probe, and past the last probe the channel goes "OFF".
      if (matchMode ? list[i].m_nKind == wantedKind : i > m_nSelectedProbe[ch]) {
        taken = i;
        break;
      }
    }
    if (taken >= 0) {
      m_nSelectedProbe[ch] = taken;
      m_strProbe[ch] = list[taken].m_strName.c_str();
      m_Library.SelectProbeId(ch, list[taken]);
      // A new probe clears the old trace, rebuilds the scale ranges, marks the channel for the
      // board and rescales its axis.
      if (CMeasure* t = DisplayTrace(ch)) t->Reset();
      RebuildScaleRanges(1, -1);
      p.MarkChannelChanged(ch, TRUE, TRUE);
      p.UpdateChannelVoltScale(ch, TRUE, -1);
      Notify(kUser, notify::Nth(notify::kChannelRangeA, ch));
    } else {
      m_strProbe[ch] = "OFF";
      m_nSelectedProbe[ch] = -1;
    }
  } else {
    m_strProbe[ch] = "OFF";
    m_nSelectedProbe[ch] = -1;
  }
  const measure::MeasureType type = GetMeasureType().Type();
  // Autoset is enabled when at least one probe is selected and the measure type allows it, and
  // disabled when both channels are "OFF".
  if (m_strProbe[0] != "OFF" || m_strProbe[1] != "OFF") {
    if (measure::AllowsAutoset(type)) EnableControl(kBtnAutoSet, true);
  } else {
    EnableControl(kBtnAutoSet, false);
  }
  if (wasRunning && !keepStopped) m_Device.StartMeasurement();
}

void CWndOsc_ControlPanel::RefreshCylinderButtons() {
  const int n = m_Library.GetSelectedChannel();
  // A selected cylinder outside 1 to 4 leaves the buttons unchanged.
  if (n < 1 || n > 4) return;
  for (int i = 1; i <= 4; ++i) {
    CXPCtrlBtn* b = Button(kBtnCylFirst + i - 1);
    // The selected cylinder's button shows pressed and is disabled, so it cannot be chosen again;
    // the other buttons are enabled.
    b->data.value = i == n ? 1 : 0;
    EnableControl(kBtnCylFirst + i - 1, i != n);
  }
}

void CWndOsc_ControlPanel::ShowEngineTesterSections(int mode) {
  ShowSections(mode);
  // The layout is recalculated only once the window exists.
  if (GetSafeHwnd()) RecalcLayout();
}

void CWndOsc_ControlPanel::ShowSections(int mode) {
  const measure::MeasureType type = GetMeasureType().Type();
  const bool boardPath = !EngineTesterPath();
  auto hideCylinders = [this] {
    if (m_titles[kTitleHighVoltage] && m_titles[kTitleHighVoltage]->GetSafeHwnd())
      m_titles[kTitleHighVoltage]->ShowWindow(SW_HIDE);
    for (int i = 0; i < 4; ++i) ShowControl(kBtnCylFirst + i, false);
  };
  // The board path in mode 0 on a screen that is not externally triggered gets the plain
  // two-channel layout without cylinder buttons.
  if (boardPath && mode == 0 && !measure::IsExternallyTriggered(type)) {
    ShowControl(kChBOnOff, true);
    RefreshChannelControls();
    hideCylinders();
    return;
  }
  // Every other board-path layout hides channel B's controls; the probe path keeps them.
  if (boardPath)
    for (int id : {kChBScale, kChBPos, kChBMode, kChBOnOff}) ShowControl(id, false);
  if (mode != 0) {
    const int n = GetMeasureType().m_nSegmentCount;
    // One or no segments hide the cylinder buttons; 2 to 4 show that many buttons with the
    // high-voltage title. Counts above 4 leave the buttons as they were.
    if (n == 0 || n == 1) {
      hideCylinders();
    } else if (n >= 2 && n <= 4) {
      if (m_titles[kTitleHighVoltage] && m_titles[kTitleHighVoltage]->GetSafeHwnd())
        m_titles[kTitleHighVoltage]->ShowWindow(SW_SHOW);
      for (int i = 0; i < 4; ++i) ShowControl(kBtnCylFirst + i, i < n);
    }
    return;
  }
  hideCylinders();
  ShowControl(kChBOnOff, true);
  RefreshChannelControls();
}

void CWndOsc_ControlPanel::EnableAutoset(bool enable) { EnableControl(kBtnAutoSet, enable); }
void CWndOsc_ControlPanel::EnableZoom(bool enable) { EnableControl(kBtnZoom, enable); }
void CWndOsc_ControlPanel::ShowSynchro(bool show) { ShowControl(kBtnSynchro, show); }
void CWndOsc_ControlPanel::ShowChannelBOnOff(bool show, bool enable) {
  ShowControl(kChBOnOff, show);
  EnableControl(kChBOnOff, enable);
}
void CWndOsc_ControlPanel::RepaintInvertButton() { Button(kBtnInvert)->Redraw(); }
void CWndOsc_ControlPanel::SetCursorButton(int on) {
  Button(kBtnCursor)->data.value = on;
  Button(kBtnCursor)->Redraw();
}
void CWndOsc_ControlPanel::RefreshPaneSettings() {
  if (m_pPane) m_pPane->RefreshPaneSettings();
}
void CWndOsc_ControlPanel::ShowMeasuresOrCursors() {
  if (m_pPane) m_pPane->ShowMeasuresOrCursors();
}

// ---- saved scopes, print, files ----------------------------------------------------------------

void CWndOsc_ControlPanel::ReopenSavedScopeButton() {
  // The open button is pressed and enabled; delete stays disabled while no saved scope is
  // occupied.
  CXPCtrlBtn* b = Button(kBtnOpen);
  b->data.value = 1;
  EnableControl(kBtnOpen, true);
  if (OccupiedSavedScopes() == 0) EnableControl(kBtnDelete, false);
}

void CWndOsc_ControlPanel::ShowSavedScopeButtons() {
  for (int id : {kBtnOpen, kBtnSave, kBtnDelete, kBtnPrint}) ShowControl(id, true);
}

void CWndOsc_ControlPanel::DeleteSavedScopes() {
  // A single saved scope is cleared at once. Two or more hide the file buttons and show the popup
  // to choose from, and none does nothing.
  const int n = OccupiedSavedScopes();
  if (n == 1) {
    scope::ClearAllSavedScopes();
    EnableControl(kBtnOpen, true);
    EnableControl(kBtnDelete, false);
    Notify(kUser, notify::kSavedScopesCleared);
  } else if (n >= 2) {
    for (int id : {kBtnOpen, kBtnSave, kBtnDelete, kBtnPrint}) ShowControl(id, false);
    if (m_popup.GetSafeHwnd()) {
      m_popup.ShowWindow(SW_SHOW);
      m_popup.Redraw();
    }
  }
}

void CWndOsc_ControlPanel::PrintCommand() {
  // Printing is refused during a run; otherwise the chart is asked to print through a notice.
  if (GetGlobalProps().m_bRunning) {
    ShowMessage(kPrintRefused, MB_ICONEXCLAMATION);
    return;
  }
  Notify(kUser, notify::kPrintChart);
}

// ---- recording: the controls it locks and the blinking record button ---------------------------

void CWndOsc_ControlPanel::DisableAllControls() {
  // A recording locks every control except the record button, including the dialogs popup.
  for (int id : {kChAOnOff, kChBOnOff, kChAScale, kChAPos, kChBScale, kChBPos, kChAMode, kChBMode, kTriggerUpDown,
                 kTriggerMode, kTriggerSource, kTriggerSensitiv, kRollMode, kBtnRun, kBtnZoom, kBtnAutoSet, kBtnCursor,
                 kBtnOpen, kBtnSave, kBtnDelete, kBtnPrint, kBtnCylFirst, kBtnCylSecond, kBtnCylThird, kBtnCylFourth,
                 kTriggerPos, kTriggerLevel, kTimeScale, kTimePos, kDialogs, kBtnSynchro, kBtnCSave, kBtnCLoad})
    EnableControl(id, false);
}

void CWndOsc_ControlPanel::EnableAllControls() {
  // The trigger-mode and roll-mode buttons are enabled before ApplyRollModeToTrigger, which then
  // sets the other trigger controls for the current roll mode; they are left out of the loop
  // below.
  EnableControl(kRollMode, true);
  EnableControl(kTriggerMode, true);
  ApplyRollModeToTrigger();
  for (int id : {kChAOnOff, kChBOnOff, kChAScale, kChAPos, kChBScale, kChBPos, kChAMode, kChBMode, kBtnRun, kBtnZoom,
                 kBtnAutoSet, kBtnCursor, kBtnOpen, kBtnSave, kBtnDelete, kBtnPrint, kBtnCylFirst, kBtnCylSecond,
                 kBtnCylThird, kBtnCylFourth, kTimeScale, kTimePos, kDialogs, kBtnSynchro, kBtnCSave, kBtnCLoad})
    EnableControl(id, true);
  // The saved-scope buttons and the window position keep their own rules.
  if (OccupiedSavedScopes() == 0) EnableControl(kBtnDelete, false);
  // Two or more saved scopes keep open disabled, matching the choice popup DeleteSavedScopes uses.
  if (OccupiedSavedScopes() >= 2) EnableControl(kBtnOpen, false);
  // Zoom 3 keeps the time position locked.
  if (GetZoom() == 3) EnableControl(kTimePos, false);
}

void CWndOsc_ControlPanel::StartBlinking() { SetTimer(kTimerBlink, kBlinkMs, nullptr); }
void CWndOsc_ControlPanel::StopBlinking() { KillTimer(kTimerBlink); }
void CWndOsc_ControlPanel::RedrawRecordButton() { Button(kBtnRecord)->Redraw(); }
void CWndOsc_ControlPanel::RepaintScope() { Notify(kUser, notify::kRedrawAll); }

// ---- timers, mouse, hot keys -------------------------------------------------------------------

void CWndOsc_ControlPanel::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerProbeA:
    case kTimerProbeB:
      // The probe hold timers are one-shot; each one enables its channel's on/off button again.
      KillTimer(id);
      EnableControl(id == kTimerProbeA ? kChAOnOff : kChBOnOff, true);
      break;
    case kTimerBlink:
      // Each tick toggles the blink state and repaints the record button.
      m_Recording.Blink();
      Button(kBtnRecord)->Redraw();
      break;
    case kTimerAutoHide:
      KillTimer(id);
      if (m_pPane) m_pPane->OnMinimizeToggle();
      break;
    default:
      CXPWndBaseColor::OnTimer(id);
  }
}

void CWndOsc_ControlPanel::OnMouseMove(UINT flags, CPoint point) {
  RestartAutoHide();
  CXPWndBaseColor::OnMouseMove(flags, point);
}

void CWndOsc_ControlPanel::RegisterHotKeys() {
  // Hot key ids 0 to 9 are F1 to F10 alone, and ids 10 to 19 are Ctrl+F1 to Ctrl+F10.
  for (int k = 0; k < 10; ++k) ::RegisterHotKey(GetSafeHwnd(), k, 0, VK_F1 + k);
  for (int k = 0; k < 10; ++k) ::RegisterHotKey(GetSafeHwnd(), 10 + k, MOD_CONTROL, VK_F1 + k);
}

void CWndOsc_ControlPanel::UnregisterHotKeys() {
  // Releases all 20 ids registered by RegisterHotKeys.
  for (int k = 0; k < 20; ++k) ::UnregisterHotKey(GetSafeHwnd(), k);
}

void CWndOsc_ControlPanel::OnHotKeyId(int id) {
  // Keys are ignored while the panel is hidden or has no window.
  if (!GetSafeHwnd() || !IsWindowVisible()) return;
  // Ignored while a recording runs, while autoset runs and while a modal dialog or box has the
  // main window disabled.
  if (scope::GetScopeState().ScopeRecording) return;
  if (m_pPane && m_pPane->IsAutosetRunning()) return;
  if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd() && !main->IsWindowEnabled()) return;
  // Fn loads custom set n and Ctrl+Fn saves set n; for example, id 12 (Ctrl+F3) calls
  // SaveCustomSet(3).
  if (id >= 0 && id <= 9) LoadCustomSet(id + 1);
  else if (id >= 10 && id <= 19) SaveCustomSet(id - 9);
}

LRESULT CWndOsc_ControlPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The hot key is handled and still passed on to the base window procedure.
  if (message == WM_HOTKEY) OnHotKeyId(static_cast<int>(wParam));
  return CXPWndBaseColor::WindowProc(message, wParam, lParam);
}
