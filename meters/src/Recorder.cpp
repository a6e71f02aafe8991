/*
 * CRecorder keeps the display state for a list of sample records and moves their samples to and
 * from a background transfer job. The display state covers the zoom, position, per-record
 * amplitude steps and two cursors, and from it the code turns sample indexes into time or angle
 * text and caches per-record extremes over the visible window. A transfer runs in a fixed order.
 * Start moves every record's ring into a shared RecorderJob that runs on a worker thread. Once
 * that job reports FINISHED, FinishTransfer moves the rings and bounds back, but only if the list
 * is still the one the job was built from. Stop cancels a job that has not finished and clears the
 * list, because the records no longer hold their samples. GetRecorder hands out the single
 * function-static instance.
 */
#include <meters/Recorder.h>

#include <core/ColorScheme.h>
#include <core/GlobalProps.h>
#include <core/KeloDll.h>
#include <core/MeasureEngine.h>
#include <core/TextIds.h>

#include <platform/sync.h>

#include <cmath>

CRecorder::CRecorder() {
  // Both cursors start hidden: bit 0 of their flags clear.
  for (CursorRecord& c : m_Cursors) c.m_nFlags &= ~1;
}

CRecorder::~CRecorder() {
  // The program ends: a transfer still running is only told to stop and left alone.
  if (m_pJob) m_pJob->cancelled.store(1);
  // The thread's lambda holds its own copy of the job's shared pointer, so the job stays valid
  // after this member goes.
  m_worker.Release();
}

// ---- cursors, zoom, amplitude ------------------------------------------------------------------

int CRecorder::InitCursors() {
  // Default cursors: L at position 300 in scheme colour 10, R at 500 in colour 11; the call always
  // returns 1.
  struct Init {
    const char* name;
    double position;
    int color;
    int kind;
  } const table[2] = {{"L", 300.0, 10, CURSOR_KIND_L}, {"R", 500.0, 11, CURSOR_KIND_R}};
  for (int i = 0; i < 2; ++i) {
    CursorRecord& c = m_Cursors[i];
    c.m_strName = table[i].name;
    c.m_dValue = table[i].position;
    c.m_crColor = GetSchemeColor(table[i].color);
    c.Kind() = table[i].kind;
  }
  return 1;
}

// Zoom widens along 1, 2, 5, 10, 20. Zero means the whole record and stays zero, and any other
// value (10 or 20 included) becomes 20. The return is 1 while the zoom can still widen.
int CRecorder::ZoomOut() {
  int& z = m_View.m_nZoom;
  switch (z) {
    case 0: break;
    case 1: z = 2; break;
    case 2: z = 5; break;
    case 5: z = 10; break;
    default: z = 20; break;
  }
  // Once a zoom window spans the last index, the whole record fits, so the view falls back to 0.
  // An empty record (last index 0) always lands here.
  if (static_cast<long long>(z) * SCREEN_COLUMNS >= GetRecordLastIndex()) z = 0;
  return z != 20 && z != 0 ? 1 : 0;
}

// Narrows along 0→20→10→5→2→1. The loop keeps stepping while the window still covers the whole
// record, so the view lands on the first level shorter than the record. It returns 0 once zoom 1
// is reached. Example: from 0 with a record shorter than 10 windows' width of columns, the steps
// go 20, 10 and then stop at 5 if 5·SCREEN_COLUMNS is below the last index.
int CRecorder::ZoomIn() {
  int& z = m_View.m_nZoom;
  auto stepIn = [](int zoom) {
    switch (zoom) {
      case 0: return 20;
      case 1:
      case 2: return 1;
      case 5: return 2;
      case 10: return 5;
      default: return 10;
    }
  };
  z = stepIn(z);
  const int last = GetRecordLastIndex();
  while (last > 0 && last <= static_cast<long long>(z) * SCREEN_COLUMNS && z > 1) z = stepIn(z);
  return z != 1 ? 1 : 0;
}

