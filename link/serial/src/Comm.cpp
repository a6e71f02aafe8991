/*
 * Runs a serial link to a board over an overlapped COM port. Init loads the settings, and
 * StartCommunication opens and configures the port, resets the board or downloads its firmware,
 * then starts three worker threads. WriteFrame queues whole frames in the protocol ring.
 * ThreadProtocolWrite cuts each frame into checksummed blocks and puts them in the transmit ring
 * one at a time, waiting for the board's acknowledge, refusal or busy byte after each. ThreadWrite
 * copies the transmit ring to the port. ThreadRead passes port bytes either straight to the
 * receive ring (raw mode) or to a receiver state machine, which rebuilds the board's blocks,
 * answers each one and signals the sender's answer events; the two sides share the read size,
 * receiver state and long-frame flag under m_oLinkLock.
 */
#include "Comm.h"

#include <link/ErrorException.h>
#include <link/LinkTrace.h>

#include <platform/debug.h>
#include <platform/fileio.h>
#include <platform/serial.h>
#include <platform/sync.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

using kvlink::Trace;

namespace {

// Ring sizes in bytes: 64 KiB for blocks and answers going to the port, 32 KiB for queued frames
// and 1 MiB for received data; a ring that cannot take its size fails the start with code -10.
constexpr int BUFFER_SIZE_TX = 0x10000;
constexpr int BUFFER_SIZE_PROT_TX = 0x8000;
constexpr int BUFFER_SIZE_RX = 0x100000;
// ThreadWrite moves the transmit ring to the port in chunks of at most this many bytes, one
// WriteFile each.
constexpr int kMaxPortWrite = 512;
// Single-byte answers: the board sends one for each host block, and the receiver sends kAck or
// kNak for each board block; StepReceiver turns them into the Ack, Nak and Busy events that
// SendBlock waits on.
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x07;
constexpr uint8_t kBusy = 0x08;

// Every start failure leaves through this throw; Init catches it, traces it and returns its code.
[[noreturn]] void Raise(int code, const char* text, const char* expression, int line) {
  throw CErrorException(code, text, expression, kCommSource, line);
}

// The steps of StartCommunication that can fail, and what each reports: the link's result code,
// the trace text, and the expression and source line the trace names (traces of the board link
// are compared by these, so they stay as they are).
struct StartFailure {
  CComm::StartStep step;
  int code;
  const char* text;
  const char* expression;
  int line;
};
using Step = CComm::StartStep;
// Fail reads the entry at index static_cast<size_t>(step), so the entries stay in enum order; the
// static_asserts check one entry per step and that entry i is for step i.
constexpr StartFailure kStartFailures[] = {
    {Step::OpenPort, -4, "StartCommunication() --> CreateFile() failed", "m_hPort", 1188},
    {Step::CommMask, -5, "StartCommunication() --> SetCommMask() failed",
     "SetCommMask(g_oComm.m_hPort, EV_RXCHAR | EV_TXEMPTY)", 1193},
    {Step::CommTimeouts, -6, "StartCommunication() --> SetCommTimeouts() failed",
     "SetCommTimeouts( g_oComm.m_hPort, &CommTimeOuts )", 1204},
    {Step::GetState, -7, "StartCommunication() --> GetCommState() failed", "GetCommState( g_oComm.m_hPort, &dcb )",
     1211},
    {Step::SetState, -8, "StartCommunication() --> SetCommState() failed", "SetCommState( g_oComm.m_hPort, &dcb )",
     1235},
    {Step::Download, -8, "StartCommunication() --> Download failed", "Download( g_oComm.m_hPort )", 1264},
    {Step::ExitEvent, -3, "StartCommunication() --> CreateEvent() failed", "m_hEventThreadExit", 1285},
    {Step::TxBuffer, -10, "StartCommunication() --> SetBufferSize() failed",
     "g_oComm.m_oTxBuf.SetBufferSize( BUFFER_SIZE_TX )", 1290},
    {Step::ProtTxBuffer, -10, "StartCommunication() --> SetBufferSize() failed",
     "g_oComm.m_oProtTxBuf.SetBufferSize( BUFFER_SIZE_TX )", 1295},
    {Step::RxBuffer, -10, "StartCommunication() --> SetBufferSize() failed",
     "g_oComm.m_oRxBuf.SetBufferSize( BUFFER_SIZE_RX )", 1300},
    {Step::AnswerEvents, -11, "StartCommunication() --> CreateEvent() failed", "Ack/NAK", 1350},
    {Step::EndedEvent, -11, "StartCommunication() --> CreateEvent() failed", "Ack/NAK", 1359},
    {Step::WriteThread, -11, "StartCommunication() --> CreateThread() failed",
     "CreateThread(NULL, 1024, g_oComm.ThreadWrite, &g_oComm, NULL, NULL)", 1308},
    {Step::ReadThread, -11, "StartCommunication() --> CreateThread() failed",
     "CreateThread(NULL, 1024, g_oComm.ThreadRead, &g_oComm, NULL, NULL)", 1322},
    {Step::ProtocolThread, -11, "StartCommunication() --> CreateThread() failed",
     "CreateThread(NULL, 1024, g_oComm.ThreadProtocolWrite, &g_oComm, NULL, NULL)", 1341},
    {Step::ProtocolStart, -11, "StartCommunication() --> StartThread() failed", "StartThread() failed", 1367},
};
static_assert(std::size(kStartFailures) == static_cast<size_t>(Step::Count));

[[noreturn]] void Fail(Step step) {
  const StartFailure& f = kStartFailures[static_cast<size_t>(step)];
  Raise(f.code, f.text, f.expression, f.line);
}

// Runs at compile time, so a reordered entry stops the build instead of reporting the wrong step.
constexpr bool TableInStepOrder() {
  for (size_t i = 0; i < std::size(kStartFailures); ++i)
    if (kStartFailures[i].step != static_cast<Step>(i)) return false;
  return true;
}
static_assert(TableInStepOrder());

}  // namespace

