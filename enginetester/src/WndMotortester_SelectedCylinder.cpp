/*
 * Adds four cylinder buttons to the high-voltage panel (base mode SELECTED_CYLINDER), which choose
 * the cylinder the measure engine reports. The chosen channel lives in the engine, and the panel
 * reads it back with GetCurrentChannelMode. The code uses the button ids as the channel numbers:
 * RefreshButtons matches button i to channel i + 1. RefreshButtons mirrors the engine's channel
 * onto the buttons (chosen one pressed and disabled), and ShowButtons hides or shows them by the
 * shown count. OnShown first moves a channel beyond the shown count back to the first, then runs
 * both.
 */
#include <enginetester/WndMotortester_SelectedCylinder.h>

#include <enginetester/PanelCommon.h>

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/MeasureEngine.h>
#include <core/TextIds.h>

namespace {

// Indexed like m_Channel: button i gets id ID_FIRST + i.
const char* const kButtonNames[CWndMotortester_SelectedCylinder::CHANNELS] = {"BtnFirst", "BtnSecond", "BtnThird",
                                                                             "BtnFourth"};
// "first".."fourth".
const char* ChannelWord(int channel) { return GetGlobalProps().GetText(kTextOrdinalFirst + channel - 1); }

}  // namespace

CWndMotortester_SelectedCylinder::CWndMotortester_SelectedCylinder(CMeasureEngine* engine)
    : CWndMotortester_HiVoltage(HiVoltageBatchState::SELECTED_CYLINDER, 10035, engine) {}

BOOL CWndMotortester_SelectedCylinder::CreateChildren() {
  if (!CWndMotortester_HiVoltage::CreateChildren()) return FALSE;
  for (int i = 0; i < CHANNELS; ++i) {
    // The first button that fails to be created makes the whole creation fail.
    if (!et::CreatePanelButton(m_Channel[i], this, kButtonNames[i], ID_FIRST + i, et::Face::Title, TRUE, this, this))
      return FALSE;
  }
  // The first button starts pressed until RefreshButtons syncs the buttons with the engine.
  m_Channel[0].data.state = 1;
  return TRUE;
}

void CWndMotortester_SelectedCylinder::RecalcLayout() {
  CWndMotortester_HiVoltage::RecalcLayout();
  const int w = m_rcClient.Width();
  const int h = m_rcClient.Height();
  et::MakePanelFont(m_fntSmall, h / -30);
  // Called after the small font is rebuilt at the new height.
  MeasureScaleLabels();
  et::MakePanelFont(m_fntChannel, h / -32);
  // Example for a client of 1000x600: bw = 120 and bh = 40. The buttons sit 160 apart at left+200,
  // 360, 520 and 680, with their bottoms 25 above the client bottom.
  const int bw = (w - 400) / 5;
  const int bh = h / 15;
  const int bottom = m_rcClient.bottom - 25;
  for (int i = 0; i < CHANNELS; ++i) {
    if (!m_Channel[i].GetSafeHwnd()) continue;
    const int left = m_rcClient.left + 200 + i * bw * 4 / 3;
    m_Channel[i].MoveWindow(left, bottom - bh, bw, bh);
  }
}

void CWndMotortester_SelectedCylinder::Draw(CDC* dc, RECT* content, XPCtrlBtnData* data, CXPCtrlBtn* button) {
  if (data->id >= ID_FIRST && data->id <= ID_FOURTH) {
    et::DrawFaceText(dc, *content, ChannelWord(data->id), &m_fntChannel, GetSchemeColor(et::kCaptionTextScheme),
                     DT_CENTER | DT_VCENTER);
    return;
  }
  CWndMotortester_HiVoltage::Draw(dc, content, data, button);
}

void CWndMotortester_SelectedCylinder::OnClick(XPCtrlBtnData* data, CXPCtrlBtn*) { SelectChannel(data->id); }

void CWndMotortester_SelectedCylinder::SelectChannel(int channel) {
  if (channel < ID_FIRST || channel > ID_FOURTH) return;
  // The shared polarity counter restarts at zero before the engine switches channel.
  m_pState->polarityCounter.store(0, std::memory_order_relaxed);
  m_pState->engine->SetSelectedChannel(static_cast<SHORT>(channel));
  // The buttons are set from the channel the engine reports, not from the one clicked.
  RefreshButtons();
  // The new cylinder has no value until a batch measures it: "---" under its word at once.
  if (GetSafeHwnd() && IsWindowVisible()) Redraw();
}

void CWndMotortester_SelectedCylinder::RefreshButtons() {
  const int selected = m_pState->engine->GetCurrentChannelMode();
  // A mode outside ID_FIRST..ID_FOURTH leaves the buttons as they are.
  if (selected < ID_FIRST || selected > ID_FOURTH) return;
  for (int i = 0; i < CHANNELS; ++i) {
    CXPCtrlBtn& b = m_Channel[i];
    const bool chosen = i + 1 == selected;
    b.data.state = chosen ? 1 : 0;
    b.data.enabled = chosen ? 0 : 1;
    if (b.GetSafeHwnd()) {
      b.EnableWindow(chosen ? FALSE : TRUE);
      b.Redraw();
    }
  }
}

void CWndMotortester_SelectedCylinder::ShowButtons() {
  const int shown = m_pState->shownCount.load(std::memory_order_relaxed);
  // A count above CHANNELS leaves visibility unchanged.
  if (shown > CHANNELS) return;
  // A count of 0 or 1 hides all four buttons; 3 shows the first three.
  const int visible = shown >= 2 ? shown : 0;
  for (int i = 0; i < CHANNELS; ++i)
    if (m_Channel[i].GetSafeHwnd()) m_Channel[i].ShowWindow(i < visible ? SW_SHOW : SW_HIDE);
}

void CWndMotortester_SelectedCylinder::OnShown() {
  // A cylinder beyond those shown (the count was lowered since it was chosen) gives way to the
  // first, so that the bar is one of the engine's and one button is pressed.
  const int shown = m_pState->shownCount.load(std::memory_order_relaxed);
  const int chosen = m_pState->engine->GetCurrentChannelMode();
  // Example: 3 shown and channel 4 chosen switches to the first. Counts of 0 or CHANNELS never
  // switch.
  if (shown >= 1 && shown < CHANNELS && chosen > shown && chosen <= ID_FOURTH)
    m_pState->engine->SetSelectedChannel(static_cast<SHORT>(ID_FIRST));
  RefreshButtons();
  ShowButtons();
}

// The index is ignored: each bar gets the chosen channel's word, or an empty text for a channel
// out of range.
CString CWndMotortester_SelectedCylinder::BarLabel(int) const {
  const int channel = m_pState->engine->GetCurrentChannelMode();
  return channel >= ID_FIRST && channel <= ID_FOURTH ? CString(ChannelWord(channel)) : CString();
}
