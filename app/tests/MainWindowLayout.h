// Where things lie on a screen of a given size as bin/KV310 lays out its maximised main window
// there: the main window with its panes is built on the headless display of the test process and
// asked. For the tests that click through the X server of a running bin/KV310.
#pragma once

#include "PaneTable.h"

#include <scope/pane/ControlPanel.h>
#include <scope/pane/WndOscPane.h>

#include <ui/MainWndDlg.h>

#include <core/GlobalProps.h>
#include <core/ResourceHolder.h>

#include <platform/display.h>

#include <map>
#include <string>

namespace kvtest {

// Builds the main window on the scope's tab, shows it, hands it, its scope pane and the pane's
// control panel (null when missing) to `look`, and destroys it again.
template <typename Look>
void LookAtMainWindow(int screenWidth, int screenHeight, Look look) {
  kvp::HeadlessWorld world(screenWidth, screenHeight);
  GetResourceHolder().LoadResources();
  RegisterMainWindowClass();
  bool shown = false;
  MainWndEnvironment env;
  env.args = {"osc"};
  env.onShown = [&shown](HWND) { shown = true; };
  CMainWndDlg main(MakePaneTable(), env, GetGlobalProps());
  if (!main.Create(IDD_MAINWND, nullptr)) return;
  for (int i = 0; i < 100 && !shown; ++i) kvp::headless::Advance(10);
  auto* pane = dynamic_cast<scope::CWndOscPane*>(main.Pane(0));
  auto* panel = pane ? dynamic_cast<CWndOsc_ControlPanel*>(&pane->ControlPanel().Window()) : nullptr;
  look(main, pane, panel);
  main.DestroyWindow();
}

// Named places on the screen where the user clicks, in screen coordinates; (-1, -1) for a name
// that was not found.
struct ScreenPlaces {
  std::map<std::string, CPoint> at;
  CPoint operator[](const std::string& name) const {
    const auto found = at.find(name);
    return found == at.end() ? CPoint(-1, -1) : found->second;
  }
};

// The centre of a shown window in screen coordinates; (-1, -1) when it is missing or hidden.
inline CPoint Centre(CWnd* w) {
  if (!w || !w->IsWindowVisible()) return CPoint(-1, -1);
  CRect r;
  w->GetWindowRect(&r);
  return r.CenterPoint();
}

// The centre of a shown button of the scope's control panel in screen coordinates; (-1, -1) when
// the panel has no such button shown.
inline CPoint ScopePanelButtonCentre(CWndOsc_ControlPanel* panel, int id) {
  return Centre(panel ? panel->Button(id) : nullptr);
}

inline CPoint ScopePanelButtonCentre(int id, int screenWidth, int screenHeight) {
  CPoint centre(-1, -1);
  LookAtMainWindow(screenWidth, screenHeight, [&](CMainWndDlg&, scope::CWndOscPane*, CWndOsc_ControlPanel* panel) {
    centre = ScopePanelButtonCentre(panel, id);
  });
  return centre;
}

}  // namespace kvtest