CComm::CComm() = default;

// The threads run on this object, so they are stopped before it goes away.
CComm::~CComm() { CloseLink(); }

// Returns 0, or the code of the CErrorException that ended the start: either a kStartFailures code
// or one thrown while the settings are read. A failed start is closed again at once.
int CComm::Init(const char* key, const char* port) {
  // A running link holds the port, its threads and their outstanding I/O: end them before the
  // handles are replaced.
  CloseLink();
  try {
    kvlink::LinkSettings settings;
    kvlink::RetrieveRegistryInfo(key, kvlink::LinkKind::Serial, settings);
    kvlink::RetrieveThreadPriorities(key, settings);
    // A port string overrides the stored port number and is read as decimal: "12" selects COM12,
    // and text that is not a number gives 0.
    if (port) settings.comPort = static_cast<DWORD>(strtoul(port, nullptr, 10));
    // StartCommunication reads everything from m_settings, so the settings are stored first.
    m_settings = settings;
    StartCommunication();
    // The flash setting is written back only after a start that succeeded.
    kvlink::WriteUseFlashKey(key, m_settings);
    return 0;
  } catch (const CErrorException& e) {
    kvlink::TraceError(e);
    CloseLink();
    return e.Code();
  }
}

// stop is cleared before the thread exists, so the new thread cannot see a stop left from an
// earlier run. The priority is set only when a trace text is given, and a refused priority is
// traced, not fatal; the protocol thread passes nullptr and gets its priorities from
// StartCommunication.
void CComm::StartThread(LinkThread& t, LPTHREAD_START_ROUTINE routine, int priority, StartStep step,
                        const char* priorityTrace) {
  t.stop = 0;
  t.thread.reset(CreateThread(nullptr, 1024, routine, this, 0, nullptr));
  if (!t.thread) Fail(step);
  if (priorityTrace && !SetThreadPriority(t.thread.get(), priority)) Trace(priorityTrace, GetLastError());
}

