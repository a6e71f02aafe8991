// Drawing the queue's items and printing the report.
#include <ui/print/PrintHeaderDlg.h>
#include <ui/print/PrintItemType.h>
#include <ui/print/PrintQueue.h>

#include <core/GlobalProps.h>
#include <core/NoValueMarks.h>
#include <core/NumberFormat.h>
#include <core/TextIds.h>

#include <platform/afxfile.h>
#include <platform/afxwin.h>
#include <platform/dcscope.h>
#include <platform/print.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char* T(int id) { return GetGlobalProps().GetText(id); }

// Truncates toward zero: 850.9 gives 850 and -1.5 gives -1.
int Whole(double v) { return static_cast<int>(std::trunc(v)); }

// The parts of the engine-tester lines. A value that holds its no-value mark prints as the panel
// shows it, "---" with its unit, never the mark as a number.

// `value` with one decimal, or "--- " (the dash and the space before its unit) when it holds `mark`.
CString DecimalOr(double value, double mark) {
  CString s;
  // The comparison is exact, so the caller must store the mark itself and not a computed value
  // near it.
  if (value == mark)
    s = "--- ";
  else
    s.Format("%.1f", value);
  return s;
}

// "T = 20 C (68 F)" with the degree signs; "T = --- C (--- F)" without a temperature.
CString TemperaturePart(double celsius) {
  if (celsius == novalue::kTemperature)
    return CString("T = --- \xB0"
                   "C (--- \xB0"
                   "F)");
  const int t = Whole(celsius);
  // The whole degrees Fahrenheit of the printed whole degrees Celsius: t * 9 / 5 + 32 taken as a
  // real number and then truncated. (t * 9 + 160) / 5 is that number with one truncation at the end;
  // t * 9 / 5 + 32 would truncate before adding 32 and print -1 C as 31 F instead of 30 F.
  const int f = (t * 9 + 160) / 5;
  CString s;
  s.Format(
      "T = %d \xB0"
      "C (%d \xB0"
      "F)",
      t, f);
  return s;
}

// "Speed = 850 RPM"; "Speed = --- RPM" without a speed.
CString SpeedPart(double speed) {
  CString s;
  if (speed == novalue::kSpeed)
    s.Format("%s = --- %s", T(kTextSpeed), T(kTextRpm));
  else
    s.Format("%s = %d %s", T(kTextSpeed), Whole(speed), T(kTextRpm));
  return s;
}

// "Advance = 12.3" and the degree text; "Advance = --- " and the degree text without an advance
// (the preinjection alike).
CString AdvancePart(int name, double advance) {
  CString s;
  // A value runs straight into the degree text; only the mark brings its own space.
  s.Format("%s = %s%s", T(name), DecimalOr(advance, novalue::kAdvance).GetString(), T(kTextCrankDegrees));
  return s;
}

// "Dwell Angle = 45.0%"; "Dwell Angle = --- %" without a dwell angle.
CString DwellPart(double dwell) {
  CString s;
  s.Format("%s = %s%%", T(kTextDwellAngleReading), DecimalOr(dwell, novalue::kDwell).GetString());
  return s;
}

// The voltage of types 6 to 9: engineering prefix, one decimal, no unit; "--- " (the dash and
// the space before the unit) for a cylinder that holds the no-value mark.
CString HighVoltage(double v) {
  CString s;
  // Any value other than the exact mark goes through the engineering prefix with one decimal, and
  // the caller appends the V.
  if (v == novalue::kHighVoltage)
    s = "--- ";
  else
    FormatScaledValue(s, v, GetEngineeringExponent(v), 1, FALSE);
  return s;
}

// One reading of a meter line with the AC mark; "--- V" (no mark) for a reading that holds the
// no-value mark.
CString ReadingPart(double value, double noValue, LPCSTR unit, int decimals, LPCSTR mark) {
  CString s;
  if (value == noValue)
    s.Format("--- %s", unit);
  else
    s.Format("%s%s", CPrintQueue::ReadingText(value, unit, decimals).GetString(), mark);
  return s;
}

