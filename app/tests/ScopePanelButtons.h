// Where a button of the scope's control panel lies on a screen of a given size, as bin/KV310 lays
// out its maximised main window there: the main window with its panes is built on the headless
// display of the test process and asked. For the tests that click the button through the X server
// of a running bin/KV310.
#pragma once

#include "PaneTable.h"

#include <scope/pane/ControlPanel.h>
#include <scope/pane/WndOscPane.h>

#include <ui/MainWndDlg.h>

#include <core/GlobalProps.h>
#include <core/ResourceHolder.h>

#include <platform/display.h>

namespace kvtest {

// The button's centre in screen coordinates; (-1, -1) when the panel has no such button shown.
inline CPoint ScopePanelButtonCentre(int id, int screenWidth, int screenHeight) {
  kvp::HeadlessWorld world(screenWidth, screenHeight);
  GetResourceHolder().LoadResources();
  RegisterMainWindowClass();
  CPoint centre(-1, -1);
  {
    bool shown = false;
    MainWndEnvironment env;
    env.args = {"osc"};
    env.onShown = [&shown](HWND) { shown = true; };
    CMainWndDlg main(MakePaneTable(), env, GetGlobalProps());
    if (!main.Create(IDD_MAINWND, nullptr)) return centre;
    for (int i = 0; i < 100 && !shown; ++i) kvp::headless::Advance(10);
    auto* pane = dynamic_cast<scope::CWndOscPane*>(main.Pane(0));
    auto* panel = pane ? dynamic_cast<CWndOsc_ControlPanel*>(&pane->ControlPanel().Window()) : nullptr;
    CXPCtrlBtn* button = panel ? panel->Button(id) : nullptr;
    if (button && button->IsWindowVisible()) {
      CRect r;
      button->GetWindowRect(&r);
      centre = r.CenterPoint();
    }
    main.DestroyWindow();
  }
  return centre;
}

}  // namespace kvtest