// The order of steps matters. The port is set up before the firmware step uses it, and every ring
// and event exists before a thread that uses it starts. The protocol thread starts last, because
// its start handshake waits on ThreadRead.
void CComm::StartCommunication() {
  char name[32];
  snprintf(name, sizeof name, "\\\\.\\COM%u", m_settings.comPort);
  // The port is opened exclusive and overlapped; ThreadRead and ThreadWrite each keep at most one
  // OVERLAPPED request on it.
  m_hPort.reset(CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, 0));
  if (!m_hPort) Fail(Step::OpenPort);
  if (!SetCommMask(m_hPort.get(), EV_RXCHAR | EV_TXEMPTY)) Fail(Step::CommMask);
  // Read time-outs: a read ends once bytes stop for 20 ms, and at the latest after 1 ms per asked
  // byte plus 1000 ms (a 64-byte body: 1064 ms). Both write time-outs are 0, so writes have no
  // total time-out.
  COMMTIMEOUTS CommTimeOuts{20, 1, 1000, 0, 0};
  if (!SetCommTimeouts(m_hPort.get(), &CommTimeOuts)) Fail(Step::CommTimeouts);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(m_hPort.get(), &dcb)) Fail(Step::GetState);
  // The top bit of baudrate is a flag, not part of the rate: 0x8001C200 opens at 115200 Bd and
  // resets the board to its bootstrap below.
  dcb.BaudRate = m_settings.baudrate & 0x7FFFFFFFu;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDsrSensitivity = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fAbortOnError = 0;
  // DTR and RTS start low and no flow control uses them, so both lines stay free for the reset
  // pulse below.
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fTXContinueOnXoff = 1;
  if (!SetCommState(m_hPort.get(), &dcb)) Fail(Step::SetState);

  m_oFirmware.Configure(m_hPort.get(), m_settings);
  if (m_settings.baudrate & 0x80000000u) {
    m_oFirmware.ResetToBootstrap();
  } else if (m_settings.useFlash == 1 && !m_settings.reloadFirmware) {
    EscapeCommFunction(m_hPort.get(), SETDTR);
    EscapeCommFunction(m_hPort.get(), SETRTS);
    Sleep(10);
    EscapeCommFunction(m_hPort.get(), CLRDTR);
    EscapeCommFunction(m_hPort.get(), CLRRTS);
    Sleep(1500);
  }
  // Download gets the reload flag, the flash setting and the manual flash mode; a false result
  // ends the start with code -8.
  if (!m_oFirmware.Download(m_settings.reloadFirmware, m_settings.useFlash, m_wManualFlashMode))
    Fail(Step::Download);
  Trace("CComm::StartCommunication() : Firmware Download OK\n");

  // The exit events are manual-reset: once StopThread sets one, every later wait of that thread
  // sees it, including the nested waits inside a block send or a pending write.
  for (LinkThread* t : {&m_oProtocol, &m_oRead, &m_oWrite}) {
    t->exit.reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    if (!t->exit) Fail(Step::ExitEvent);
  }
  if (!m_oTxBuf.SetBufferSize(BUFFER_SIZE_TX)) Fail(Step::TxBuffer);
  if (!m_oProtTxBuf.SetBufferSize(BUFFER_SIZE_PROT_TX)) Fail(Step::ProtTxBuffer);
  if (!m_oRxBuf.SetBufferSize(BUFFER_SIZE_RX)) Fail(Step::RxBuffer);

  // The answer and ended events exist before any thread that sets them runs.
  m_hEventAck.reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));
  m_hEventNak.reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));
  m_hEventBusy.reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));
  if (!m_hEventAck || !m_hEventNak || !m_hEventBusy) Fail(Step::AnswerEvents);
  // The ended events are auto-reset; StopThread clears each one before it asks its thread to stop,
  // so only the end it waits for counts.
  for (LinkThread* t : {&m_oProtocol, &m_oRead, &m_oWrite}) {
    t->ended.reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    if (!t->ended) Fail(Step::EndedEvent);
  }

  // ThreadRead watches the protocol start from its own start on.
  m_hEventThreadProtocolWriteInitiated.reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  m_hEventProtocolStarting.reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  m_hEventRawReadEnded.reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  if (!m_hEventThreadProtocolWriteInitiated || !m_hEventProtocolStarting || !m_hEventRawReadEnded)
    Fail(Step::ProtocolThread);

  // The thread sets its started event itself once its first wait has returned, at most 500 ms
  // after it runs.
  m_oWrite.started.reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  if (!m_oWrite.started) Fail(Step::WriteThread);
  StartThread(m_oWrite, ThreadWrite, m_settings.threadWrite, Step::WriteThread,
              "\n***** ThreadWrite: SetThreadPriority() - GetLastError() --> 0x%08X\n");
  m_oRead.started.reset(CreateEvent(nullptr, TRUE, FALSE, nullptr));
  if (!m_oRead.started) Fail(Step::ReadThread);
  StartThread(m_oRead, ThreadRead, m_settings.threadRead, Step::ReadThread,
              "\n***** ThreadRead: SetThreadPriority() - GetLastError() --> 0x%08X\n");

  Trace(">>>>> m_hEventThreadProtocolWriteInitiated %08X\n", m_hEventThreadProtocolWriteInitiated.get());
  StartThread(m_oProtocol, ThreadProtocolWrite, THREAD_PRIORITY_TIME_CRITICAL, Step::ProtocolThread, nullptr);
  Trace(">>>>> m_hThreadProtocolWrite %08X\n", m_oProtocol.thread.get());

  // The protocol thread runs at time-critical priority through its start handshake and gets its
  // configured priority only after it. No handshake within 2000 ms fails the start with code -11.
  SetThreadPriority(m_oProtocol.thread.get(), THREAD_PRIORITY_TIME_CRITICAL);
  if (WaitForSingleObject(m_hEventThreadProtocolWriteInitiated.get(), 2000) != WAIT_OBJECT_0)
    Fail(Step::ProtocolStart);
  if (!SetThreadPriority(m_oProtocol.thread.get(), m_settings.threadProtocolWrite))
    Trace("\n***** ThreadProtocolWrite: SetThreadPriority() - GetLastError() --> 0x%08X\n", GetLastError());
  m_oProtocol.stop = 0;
  m_oRead.stop = 0;
  m_oWrite.stop = 0;
}

// Asks one thread to end and does not return before the thread object is signalled. waitMs bounds
// only the wait for the thread's own ended event. Raising the priority helps a thread that is
// behind busier ones reach its stop checks.
void CComm::StopThread(LinkThread& t, DWORD waitMs) {
  if (!t.thread) return;
  // Cleared first, so only a set made after this stop request ends the wait below.
  if (t.ended) ResetEvent(t.ended.get());
  SetThreadPriority(t.thread.get(), THREAD_PRIORITY_TIME_CRITICAL);
  t.stop = 1;
  if (t.exit) SetEvent(t.exit.get());
  if (t.ended && WaitForSingleObject(t.ended.get(), waitMs) == WAIT_OBJECT_0) {
    WaitForSingleObject(t.thread.get(), INFINITE);  // its last statements
    return;
  }
  // It did not end in time: no thread is ever killed. Cancel the port I/O it may wait for and
  // wait until it has seen its stop flag.
  OutputDebugString("######################### Stop Thread\n");
  if (m_hPort) CancelIo(m_hPort.get());
  WaitForSingleObject(t.thread.get(), INFINITE);
}

