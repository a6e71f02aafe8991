// The chart's printout: one landscape page with the title, a grid of square divisions, the limit
// bands, the level lines with their marks, the saved signals and the live traces, a thick frame and
// one legend line per shown channel and per saved signal.
#include <scope/chart/OscChartWnd.h>
#include <scope/SavedScopeText.h>

#include "ChartDraw.h"

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/MotortesterData.h>
#include <core/SavedScope.h>
#include <core/Texts.h>

#include <scope/ScopeState.h>

#include <platform/dcscope.h>
#include <platform/print.h>

using chartdraw::Axes;

// Shows the print dialog preset to landscape, fetches the DC of the chosen printer, prints one
// page through PrintPage, then frees the dialog's DEVMODE and DEVNAMES handles.
void COscChartWnd::PrintChart() {
  CPrintDialog dlg(FALSE, PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIESANDCOLLATE, this);
  // Preset the default printer in landscape.
  if (dlg.GetDefaults()) {
    // A DC made by GetDefaults is deleted, because the DC used for printing comes from the
    // confirmed dialog.
    if (dlg.m_pd.hDC) {
      ::DeleteDC(dlg.m_pd.hDC);
      dlg.m_pd.hDC = 0;
    }
    // GetDevMode locks the handle, so it is unlocked once the orientation has been set.
    if (LPDEVMODE dm = dlg.GetDevMode()) {
      dm->dmOrientation = DMORIENT_LANDSCAPE;
      dm->dmFields |= DM_ORIENTATION;
      GlobalUnlock(dlg.m_pd.hDevMode);
    }
  }
  const bool confirmed = dlg.DoModal() == IDOK;
  // A cancelled dialog yields no DC, and nothing is printed.
  const HDC hdc = confirmed ? dlg.GetPrinterDC() : 0;
  if (hdc) {
    CDC dc;
    if (dc.Attach(hdc)) {
      PrintPage(&dc);
      // The DC is detached before DeleteDC, so the CDC wrapper does not release the handle a
      // second time.
      dc.Detach();
    }
    ::DeleteDC(hdc);
  }
  if (dlg.m_pd.hDevMode) GlobalFree(dlg.m_pd.hDevMode);
  if (dlg.m_pd.hDevNames) GlobalFree(dlg.m_pd.hDevNames);
}

BOOL COscChartWnd::PrintPage(CDC* dc) {
  DOCINFO info{sizeof(DOCINFO), "Dravix Scope", nullptr, nullptr, 0};
  // If StartDoc fails, nothing is printed. Otherwise the result is whether EndDoc succeeded.
  if (dc->StartDoc(&info) <= 0) return FALSE;
  dc->StartPage();
  DrawPrintedPage(dc);
  dc->EndPage();
  return dc->EndDoc() > 0;
}