// "U = ..." or "I = ..." with the mark, optionally with the minimum and maximum.
CString MeterLine(LPCSTR symbol, double reading, double minimum, double maximum, bool ac, bool minMax, LPCSTR unit,
                  int decimals, double noValue) {
  // The AC mark goes after every reading on the line, the minimum and the maximum included.
  const char* mark = ac ? "~" : "";
  CString line;
  const CString r = ReadingPart(reading, noValue, unit, decimals, mark);
  if (minMax) {
    // minMax adds the two extra readings in brackets, and each is checked against the no-value
    // mark on its own.
    line.Format("%s = %s  ( min %s  max %s )", symbol, r.GetString(),
                ReadingPart(minimum, noValue, unit, decimals, mark).GetString(),
                ReadingPart(maximum, noValue, unit, decimals, mark).GetString());
  } else {
    line.Format("%s = %s", symbol, r.GetString());
  }
  return line;
}

CFont* MakeFont(CFont& font, int height, int weight, LPCSTR face) {
  font.CreateFont(height, 0, 0, 0, weight, 0, 0, 0, GetGlobalProps().GetCharSet(), OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  // Returns the font passed in, so the call can be nested inside SelectObject or DcSelect.
  return &font;
}

}  // namespace

CString CPrintQueue::ReadingText(double value, LPCSTR unit, int decimals) {
  CString out;
  // Magnitudes below 1 go through FormatValue with the unit. Larger ones get an
  // engineering-prefixed number with `decimals` decimals, and the unit is appended after it.
  if (std::fabs(value) < 1.0) {
    FormatValue(out, value, unit, 0, TRUE);
  } else {
    FormatScaledValue(out, value, GetEngineeringExponent(value), decimals, FALSE);
    out += unit;
  }
  return out;
}