// Stops the protocol thread, then ThreadRead, then ThreadWrite, and only then closes the handles
// they wait on. Both writers to the transmit ring (the block sender and the receiver's answers)
// end before ThreadWrite, which drains it. On a link with no threads, each StopThread returns at
// once.
void CComm::CloseLink() {
  StopThread(m_oProtocol, 1000);
  StopThread(m_oRead, 1500);
  StopThread(m_oWrite, 1000);
  for (LinkThread* t : {&m_oProtocol, &m_oRead, &m_oWrite}) {
    for (kvp::UniqueHandle* h : {&t->thread, &t->exit, &t->ended, &t->started}) h->reset();
  }
  for (kvp::UniqueHandle* h : {&m_hEventThreadProtocolWriteInitiated, &m_hEventProtocolStarting, &m_hEventRawReadEnded,
                               &m_hEventAck, &m_hEventNak, &m_hEventBusy})
    h->reset();
  m_hPort.reset();
  // The firmware helper is left pointing at no port.
  m_oFirmware.Configure(INVALID_HANDLE_VALUE, m_settings);
}

// Returns length when the whole frame went into the protocol ring, else 0. Bytes 2 and 3 are a
// little-endian length field equal to length - 6: the 8-byte frame 01 00 02 00 02 05 07 02 carries
// 2, and with 5 there it would need 11 bytes.
int CComm::WriteFrame(const void* frame, int length) {
  // A whole frame or nothing; a frame whose length field does not match its length is refused,
  // and so is a frame longer than the frame reader takes, which would cost the frames behind it.
  if (!frame || length < 6 || length > kMaxFrame) return 0;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  if ((bytes[2] | bytes[3] << 8) + 6 != length) return 0;
  // Room is checked and the frame written under one ring lock, so no other writer can take the
  // space in between.
  const int free = m_oProtTxBuf.LockAndGetFree();
  const int taken = free >= length ? m_oProtTxBuf.WriteAll(bytes, length, true) : 0;
  m_oProtTxBuf.Unlock();
  return taken;
}

// ---------------------------------------------------------------------------------------------
// ThreadProtocolWrite and the block sender.

DWORD CComm::ThreadProtocolWrite(LPVOID self) { return static_cast<CComm*>(self)->RunProtocolWrite(); }

// Start handshake with ThreadRead, then the send loop. The receiver is reset under the link lock
// because ThreadRead reads it there. The raw read is then ended (up to 1000 ms, sooner on exit)
// and all three rings are emptied. Only after that does the initiated event release
// StartCommunication.
DWORD CComm::RunProtocolWrite() {
  Trace("ThreadProtocolWrite 0x%08X  %d\n", GetCurrentThreadId(), GetCurrentThreadId());
  Trace("Thread Protocol Send start\n");
  {
    std::lock_guard lock(m_oLinkLock);
    m_nRxState = kRxIdle;
    m_bRawMode = 0;
    m_nReadSize = 1;
  }
  // A raw-mode read still outstanding would take the board's first answers as one lump and keep
  // only its first byte: ThreadRead ends it before the protocol counts as started.
  SetEvent(m_hEventProtocolStarting.get());
  const HANDLE rawEnd[2] = {m_hEventRawReadEnded.get(), m_oProtocol.exit.get()};
  // The result is not checked: if ThreadRead does not answer within 1000 ms, the start goes on.
  WaitForMultipleObjects(2, rawEnd, FALSE, 1000);
  m_oTxBuf.Clear();
  m_oProtTxBuf.Clear();
  m_oRxBuf.Clear();
  SetEvent(m_hEventThreadProtocolWriteInitiated.get());

  std::vector<uint8_t> frame(kMaxFrame);
  const HANDLE waits[2] = {m_oProtocol.exit.get(), m_oProtTxBuf.GetEventHandle()};
  for (;;) {
    // The 500 ms limit makes the loop look at the stop flag at least that often.
    const DWORD w = WaitForMultipleObjects(2, waits, FALSE, 500);
    if (w == WAIT_OBJECT_0 || m_oProtocol.stop) break;
    if (w != WAIT_OBJECT_0 + 1) continue;
    // Drains every queued frame on one signal and checks exit before each. A frame the sender gave
    // up on is dropped, and the next one is sent.
    while (WaitForSingleObject(m_oProtocol.exit.get(), 0) != WAIT_OBJECT_0) {
      const int length = m_oProtTxBuf.ReadFrame(frame.data(), kMaxFrame);
      if (length <= 0) break;
      SendFrame(frame.data(), length);
    }
  }
  OutputDebugString("Thread Protocol Send end\n");
  SetEvent(m_oProtocol.ended.get());
  return 0;
}

