/*
 * Reads and writes settings files, signal files and numbered custom settings slots, turning each
 * failure into a FileOutcome that carries a message pattern and a message-box icon. Whole-file
 * reads and writes go through the kvp helpers. Only a failed open adds the system's reason text,
 * through OpenFailure. Signal files are parsed as OSG or OSC by their lowercase extension. Custom
 * slots are streams named CustomSet_<n> inside one structured-storage file under the
 * application-data folder; Releaser drops each COM reference on every return path.
 */
#include <scope/ScopeFiles.h>

#include <core/MeasureType.h>

#include <platform/afxfile.h>
#include <platform/codepage.h>
#include <platform/files.h>
#include <platform/storage.h>
#include <platform/wholefile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace scope {

namespace {

// The system's text for a failed open, as FormatMessage gives it (without the line end).
std::string SystemReason(LONG osError) {
  char buffer[512] = {};
  const DWORD length = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(osError), 0, buffer,
                                     sizeof buffer, nullptr);
  // FormatMessage returns 0 on failure, which gives an empty reason; the clamp keeps the string
  // inside the buffer.
  std::string text(buffer, std::min<size_t>(length, sizeof buffer - 1));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The pattern is expected to take one %s; snprintf cuts the result at 1023 characters.
std::string Format(const char* pattern, const std::string& argument) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, pattern, argument.c_str());
  return buffer;
}

// A file the system could not open: `pattern` with the system's reason.
FileOutcome OpenFailure(const char* pattern, LONG osError) {
  return FileOutcome::Fail(Format(pattern, SystemReason(osError)), MB_ICONEXCLAMATION);
}

// Replaces the file with the bytes; the old file stays as it was when the save fails.
FileOutcome WriteNewFile(const char* path, const std::vector<uint8_t>& bytes) {
  // An open failure is told apart from later steps because only it has an OS error code to
  // explain.
  const kvp::FileResult result = kvp::ReplaceFile(path, bytes.data(), bytes.size());
  if (result.failed == kvp::FileResult::Step::kOpen) return OpenFailure(kMsgCouldntOpenFile, result.osError);
  if (!result.Ok()) return FileOutcome::Fail(kMsgCannotWrite, MB_ICONEXCLAMATION);
  return FileOutcome::Ok();
}

// Reads the whole file (at most kMaxScopeFileSize bytes) with writers denied.
FileOutcome ReadWholeFile(const char* path, const char* openPattern, std::vector<uint8_t>& out) {
  const kvp::FileResult result = kvp::ReadWholeFile(path, kMaxScopeFileSize, out);
  if (result.failed == kvp::FileResult::Step::kOpen) return OpenFailure(openPattern, result.osError);
  if (!result.Ok()) return FileOutcome::Fail(kMsgCannotRead, MB_ICONEXCLAMATION);
  return FileOutcome::Ok();
}

// "x.OSG" gives "osg". A dot before the last slash belongs to a folder, so "C:\\a.b\\trace" gives
// an empty extension.
std::string LowerExtension(const char* path) {
  const std::string name(path);
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

std::basic_string<OLECHAR> OleName(const std::string& text) {
  // Each input byte yields at most one wide character, so size plus one leaves room for the
  // terminator. A failed conversion gives an empty name.
  std::vector<OLECHAR> buffer(text.size() + 1);
  if (!ToWide(buffer.data(), text.c_str(), static_cast<int>(buffer.size()), CP_ACP)) return {};
  return buffer.data();
}

// Slot 3, for example, becomes the stream "CustomSet_3".
std::basic_string<OLECHAR> StreamName(int slot) { return OleName("CustomSet_" + std::to_string(slot)); }

// Creates the missing folders of a file's path.
void CreateFolders(const std::string& path) {
  // Creates every prefix that ends just before a separator, so "C:\\A\\B\\f.dat" tries "C:",
  // "C:\\A" and "C:\\A\\B" but not the file itself. Failures, such as for folders that already
  // exist, are ignored.
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '\\' || path[i] == '/') CreateDirectory(path.substr(0, i).c_str(), nullptr);
}

// Releases the held COM object at scope exit, so each early return below drops its reference; a
// null object is allowed.
struct Releaser {
  IUnknown* object;
  ~Releaser() {
    if (object) object->Release();
  }
};

}  // namespace

OLECHAR* ToWide(OLECHAR* buffer, const char* text, int length, UINT codePage) {
  // Length is the buffer size in wide characters, and the text must be terminated because -1 is
  // passed. Bad arguments and conversion failures return nullptr.
  if (!buffer || !text || length <= 0) return nullptr;
  if (MultiByteToWideChar(codePage, 0, text, -1, buffer, length) == 0) return nullptr;
  return buffer;
}

