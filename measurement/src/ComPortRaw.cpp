/*
 * Runs a request and reply protocol over a link library that is bound by registry key, with one
 * worker thread doing all the link I/O. A caller's Send frames the payload into the transmit
 * buffer, sets the state to busy, clears the idle event and wakes the worker. The worker writes
 * the frame, waits on the library's data event and reads the reply. Busy replies are answered with
 * polls, or with an abort frame, until a real reply arrives or the poll limit is reached. The
 * worker then sets the state to idle or error and signals the idle event, which is the event that
 * Send, WaitIdle and Stop wait on. Every field shared between callers and the worker is read and
 * written under m_stateLock, and Start has to reach the idle state before any request can be sent.
 */
#include "ComPortRaw.h"

#include <platform/registry.h>
#include <platform/window.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace kv310 {

namespace {

// Holds a critical section for one scope.
class Hold {
 public:
  // Enters on construction and leaves on destruction, so every return path and every thrown
  // CCommException releases the lock.
  explicit Hold(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
  ~Hold() { LeaveCriticalSection(&m_cs); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CRITICAL_SECTION& m_cs;
};

// The first byte of a reply is compared with these to tell a busy reply and a refusal from a real
// answer.
constexpr uint8_t kBusyReply = 0xFD;
constexpr uint8_t kRefusalReply = 0xFF;
// Sent in place of the poll frame when a caller asked to abort during a busy reply.
constexpr uint8_t kAbortFrame[6] = {0x01, 0x00, 0x00, 0x00, 0x05, 0x02};
constexpr DWORD kBusyPollDelayMs = 100;
constexpr int kTraceData = 1, kTraceError = 2, kTraceState = 3, kTraceInfo = 4;

// Returns nullptr for codes that have no fixed text, so FinishWithError traces nothing for them.
const char* ErrorText(int code) {
  switch (code) {
    case kErrorTimeout: return "Rx error: timeout";
    case kErrorWrite: return "Tx error";
    case kErrorRefused: return "Comm error: NACK";
    case kErrorNoData: return "Rx error: no data";
    default: return nullptr;  // a format error is traced with its bytes
  }
}

}  // namespace

CComPortRaw::CComPortRaw(const char* registryKey, unsigned baseTimeoutMs) {
  // The key is copied and truncated to fit m_key; a null key becomes an empty string.
  std::snprintf(m_key, sizeof m_key, "%s", registryKey ? registryKey : "");
  // Timeouts below kMinimumTimeoutMs are raised to it.
  m_baseTimeoutMs = baseTimeoutMs > kMinimumTimeoutMs ? baseTimeoutMs : kMinimumTimeoutMs;
  m_library.Bind(m_key);
  // The worker is created suspended so it cannot run before the buffers, locks and events exist.
  // It is resumed at the end, and the constructor then waits until the worker has entered its
  // loop.
  m_thread = CreateThread(nullptr, 0, LinkWorkerThread, this, CREATE_SUSPENDED, &m_threadId);
  m_rxBuffer = std::make_unique<uint8_t[]>(kFrameBufferSize);
  m_txBuffer = std::make_unique<uint8_t[]>(kFrameBufferSize);
  InitializeCriticalSection(&m_stateLock);
  InitializeCriticalSection(&m_notificationLock);
  InitializeCriticalSection(&m_traceLock);
  // Auto-reset: one SetEvent wakes the worker for one request.
  m_requestEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Manual-reset and initially set, so WaitIdle and Send pass through before any request has been
  // made.
  m_idleEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  m_startedEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Start only goes on from the ready state, so an unbound library leaves every start refused.
  m_state = m_library.Bound() ? kStateReady : kStateNoLibrary;
  ResumeThread(m_thread);
  WaitForSingleObject(m_startedEvent, INFINITE);
}

CComPortRaw::~CComPortRaw() {
  // Set first: a request the board keeps answering busy then ends at the next poll, so the stop
  // below (which waits for the idle link) and the join complete.
  m_quit.store(true);
  Stop();
  // Wakes the worker so it sees m_quit and returns.
  SetEvent(m_requestEvent);
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  // The library is freed only after the worker has exited, so no call into it can follow the
  // unload.
  m_library.Free();
  CloseHandle(m_requestEvent);
  CloseHandle(m_idleEvent);
  CloseHandle(m_startedEvent);
  DeleteCriticalSection(&m_stateLock);
  DeleteCriticalSection(&m_notificationLock);
  DeleteCriticalSection(&m_traceLock);
}

// TraceOpen returns false here, so m_traceOpen stays false and every trace function returns
// without writing.
bool CComPortRaw::TraceOpen() { return false; }
void CComPortRaw::TraceClose() {}
void CComPortRaw::TraceWrite(const char*, int) {}

void CComPortRaw::Trace(const char* text, int level) {
  Hold hold(m_traceLock);
  if (m_traceOpen) TraceWrite(text, level);
}

void CComPortRaw::TraceFormat(int level, const char* format, ...) {
  Hold hold(m_traceLock);
  if (!m_traceOpen) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TraceWrite(text, level);
}

void CComPortRaw::TraceBytes(const char* prefix, const uint8_t* bytes, int count) {
  // Nothing is traced for an empty or negative count.
  if (count < 1) return;
  Hold hold(m_traceLock);
  if (!m_traceOpen) return;  // no formatting cost while nobody listens
  std::string line(prefix);
  char item[24];
  for (int i = 0; i < count; ++i) {
    std::snprintf(item, sizeof item, "%02X ", bytes[i]);
    line += item;
  }
  // For example, a two-byte payload traces as "Tx: 01 40 (2 bytes)".
  std::snprintf(item, sizeof item, "(%i bytes)", count);
  line += item;
  TraceWrite(line.c_str(), kTraceData);
}

// ---- caller side ------------------------------------------------------------------------------

int CComPortRaw::Send(const void* payload, int size, int extraMs) {
  // Returns size once the request is queued, without waiting for the reply. It returns 0 when the
  // link is not idle (ready, error or no library) or when the payload is null or its size is
  // outside 1..kMaxPayload.
  for (;;) {
    WaitForSingleObject(m_idleEvent, INFINITE);
    {
      Hold hold(m_stateLock);
      // Several callers can wake on the one idle event; the first to get here claims the link and
      // the others go back to waiting for its reply to complete.
      if (m_state == kStateBusy) continue;
      if (m_state != kStateIdle) return 0;
      if (size < 1 || size > kMaxPayload || !payload) {
        Trace("Tx: bad length", kTraceError);
        return 0;
      }
      TraceBytes("Tx: ", static_cast<const uint8_t*>(payload), size);
      // The frame length becomes the pending length, which the worker reads as the sign that a
      // request is waiting.
      m_pendingLength = BuildBoardFrame(static_cast<const uint8_t*>(payload), size, m_txBuffer.get());
      m_extraTimeoutMs = extraMs;
      m_state = kStateBusy;
      // Cleared under the lock, so a WaitIdle that starts after this point blocks until the worker
      // finishes the request.
      ResetEvent(m_idleEvent);
    }
    // The worker is woken once the state lock is free: the request is the first thing it reads
    // under that lock.
    SetEvent(m_requestEvent);
    return size;
  }
}

void CComPortRaw::WaitIdle() { WaitForSingleObject(m_idleEvent, INFINITE); }

int CComPortRaw::Receive(void* destination, int count, int position) {
  Hold hold(m_stateLock);
  // Copies only from an idle link, from position up to the end of the last reply. For example, a
  // reply of 10 bytes with position 4 and count 100 yields 6 bytes; a position at or past the end
  // yields 0.
  if (m_state != kStateIdle || !destination || count < 1 || position < 0 || position >= m_replyLength) return 0;
  const int n = std::min(count, m_replyLength - position);
  std::memcpy(destination, m_rxBuffer.get() + position, static_cast<size_t>(n));
  return n;
}

int CComPortRaw::GetState(int* replyLength) {
  Hold hold(m_stateLock);
  if (replyLength) *replyLength = m_replyLength;
  return m_state;
}

int CComPortRaw::GetLastError() {
  Hold hold(m_stateLock);
  return m_lastError;
}

// Succeeds only while a request is busy and the board's last busy reply allowed an abort; the
// worker sends the abort frame after the next busy reply.
bool CComPortRaw::AbortRead() {
  Hold hold(m_stateLock);
  if (m_state != kStateBusy || !m_abortable) return false;
  m_abortRequested = true;
  Trace("Abort reading", kTraceState);
  return true;
}

// A lock of its own, so the worker's Notify never needs the state lock.
void CComPortRaw::SetNotification(HWND window, UINT replyMessage, UINT errorMessage) {
  Hold hold(m_notificationLock);
  m_window = window;
  m_replyMessage = replyMessage;
  m_errorMessage = errorMessage;
}

// maxLength counts characters without the terminator, so text must hold maxLength + 1 bytes. A
// board id of 0 leaves the empty string.
void CComPortRaw::GetBoardName(char* text, int maxLength) {
  if (!text || maxLength < 0) return;
  text[0] = '\0';
  if (!m_library.GetHwSwInfo) return;
  HwSwInfo info;
  std::memset(&info, 0, sizeof info);
  m_library.GetHwSwInfo(&info);
  if (info.boardId == 0) return;
  // The texts are read within their fields whether or not the board terminated them.
  char name[512];
  std::snprintf(name, sizeof name, "%.*s (%.*s)", static_cast<int>(strnlen(info.firmwareText, sizeof info.firmwareText)),
                info.firmwareText, static_cast<int>(strnlen(info.boardName, sizeof info.boardName)), info.boardName);
  std::snprintf(text, static_cast<size_t>(maxLength) + 1, "%s", name);
}

// ---- start, stop, recovery ----------------------------------------------------------------------

void CComPortRaw::TraceLibraryVersion() {
  // Traces the library path and its file version, or "Version: ---" when no fixed version block
  // can be read.
  Hold hold(m_traceLock);
  if (!m_traceOpen) return;
  char text[400];
  std::snprintf(text, sizeof text, "Communication DLL: %s", m_library.Path());
  TraceWrite(text, kTraceInfo);
  std::snprintf(text, sizeof text, "Version: ---");
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(m_library.Path(), &handle);
  if (size > 0) {
    std::unique_ptr<uint8_t[]> block = std::make_unique<uint8_t[]>(size);
    void* fixed = nullptr;
    UINT length = 0;
    if (GetFileVersionInfo(m_library.Path(), handle, size, block.get()) &&
        VerQueryValue(block.get(), "\\", &fixed, &length) && fixed && length >= sizeof(VS_FIXEDFILEINFO)) {
      VS_FIXEDFILEINFO info;
      std::memcpy(&info, fixed, sizeof info);
      std::snprintf(text, sizeof text, "Version: %u.%u.%u.%u", HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
                    HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS));
    }
  }
  TraceWrite(text, kTraceInfo);
}

// Stop runs first and the start goes on only if it leaves the link ready. A failing Init is traced
// and reported as ready with the state unchanged. On success the link turns idle with the
// library's data event, and the result is the state after the block size request.
int CComPortRaw::Start() {
  const int stopped = Stop();
  if (stopped != kStateReady) return stopped;
  {
    Hold hold(m_traceLock);
    try {
      m_traceOpen = TraceOpen();
    } catch (...) {
      m_traceOpen = false;
    }
  }
  TraceLibraryVersion();
  Trace("Start", kTraceState);
  const int result = m_library.Init(m_key, nullptr);
  if (result != 0) {
    TraceFormat(kTraceError, "Start error: %i", result);
    return kStateReady;
  }
  {
    Hold hold(m_stateLock);
    m_dataEvent = m_library.GetEvent();
    m_state = kStateIdle;
  }
  Trace("Started OK", kTraceState);
  HwSwInfo info;
  std::memset(&info, 0, sizeof info);
  m_library.GetHwSwInfo(&info);
  if (info.boardId != 0) {
    TraceFormat(kTraceInfo, "Board: %.*s (%i)", static_cast<int>(strnlen(info.boardName, sizeof info.boardName)),
                info.boardName, info.boardId);
    // The high byte of firmwareVersion is printed as the major and the low byte as the minor
    // number, so 0x0205 prints as "2.5".
    TraceFormat(kTraceInfo, "Firmware: %04X - %i.%i/%.*s", info.boardStatus, info.firmwareVersion >> 8,
                info.firmwareVersion & 0xFF, static_cast<int>(strnlen(info.firmwareText, sizeof info.firmwareText)),
                info.firmwareText);
  }
  return SetBlockSize();
}

// A missing key, a value of another type or a value of another size all count as 0. The value
// modulo 241 gives 0..240, and 0 selects 64; for example, 300 gives 59 and 241 gives 64.
int CComPortRaw::SetBlockSize() {
  DWORD value = 0;
  char parameterKey[300];
  std::snprintf(parameterKey, sizeof parameterKey, "%s\\Parameter", m_key);
  HKEY key = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, parameterKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueEx(key, "SerialBlockSize", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
      value = 0;
    }
    RegCloseKey(key);
  }
  int blockSize = static_cast<int>(value % 241);
  if (blockSize == 0) {
    blockSize = 64;
    TraceFormat(kTraceInfo, "Block size: %i (default)", blockSize);
  } else {
    TraceFormat(kTraceInfo, "Block size: %i", blockSize);
  }
  const uint8_t payload[2] = {0x01, static_cast<uint8_t>(blockSize)};
  // The request gets 1500 extra milliseconds. If the link is not idle, Send returns 0 and WaitIdle
  // returns at once, so the state returned below reports the outcome.
  Send(payload, sizeof payload, 1500);
  WaitIdle();
  if (m_library.SetSerialBlocksize) m_library.SetSerialBlocksize(blockSize);
  return GetState();
}