// A frame no longer than the block size goes as one type 5 block. A longer one goes as a type 2
// block, type 3 blocks, and a type 4 block with the rest, so the last block is never empty. With
// size 64, 205 bytes go as 64, 64, 64 and 13, and 128 bytes as 64 and 64. The first block that
// fails ends the frame, and its remaining blocks are not sent.
void CComm::SendFrame(const uint8_t* frame, int length) {
  // The block size is 1..255: the block's count is one byte.
  const int size = static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(m_nSerialBlockSize, 1), 255));
  if (length <= size) {
    SendBlock(5, frame, length);
    return;
  }
  if (!SendBlock(2, frame, size)) return;
  int at = size;
  while (length - at > size) {
    if (!SendBlock(3, frame + at, size)) return;
    at += size;
  }
  SendBlock(4, frame + at, length - at);
}

// Holds the sender while the board sends a long frame, polling m_bLongFrame every 10 ms for at
// most steps polls (1000 polls, about 10 s). Returns false only on stop; when the limit runs out
// it returns true with the frame still running.
bool CComm::WaitWhileLongFrame(int steps) {
  for (int i = 0; i < steps && m_bLongFrame; ++i) {
    if (m_oProtocol.stop) return false;
    Sleep(10);
  }
  return !m_oProtocol.stop;
}

