/*
 * Draws the faces of the control panel's spinners and buttons, taking their texts from the owner's
 * button values, the global properties and the scope state. The spinner Draw puts a value box with
 * a caption above it, or for the two channel position spinners only the "Pos." label and the
 * channel name. The button Draw draws a symbol for the edge, file and dock buttons and a dot for
 * the record button. Every other button's text is split at '\n', and each line gets an equal band
 * of the face, in a font shrunk until all lines fit. The pen and brushes of the value box are
 * members made on the first draw and reused by every later one.
 */
#include <scope/pane/PanelFaces.h>

#include <scope/ScopeState.h>
#include <scope/pane/PanelControlIds.h>
#include <scope/pane/EdgeSymbol.h>

#include <core/ColorScheme.h>
#include <core/DrawHelpers.h>
#include <core/GlobalProps.h>
#include <core/MeasureType.h>
#include <core/NumberFormat.h>

#include <platform/dcscope.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace scope {
namespace {

using Ids = PanelControlIds;

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2; every pixel offset and spinner list
// index below goes through it.
int Trunc(double x) { return static_cast<int>(x); }

}  // namespace

// Source kinds 1 and 3 (Ch B and Ch B-A in FaceText's order) take scheme colour 5, the colour Ch
// B's buttons use; every other kind takes Ch A's colour 4.
COLORREF CPanelFaces::TriggerColour() {
  const int source = GetGlobalProps().m_nTriggerSourceKind;
  return GetSchemeColor(source == 1 || source == 3 ? 5 : 4);
}

// The '\n' in a returned text starts a new line of the face, and Draw gives each line its own
// band; an unknown id gives an empty face.
CString CPanelFaces::FaceText(int id) const {
  static const char* const kModes[3] = {"Trig", "Auto", "Single"};
  static const char* const kSources[4] = {"Ch A", "Ch B", "Ch A-B", "Ch B-A"};
  static const char* const kZoom[4] = {"1x", "2.5x", "5x", "0.5x"};
  static const char* const kInvert[4] = {"Inv A", "Inv B", "Inv AB", "NoInv"};
  static const char* const kCyl[4] = {"1st", "2nd", "3rd", "4th"};
  const int v = m_Owner.ButtonValue(id);
  const GlobalProps& p = GetGlobalProps();
  const measure::MeasureType type = GetMeasureType().Type();
  switch (id) {
    case Ids::kTriggerMode:
      if (measure::IsExternallyTriggered(type)) return "Mode\nEXT";
      // A mode outside 0..2 still returns "Mode\n", so the face keeps two lines with the second
      // one blank.
      return v >= 0 && v <= 2 ? CString("Mode\n") + kModes[v] : CString("Mode\n");
    case Ids::kRollMode:
      return v == 1 ? "Mode\nNO Trig" : "Mode\nTrig";
    case Ids::kTriggerSource:
      // Clamping keeps stray values on the table: -1 shows "Ch A" and 5 shows "Ch B-A".
      return CString("Source\n") + kSources[std::clamp(v, 0, 3)];
    case Ids::kTriggerSensitiv:
      return v == 1 ? "Noise" : "Full";
    case Ids::kChAMode:
    case Ids::kChBMode:
      return CString(id == Ids::kChAMode ? "Ch A " : "Ch B ") + (v == 1 ? "=" : "~");
    case Ids::kChAOnOff:
    case Ids::kChBOnOff: {
      const int ch = id == Ids::kChAOnOff ? 0 : 1;
      const CString name = ch == 0 ? "Ch A\n" : "Ch B\n";
      // On the engine-tester path the second line names the probe chosen for the channel instead
      // of On or Off.
      if (m_Owner.EngineTesterPath()) return name + m_Owner.GetProbeName(ch);
      return name + (v == 1 ? "On" : "Off");
    }
    case Ids::kBtnRun:
      return p.m_bRunning ? "Stop" : "Run";
    case Ids::kBtnZoom:
      return CString("Zoom\n") + kZoom[std::clamp(v, 0, 3)];
    case Ids::kBtnCursor:
      return p.m_bCursorsOn ? "Cursor\nOn" : "Cursor\nOff";
    case Ids::kBtnAutoSet:
      return "AutoSet";
    case Ids::kBtnCylFirst:
    case Ids::kBtnCylSecond:
    case Ids::kBtnCylThird:
    case Ids::kBtnCylFourth:
      // Depends on the four cylinder ids being consecutive, starting at kBtnCylFirst for index 0.
      return kCyl[id - Ids::kBtnCylFirst];
    case Ids::kBtnSynchro:
      return "Sync";
    case Ids::kBtnCSave:
      return "Save";
    case Ids::kBtnCLoad:
      return "Load";
    case Ids::kBtnRecord:
      return "Rec";
    case Ids::kBtnInvert:
      return kInvert[std::clamp(static_cast<int>(scope::GetScopeState().InvertState), 0, 3)];
    default:
      return "";
  }
}