// Builds the title and up to two lines for one item, and returns false only for an unknown type,
// which DrawItem then skips. A non-empty state text replaces the measurement line for the meter,
// resistance, high-voltage and leak types.
bool CPrintQueue::ItemTexts(const CPrintItemData& d, CString& title, CString& line1, CString& line2) {
  title.Empty();
  line1.Empty();
  line2.Empty();
  switch (d.GetType()) {
    case kPrintItemVoltage:
    case kPrintItemCurrent: {
      const bool volts = d.GetType() == kPrintItemVoltage;
      title = T(volts ? kTextVoltageMeasure : kTextCurrentMeasure);
      if (!d.GetState().IsEmpty()) {
        line1 = d.GetState();
        return true;
      }
      line1 = MeterLine(volts ? "U" : "I", d.Value(1), d.Value(2), d.Value(3), d.Value(4) != 0.0, d.Value(5) != 0.0,
                        volts ? "V" : "A", 3, volts ? novalue::kVoltage : novalue::kCurrent);
      return true;
    }
    case kPrintItemResistance:
      title = T(kTextResistanceMeasure);
      if (!d.GetState().IsEmpty()) {
        line1 = d.GetState();
        return true;
      }
      // No unit goes to ReadingText here; DrawItem adds the ohm sign in the Symbol face after this
      // text.
      line1.Format("R = %s", ReadingText(d.Value(1), "", 1).GetString());
      return true;
    case kPrintItemVoltCurrent: {
      title = T(kTextVoltageCurrentMeasure);
      // Unlike the single meter types, the AC and min/max switches come from the two numbers and
      // apply to both lines.
      const bool ac = d.Number(1) != 0, minMax = d.Number(2) != 0;
      line1 = MeterLine("U", d.Value(1), d.Value(2), d.Value(3), ac, minMax, "V", 1, novalue::kVoltage);
      line2 = MeterLine("I", d.Value(4), d.Value(5), d.Value(6), ac, minMax, "A", 1, novalue::kCurrent);
      return true;
    }
    case kPrintItemAdvance:
    case kPrintItemPreinjection: {
      const bool advance = d.GetType() == kPrintItemAdvance;
      title = T(advance ? kTextAdvanceMeasure : kTextPreinjectionMeasure);
      line1.Format("%s     %s     %s", AdvancePart(advance ? kTextAdvance : kTextPreinjection, d.Value(1)).GetString(),
                   TemperaturePart(d.Value(2)).GetString(), SpeedPart(d.Value(3)).GetString());
      return true;
    }
    case kPrintItemDwell:
      title = T(kTextDwellAngleMeasure);
      line1.Format("%s     %s     %s", DwellPart(d.Value(1)).GetString(), TemperaturePart(d.Value(2)).GetString(),
                   SpeedPart(d.Value(3)).GetString());
      return true;
    case kPrintItemOneCylinder:
    case kPrintItemSelectedCylinder:
      title = T(d.GetType() == kPrintItemOneCylinder ? kTextHighVoltageOneCylinderMeasure
                                                     : kTextHighVoltageSelectedCylinderMeasure);
      if (!d.GetState().IsEmpty()) {
        line1 = d.GetState();
        return true;
      }
      line1.Format("U = %sV     %s", HighVoltage(d.Value(1)).GetString(), SpeedPart(d.Value(2)).GetString());
      return true;
    case kPrintItemDoubleCoil:
      title = T(kTextHighVoltageDoubleCoilMeasure);
      if (!d.GetState().IsEmpty()) {
        line1 = d.GetState();
        return true;
      }
      line1.Format("U1 = %sV    U2 = %sV    %s", HighVoltage(d.Value(1)).GetString(),
                   HighVoltage(d.Value(2)).GetString(), SpeedPart(d.Value(3)).GetString());
      return true;
    case kPrintItemAllCylinders: {
      title = T(kTextHighVoltageAllCylindersMeasure);
      if (!d.GetState().IsEmpty()) {
        line1 = d.GetState();
        return true;
      }
      // The cylinders the panel showed: number 1 counts them (1 to 4); any other count, all four.
      int count = d.Number(1);
      // A count of 0 or 7 prints four cylinders, and a count of 2 prints the first two.
      if (count < 1 || count > 4) count = 4;
      for (int i = 0; i < count; ++i) {
        CString part;
        // This relies on the ordinal text ids being consecutive, starting at kTextOrdinalFirst.
        part.Format(i == 0 ? "%s = %sV" : "    %s = %sV", T(kTextOrdinalFirst + i),
                    HighVoltage(d.Value(i + 1)).GetString());
        line1 += part;
      }
      // The speed is always read from slot 5, after the four cylinder slots, whatever the count.
      line1 += "   " + SpeedPart(d.Value(5));
      return true;
    }
    case kPrintItemThermometer:
      title = T(kTextTemperatureMeasure);
      line1.Format("%s     %s", TemperaturePart(d.Value(1)).GetString(), SpeedPart(d.Value(2)).GetString());
      return true;
    case kPrintItemLeakCheck: {
      title = T(kTextLeakCylindersMeasure);
      if (!d.GetState().IsEmpty()) {
        line1 = d.GetState();
        return true;
      }
      // "1 = 97.5%    2 = ..."; a cylinder without a measured result "1 = --- %".
      const int count = d.Number(1);
      // A count outside 3 to 6 leaves line1 empty, so only the title prints.
      if (count >= 3 && count <= 6) {
        for (int i = 1; i <= count; ++i) {
          CString part;
          part.Format("%s%d = %s%%", i == 1 ? "" : "    ", i, DecimalOr(d.Value(i), novalue::kLeak).GetString());
          line1 += part;
        }
      }
      return true;
    }
    default:
      return false;
  }
}

