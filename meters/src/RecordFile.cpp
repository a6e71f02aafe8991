/*
 * Reads and writes recordings in one binary layout: a fixed header, then little-endian 16-bit
 * samples interleaved frame by frame. Per-record header fields sit at a base offset plus ten bytes
 * per record. ParseRecordFile and BuildRecordFile work on byte buffers only. ReadRecordFile and
 * WriteRecordFile add the file and the process-wide record list, and the save and open commands
 * wrap those with a path asker and message boxes. A read replaces the list only after the whole
 * file has parsed, a write marks the records saved only after the file was replaced, and both set
 * the recorder's file name on success.
 */
#include <meters/RecordFile.h>

#include <meters/Recorder.h>

#include <platform/afxfile.h>
#include <platform/afxwin.h>
#include <platform/byteorder.h>
#include <platform/files.h>
#include <platform/wholefile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

const char* const kRecordFileFilter = "Record files (*.rec)|*.rec|All files (*.*)|*.*||";

namespace {

using kvp::LoadLe;
using kvp::StoreLe;

enum : size_t {
  kVersion = 0,
  kChannels = 10,
  kDirect = 20,
  kRoll = 30,
  kRate = 40,
  kAngle = 50,
  kPerDivision = 60,
  kCoupling = 68,
  kUnit = 110,
  kRawUpper = 150,
  kRawLower = 155,
  kSamples = 200,
  kFullScale = 210,
  kSlotStride = 10,
};

// The sample rate as the header stores it: truncated, held inside the int32 range.
int32_t TruncatedRate(double rate) {
  // NaN, zero and negative rates all fail this test and store 0. A rate of 44100.7 stores 44100,
  // so a fractional rate comes back whole on reading.
  if (!(rate > 0.0)) return 0;
  if (rate >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(rate);
}

}  // namespace

namespace meters::testing {
void FailRecordWritesAfter(long long bytes) { kvp::testing::FailReplaceFileWritesAfter(bytes); }
}  // namespace meters::testing

// ---- parsing -----------------------------------------------------------------------------------

bool ParseRecordFile(const uint8_t* data, size_t size, std::vector<std::unique_ptr<CRecord>>& out) {
  out.clear();
  // out is emptied first, so every false return leaves it empty.
  if (!data || size < kRecordFileHeaderSize) return false;
  const int version = data[kVersion];
  const int n = data[kChannels];
  if (n > kRecordFileMaxChannels) return false;
  const int32_t m = LoadLe<int32_t>(data + kSamples);
  const int32_t rate = LoadLe<int32_t>(data + kRate);
  if (rate < 0) return false;
  // The sample count and payload checks apply only when there is a channel; with none, the file
  // parses as an empty list. The payload must hold 2 bytes per sample per channel, computed in 64
  // bits. For example, 2 channels of 1000 samples need 4000 bytes after the header. Trailing bytes
  // are ignored.
  if (n >= 1) {
    if (m < 0 || m > kRecordFileMaxSamples) return false;
    if (size - kRecordFileHeaderSize < 2ull * static_cast<uint64_t>(n) * static_cast<uint64_t>(m)) return false;
  }
  for (int k = 0; k < n; ++k) {
    const uint8_t* slot = data + k * kSlotStride;
    // Every per-division value must be finite, and in version 32 every full scale too. All of this
    // is checked before any record is allocated.
    if (!std::isfinite(LoadLe<double>(slot + kPerDivision))) return false;
    if (version == 32 && !std::isfinite(LoadLe<double>(slot + kFullScale))) return false;
  }

  // Records are built in a local vector and moved into out only once all are filled, so an
  // allocation failure midway leaves no partial list.
  try {
    std::vector<std::unique_ptr<CRecord>> records;
    records.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const uint8_t* slot = data + k * kSlotStride;
      auto r = std::make_unique<CRecord>();
      // The flags and rate are header-wide, so every record gets the same values.
      r->m_bDirect = LoadLe<int32_t>(data + kDirect);
      r->m_bRoll = LoadLe<int32_t>(data + kRoll);
      r->m_bAngle = LoadLe<int32_t>(data + kAngle);
      r->m_dSampleRate = rate;
      r->m_nUnit = LoadLe<int32_t>(slot + kUnit);
      const double stored = LoadLe<double>(slot + kPerDivision);
      // Version 16 stores the full scale in the per-division field, and a division is an eighth of
      // it: a stored 10.0 gives 1.25 per division. Any other version besides 32 keeps only the
      // per-division value and leaves the other fields as a new CRecord has them.
      if (version == 16) {
        r->m_dFullScale = stored;
        r->m_dPerDivision = stored * 0.125;
      } else if (version == 32) {
        r->m_dPerDivision = stored;
        r->m_nCoupling = slot[kCoupling];
        r->m_nRawUpper = LoadLe<int16_t>(slot + kRawUpper);
        r->m_nRawLower = LoadLe<int16_t>(slot + kRawLower);
        r->m_dFullScale = LoadLe<double>(slot + kFullScale);
      } else {
        r->m_dPerDivision = stored;
      }
      r->m_nPenStyle = 2;
      r->m_bSaved = 1;
      r->m_bTransferPending = 0;
      r->SetLimitValues();
      r->m_Ring.init(m);
      r->m_nPointCount = m;
      records.push_back(std::move(r));
    }
    // Frame by frame, slot by slot.
    const uint8_t* p = data + kRecordFileHeaderSize;
    // Sample i of each channel is adjacent. With two channels, bytes 0-1 are channel 0's first
    // sample, 2-3 channel 1's first, and 4-5 channel 0's second.
    for (int32_t i = 0; i < m && n > 0; ++i)
      for (int k = 0; k < n; ++k, p += 2) records[static_cast<size_t>(k)]->m_Ring.append(LoadLe<int16_t>(p));
    out = std::move(records);
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

std::vector<uint8_t> BuildRecordFile(const CRecordList& list) {
  // Records past the format's channel limit are left out of the file.
  const int n = static_cast<int>(std::min<INT_PTR>(list.GetSize(), kRecordFileMaxChannels));
  int32_t m = 0;
  std::vector<uint8_t> header(kRecordFileHeaderSize, 0);
  uint8_t* h = header.data();
  h[kVersion] = kRecordFileVersion;
  h[kChannels] = static_cast<uint8_t>(n);
  // Every slot, used or not, starts with no unit and the full raw range, so unused slots read back
  // with these defaults.
  for (int k = 0; k < kRecordFileMaxChannels; ++k) {
    uint8_t* slot = h + k * kSlotStride;
    StoreLe<int32_t>(slot + kUnit, CRecord::UNIT_NONE);
    StoreLe<int16_t>(slot + kRawUpper, 0x7FFF);
    StoreLe<int16_t>(slot + kRawLower, -0x8000);
  }
  for (int k = 0; k < n; ++k) {
    const CRecord* r = list[k];
    uint8_t* slot = h + k * kSlotStride;
    // The flags and rate are those of the recording, alike in its records; the last one written
    // wins. The one sample count is that of the longest record: the records of a recording can
    // differ in length (a part left out of one channel, an engine-tester screen that feeds
    // channel A alone), and each is written with all of its samples, a shorter one padded with 0.
    StoreLe<int32_t>(h + kDirect, r->m_bDirect);
    StoreLe<int32_t>(h + kRoll, r->m_bRoll);
    StoreLe<int32_t>(h + kRate, TruncatedRate(r->m_dSampleRate));
    StoreLe<int32_t>(h + kAngle, r->m_bAngle);
    m = std::max(m, r->GetPointCount());
    // This is rewritten on each pass with the running maximum, so after the loop it holds the
    // longest record's count.
    StoreLe<int32_t>(h + kSamples, m);
    StoreLe<double>(slot + kPerDivision, r->m_dPerDivision);
    slot[kCoupling] = static_cast<uint8_t>(r->m_nCoupling);
    StoreLe<int32_t>(slot + kUnit, r->m_nUnit);
    StoreLe<int16_t>(slot + kRawUpper, r->m_nRawUpper);
    StoreLe<int16_t>(slot + kRawLower, r->m_nRawLower);
    StoreLe<double>(slot + kFullScale, r->m_dFullScale);
  }
  // The buffer is zero-filled and sized in 64 bits, then the header is copied into its start.
  std::vector<uint8_t> bytes(kRecordFileHeaderSize + 2ull * n * static_cast<uint64_t>(m), 0);
  std::memcpy(bytes.data(), header.data(), kRecordFileHeaderSize);
  uint8_t* p = bytes.data() + kRecordFileHeaderSize;
  // This is the same frame-by-frame interleave that ParseRecordFile reads.
  for (int32_t i = 0; i < m; ++i)
    for (int k = 0; k < n; ++k, p += 2) StoreLe<int16_t>(p, list[k]->m_Ring.get(i));
  return bytes;
}

// ---- files -------------------------------------------------------------------------------------

RecordFileStatus WriteRecordFile(LPCSTR path) {
  RecordFileStatus status;
  CRecordList& list = GetRecordList();
  std::vector<uint8_t> bytes;
  try {
    bytes = BuildRecordFile(list);
  } catch (const std::bad_alloc&) {
    // A bad_alloc while building is reported as a write failure, and no file is touched.
    status.result = RecordFileResult::WriteFailed;
    return status;
  }
  const kvp::FileResult written = kvp::ReplaceFile(path, bytes.data(), bytes.size());
  // Only an open failure carries the system error code for the message; every other failing step
  // is a plain write failure.
  if (written.failed == kvp::FileResult::Step::kOpen) {
    status.result = RecordFileResult::OpenFailed;
    status.osError = written.osError;
    return status;
  }
  if (!written.Ok()) {
    status.result = RecordFileResult::WriteFailed;
    return status;
  }
  // Marking the records saved and naming the file happen only after the file was replaced.
  for (INT_PTR k = 0; k < list.GetSize(); ++k) list[k]->m_bSaved = 1;
  GetRecorder().SetFileName(path);
  return status;
}

RecordFileStatus ReadRecordFile(LPCSTR path) {
  RecordFileStatus status;
  // A file can hold at most its header and four channels of the largest sample count.
  const size_t most = kRecordFileHeaderSize + 2ull * kRecordFileMaxChannels * kRecordFileMaxSamples;
  std::vector<uint8_t> bytes;
  // The bound is passed to ReadWholeFile so the buffer is never asked to grow past what a valid
  // file could need.
  const kvp::FileResult read = kvp::ReadWholeFile(path, most, bytes);
  if (read.failed == kvp::FileResult::Step::kOpen) {
    status.result = RecordFileResult::OpenFailed;
    status.osError = read.osError;
    return status;
  }
  std::vector<std::unique_ptr<CRecord>> records;
  try {
    // A read that failed after the file opened and a parse that rejects the bytes both become
    // ReadFailed.
    if (!read.Ok() || !ParseRecordFile(bytes.data(), bytes.size(), records)) {
      status.result = RecordFileResult::ReadFailed;
      return status;
    }
  } catch (const std::bad_alloc&) {
    status.result = RecordFileResult::ReadFailed;
    return status;
  }

  // The current list is cleared only here, after the new records parsed, so any failure above
  // keeps the recording already shown.
  ClearRecordList();
  const int height = GetRecordChartHeight();
  CRecordList& list = GetRecordList();
  for (size_t k = 0; k < records.size(); ++k) {
    records[k]->FinishLook(static_cast<int>(k), height);
    // Each record gets its index and the chart height before the list takes the released pointer.
    list.Add(records[k].release());
  }
  GetRecorder().SetFileName(path);
  return status;
}

// ---- the commands ------------------------------------------------------------------------------

namespace {

RecordPathAsker& Asker() {
  static RecordPathAsker asker;
  return asker;
}

CString SystemText(LONG osError) {
  char buffer[512] = {};
  // The buffer starts zeroed, so if FormatMessage finds no text the message ends with an empty
  // reason.
  FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(osError),
                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
  return CString(buffer);
}

void Exclaim(LPCSTR text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

// Replaces the asker that the save and open commands use. An empty asker makes both return 0
// without a dialog or a message.
void SetRecordPathAsker(RecordPathAsker asker) { Asker() = std::move(asker); }

CString DefaultRecordFileName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString name;
  // The name holds day, month, hour and minute but no year, and is offered to the asker as the
  // suggested name.
  name.Format("Record_%d-%d_%dh%2dm", now.wDay, now.wMonth, now.wHour, now.wMinute);
  return name;
}

int SaveRecordFile() {
  RecordPathRequest request;
  request.save = true;
  request.defaultName = DefaultRecordFileName();
  request.filter = kRecordFileFilter;
  request.flags = kOfnHideReadOnly | kOfnOverwritePrompt;
  CString path;
  // No asker, or an asker that returns false, ends the command with 0 and no message.
  if (!Asker() || !Asker()(request, path)) return 0;
  const RecordFileStatus status = WriteRecordFile(path);
  switch (status.result) {
    case RecordFileResult::Ok: return 1;
    case RecordFileResult::OpenFailed: {
      CString text;
      text.Format("Couldn't open file: %s", (LPCSTR)SystemText(status.osError));
      Exclaim(text);
      return 0;
    }
    // Any result other than Ok or OpenFailed, including an allocation failure while building,
    // shows the generic write message.
    default: Exclaim("Cannot write data to file!"); return 0;
  }
}

int OpenRecordFile() {
  RecordPathRequest request;
  request.save = false;
  request.filter = kRecordFileFilter;
  request.flags = kOfnFileMustExist;
  CString path;
  if (!Asker() || !Asker()(request, path)) return 0;
  const RecordFileStatus status = ReadRecordFile(path);
  switch (status.result) {
    case RecordFileResult::Ok: return 1;
    case RecordFileResult::OpenFailed: {
      CString text;
      text.Format("Couldn't open source file: %s", (LPCSTR)SystemText(status.osError));
      Exclaim(text);
      return 0;
    }
    // A file that opened but could not be read or parsed lands here.
    default: Exclaim("Couldn't read from record file!"); return 0;
  }
}
