/*
 * Fills the saved-scope slots from a loaded signal file and empties them again. LoadIntoSavedScope
 * takes the first slot that FirstFreeSavedScope finds empty and copies the file's trigger and mode
 * settings into it. For each channel present it adds a signal through AddSignal, copies the
 * points, colours it by kind, places the matching vertical axis of GetOscScale and sets bit 1 of
 * that kind's display style. ClearSavedScope undoes this by removing the signals and clearing that
 * bit for both display slots of the scope. The saved-scope array, the global styles and the scale
 * axes are shared state indexed by the same kind numbers 0..3.
 */
#include <scope/SavedScopeFill.h>

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/NumberFormat.h>
#include <core/OscScale.h>
#include <core/Scale.h>

namespace scope {

namespace {

// Every new signal starts green; LoadIntoSavedScope then replaces both colours with the scheme
// colour of its kind.
constexpr COLORREF kNewSignalColor = 0x00FF00;
// Kind 2 (letter E), for example, takes scheme colour 32.
constexpr int kTraceColorBase = 30;  // scheme colour of display slot C; D..F follow
// The amount handed to AdjustColor when the fill colour is derived from the trace colour.
constexpr int kFillLightening = 170;
constexpr int kSavedTraceStyle = 2;

// Maps kinds 0..3 to the letters C..F, so kind 3 gives "F"; a null signal or any other kind gives
// "Err".
const char* SignalLetter(const CSavedSignal* signal) {
  static const char* const kLetters[] = {"C", "D", "E", "F"};
  if (!signal || signal->m_nKind < 0 || signal->m_nKind > 3) return "Err";
  return kLetters[signal->m_nKind];
}

// Clears bit 1 of the flags of the style at STYLE_SAVED_C plus slot, the bit LoadIntoSavedScope
// sets to show that kind; slot is not range-checked.
void HideSavedDisplay(int slot) {
  GetGlobalProps().m_Styles[GlobalProps::STYLE_SAVED_C + slot].m_nFlags &= ~1;
}

}  // namespace

// Null or empty gives "Err", one signal gives its letter, and two or more give the first two
// letters, as in "C + D".
CString SavedScopeTitle(const CSavedScope* scope) {
  if (!scope || scope->m_Signals.GetSize() == 0) return "Err";
  if (scope->m_Signals.GetSize() == 1) return SignalLetter(scope->m_Signals[0]);
  CString title;
  title.Format("%s + %s", SignalLetter(scope->m_Signals[0]), SignalLetter(scope->m_Signals[1]));
  return title;
}

// An index out of range does nothing. Each scope owns display slots 2*which and 2*which+1, so
// scope 1 hides kinds 2 and 3 (E and F).
void ClearSavedScope(int which) {
  if (which < 0 || which >= kSavedScopeSlots) return;
  GetSavedScopes()[which].RemoveAllSignals();
  HideSavedDisplay(2 * which);
  HideSavedDisplay(2 * which + 1);
}

void ClearAllSavedScopes() {
  for (int i = 0; i < kSavedScopeSlots; ++i) ClearSavedScope(i);
}

// Returns the first slot whose m_bEmpty is set. When every slot is taken it returns nullptr and
// leaves *index unchanged.
CSavedScope* FirstFreeSavedScope(int* index) {
  CSavedScope* scopes = GetSavedScopes();
  for (int i = 0; i < kSavedScopeSlots; ++i) {
    if (scopes[i].m_bEmpty) {
      if (index) *index = i;
      return &scopes[i];
    }
  }
  return nullptr;
}

// The scope's array takes the new pointer. In a pair scope the kind is shifted by 2, so channel 1
// there becomes kind 3 ("F").
CSavedSignal* AddSignal(CSavedScope& scope, int channel, int* index) {
  auto* signal = new CSavedSignal;
  signal->m_nKind = channel + (scope.m_bPair == 1 ? 2 : 0);
  signal->m_crColor = kNewSignalColor;
  signal->m_crFill = kNewSignalColor;
  const INT_PTR at = scope.m_Signals.Add(signal);
  if (index) *index = static_cast<int>(at);
  return signal;
}

// A null text is stored as an empty string; the same holds for the comment below.
void SetTitle(CSavedScope& scope, const char* text) { scope.m_strName = text ? text : ""; }
void SetComment(CSavedScope& scope, const char* text) { scope.m_strDescription2 = text ? text : ""; }

void PlaceSavedSignalAxis(CScale& axis, double perDivision, int position) {
  SetPositionedAxis(axis, perDivision, position, true);
}

// Returns false only when no slot is free. *scopeIndex is written before the channel check, so a
// file with no stored channels reports a slot and true but leaves that slot marked empty.
bool LoadIntoSavedScope(const SignalFile& file, const char* fileName, const char* fileTitle, int* scopeIndex) {
  int index = 0;
  CSavedScope* scope = FirstFreeSavedScope(&index);
  if (!scope) return false;
  if (scopeIndex) *scopeIndex = index;
  if (file.m_nChannelsStored == 0) return true;  // nothing to load, and that is no failure

  scope->RemoveAllSignals();
  // Slot 1 is the pair scope, so its signals take kinds 2 and 3.
  scope->m_bPair = index == 1 ? 1 : 0;
  scope->m_dSampleRate = file.m_nSampleRate;
  scope->m_bAngleMode = file.m_bAngleMode;
  scope->m_nTriggerSource = file.m_nTriggerSource;
  scope->m_nTriggerEdge = file.m_nTriggerEdge;
  scope->m_nSweep = file.m_nSweep;
  scope->m_nTriggerFilter = file.m_nTriggerFilter;
  scope->m_dTriggerLevel = file.m_dTriggerLevel;
  scope->m_nTriggerUnit = file.m_nTriggerUnit;
  scope->m_nModeSelector = file.m_nModeSelector;
  scope->m_bModeSelectorFlag = file.m_bModeSelectorFlag;
  scope->m_bRollMode = file.m_bModeSelectorFlag != 0;
  scope->m_bTriggerChannelMissing = file.TriggerChannelMissing();
  scope->m_bOlderFormat = file.m_bOlderFormat ? 1 : 0;
  SetTitle(*scope, fileName);
  SetComment(*scope, fileTitle);

  // Only two channels are read, and absent ones are skipped, so a scope may hold a single signal
  // and get a one-letter title.
  for (int ch = 0; ch < 2; ++ch) {
    const SignalChannel& source = file.m_Channels[static_cast<size_t>(ch)];
    if (!source.m_bPresent) continue;
    CSavedSignal* signal = AddSignal(*scope, ch);
    const int slot = signal->m_nKind;
    const int count = static_cast<int>(source.m_Points.size());
    // The signal is sized first because the points are then written by index.
    signal->SetSize(count);
    for (int k = 0; k < count; ++k)
      signal->SetPoint(k, source.m_Points[static_cast<size_t>(k)].m_dValue, source.m_Points[static_cast<size_t>(k)].m_nFlag);
    signal->m_bValid = 1;
    signal->m_bShowLevel1 = source.m_bClipNote1;
    signal->m_bShowLevel2 = source.m_bClipNote2;
    signal->m_dMin = source.m_dMin;
    signal->m_dMax = source.m_dMax;
    signal->m_dPerDivision = source.m_dPerDivision;
    signal->m_dFullScale = source.m_dFullScale;
    signal->m_nCoupling = source.m_nCoupling;
    signal->m_nUnit = source.m_nUnit;
    signal->m_nPosition = source.m_nPosition;
    // The colour follows the kind, so kind 0 takes scheme colour 30.
    signal->m_crColor = GetSchemeColor(kTraceColorBase + slot);
    signal->m_crFill = AdjustColor(signal->m_crColor, kFillLightening);
    signal->m_nStyle = kSavedTraceStyle;
    // The slot's axis at the saved position; the slot's level record is shown, so its thumb can be
    // grabbed.
    CScale& axis = GetOscScale().m_Vertical[COscScale::AXIS_C + slot];
    PlaceSavedSignalAxis(axis, source.m_dPerDivision, source.m_nPosition);
    // The signal points at the shared axis of its kind, so two loads that give the same kind share
    // one axis.
    signal->m_pScale = &axis;
    GetGlobalProps().m_Styles[GlobalProps::STYLE_SAVED_C + slot].m_nFlags |= 1;
  }
  // The slot is marked occupied only after it is filled, so the next FirstFreeSavedScope passes
  // over it.
  scope->m_bEmpty = 0;
  return true;
}

}  // namespace scope
