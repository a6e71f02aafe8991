/*
 * Fills a MeterPrintItem with a meter reading or a state text, offers it to the installed
 * observer, and adds it to the print queue unless the observer refuses it. It then writes the
 * values and any state into the new pending item and opens the modal print dialog. Every entry
 * point returns FALSE when the item is refused and TRUE once the dialog has been shown.
 * SetMeterPrintObserver swaps the single observer and returns the previous one.
 */
#include <meters/MeterPrint.h>

#include <ui/print/PrintDlg.h>
#include <ui/print/PrintQueue.h>

#include <platform/afxwin.h>

namespace {

IMeterPrintObserver* g_observer = nullptr;  // GUI thread only

// The new pending item's record, or null when the item is refused.
CPrintItemData* AddPending(const MeterPrintItem& item) {
  // When an observer is installed, its refusal stops the print before the queue is touched.
  // Without one, every item goes to the queue.
  if (g_observer && !g_observer->OnMeterPrint(item)) return nullptr;
  int index = -1;
  return GetPrintQueue()->AddItem(item.type, &index, 0);
}

void OpenPrintDialog() {
  // The observer hears of the dialog before it opens. DoModal returns only after the dialog
  // closes.
  if (g_observer) g_observer->OnPrintDialog();
  CPrintDlg dlg(AfxGetMainWnd());
  dlg.DoModal();
}

}  // namespace

BOOL PrintMeterValues(int type, double value, double min, double max, int ac, int minMax) {
  MeterPrintItem item;
  item.type = type;
  item.value = value;
  item.min = min;
  item.max = max;
  item.ac = ac;
  item.minMax = minMax;
  item.meterValues = true;
  CPrintItemData* data = AddPending(item);
  if (!data) return FALSE;
  data->SetMeterValues(value, min, max, ac, minMax, item.comment);
  OpenPrintDialog();
  return TRUE;
}

BOOL PrintMeterValue1(int type, double value) {
  MeterPrintItem item;
  item.type = type;
  item.value = value;
  CPrintItemData* data = AddPending(item);
  if (!data) return FALSE;
  data->SetValue1(value, item.comment);
  OpenPrintDialog();
  return TRUE;
}

BOOL PrintMeterState(int type, LPCSTR text) {
  MeterPrintItem item;
  item.type = type;
  // A resistance item carries one value; every other type carries the meter-values block, zeroed
  // here so that only the state text means anything.
  item.meterValues = type != kPrintItemResistance;
  item.state = text;
  CPrintItemData* data = AddPending(item);
  if (!data) return FALSE;
  if (item.meterValues)
    data->SetMeterValues(0.0, 0.0, 0.0, 0, 0, item.comment);
  else
    data->SetValue1(0.0, item.comment);
  data->SetState(item.state);
  OpenPrintDialog();
  return TRUE;
}

BOOL PrintMeterNoValue(int type) { return PrintMeterState(type, kMeterNoValueText); }

BOOL PrintDiodeVoltage(double volts) {
  MeterPrintItem item;
  item.type = kPrintItemResistance;
  item.value = volts;
  // The report's voltage reading: below 1 V in millivolts ("U = 650mV").
  item.state.Format("U = %s", CPrintQueue::ReadingText(volts, "V", 3).GetString());
  CPrintItemData* data = AddPending(item);
  if (!data) return FALSE;
  data->SetValue1(volts, item.comment);
  data->SetState(item.state);
  OpenPrintDialog();
  return TRUE;
}

// Returns the replaced observer so a caller (a test) can put it back afterwards.
IMeterPrintObserver* SetMeterPrintObserver(IMeterPrintObserver* observer) {
  IMeterPrintObserver* previous = g_observer;
  g_observer = observer;
  return previous;
}