const char* CPanelFaces::SpinnerCaption(int id) {
  switch (id) {
    case Ids::kTriggerPos:
      return "Trigger pos.";
    case Ids::kTriggerLevel:
      return "Trigger level";
    case Ids::kChAScale:
      return "Ch A Scale/div";
    case Ids::kChBScale:
      return "Ch B Scale/div";
    case Ids::kTimeScale:
      return "Time scale/div";
    case Ids::kTimePos:
      return "Window pos.";
    default:
      return "";
  }
}

// Gives the value shown in a spinner's box, or an empty string when the owner has no record for
// the id.
CString CPanelFaces::SpinnerText(int id) const {
  const NumericOptionRecord* record = m_Owner.SpinnerRecord(id);
  if (!record) return "";
  const NumericOptionRecord& r = *record;
  // A reversed record counts its list from the other end: with min 0, max 10 and value 3 the index
  // is 10-(3-0)=7.
  const int index = Trunc(r.reversed ? r.max - (r.value - r.min) : r.value);
  char format[32];
  CString text;
  auto fromList = [&](const CStringArray& list) {
    // An index outside the list shows nothing, not an error.
    return index >= 0 && index < list.GetSize() ? list[index] : CString();
  };
  switch (id) {
    case Ids::kTriggerPos:
      // The format is built first: decimals 2 gives "%.2f%%", so 12.5 prints as "12.50%". Clamping
      // decimals to 0..9 keeps the format well inside 32 bytes.
      std::snprintf(format, sizeof(format), "%%.%df%%%%", std::clamp(r.decimals, 0, 9));
      text.Format(format, r.value);
      return text;
    case Ids::kTriggerLevel:
      return GetGlobalProps().FormatTriggerLevel(Trunc(r.value));
    case Ids::kChAScale:
      return fromList(m_Owner.RangeTexts(0));
    case Ids::kChBScale:
      return fromList(m_Owner.RangeTexts(1));
    case Ids::kTimeScale:
      return fromList(m_Owner.TimeTexts());
    case Ids::kTimePos:
      // With decimals 1 the format is "%.1fdiv", and a value of 3 prints as "3.0div".
      std::snprintf(format, sizeof(format), "%%.%dfdiv", std::clamp(r.decimals, 0, 9));
      text.Format(format, r.value);
      return text;
    default:
      return "";
  }
}