int CComPortRaw::Stop() {
  // Waits for any running request, so the library is never shut down while the worker uses it.
  WaitIdle();
  bool stopped = false;
  int result;
  {
    // Claimed under the lock, so that no request can start while the link library shuts down.
    Hold hold(m_stateLock);
    result = m_state;
    if (m_state == kStateIdle || m_state == kStateError) {
      m_state = kStateReady;
      // The event belongs to the library instance being shut down.
      m_dataEvent = 0;
      stopped = true;
    }
  }
  // From the ready or no-library state the library is not touched and that state is returned; the
  // trace is closed in every case.
  if (stopped) {
    m_library.Deinit();
    Trace("Stop", kTraceState);
    result = kStateReady;
  }
  Hold hold(m_traceLock);
  if (m_traceOpen) {
    TraceClose();
    m_traceOpen = false;
  }
  return result;
}

// Acts only in the error state. If the new Init fails, the state stays error, so Recover can be
// called again.
int CComPortRaw::Recover() {
  {
    Hold hold(m_stateLock);
    if (m_state != kStateError) return m_state;
  }
  Trace("Clear", kTraceState);
  m_library.Deinit();
  const int result = m_library.Init(m_key, nullptr);
  if (result != 0) {
    TraceFormat(kTraceError, "Restart error: %i", result);
    return kStateReady;
  }
  {
    Hold hold(m_stateLock);
    m_state = kStateIdle;
    m_lastError = 0;
    m_replyLength = 0;
    m_pendingLength = 0;
    // The event is fetched again because it belongs to the new Init.
    m_dataEvent = m_library.GetEvent();
  }
  Trace("Restarted OK", kTraceState);
  return SetBlockSize();
}