void COscChartWnd::DrawPrintedPage(CDC* dc) {
  const GlobalProps& props = GetGlobalProps();
  // The fonts outlive the saved state, so neither is deleted while the DC holds it.
  CFont titleFont, legendFont;
  kvp::DcState saved(dc);
  dc->SetMapMode(MM_TEXT);
  dc->SetBkMode(TRANSPARENT);
  CRect page;
  // In MM_TEXT the clip box gives the page in device pixels, and every size below is taken from
  // it.
  dc->GetClipBox(&page);
  const int H = page.Height(), W = page.Width();
  const BYTE charSet = props.GetCharSet();
  // For example, a page 4800 high gives a title font of 133 and a legend font of 0.8 × 133 = 106.
  titleFont.CreateFont(H / 36, 0, 0, 0, FW_BOLD, 0, 0, 0, charSet, 0, 0, 0, 0, "Arial");
  legendFont.CreateFont(static_cast<int>(0.8 * (H / 36)), 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, 0, "Arial");

  // Title.
  dc->SelectObject(&titleFont);
  dc->SetTextColor(0x000000);
  CRect title(page.left, page.top, page.right, page.top + H / 36);
  dc->DrawText(GetDefaultText(54), -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

  // Grid of square divisions, centred.
  const int shown = GetTimeStepScale().m_nCurrentStep > 0 ? GetTimeStepScale().m_nCurrentStep : 10;
  // The grid is g high and shown × g/10 wide, so each division is square. With H = 4800 and 10
  // divisions, g = 3360 and the grid is square.
  const int g = static_cast<int>(0.7 * H);
  const int left = (page.left + page.right) / 2 - shown * g / 20;
  const int right = left + shown * g / 10;
  const int top = title.bottom + H / 50;
  const int bottom = top + g;
  {
    CPen gridPen(PS_SOLID, 2, 0xC0C0C0);
    kvp::DcSelect pen(dc, &gridPen);
    // Only the inner lines are drawn; the frame drawn later covers the edges.
    const int step = (right - left) / shown;
    for (int k = 1; k < shown; ++k) {
      dc->MoveTo(left + k * step, top);
      dc->LineTo(left + k * step, bottom);
    }
    // Nine horizontal lines cut the height into ten rows of g/10.
    for (int k = 1; k <= 9; ++k) {
      dc->MoveTo(left, top + k * g / 10);
      dc->LineTo(right, top + k * g / 10);
    }
  }

  // Bands, level lines, saved signals and traces are drawn in this order, so each later element
  // lies on top of the earlier ones, and the frame is drawn over all of them.
  PrintLimitBands(dc, left, top, right, bottom);
  PrintLevelLines(dc, left, top, right, bottom);
  PrintSavedSignals(dc, left, top, right, bottom);
  PrintTraces(dc, left, top, right, bottom);

  {
    CPen framePen(PS_SOLID, 5, 0x000000);
    kvp::DcSelect pen(dc, &framePen);
    // The hollow brush makes Rectangle draw only the frame, leaving the chart inside it visible.
    kvp::DcSelect brush(dc->m_hDC, GetStockObject(HOLLOW_BRUSH));
    dc->Rectangle(left, top, right, bottom);
  }

  // Legend.
  dc->SelectObject(&legendFont);
  int y = bottom + H / 40;
  const int lineHeight = H / 34;
  auto line = [&](COLORREF color, const char* letter, const CString& perDiv, const CString& timePerDiv,
                  const CString* name) {
    dc->SetTextColor(color);
    int x = left;
    CRect r(x, y, page.right, y + lineHeight);
    dc->DrawText(letter, -1, &r, DT_SINGLELINE | DT_NOCLIP);
    // The columns sit at fixed page fractions: the letter, then volts per division at W/20, then
    // time per division at W/13 past that.
    x += W / 20;
    r.left = x;
    dc->DrawText(perDiv, &r, DT_SINGLELINE | DT_NOCLIP);
    x += W / 13;
    r.left = x;
    dc->DrawText(timePerDiv, &r, DT_SINGLELINE | DT_NOCLIP);
    if (name) {
      x += W / 13;
      CRect rest(x, y, right, y + lineHeight);
      CString text = *name;
      // The name is right-aligned up to the grid's right edge and shortened with an ellipsis when
      // it does not fit.
      dc->DrawText(text, &rest, DT_SINGLELINE | DT_RIGHT | DT_PATH_ELLIPSIS);
    }
    y += lineHeight;
  };
  // "~" marks AC coupling (0), for the live channels and the saved signals alike: the signal file
  // stores the channel's coupling as it is.
  auto perDivText = [](int coupling, const CString& value) {
    CString text;
    text.Format(coupling == 0 ? "~%s/div" : "%s/div", value.GetString());
    return text;
  };
  // Channel lines appear only once the props are initialised and the channel's mode is 1.
  if (props.m_bInitialized) {
    for (int ch = 0; ch < 2; ++ch) {
      const CChannelProps& c = props.m_Channels[ch];
      if (c.m_nModeEnable != 1) continue;
      line(GetSchemeColor(ch), GetChannelText(ch), perDivText(c.m_nCoupling, props.FormatVoltsPerDiv(ch)),
           props.FormatTimePerDiv(), nullptr);
    }
  }
  static const char* const kLetters[4] = {"C", "D", "E", "F"};
  CSavedScope* scopes = GetSavedScopes();
  for (int s = 0; s < kSavedScopeSlots; ++s) {
    const CSavedScope& scope = scopes[s];
    if (scope.m_bEmpty) continue;
    const CString timePerDiv = FormatSavedScopeTimePerDiv(scope);
    // Each slot's signals are listed by kind, 2s first and then 2s + 1; only the first kind
    // carries the scope's name.
    for (int kind = 2 * s; kind <= 2 * s + 1; ++kind) {
      for (INT_PTR k = 0; k < scope.m_Signals.GetSize(); ++k) {
        const CSavedSignal* signal = scope.m_Signals[k];
        if (!signal || signal->m_nKind != kind) continue;
        // Kinds 0..3 get a letter from the table; any other kind prints "Err".
        const char* letter = kind >= 0 && kind < 4 ? kLetters[kind] : "Err";
        line(GetSchemeColor(30 + kind), letter, perDivText(signal->m_nCoupling, FormatSavedSignalPerDiv(*signal)),
             timePerDiv, kind % 2 == 0 ? &scope.m_strName : nullptr);
      }
    }
  }
}

void COscChartWnd::PrintLimitBands(CDC* dc, int left, int top, int right, int bottom) {
  const RECT grid{left, top, right, bottom};
  const Axes axes = Axes::Fitted(grid);
  // The hatch step on paper is 30.
  chartdraw::DrawLimitBands(dc, grid, 30, &axes);
}

void COscChartWnd::PrintLevelLines(CDC* dc, int left, int top, int right, int bottom) {
  const RECT grid{left, top, right, bottom};
  const Axes axes = Axes::Fitted(grid);
  const int g = bottom - top;
  GlobalProps& props = GetGlobalProps();
  CFont labelFont;
  labelFont.CreateFont(-(g / 45), 0, 0, 0, FW_NORMAL, 0, 0, 0, props.GetCharSet(), 0, 0, 0, 0, "Arial");
  kvp::DcSelect font(dc, &labelFont);
  for (int i = 0; i < GlobalProps::TRACE_STYLE_COUNT; ++i) {
    const CTraceStyle& record = props.TraceStyle(i);
    // Kind-2 records are not printed as level lines.
    if (record.Kind() == 2 || !record.IsShown()) continue;
    const CScale* axis = axes.Map(record.m_pScale);
    if (!axis || !IsValueInScaleRange(*axis, record.m_dValue)) continue;
    const int y = axis->ValueToPixel(record.m_dValue);
    CPen pen(PS_SOLID, 1, record.m_crColor);
    CBrush fill(record.m_crColor);
    // The mark sits just left of the grid, g/45 high, with its top g/90 above the line.
    const CRect mark(left - g / 40, y - g / 90, left, y - g / 90 + g / 45);
    {
      kvp::DcSelect selPen(dc, &pen);
      dc->MoveTo(left, y);
      dc->LineTo(right, y);
      kvp::DcSelect selBrush(dc, &fill);
      // The mark is outlined with the stock black pen and filled with the record's colour.
      selPen.Select(::GetStockObject(BLACK_PEN));
      DrawThumbShape(3, mark.left, mark.top, mark.right, mark.bottom, dc);
    }
    CRect label = mark;
    // The label box is the mark's box moved up by one mark height, so the name sits above the
    // mark.
    label.OffsetRect(0, -mark.Height());
    kvp::DcTextColor color(dc, record.m_crColor);
    CString name = record.m_strName;
    dc->DrawText(name, &label, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
  }
}

void COscChartWnd::PrintSavedSignals(CDC* dc, int left, int top, int right, int bottom) {
  const RECT grid{left, top, right, bottom};
  // A 3-pixel pen, with every y clamped into the grid.
  chartdraw::DrawSavedSignals(dc, grid, Axes::Fitted(grid), 3, true);
}

void COscChartWnd::PrintTraces(CDC* dc, int left, int top, int right, int bottom) {
  const RECT grid{left, top, right, bottom};
  {
    // A signal beyond the shown range (a channel moved off the middle, a small volts per division)
    // stops at the grid's edge, as in the chart window, instead of running over the title and the
    // legend.
    kvp::DcState clipped(dc);
    // The clip region is restored when `clipped` goes out of scope, so the engine speed below is
    // not clipped.
    dc->IntersectClipRect(&grid);
    // Ticks 0 and 0 select the whole visible window.
    chartdraw::DrawTraces(dc, 0, 0, Axes::Fitted(grid), 3);
  }
  // The engine speed is printed only in engine mode and while no recording is running.
  if (GetMotortesterDevice()->GetEngineModeFlag() && !scope::GetScopeState().ScopeRecording.load()) {
    CFont font;
    const int h = bottom - top;
    font.CreateFont(-(h / 20), 0, 0, 0, FW_BOLD, 0, 0, 0, GetGlobalProps().GetCharSet(), 0, 0, 0, 0, "Arial");
    chartdraw::DrawEngineSpeed(dc, grid, &font);
  }
}