// Draws downwards from y: the title, the value line, the second line for volt-current, the wrapped
// comment and the leak notice. PrintReport reserves the height that GetItemHeight measures with
// the same f, so any line added or dropped here needs the same change there.
void CPrintQueue::DrawItem(CDC* dc, CPrintQueueItem* item, int y, RECT page, int f) {
  if (!item || !item->data) return;
  CString title, line1, line2;
  if (!ItemTexts(*item->data, title, line1, line2)) return;
  const int type = item->data->GetType();
  CFont arial, symbol;
  kvp::DcSelect selectFont(dc, MakeFont(arial, f, FW_NORMAL, "Arial"));
  MakeFont(symbol, f, FW_NORMAL, "Symbol");
  // With the report's negative f, lh and gap are negative, so each OffsetRect by lh moves one line
  // down the page; f = -43 gives lh = -68 and gap = -45.
  const int lh = static_cast<int>(f * 1.6);
  const int gap = f * 64 / 60;

  CRect r(page.left, y, page.right, y + lh);
  dc->DrawText(title, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
  r.OffsetRect(0, lh);
  if (type == kPrintItemResistance && item->data->GetState().IsEmpty()) {
    // The text and the ohm sign (the Symbol face's "W") stand centred together as one line.
    dc->SelectObject(&symbol);
    // The ohm sign's width is measured in the Symbol face and the text's width in Arial, with each
    // font selected for its own measurement.
    const int wO = dc->GetTextExtent("W", 1).cx;
    dc->SelectObject(&arial);
    const int wR = dc->GetTextExtent(line1).cx;
    // The text is centred in a box narrowed by the sign's width, and the sign is centred in a box
    // that starts one text width in.
    CRect text(page.left, r.top, page.right - wO, r.top + lh);
    dc->DrawText(line1, &text, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    dc->SelectObject(&symbol);
    CRect ohm(page.left + wR, r.top, page.right, r.top + lh);
    dc->DrawText("W", &ohm, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    // Arial is selected again because the later lines are drawn with it.
    dc->SelectObject(&arial);
  } else {
    dc->DrawText(line1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
  }
  if (type == kPrintItemVoltCurrent) {
    r.OffsetRect(0, lh);
    dc->DrawText(line2, &r, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
  }
  const CString comment = item->data->GetComment();
  if (!comment.IsEmpty()) {
    r.OffsetRect(0, lh);
    const int fifth = (page.right - page.left) / 5;
    // The label box ends at one fifth of the page width, and the comment starts a sixtieth of the
    // width after that.
    CRect label(page.left, r.top, fifth, r.bottom);
    dc->DrawText(T(kTextComment), &label, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    r.left = fifth + (page.right - page.left) / 60;
    r.right = page.right;
    // DT_CALCRECT only measures: it sets the box's bottom to the wrapped height and may pull in
    // its right edge, so right is reset before the real draw.
    dc->DrawText(comment, &r, DT_CALCRECT | kWrapped);
    r.right = page.right;
    dc->DrawText(comment, &r, kWrapped | DT_NOCLIP);
  }
  if (type == kPrintItemLeakCheck) {
    CString notice;
    notice.Format("%s %s", T(kTextNotice), T(kTextDifferentialOnlyNotice));
    // The notice starts gap below the bottom of the last box drawn, then takes the same
    // measure-and-reset steps.
    CRect n(page.left, r.bottom + gap, page.right, r.bottom + gap + lh);
    dc->DrawText(notice, &n, DT_CALCRECT | kWrapped);
    n.right = page.right;
    dc->DrawText(notice, &n, kWrapped | DT_NOCLIP);
  }
}

// Asks for the header strings when both are empty, then prints on the default printer without
// showing the print dialog. It lays out a title, a three-row header box and the items that have
// both include and queued set, and starts a new page when an item would reach the footer band.
void CPrintQueue::PrintReport() {
  if (m_strVehicle.IsEmpty() && m_strLicencePlate.IsEmpty()) {
    CPrintHeaderDlg header;
    header.DoModal();
    // The strings are taken whatever button closed the dialog; if both stay empty, the next report
    // asks again.
    m_strVehicle = header.GetVehicle();
    m_strLicencePlate = header.GetLicencePlate();
  }

  CPrintDialog printer(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION);
  // GetDefaults reads the default printer's settings without showing a dialog, and it fails when
  // there is no default printer.
  if (!printer.GetDefaults()) {
    CWnd* main = AfxGetMainWnd();
    ::MessageBox(main ? main->GetSafeHwnd() : 0, "You no default printer has been found!", "", MB_OK);
    return;
  }
  CDC dc;
  dc.Attach(printer.GetPrinterDC());
  // Logical units are 0.1 mm with y growing upwards, so the 50-unit side margins are 5 mm.
  dc.SetMapMode(MM_LOMETRIC);
  CRect box;
  dc.GetClipBox(&box);
  const int L = box.left + 50, T0 = box.top, R = box.right - 50, B = box.bottom;
  const int H = B - T0;  // negative: y grows upwards
  // For example, H = -2800 gives a row height c of -70 and a text height f of -43; a negative font
  // height asks for that character height.
  const int c = H / 40;
  const int f = H / 64;

  if (dc.StartDoc("Dravix Scope") <= 0) {
    dc.DeleteDC();
    return;
  }
  dc.StartPage();
  CFont titleFont, labelFont, valueFont;
  MakeFont(titleFont, H / 45, FW_NORMAL, "Arial");
  MakeFont(labelFont, H / 62, FW_NORMAL, "Arial");
  MakeFont(valueFont, H / 62, FW_BOLD, "Arial");
  CFont* oldFont = dc.SelectObject(&titleFont);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));

  const char* kTitle = "Dravix Scope Report";
  // cy is the title's positive text height, so the box runs from T0 down to T0 - cy.
  const int cy = dc.GetTextExtent(kTitle, static_cast<int>(std::strlen(kTitle))).cy;
  CRect title(L, T0, R, T0 - cy);
  dc.DrawText(kTitle, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

  // The header box: three rows, labels left of the divider, values right of it.
  const int y0 = T0 - cy - 50;
  const int xs = (R - L) / 3;
  // The null brush leaves the three row rectangles outlined but not filled.
  CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
  for (int k = 0; k < 3; ++k) dc.Rectangle(L, y0 + k * c, R, y0 + (k + 1) * c);
  dc.MoveTo(xs, y0);
  dc.LineTo(xs, y0 + 3 * c);
  const int labels[3] = {kTextVehicle, kTextLicencePlate, kTextDateAndTime};
  // The # flag drops the leading zeros of the day and the hour.
  const CString date = CTime::GetCurrentTime().Format("%#d.%m.%Y  %#H:%M");
  const CString values[3] = {m_strVehicle, m_strLicencePlate, date};
  for (int k = 0; k < 3; ++k) {
    dc.SelectObject(&labelFont);
    // Labels end 20 units to the left of the divider, and values begin 20 units to the right of
    // it.
    CRect label(L, y0 + k * c, xs - 20, y0 + (k + 1) * c);
    dc.DrawText(T(labels[k]), &label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(&valueFont);
    CRect value(xs + 20, y0 + k * c, R, y0 + (k + 1) * c);
    // The vehicle and the plate are cut with an ellipsis when they are too long; the date row is
    // not.
    dc.DrawText(values[k], &value, DT_LEFT | DT_VCENTER | DT_SINGLELINE | (k < 2 ? DT_WORD_ELLIPSIS : 0u));
  }

  CPen dashed(PS_DASH, 1, RGB(0, 0, 0));
  CPen* oldPen = dc.SelectObject(&dashed);
  // One empty row is left below the header box, and the dashed rule there appears only when
  // something is queued.
  int y = y0 + 4 * c;
  if (CountFilled() > 0) {
    dc.MoveTo(L, y);
    dc.LineTo(R, y);
  }
  int pageNumber = 1;
  y -= 20;
  // Captures pageNumber by reference, so it prints the number of the page being ended.
  auto footer = [&] {
    dc.SelectObject(&labelFont);
    CString number;
    number.Format("%d", pageNumber);
    CRect band(L, B - c, R, B);
    dc.DrawText(number, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  const CRect page(L, T0, R, B);
  const int count = CountFilled();
  for (int i = 0; i < count; ++i) {
    CPrintQueueItem* item = GetItem(i);
    if (!item || !item->data || !item->include || !item->queued) continue;
    const int h = GetItemHeight(&dc, item, R - L, f);
    // Compares distances from the top: y = -2500, h = 150, B = -2800 and c = -70 give 2650 against
    // 2730, so the item still fits.
    if (std::abs(y) + h > std::abs(B) - std::abs(c)) {
      footer();
      ++pageNumber;
      dc.EndPage();
      dc.StartPage();
      // The dashed pen is selected again for the rule across the top of the new page.
      dc.SelectObject(&dashed);
      dc.MoveTo(L, T0);
      dc.LineTo(R, T0);
      DrawItem(&dc, item, T0 - 20, page, f);
      // The item is drawn 20 units below the top rule, and y moves past it plus a 30-unit gap; the
      // separator below lies halfway into that gap.
      y = T0 - 20 - h - 30;
    } else {
      DrawItem(&dc, item, y, page, f);
      y = y - h - 30;
    }
    dc.MoveTo(L, y + 15);
    dc.LineTo(R, y + 15);
  }
  footer();
  // The pen, brush and font are put back before the page and the document end, and DeleteDC frees
  // the printer DC attached above.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldFont);
  dc.EndPage();
  dc.EndDoc();
  dc.DeleteDC();
}