// ---- worker ---------------------------------------------------------------------------------------

DWORD CComPortRaw::LinkWorkerThread(LPVOID self) {
  static_cast<CComPortRaw*>(self)->RunWorker();
  return 1;
}

void CComPortRaw::RunWorker() {
  // Releases the constructor, which waits for this before returning.
  SetEvent(m_startedEvent);
  for (;;) {
    WaitForSingleObject(m_requestEvent, INFINITE);
    int pending;
    {
      Hold hold(m_stateLock);
      pending = m_pendingLength;
    }
    if (m_quit.load()) {
      // A request that slipped in while the link was being destroyed still ends, so that nobody
      // waits for its reply for ever.
      if (pending > 0) FinishWithError(kErrorTimeout);
      return;
    }
    // A wake with no pending request does nothing.
    if (pending < 1) continue;
    ServeRequest();
  }
}

void CComPortRaw::ServeRequest() {
  // Byte 5 is replaced by the second byte of each busy reply before the poll is sent.
  uint8_t pollFrame[7] = {0x01, 0x00, 0x01, 0x00, 0xFD, 0x00, 0x02};
  const uint8_t* frame = m_txBuffer.get();
  int length;
  {
    Hold hold(m_stateLock);
    length = m_pendingLength;
  }
  int polls = 0;
  try {
    for (;;) {
      // A short write ends the request with kErrorWrite.
      if (m_library.Write(frame, length) != length) throw CCommException(kErrorWrite);

      DWORD timeoutMs;
      HANDLE dataEvent;
      {
        Hold hold(m_stateLock);
        // A negative extra timeout counts as 0; for example, a base of 500 with the block size
        // request's 1500 gives 2500.
        timeoutMs = m_baseTimeoutMs + static_cast<DWORD>(std::max(m_extraTimeoutMs, 0));
        dataEvent = m_dataEvent;
      }
      if (WaitForSingleObject(dataEvent, timeoutMs) != WAIT_OBJECT_0) throw CCommException(kErrorTimeout);

      bool busy = false;
      bool abortable = false;
      bool abort = false;
      bool answered = false;
      int payloadLength = 0;
      {
        Hold hold(m_stateLock);
        uint8_t* rx = m_rxBuffer.get();
        // The reply is read under the state lock, so Receive and GetState never see a half-written
        // buffer.
        const int count = m_library.Read(rx, kFrameBufferSize);
        if (count < 1) throw CCommException(kErrorNoData);
        // CheckReplyFrame returns the payload length, or 0 for a malformed frame; rx[0] is then
        // tested as the kind of reply.
        payloadLength = CheckReplyFrame(rx, std::min(count, kFrameBufferSize));
        if (payloadLength == 0) {
          TraceBytes("Rx error - format: ", rx, std::min(count, kFrameBufferSize));
          throw CCommException(kErrorFormat);
        }
        if (rx[0] == kBusyReply) {
          busy = true;
          // A busy reply too short to carry its abort byte does not allow an abort.
          m_abortable = payloadLength >= 3 && rx[2] == 0;
          abortable = m_abortable;
          if (m_abortRequested) {
            m_abortRequested = false;
            abort = true;
          } else {
            // A busy reply with only one byte makes the poll carry 0.
            pollFrame[5] = payloadLength >= 2 ? rx[1] : 0;
          }
        } else if (rx[0] == kRefusalReply) {
          throw CCommException(kErrorRefused);
        } else {
          m_state = kStateIdle;
          m_lastError = 0;
          m_replyLength = payloadLength;
          m_pendingLength = 0;
          m_abortable = false;
          m_abortRequested = false;
          answered = true;
          TraceBytes("Rx: ", rx, payloadLength);
        }
      }
      // The caller is woken once the state lock is free: the reply is the first thing it reads
      // under that lock.
      if (answered) SetEvent(m_idleEvent);
      // A real reply is notified with its payload length; only busy replies go round the loop
      // again.
      if (!busy) {
        Notify(true, payloadLength);
        return;
      }
      if (abort) {
        frame = kAbortFrame;
        length = sizeof kAbortFrame;
        // An abort is sent at once; polls are spaced by kBusyPollDelayMs.
        Sleep(0);
      } else {
        frame = pollFrame;
        length = sizeof pollFrame;
        Sleep(kBusyPollDelayMs);
      }
      // A board that answers busy for ever, or a link being destroyed, ends the request here.
      if (m_quit.load() || ++polls > (abortable ? kMaxBusyPolls : kMaxHeldPolls)) throw CCommException(kErrorTimeout);
    }
  } catch (const CCommException& e) {
    // Every failure of the request, including a timeout, a refusal and the poll limit, ends here.
    FinishWithError(e.Code());
  }
}

void CComPortRaw::FinishWithError(int code) {
  {
    Hold hold(m_stateLock);
    // Send refuses further requests until Recover or Stop leaves the error state.
    m_state = kStateError;
    m_lastError = code;
    m_pendingLength = 0;
    m_abortable = false;
    m_abortRequested = false;
    if (const char* text = ErrorText(code)) Trace(text, kTraceError);
  }
  // Set so that callers in WaitIdle, Send or Stop wake even though no reply came.
  SetEvent(m_idleEvent);
  Notify(false, code);
}

void CComPortRaw::Notify(bool success, int value) {
  HWND window;
  UINT message;
  {
    Hold hold(m_notificationLock);
    window = m_window;
    message = success ? m_replyMessage : m_errorMessage;
  }
  // WPARAM carries the payload length on success or the error code on failure; nothing is posted
  // without a valid window and a nonzero message.
  if (window && message && IsWindow(window)) PostMessage(window, message, static_cast<WPARAM>(value), 0);
}

}  // namespace kv310