int CRecorder::AmplitudeStepUp(int record) {
  // Only records 0 to 3 have an amplitude step; other indexes change nothing and report 1.
  if (record < 0 || record > 3) return 1;
  int& a = m_View.m_nAmplitudeStep[record];
  // Steps run from 1 to 5. Going from 4 to 5 (or staying at 5) returns 0 to mark the top, and any
  // value outside 1 to 5 resets to 1.
  if (a >= 1 && a <= 3) {
    ++a;
    return 1;
  }
  if (a == 4 || a == 5) {
    a = 5;
    return 0;
  }
  a = 1;
  return 1;
}

int CRecorder::AmplitudeStepDown(int record) {
  if (record < 0 || record > 3) return 1;
  int& a = m_View.m_nAmplitudeStep[record];
  // Steps 2 to 5 go down by one. Step 1, or any value out of range, is set to 1 and returns 0 to
  // mark the bottom.
  if (a >= 2 && a <= 5) {
    --a;
    return 1;
  }
  a = 1;
  return 0;
}

// ---- lengths and texts -------------------------------------------------------------------------

double CRecorder::GetLength() const {
  const CRecordList& list = GetRecordList();
  if (list.IsEmpty()) return 0.0;
  const CRecord* r = list[0];
  if (!(r->m_dSampleRate > 0.0)) return 0.0;
  const double count = r->GetPointCount();
  return r->m_bAngle ? count / r->m_dSampleRate : count / r->m_dSampleRate * 1000.0;
}

int CRecorder::GetRecordLastIndex() const {
  const CRecordList& list = GetRecordList();
  // An empty list, a record with no points and a one-point record all give 0.
  if (list.IsEmpty() || list[0]->GetPointCount() <= 0) return 0;
  return list[0]->GetPointCount() - 1;
}

void CRecorder::SetPosition(int p) { m_View.m_nPosition = p < 0 ? 0 : p; }

// The position scales linearly from sample index to length. Example: length 2000 ms, last index
// 1999, position 1000 gives 2000·1000/1999 = 1000.5, rounded to 1001. A last index of 0 returns 0
// before the division.
long long CRecorder::GetPositionTime() const {
  const int last = GetRecordLastIndex();
  if (last == 0) return 0;
  return std::llround(GetLength() * m_View.m_nPosition / last);
}

CString CRecorder::FormatTime(long long value) const {
  CString text;
  const CRecordList& list = GetRecordList();
  // Angle records print the value as whole degrees. Otherwise negative times clamp to 0 and print
  // as minutes:seconds.milliseconds, e.g. 75123 gives "1:15.123'".
  if (!list.IsEmpty() && list[0]->m_bAngle) {
    text.Format("%d\xB0", static_cast<int>(value));
    return text;
  }
  const long long ms = value < 0 ? 0 : value;
  text.Format("%d:%02d.%03d'", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
              static_cast<int>(ms % 1000));
  return text;
}

CString CRecorder::GetLengthText() const {
  if (GetRecordList().IsEmpty()) return CString("0:00.000'");
  return FormatTime(std::llround(GetLength()));
}

CString CRecorder::GetPositionText() const {
  if (GetRecordList().IsEmpty()) return CString("0:00.000'");
  return FormatTime(GetPositionTime());
}

CString CRecorder::GetLastIndexText() const {
  CString text;
  text.Format("%d", GetRecordList().IsEmpty() ? 0 : GetRecordLastIndex());
  return text;
}

// ---- the view ----------------------------------------------------------------------------------

RecorderViewWindow CRecorder::GetViewWindow() const {
  RecorderViewWindow w;
  const int last = GetRecordLastIndex();
  const int z = m_View.m_nZoom;
  if (z != 0) {
    w.n = z * SCREEN_COLUMNS;
    w.start = m_View.m_nPosition - w.n / 2;
    w.end = w.start + w.n - 1;
    if (w.end > last) {
      w.end = last;
      w.start = last - w.n;
    }
  } else {
    w.start = 0;
    w.end = last;
    w.n = last;
  }
  w.slope = m_View.m_nChartWidth == 0 ? 1.0 : static_cast<double>(w.n) / m_View.m_nChartWidth;
  return w;
}