FileOutcome WriteSettingsFile(const char* path, const SettingsSnapshot& s) {
  const SettingsFileBytes bytes = EncodeSettingsFile(s);
  return WriteNewFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

FileOutcome ReadSettingsFile(const char* path, SettingsSnapshot& out) {
  std::vector<uint8_t> bytes;
  FileOutcome read = ReadWholeFile(path, kMsgCouldntOpenFile, bytes);
  if (!read.m_bOk) return read;
  const std::optional<SettingsSnapshot> s = ParseSettingsFile(bytes);
  if (!s) return FileOutcome::Fail(kMsgCannotRead, MB_ICONEXCLAMATION);
  out = *s;
  return FileOutcome::Ok();
}

FileOutcome WriteOsgFile(const char* path, const SignalFile& file) { return WriteNewFile(path, EncodeOsgFile(file)); }

std::string SignalFileDefaultName(const SYSTEMTIME& localTime) {
  char name[64];
  std::snprintf(name, sizeof name, kSignalDefaultName, localTime.wDay, localTime.wMonth, localTime.wHour,
                localTime.wMinute);
  return name;
}

FileOutcome ReadSignalFile(const char* path, SignalFile& out) {
  const std::string ext = LowerExtension(path);
  std::vector<uint8_t> bytes;
  // Signal files use their own open message, unlike settings files.
  FileOutcome read = ReadWholeFile(path, kMsgCouldntOpenSource, bytes);
  if (!read.m_bOk) return read;
  // A file of another extension (one saved under a quoted name has none) is no signal file: it is
  // refused as one whose data cannot be read, not passed over in silence.
  std::optional<SignalFile> file;
  if (ext == "osg") file = ParseOsgFile(bytes);
  else if (ext == "osc") file = ParseOscFile(bytes);
  if (!file) return FileOutcome::Fail(kMsgCannotRead, MB_ICONEXCLAMATION);
  out = *file;
  return FileOutcome::Ok();
}

std::string CustomSetPath() {
  char folder[MAX_PATH] = {};
  // A failed folder lookup gives an empty path.
  if (SHGetFolderPath(0, CSIDL_APPDATA, 0, 0, folder) != S_OK) return {};
  return std::string(folder) + kCustomSetRelativePath;
}

bool IsCustomSetRefused(int measureType) { return measure::IsTesterSetUp(measure::MeasureType{measureType}); }

FileOutcome SaveCustomSlot(const char* path, int slot, const SettingsSnapshot& s) {
  const auto name = OleName(path);
  IStorage* storage = nullptr;
  // Only a missing file or folder leads to creating a new file. Any other failure, such as the
  // file being held exclusively elsewhere, is reported as "cannot open".
  HRESULT hr = StgOpenStorage(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage);
  if (hr == STG_E_FILENOTFOUND || hr == STG_E_PATHNOTFOUND) {
    // The folders are created first so that the new storage file has a place to go.
    CreateFolders(path);
    hr = StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
    if (FAILED(hr)) return FileOutcome::Fail(kMsgSlotCannotCreateFile, MB_ICONEXCLAMATION);
  } else if (FAILED(hr)) {
    return FileOutcome::Fail(kMsgSlotCannotOpenFile, MB_ICONEXCLAMATION);
  }
  Releaser storageOwner{storage};
  const auto stream = StreamName(slot);
  IStream* out = nullptr;
  // An existing stream is reused. Only when opening fails is one created, and STGM_CREATE replaces
  // any stream of that name.
  if (FAILED(storage->OpenStream(stream.c_str(), nullptr, STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, &out)) &&
      FAILED(storage->CreateStream(stream.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &out)))
    return FileOutcome::Fail(kMsgSlotCannotSave, MB_ICONEXCLAMATION);
  const SettingsFileBytes bytes = EncodeSettingsFile(s);
  ULARGE_INTEGER size{};
  size.QuadPart = bytes.size();
  ULONG written = 0;
  // Setting the size first makes the stream exactly the new length. A short write counts as
  // failure.
  const bool ok = SUCCEEDED(out->SetSize(size)) &&
                  SUCCEEDED(out->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) &&
                  written == bytes.size();
  // The stream is released on both paths, before the storage is committed.
  out->Release();
  // Nothing reaches the file without Commit, so a failed commit is a failed save.
  if (!ok || FAILED(storage->Commit(STGC_DEFAULT))) return FileOutcome::Fail(kMsgSlotCannotSave, MB_ICONEXCLAMATION);
  return FileOutcome::Ok();
}

FileOutcome LoadCustomSlot(const char* path, int slot, SettingsSnapshot& result) {
  const auto name = OleName(path);
  IStorage* storage = nullptr;
  // A file that is missing or cannot be opened is shown as a topmost notice, not an error.
  if (FAILED(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage)))
    return FileOutcome::Fail(kMsgSlotNoFile, MB_ICONINFORMATION | MB_TOPMOST);
  Releaser storageOwner{storage};
  const auto stream = StreamName(slot);
  IStream* in = nullptr;
  if (FAILED(storage->OpenStream(stream.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &in)))
    return FileOutcome::Fail(kMsgSlotNotSaved, MB_ICONINFORMATION | MB_TOPMOST);
  Releaser streamOwner{in};
  // Reading one byte past kSettingsFileSize lets ParseCustomSlot see a stream that is too long.
  // The buffer is then cut to the bytes actually read.
  std::vector<uint8_t> bytes(kSettingsFileSize + 1);
  ULONG got = 0;
  if (FAILED(in->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got)))
    return FileOutcome::Fail(kMsgSlotCannotLoad, MB_ICONEXCLAMATION);
  bytes.resize(got);
  const std::optional<SettingsSnapshot> s = ParseCustomSlot(bytes);
  if (!s) return FileOutcome::Fail(kMsgSlotCannotLoad, MB_ICONEXCLAMATION);
  result = *s;
  return FileOutcome::Ok();
}

}  // namespace scope