// Returns 1 once the board acknowledges the block, and 0 on stop or after four counted failures.
// NAK, time-out and unknown wait results count and resend the whole block. BUSY and a failed wait
// resend without counting, so a busy board is retried as long as it answers busy. Three NAKs and
// then an acknowledge deliver the block; a fourth NAK gives it up.
int CComm::SendBlock(uint8_t type, const uint8_t* payload, int n) {
  enum Failure { kNone, kNak, kTimeout, kDefault } last = kNone;
  int failures = 0;
  for (;;) {
    if (!WaitWhileLongFrame(1000)) return 0;
    // The transmit ring drains first (acknowledges ThreadRead queued): each 10 ms step ends as
    // soon as ThreadWrite has emptied it, so the block follows at once rather than at the next step.
    const HANDLE drained[2] = {m_oTxBuf.GetEmptiedHandle(), m_oProtocol.exit.get()};
    // Up to 1500 steps of 10 ms, about 15 s; after that the block is tried anyway.
    for (int i = 0; i < 1500 && m_oTxBuf.GetDataSize() > 0; ++i) {
      if (m_oProtocol.stop) return 0;
      WaitForMultipleObjects(2, drained, FALSE, 10);
    }
    if (m_oProtocol.stop) return 0;
    const uint8_t header[2] = {type, static_cast<uint8_t>(n)};
    uint8_t sum = 0;
    for (int i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + payload[i]);
    // The checksum is the two's complement of the byte sum, so payload and checksum add up to 0
    // mod 256, which the receiving side checks. A payload summing to 0x04 gets 0xFC.
    const uint8_t checksum = static_cast<uint8_t>(0x100 - sum);
    {
      // StepReceiver writes its answer bytes under the same link lock, so they cannot land between
      // this block's bytes. Header, payload and checksum are written only together, when n + 3
      // bytes are free.
      std::lock_guard lock(m_oLinkLock);
      if (m_oTxBuf.LockAndGetFree() >= n + 3) {
        m_oTxBuf.WriteAll(header, 2, true);
        m_oTxBuf.WriteAll(payload, n, true);
        m_oTxBuf.WriteAll(&checksum, 1, true);
      }
      m_oTxBuf.Unlock();
      if (m_oProtocol.stop) return 0;
    }
    if (!WaitWhileLongFrame(1000)) return 0;

    const HANDLE waits[4] = {m_hEventAck.get(), m_hEventNak.get(), m_hEventBusy.get(), m_oProtocol.exit.get()};
    // Each attempt waits at most 1500 ms for an answer.
    const DWORD w = WaitForMultipleObjects(4, waits, FALSE, 1500);
    switch (w) {
      case WAIT_OBJECT_0:
        if (m_oTxBuf.LockAndGetFree() == 0) {
          m_oTxBuf.Unlock();
          Sleep(5);
        } else {
          m_oTxBuf.Unlock();
        }
        return 1;
      case WAIT_OBJECT_0 + 1:
        Trace("Tx Block NAK --> retry!\n");
        Sleep(50);
        last = kNak;
        break;
      case WAIT_OBJECT_0 + 2:
        Trace("Tx Block BUSY\n");
        Sleep(50);
        continue;
      case WAIT_OBJECT_0 + 3:
        return 0;
      case WAIT_TIMEOUT:
        Trace("Tx Block Timeout --> retry!\n");
        last = kTimeout;
        break;
      case WAIT_FAILED:
        Trace("WaitForMultipleObject returned with WAIT_FAILED! GetLastError() --> 0x%08X\n", GetLastError());
        continue;
      default:
        Trace("Tx Block default error --> retry!\n");
        last = kDefault;
        break;
    }
    // The abort trace names the kind of the last counted failure.
    if (++failures >= 4) {
      Trace(last == kNak ? "Tx Block NAK --> abort!\n"
            : last == kTimeout ? "Tx Block Timeout --> abort!\n"
                               : "Tx Block default error --> abort!\n");
      return 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// ThreadWrite.

DWORD CComm::ThreadWrite(LPVOID self) { return static_cast<CComm*>(self)->RunWrite(); }

// Moves the transmit ring to the port. Each chunk's write is waited for before the next starts, so
// at most one write is in flight, on one buffer and one OVERLAPPED. A chunk that fails is traced
// and not sent again.
DWORD CComm::RunWrite() {
  Trace("ThreadWrite 0x%08X  %d\n", GetCurrentThreadId(), GetCurrentThreadId());
  const HANDLE port = m_hPort.get();  // the port this thread writes, as ThreadRead keeps the one it reads
  OVERLAPPED ov{};
  // If the event cannot be made, the thread reports ended at once, so StopThread's wait does not
  // run out.
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) {
    Trace("ThreadWrite CreateEvent failed\n");
    SetEvent(m_oWrite.ended.get());
    return 1;
  }
  uint8_t buffer[kMaxPortWrite];
  bool first = true;
  bool lastPass = false;
  const HANDLE waits[2] = {m_oWrite.exit.get(), m_oTxBuf.GetEventHandle()};
  while (!lastPass) {
    const DWORD w = WaitForMultipleObjects(2, waits, FALSE, 500);
    // started is set after the first wait returns, whatever its result.
    if (first) {
      SetEvent(m_oWrite.started.get());
      first = false;
    }
    if (w == WAIT_OBJECT_0) break;
    if (w == WAIT_TIMEOUT) continue;
    if (w != WAIT_OBJECT_0 + 1) {
      Trace("ThreadWrite WaitForMultipleObjects failed\n");
      break;
    }
    // Empties the ring in chunks of up to 512 bytes until it is empty or stop is set.
    while (!m_oWrite.stop) {
      const int n = m_oTxBuf.ReadBytes(buffer, kMaxPortWrite);
      if (n <= 0) break;
      DWORD written = 0;
      if (WriteFile(port, buffer, static_cast<DWORD>(n), &written, &ov)) {
        if (written < static_cast<DWORD>(n)) Trace("ThreadWrite WriteFile timed out\n");
        continue;
      }
      if (GetLastError() != ERROR_IO_PENDING) {
        Trace("ThreadWrite WriteFile failed\n");
        continue;
      }
      const HANDLE pending[2] = {m_oWrite.exit.get(), ov.hEvent};
      const DWORD pw = WaitForMultipleObjects(2, pending, FALSE, 500);
      // An exit seen here ends the outer loop after this chunk; the inner loop already ends on the
      // stop flag, which StopThread sets before the exit event.
      if (pw == WAIT_OBJECT_0) lastPass = true;
      if (pw == WAIT_FAILED) Trace("ThreadWrite WaitForMultipleObjects failed (wait io pending)\n");
      if (pw != WAIT_OBJECT_0 + 1 && !HasOverlappedIoCompleted(&ov)) {
        // The buffer and the OVERLAPPED stay in use while the write is in flight: end it first.
        CancelIoEx(port, &ov);
      }
      // Waits for the final result even after a cancel, so the write has ended before buffer and
      // ov are reused or the thread ends.
      if (GetOverlappedResult(port, &ov, &written, TRUE)) {
        if (written < static_cast<DWORD>(n)) Trace("ThreadWrite WriteFile timed out\n");
      } else if (GetLastError() == ERROR_OPERATION_ABORTED) {
        Trace("ThreadWrite Write Aborted\n");
      } else if (written < static_cast<DWORD>(n)) {
        Trace("ThreadWrite WriteFile overlapped failed\n");
      } else {
        Trace("ThreadWrite Write failed\n");
      }
    }
  }
  CloseHandle(ov.hEvent);
  OutputDebugString("Thread tx end\n");
  SetEvent(m_oWrite.ended.get());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// ThreadRead and the receiver.

DWORD CComm::ThreadRead(LPVOID self) { return static_cast<CComm*>(self)->RunRead(); }

// In raw mode port bytes go straight to the receive ring with notify set; otherwise they go
// through the block receiver.
void CComm::HandleRead(const uint8_t* bytes, DWORD count) {
  if (m_bRawMode) {
    PutRawRx(bytes, static_cast<int>(count), true);
  } else {
    OnRxBytes(bytes, count);
  }
}

// Reads the port one request at a time, sized by m_nReadSize: 1 byte for a block's type and
// length, then length + 1 for body and checksum. Each completed read is therefore one step of
// StepReceiver.
DWORD CComm::RunRead() {
  Trace("ThreadRead 0x%08X  %d\n", GetCurrentThreadId(), GetCurrentThreadId());
  // The port this thread reads, whatever later happens to the link's member: its outstanding read
  // is cancelled on this handle before the thread, whose stack holds the buffer, ends.
  const HANDLE port = m_hPort.get();
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) {
    Trace("ThreadRead CreateEvent failed\n");
    SetEvent(m_oRead.ended.get());
    return 1;
  }
  uint8_t buffer[512];
  bool outstanding = false;
  bool rawRead = false;  // the outstanding read was asked for in raw mode
  bool first = true;
  for (;;) {
    if (!outstanding) {
      DWORD asked = 1;
      {
        // Mode and size together: the protocol start changes both under the link lock.
        std::lock_guard lock(m_oLinkLock);
        // Clamped to 1..512 to fit buffer; a length byte of 63 asks for 64 bytes.
        asked = static_cast<DWORD>(std::min(std::max(m_nReadSize.load(), 1), 512));
        rawRead = m_bRawMode != 0;
      }
      // Each read made in protocol mode reports that no raw read is outstanding, which ends the
      // protocol thread's start wait.
      if (!rawRead) SetEvent(m_hEventRawReadEnded.get());
      DWORD got = 0;
      // A read that completes at once is handled here, with no wait; the loop then issues the next
      // read.
      if (ReadFile(port, buffer, asked, &got, &ov)) {
        HandleRead(buffer, got);
        if (WaitForSingleObject(m_oRead.exit.get(), 0) == WAIT_OBJECT_0 || m_oRead.stop) break;
        continue;
      }
      if (GetLastError() != ERROR_IO_PENDING) {
        Trace("ReadFile failed\n");
        break;
      }
      outstanding = true;
    }
    // A raw-mode read still outstanding when the block protocol starts ends then.
    const HANDLE waits[3] = {m_oRead.exit.get(), ov.hEvent, m_hEventProtocolStarting.get()};
    // ProtocolStarting stays set once set, so it is waited on only while the outstanding read is a
    // raw one; in protocol mode it would end every wait at once.
    const DWORD count = rawRead ? 3 : 2;
    const DWORD w = WaitForMultipleObjects(count, waits, FALSE, 500);
    if (first) {
      SetEvent(m_oRead.started.get());
      first = false;
    }
    if (w == WAIT_OBJECT_0) break;
    if (w == WAIT_OBJECT_0 + 2) {
      // The raw read is cancelled and its completion awaited on this handle before buffer and ov
      // serve the next read.
      CancelIoEx(port, &ov);
      DWORD got = 0;
      GetOverlappedResult(port, &ov, &got, TRUE);  // bytes from before the start go with the rings' clearing
      outstanding = false;
      rawRead = false;
      continue;  // the next read is a protocol read and reports the raw read ended
    }
    if (w == WAIT_OBJECT_0 + 1) {
      outstanding = false;
      DWORD got = 0;
      if (GetOverlappedResult(port, &ov, &got, FALSE)) {
        HandleRead(buffer, got);
      } else {
        const DWORD error = GetLastError();
        {
          std::lock_guard lock(m_oLinkLock);
          m_bLongFrame = 0;
          m_nRxState = kRxIdle;
        }
        Trace(error == ERROR_OPERATION_ABORTED ? "ThreadRead Read Aborted\n"
              : error == ERROR_IO_INCOMPLETE   ? "IO Pending\n"
                                               : "ThreadRead GetOvelappedResult failed\n");
        // No new read on the heels of a failed one: the port gets time to recover.
        if (WaitForSingleObject(m_oRead.exit.get(), 100) == WAIT_OBJECT_0) break;
      }
    } else if (w == WAIT_TIMEOUT) {
      // 500 ms without data: the receiver starts over; the read stays outstanding.
      std::lock_guard lock(m_oLinkLock);
      m_nRxState = kRxIdle;
      m_bLongFrame = 0;
    } else {
      Trace("ThreadRead WaitForMultipleObjects failed\n");
    }
  }
  if (outstanding) {
    // The read buffer lives on this thread: end the read before the thread does.
    CancelIoEx(port, &ov);
    DWORD got = 0;
    GetOverlappedResult(port, &ov, &got, TRUE);
  }
  CloseHandle(ov.hEvent);
  OutputDebugString("Thread rx end\n");
  SetEvent(m_oRead.ended.get());
  return 0;
}

// Tries up to five times, with 10 ms pauses (about 40 ms in all), to fit all count bytes into the
// receive ring while it is full. Returns false when bytes are left over, and those are dropped.
bool CComm::StoreRx(const uint8_t* bytes, int count, bool notify) {
  int taken = 0;
  for (int i = 0; i < 5 && taken < count; ++i) {
    if (i > 0) Sleep(10);
    taken += m_oRxBuf.WriteBytes(bytes + taken, count - taken, notify);
  }
  return taken == count;
}

// Returns 1 when all bytes were stored, 0 with an overflow trace.
int CComm::PutRawRx(const uint8_t* bytes, int count, bool notify) {
  if (StoreRx(bytes, count, notify)) return 1;
  Trace("ThreadRead bufferoverflow\n");
  return 0;
}

void CComm::OnRxBytes(const uint8_t* bytes, DWORD count) {
  // A zero-byte read has no type byte to look at, so it is ignored.
  if (count == 0) return;
  // Trace lines are sent after the link lock is left: a slow trace viewer must not hold up the
  // sender, which needs the lock for every block.
  RxTraces traces;
  {
    std::lock_guard lock(m_oLinkLock);
    StepReceiver(bytes, count, traces);
  }
  if (traces.start) Trace("Rx long Block start\n");
  if (traces.end[0]) Trace("%s", traces.end);
  if (traces.overflow) Trace("ThreadRead bufferoverflow\n");
  if (traces.nak) Trace("NAK\n");
}

// Advances the receiver by one completed read; OnRxBytes runs it under the link lock. In idle the
// one byte read is a type: a block type moves to kRxLength and records which body state comes next
// (the body states share their values with the type bytes), an answer byte sets SendBlock's event,
// and anything else is ignored. Traces are only recorded in traces.
void CComm::StepReceiver(const uint8_t* bytes, DWORD count, RxTraces& traces) {
  switch (m_nRxState) {
    case kRxIdle:
      switch (bytes[0]) {
        case kRxFirstBlock:
          // A first or single block from the board holds the sender through m_bLongFrame and drops
          // whatever waits in the transmit ring, so no host block goes out while the board's frame
          // comes in.
          m_bLongFrame = 1;
          m_oTxBuf.Clear();
          m_nReadSize = 1;
          m_nRxNextState = kRxFirstBlock;
          m_nRxState = kRxLength;
          m_dwLongStartMs = GetTickCount();
          m_nLongBytes = 0;
          break;
        // Middle and last blocks are taken without checking that a first block came before.
        case kRxMiddleBlock:
        case kRxLastBlock:
          m_nReadSize = 1;
          m_nRxNextState = bytes[0];
          m_nRxState = kRxLength;
          break;
        case kRxSingleBlock:
          m_bLongFrame = 1;
          m_oTxBuf.Clear();
          m_nReadSize = 1;
          m_nRxNextState = kRxSingleBlock;
          m_nRxState = kRxLength;
          break;
        case kAck:
          m_nReadSize = 1;
          SetEvent(m_hEventAck.get());
          break;
        case kNak:
          m_nReadSize = 1;
          SetEvent(m_hEventNak.get());
          break;
        case kBusy:
          m_nReadSize = 1;
          SetEvent(m_hEventBusy.get());
          break;
        default:
          break;
      }
      return;
    case kRxLength:
      // Body plus checksum: a length byte of 4 makes the next read 5 bytes.
      m_nReadSize = bytes[0] + 1;
      m_nRxState = m_nRxNextState;
      m_nRxNextState = kRxIdle;
      return;
    case kRxFirstBlock:
    case kRxMiddleBlock:
    case kRxLastBlock:
    case kRxSingleBlock: {
      const int state = m_nRxState;
      const DWORD expected = static_cast<DWORD>(m_nReadSize.load());
      uint8_t sum = 0;
      for (DWORD i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
      // A body cut short by the port's read time-outs is refused, whatever its sum.
      const bool good = count == expected && sum == 0;
      // payload leaves out the checksum byte; the sum above includes it, so a good block sums to
      // 0.
      const int payload = static_cast<int>(count) - 1;
      traces.start = state == kRxFirstBlock;
      // m_nLongBytes counts every body read of a long frame, checksum bytes included, for the end
      // trace.
      if (state != kRxSingleBlock) m_nLongBytes += static_cast<int>(count);
      if (state == kRxLastBlock)
        snprintf(traces.end, sizeof traces.end, "Rx long Block end %d %d\n", m_nLongBytes,
                 static_cast<int>(GetTickCount() - m_dwLongStartMs));
      uint8_t answer = kNak;
      // A refused block is answered with NAK and not stored. A refused last or single block leaves
      // m_bLongFrame set until a good one, or 500 ms without data in RunRead, clears it.
      if (!good) {
        traces.nak = state != kRxSingleBlock;
      } else if (state == kRxFirstBlock || state == kRxMiddleBlock) {
        traces.overflow = !StoreRx(bytes, payload, false);
        answer = kAck;
      } else {
        traces.overflow = !StoreRx(bytes, payload, true);
        m_bLongFrame = 0;
        answer = kAck;
      }
      m_nReadSize = 1;
      // The answer goes into the transmit ring ahead of any later host block; SendBlock waits for
      // the ring to drain before writing one.
      m_oTxBuf.WriteBytes(&answer, 1, true);
      m_nRxState = kRxIdle;
      m_nRxNextState = kRxIdle;
      return;
    }
    default:
      m_nRxState = kRxIdle;
      return;
  }
}