void CRecorder::UpdateTimeAxis(int chartWidth) {
  // GetViewWindow reads the chart width for its slope, so the width is stored before the call.
  m_View.m_nChartWidth = chartWidth;
  const RecorderViewWindow w = GetViewWindow();
  m_View.m_TimeAxis.Set(0.0, w.n, 0.0, chartWidth);
  m_View.m_TimeAxis.m_dSlope = w.slope;
}

RecordWindowStats CRecorder::GetWindowStats(int k) const {
  RecordWindowStats stats;
  const CRecordList& list = GetRecordList();
  if (k < 0 || k >= list.GetSize()) return stats;
  const CRecord& r = *list[k];
  const RecorderViewWindow w = GetViewWindow();
  // The key holds every input that changes the result: record address, list generation, window
  // bounds, ring fill and write index, point count, raw limits, continuity and full scale.
  const StatsKey key{&r,       GetRecordListGeneration(), w.start,          w.end,         r.m_Ring.GetCount(),
                     r.m_Ring.GetWriteIndex(), r.GetPointCount(), r.m_nRawUpper, r.m_nRawLower, r.m_bContinuous,
                     r.m_dFullScale};
  // Four cache slots are chosen by k & 3. Records 4 and up share a slot with a lower one, and the
  // record address in the key keeps them apart.
  const int slot = k & 3;
  if (m_bStatsValid[slot] && m_StatsKey[slot] == key) return m_Stats[slot];
  stats = ComputeWindowStats(r, w);
  m_StatsKey[slot] = key;
  m_Stats[slot] = stats;
  m_bStatsValid[slot] = true;
  return stats;
}

RecordWindowStats CRecorder::ComputeWindowStats(const CRecord& r, const RecorderViewWindow& w) {
  RecordWindowStats stats;
  // Logical sample i sits in slot write + i, wrapped at the count (oldest first).
  const SHORT* slots = r.m_Ring.GetSlots();
  const int samples = r.m_Ring.GetCount();
  const int write = r.m_Ring.GetWriteIndex();
  auto ring = [&](long long i) {
    long long slot = write + i;
    if (slot >= samples) slot -= samples;
    return static_cast<int>(slots[slot]);
  };
  // Only samples both written to the ring and counted as points are read, so the end clamps to one
  // below the smaller of the two counts.
  const long long valid = r.GetPointCount() < samples ? r.GetPointCount() : samples;
  const long long end = w.end < valid - 1 ? w.end : valid - 1;
  long long i = w.start < 0 ? 0 : w.start;
  if (i > end) return stats;
  // Extremes over the raw samples (the value is monotonic in the raw sample for either sign of
  // the full scale); a gap marker's samples read as raw 0.
  int hi = -32769, lo = 32768;
  int prevRaw = i > 0 ? ring(i - 1) : 0;
  int raw = ring(i);
  for (; i <= end; ++i) {
    const int s = static_cast<int>(i);
    // The sample after the last ring slot reads as 0, so a marker cannot start on the final
    // sample.
    const int next = s + 1 < samples ? ring(s + 1) : 0;
    const bool gapStart = s + 1 < samples && CRecord::IsGapAt(raw, next);
    // A non-continuous record skips both samples of a gap marker: i advances one extra step and
    // the look-behind and current samples shift by two.
    if (gapStart && !r.m_bContinuous) {
      ++i;
      prevRaw = next;
      raw = s + 2 < samples ? ring(s + 2) : 0;
      continue;
    }
    // In a continuous record the second sample of a marker pair reads as 0, as the first one does
    // through gapStart.
    const bool gapEnd = s > 0 && CRecord::IsGapAt(prevRaw, raw);
    const int effective = gapStart || gapEnd ? 0 : raw;
    if (effective > hi) hi = effective;
    if (effective < lo) lo = effective;
    // Both limits are inclusive: a sample equal to the upper raw limit already counts as over.
    if (effective >= r.m_nRawUpper) stats.over = true;
    if (effective <= r.m_nRawLower) stats.under = true;
    prevRaw = raw;
    raw = next;
  }
  // hi below lo means every sample in the window was a skipped gap marker, so any stays false.
  if (hi < lo) return stats;
  stats.any = true;
  const double a = r.m_dFullScale * hi / 32767.0;
  const double b = r.m_dFullScale * lo / 32767.0;
  // A negative full scale turns the highest raw sample into the lowest value, so the two are
  // ordered after scaling.
  stats.max = a > b ? a : b;
  stats.min = a > b ? b : a;
  return stats;
}