void CPanelFaces::Draw(CDC* dc, RECT* client, NumericOptionRecord* record, CRepeatCtrl* control) {
  if (!dc || !client || !control) return;
  const int id = control->GetDlgCtrlID();
  const CRect area(*client);
  const bool enabled = record->enabled != 0;
  dc->SetBkMode(TRANSPARENT);
  if (id == Ids::kChAPos || id == Ids::kChBPos) {
    // "Pos." and the channel name in the left half of the middle three fifths.
    const COLORREF colour = GetSchemeColor(id == Ids::kChAPos ? 4 : 5);
    dc->SetTextColor(enabled ? colour : AdjustColor(colour, 100));
    kvp::DcSelect font(dc, &m_Owner.Font(3));
    // For a height of 100, band is 20: "Pos." fills 20..50 and the channel name fills 50..80 below
    // it.
    const int band = area.Height() / 5;
    CRect top(area.left, area.top + band, area.left + area.Width() / 2, area.top + 2 * band + band / 2);
    CRect bottom(top.left, top.bottom, top.right, area.top + 4 * band);
    dc->DrawText("Pos.", &top, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->DrawText(id == Ids::kChAPos ? "Ch A" : "Ch B", &bottom, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  // The trigger position and the time spinners get a box from 25% to 75% of the width; the others
  // get one from 5% to 65%.
  const bool wide = id == Ids::kTriggerPos || id == Ids::kTimeScale || id == Ids::kTimePos;
  const double from = wide ? 0.25 : 0.05;
  const double to = wide ? 0.75 : 0.65;
  // The box starts 40% down and is 48% of the height tall: a 200x50 narrow spinner gets x 10..130
  // and y 20..44.
  CRect box(area.left + Trunc(area.Width() * from), area.top + Trunc(area.Height() * 0.40),
            area.left + Trunc(area.Width() * to), 0);
  box.bottom = box.top + Trunc(area.Height() * 0.48);
  // Created only while no handle exists, so later draws reuse these objects even if the scheme
  // colours change.
  if (!m_boxPen.GetSafeHandle()) m_boxPen.CreatePen(PS_SOLID, 1, GetSchemeColor(17));
  if (!m_boxBrush.GetSafeHandle()) m_boxBrush.CreateSolidBrush(GetSchemeColor(16));
  if (!m_boxDisabledBrush.GetSafeHandle()) m_boxDisabledBrush.CreateSolidBrush(AdjustColor(GetSchemeColor(16), -50));
  {
    // The braces end the pen and brush selections once the box is drawn, before any text.
    kvp::DcSelect pen(dc, &m_boxPen);
    kvp::DcSelect brush(dc, enabled ? &m_boxBrush : &m_boxDisabledBrush);
    dc->Rectangle(&box);
  }

  kvp::DcSelect font(dc, &m_Owner.Font(4));
  dc->SetTextColor(enabled ? RGB(0, 0, 0) : RGB(0x80, 0x80, 0x80));
  CRect valueRect = box;
  // The value is right-aligned 10 pixels in from the box's right edge.
  valueRect.right -= 10;
  dc->DrawText(SpinnerText(id), &valueRect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);

  COLORREF captionColour = GetSchemeColor(18);
  if (id == Ids::kChAScale) captionColour = GetSchemeColor(4);
  if (id == Ids::kChBScale) captionColour = GetSchemeColor(5);
  dc->SetTextColor(enabled ? captionColour : AdjustColor(captionColour, 100));
  // The caption switches the same font selection over to font 1.
  font.Select(&m_Owner.Font(1));
  // A narrow caption starts above the box's left edge, while a wide caption spans the whole area
  // centred; both stop at the box's top.
  CRect caption(area.left + Trunc(area.Width() * from), area.top, area.right, box.top);
  if (wide) caption = CRect(area.left, area.top, area.right, box.top);
  dc->DrawText(SpinnerCaption(id), &caption, (wide ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
}

namespace {

// Splits at each '\n': "a\nb" gives two lines, a trailing '\n' adds an empty last line, and an
// empty text gives one empty line.
std::vector<CString> SplitLines(const CString& text) {
  std::vector<CString> lines;
  int start = 0;
  for (int i = 0; i <= text.GetLength(); ++i) {
    if (i == text.GetLength() || text[i] == '\n') {
      lines.push_back(text.Mid(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

// Where a face's text may go: the content the button hands over, which keeps 4 pixels inside the
// face's rounded outline on every side, taken up and down to 1 pixel inside the outline. The
// faces of a small panel (the coupling buttons above all) are too low for a line in the content.
CRect TextRoom(const CRect& content) {
  // Growing by 3 on top and bottom turns a 14-pixel-high content into a 20-pixel room of the same
  // width.
  CRect room = content;
  room.InflateRect(0, 3);
  return room;
}

// Selects into the DC, through `selected`, a font in which every line fits its band of `room`
// (the room's height shared out among the lines; a line's letters take the font's character
// height, the cell's leading above them is blank) and the room's width: the face's own font when
// it fits, else the same font made smaller, its height scaled by the room, then lowered until the
// lines fit (6 pixels at least). `smaller` holds the made font; declared before `selected`, it
// outlives the selection.
void SelectFittingFont(CDC* dc, CFont& font, const std::vector<CString>& lines, const CRect& room, CFont& smaller,
                       kvp::DcSelect& selected) {
  selected.Select(&font);
  // Counting an empty list as one line avoids a division by zero.
  const int n = std::max<int>(1, static_cast<int>(lines.size()));
  const int band = room.Height() / n;
  const int width = room.Width();
  auto needed = [&] {
    CSize size(0, 0);
    for (const CString& line : lines) size.cx = std::max(size.cx, dc->GetTextExtent(line).cx);
    TEXTMETRIC tm{};
    // The room a line needs in height is the character height, without the internal leading.
    if (dc->GetTextMetrics(&tm)) size.cy = tm.tmHeight - tm.tmInternalLeading;
    return size;
  };
  CSize need = needed();
  LOGFONT lf{};
  // The face's own font stays selected when it already fits, when the room has no area, or when
  // its LOGFONT cannot be read.
  if ((need.cy <= band && need.cx <= width) || band <= 0 || width <= 0 || !font.GetLogFont(&lf)) return;
  // Uses the magnitude, whether the face font's height is given as a cell height (positive) or a
  // character height (negative).
  const int full = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  // With band 12, needed height 16, width 60 and needed width 40, scale is min(0.75, 1.5) = 0.75,
  // so a 16-pixel font starts the search at 12.
  const double scale = std::min(static_cast<double>(band) / std::max<LONG>(1, need.cy),
                                static_cast<double>(width) / std::max<LONG>(1, need.cx));
  // The start is never above the full height and never below 6, and each failed try lowers it by
  // one pixel.
  for (int height = std::max(6, Trunc(full * std::min(1.0, scale)));; --height) {
    selected.Select(&font);  // never delete the font the DC holds
    smaller.DeleteObject();
    lf.lfHeight = -height;
    // If a font cannot be made, the face font stays selected and the text is drawn in it.
    if (!smaller.CreateFontIndirect(&lf)) {
      selected.Select(&font);
      return;
    }
    selected.Select(&smaller);
    need = needed();
    // At 6 pixels the search stops even if the lines still overflow.
    if (height <= 6 || (need.cy <= band && need.cx <= width)) return;
  }
}

// The lines centred, one to each band of the room.
void DrawLines(CDC* dc, const std::vector<CString>& lines, const CRect& room) {
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    // Multiplying before dividing spreads the rounding: a 25-pixel room with 2 lines gets bands
    // 0..12 and 12..25.
    CRect band(room.left, room.top + room.Height() * i / n, room.right, room.top + room.Height() * (i + 1) / n);
    dc->DrawText(lines[i], &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

// The open, save, delete and print symbols and the dock arrow, inside the face.
void DrawSymbol(CDC* dc, int id, const CRect& face, COLORREF colour) {
  // The symbol takes a square of three fifths of the face's smaller side, at least 4: a 30x20 face
  // gets a 12x12 square around its centre.
  const int s = std::max(4, std::min(face.Width(), face.Height()) * 3 / 5);
  const CPoint c = face.CenterPoint();
  const CRect box(c.x - s / 2, c.y - s / 2, c.x + s / 2, c.y + s / 2);
  CPen pen;
  pen.CreatePen(PS_SOLID, 1, colour);
  CBrush brush;
  brush.CreateSolidBrush(colour);
  kvp::DcSelect selPen(dc, &pen);
  kvp::DcSelect selBrush(dc, &brush);
  switch (id) {
    case Ids::kBtnOpen: {  // an opening folder
      const POINT folder[6] = {{box.left, box.top + s / 4}, {box.left + s / 3, box.top + s / 4},
                               {box.left + s / 2, box.top + s / 3}, {box.right, box.top + s / 3},
                               {box.right, box.bottom}, {box.left, box.bottom}};
      dc->Polygon(folder, 6);
      break;
    }
    case Ids::kBtnSave: {  // a disk with its label
      dc->Rectangle(&box);
      // A white label is cut into the filled disk near its top.
      dc->FillSolidRect(box.left + s / 5, box.top + s / 8, s * 3 / 5, s / 3, RGB(255, 255, 255));
      break;
    }
    case Ids::kBtnDelete: {  // a cross
      // Each bar of the cross is a quadrilateral w wide, drawn from one corner of the square to
      // the opposite corner.
      const int w = std::max(1, s / 6);
      const POINT a[4] = {{box.left, box.top + w}, {box.left + w, box.top}, {box.right, box.bottom - w},
                          {box.right - w, box.bottom}};
      const POINT b[4] = {{box.right - w, box.top}, {box.right, box.top + w}, {box.left + w, box.bottom},
                          {box.left, box.bottom - w}};
      dc->Polygon(a, 4);
      dc->Polygon(b, 4);
      break;
    }
    case Ids::kBtnPrint: {  // a printer with its sheet
      dc->Rectangle(box.left, box.top + s / 3, box.right, box.bottom - s / 6);
      dc->FillSolidRect(box.left + s / 5, box.top, s * 3 / 5, s / 3, colour);
      dc->FillSolidRect(box.left + s / 5, box.bottom - s / 4, s * 3 / 5, s / 4, colour);
      break;
    }
    case Ids::kBtnDock: {  // a four-point arrow
      const int q = s / 2;
      const int t = std::max(1, s / 8);
      // Twelve points go clockwise from the top tip: each tip is q from the centre, and the
      // notches between tips are t and 2t off its axes.
      const POINT arrow[12] = {{c.x, c.y - q},     {c.x + t * 2, c.y - q / 2}, {c.x + t, c.y - t},
                               {c.x + q, c.y},     {c.x + t, c.y + t},         {c.x + t * 2, c.y + q / 2},
                               {c.x, c.y + q},     {c.x - t * 2, c.y + q / 2}, {c.x - t, c.y + t},
                               {c.x - q, c.y},     {c.x - t, c.y - t},         {c.x - t * 2, c.y - q / 2}};
      dc->Polygon(arrow, 12);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void CPanelFaces::Draw(CDC* dc, RECT* content, XPCtrlBtnData* data, CXPCtrlBtn*) {
  if (!dc || !content || !data) return;
  const int id = data->id;
  const CRect face(*content);
  const bool enabled = data->enabled != 0;
  // A disabled face passes every colour through AdjustColor with 100, as the spinners do.
  auto shade = [enabled](COLORREF c) { return enabled ? c : AdjustColor(c, 100); };
  dc->SetBkMode(TRANSPARENT);
  COLORREF colour = GetSchemeColor(13);
  switch (id) {
    case Ids::kTriggerUpDown: {
      const int source = GetGlobalProps().m_nTriggerSourceKind;
      // The edge symbol's first colour follows the same source rule as TriggerColour, and its
      // second is always scheme colour 5.
      scope::DrawEdgeSymbol(dc, face, data->value, source, shade(source == 1 || source == 3 ? GetSchemeColor(5)
                                                                                           : GetSchemeColor(4)),
                            shade(GetSchemeColor(5)));
      return;
    }
    case Ids::kBtnOpen:
    case Ids::kBtnSave:
    case Ids::kBtnDelete:
    case Ids::kBtnPrint:
    case Ids::kBtnDock:
      DrawSymbol(dc, id, face, shade(colour));
      return;
    case Ids::kTriggerSource:
      colour = TriggerColour();
      break;
    case Ids::kChAMode:
    case Ids::kChAOnOff:
      colour = GetSchemeColor(4);
      break;
    case Ids::kChBMode:
    case Ids::kChBOnOff:
      colour = GetSchemeColor(5);
      break;
    case Ids::kBtnCylFirst:
    case Ids::kBtnCylSecond:
    case Ids::kBtnCylThird:
    case Ids::kBtnCylFourth:
      // A cylinder button whose value is 1 takes a fixed colour in place of scheme colour 13.
      if (data->value == 1) colour = 0x0033FF;
      break;
    default:
      break;
  }
  // Buttons whose ids lie from kBtnCylFirst to kBtnInvert take font 2, and all others take font 1.
  const bool small = id >= Ids::kBtnCylFirst && id <= Ids::kBtnInvert;
  CFont& faceFont = m_Owner.Font(small ? 2 : 1);
  CFont smaller;
  kvp::DcSelect font(dc, &faceFont);
  if (id == Ids::kBtnRecord) {
    // The red dot in a square at the left; while recording the text is red and the dot blinks.
    const bool recording = scope::GetScopeState().ScopeRecording != 0;
    const int side = std::max(4, face.Height() * 3 / 5);
    const CRect square(face.left + 3, face.top + (face.Height() - side) / 2, face.left + 3 + side,
                       face.top + (face.Height() - side) / 2 + side);
    // While recording, the dot is drawn only in blink phase 0, so it blinks as the phase changes.
    // When not recording it is always shown.
    if (!recording || m_Owner.GetBlinkPhase() == 0) {
      CBrush red;
      red.CreateSolidBrush(0x0000FF);
      CPen pen;
      pen.CreatePen(PS_SOLID, 1, 0x0000FF);
      kvp::DcSelect selRed(dc, &red);
      kvp::DcSelect selPen(dc, &pen);
      dc->Ellipse(square.left + 1, square.top + 1, square.right - 1, square.bottom - 1);
    }
    dc->SetTextColor(recording ? 0x0000FF : shade(colour));
    // The text's room starts at the dot square's right edge, so "Rec" is centred in what is left
    // of the face.
    CRect text = TextRoom(CRect(square.right, face.top, face.right, face.bottom));
    SelectFittingFont(dc, faceFont, {CString("Rec")}, text, smaller, font);
    dc->DrawText("Rec", &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  dc->SetTextColor(shade(colour));
  // "Mode\nAuto" becomes two lines, each centred in half of the room.
  const std::vector<CString> lines = SplitLines(FaceText(id));
  const CRect room = TextRoom(face);
  SelectFittingFont(dc, faceFont, lines, room, smaller, font);
  DrawLines(dc, lines, room);
}

}  // namespace scope