int CRecorder::CursorPixel(double position) const {
  const double pixel = m_View.m_TimeAxis.ToStep(position);
  // Non-finite or out-of-int-range pixels return INT_MIN, written as -2147483647 - 1 because
  // 2147483648 is not an int literal.
  if (!std::isfinite(pixel) || pixel >= 2147483647.0 || pixel <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(pixel);
}

// ---- the feed ----------------------------------------------------------------------------------

int CRecorder::SetRingFeed(int on) {
  // An engine set on the recorder replaces the global one. Starting the feed with no records
  // returns 0; stopping always returns 1.
  CMeasureEngine& engine = m_pFeedEngine ? *m_pFeedEngine : GetMeasureEngine();
  if (on) {
    if (GetRecordList().IsEmpty()) return 0;
    engine.StartRecorderFeed(this);
  } else {
    engine.StopRecorderFeed();
  }
  return 1;
}

int CRecorder::GetRecordCount() const { return static_cast<int>(GetRecordList().GetSize()); }

// Indexes outside the list give -1, 0 or 0.0 instead of touching a record.
int CRecorder::GetChannel(int k) const {
  const CRecordList& list = GetRecordList();
  return k >= 0 && k < list.GetSize() ? list[k]->m_nChannel : -1;
}

int CRecorder::IsInverted(int k) const {
  const CRecordList& list = GetRecordList();
  return k >= 0 && k < list.GetSize() ? list[k]->m_bInverted : 0;
}

// The pointer is into the record itself. While a transfer runs, that ring is the empty one Start
// left behind.
CNxRoundShortIntArray* CRecorder::GetSampleRing(int k) {
  CRecordList& list = GetRecordList();
  if (k < 0 || k >= list.GetSize()) return nullptr;
  return &list[k]->m_Ring;
}

double CRecorder::GetSampleRate(int k) const {
  const CRecordList& list = GetRecordList();
  return k >= 0 && k < list.GetSize() ? list[k]->m_dSampleRate : 0.0;
}

double CRecorder::GetFullScale(int k) const {
  const CRecordList& list = GetRecordList();
  return k >= 0 && k < list.GetSize() ? list[k]->m_dFullScale : 0.0;
}

// ---- the transfer ------------------------------------------------------------------------------

void CRecorder::SetLibrary(const RecorderLibrary* library) {
  // A non-null library is copied and used from then on; null goes back to the global DLL binding.
  m_bOwnLibrary = library != nullptr;
  m_Library = library ? *library : RecorderLibrary{};
}

RecorderLibrary CRecorder::CurrentLibrary() const {
  if (m_bOwnLibrary) return m_Library;
  const CKelo_DLL& binding = GetKeloDll();
  return {binding.Motortester(), binding.MTOscilloscope(), binding.Oscilloscope()};
}

int CRecorder::Start() {
  // Refuses while the previous job still runs. A finished one is released here, together with its
  // thread handle.
  if (m_pJob && m_pJob->running.load()) return 0;
  m_worker.Release();  // the last job's thread has done its work
  m_pJob.reset();

  auto job = std::make_shared<RecorderJob>();
  job->library = CurrentLibrary();
  // The engine tester path needs both the motortester and the MT oscilloscope entries, and the
  // motortester must be ready.
  job->engineTester = job->library.motortester && job->library.mtOscilloscope && job->library.motortester->IsReady();
  job->window = m_hAnalyzerWnd;
  // This generation is checked again in FinishTransfer to detect a list replaced during the
  // transfer.
  job->generation = GetRecordListGeneration();
  CRecordList& list = GetRecordList();
  job->records.resize(static_cast<size_t>(list.GetSize()));
  for (INT_PTR k = 0; k < list.GetSize(); ++k) {
    CRecord* r = list[k];
    RecorderJobRecord& j = job->records[static_cast<size_t>(k)];
    j.channel = r->m_nChannel;
    j.fullScale = r->m_dFullScale;
    // The sign the record was made with (the fed samples have it already), whatever the channel
    // shows now: Invert may have been pressed while recording.
    j.inverted = r->m_bInverted;
    j.roll = r->m_bRoll;
    j.direct = r->m_bDirect;
    j.pointCount = r->m_nPointCount;
    j.ring = std::move(r->m_Ring);
    // The record gets a freshly constructed empty ring instead of the moved-from one.
    r->m_Ring = CNxRoundShortIntArray();
  }

  // The thread holds its job alive on its own: an abandoned thread outlives the recorder's hold.
  const bool started = m_worker.Start([job](HANDLE stop) {
    job->Run(stop);
    return kvp::WorkerDone{};  // the job posts its own progress and end
  });
  if (!started) {
    // Nothing ran: the rings go back to their records.
    for (INT_PTR k = 0; k < list.GetSize(); ++k) list[k]->m_Ring = std::move(job->records[static_cast<size_t>(k)].ring);
    return 0;
  }
  m_pJob = std::move(job);
  return 1;
}

void CRecorder::DropJob() {
  m_pJob.reset();
  m_worker.Release();
}

// Every path returns 1. A job that has finished keeps its data for FinishTransfer; any other job
// is cancelled, dropped and the list cleared.
int CRecorder::Stop() {
  if (!m_pJob) return 1;
  std::shared_ptr<RecorderJob> job = m_pJob;
  if (job->outcome.load() == RecorderJob::FINISHED) return 1;  // left to FinishTransfer
  // The worker gets STOP_WAIT_MS to end, and the callback asks the job to cancel. A false result
  // means the thread was abandoned still running.
  const bool abandoned = !m_worker.Stop(STOP_WAIT_MS, [&job] { job->cancelled.store(1); });
  if (!abandoned && job->outcome.load() == RecorderJob::FINISHED) return 1;  // ended on its own meanwhile
  job->cancelled.store(1);
  DropJob();
  ClearRecordList();
  return 1;
}

// Returns TRUE only when a finished job's data went back into an unchanged list. When the
// generation or the record count differs, the job is dropped and its data discarded.
BOOL CRecorder::FinishTransfer() {
  if (!m_pJob) return FALSE;
  std::shared_ptr<RecorderJob> job = m_pJob;
  if (job->outcome.load() != RecorderJob::FINISHED) return FALSE;
  // The job's thread has ended its work; its handle goes with the job.
  DropJob();
  CRecordList& list = GetRecordList();
  if (job->generation != GetRecordListGeneration() || static_cast<size_t>(list.GetSize()) != job->records.size())
    return FALSE;
  // Read errors are reported, but the data read is still applied.
  if (job->readErrors) AfxMessageBox(GetGlobalProps().GetText(kTextRecordReadError), MB_OK | MB_ICONEXCLAMATION);
  const int height = GetRecordChartHeight();
  for (INT_PTR k = 0; k < list.GetSize(); ++k) {
    CRecord* r = list[k];
    RecorderJobRecord& j = job->records[static_cast<size_t>(k)];
    r->m_Ring = std::move(j.ring);
    r->m_nPointCount = j.pointCount;
    r->m_nRawUpper = j.rawUpper;
    r->m_nRawLower = j.rawLower;
    r->m_dUpperValue = j.upperValue;
    r->m_dLowerValue = j.lowerValue;
    r->m_bTransferPending = 0;
    r->FinishLook(static_cast<int>(k), height);
    // Only the first four records get a changed-channel flag.
    if (k < 4) m_bChannelChanged[k] = 1;
  }
  m_bNewData = 1;
  m_strFileName.Empty();
  return TRUE;
}

// Built on first call and destroyed at program exit, which is when the destructor's cancel-only
// path runs.
CRecorder& GetRecorder() {
  static CRecorder recorder;
  return recorder;
}
