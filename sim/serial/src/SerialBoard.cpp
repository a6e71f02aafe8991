// Lines, states, the ROM bootstrap and the loaders of the serial board.
#include <sim/SerialBoard.h>

#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>
#include <fstream>

namespace sim {

// In ROM mode the board compares the first 32 host bytes with the start of this block. On a match
// it swallows the rest and then boots normally instead of starting the loader stages.
const uint8_t kBootstrapBlock[86] = {
    0xe6, 0x08, 0x00, 0xfa, 0xcc, 0x00, 0xcc, 0x00, 0xe6, 0xf0, 0x00, 0xfd, 0x9a, 0xb7, 0xfe, 0x70, 0xa4, 0x00,
    0xb2, 0xfe, 0x7e, 0xb7, 0x86, 0xf0, 0x35, 0xfd, 0x3d, 0xf8, 0xfa, 0x00, 0x00, 0xfd, 0xe6, 0x09, 0x3f, 0xfa,
    0xf2, 0xf4, 0x08, 0xf1, 0x8a, 0xf4, 0x03, 0x00, 0xe6, 0x89, 0x80, 0x00, 0x0d, 0x02, 0xe6, 0x89, 0x00, 0x00,
    0xfa, 0x00, 0x1a, 0xfd, 0xe6, 0x00, 0x00, 0x00, 0xe6, 0x01, 0x01, 0x00, 0xe6, 0x02, 0x02, 0x00, 0xe6, 0x03,
    0x03, 0x00, 0xe6, 0x86, 0x2e, 0x04, 0xe6, 0x09, 0x00, 0xfc, 0xfa, 0x00, 0x00, 0x00};

namespace {
// This is 86 - 32 = 54, the bytes still swallowed after the first 32 matched.
constexpr size_t kBootstrapRest = sizeof kBootstrapBlock - 32;
}  // namespace

// This gives the upper-case name used in logs, and "?" for a value outside the enum.
const char* StateName(SerialBoardState state) {
  switch (state) {
    case SerialBoardState::Reset: return "RESET";
    case SerialBoardState::Booting: return "BOOTING";
    case SerialBoardState::Rom: return "ROM";
    case SerialBoardState::Stage1: return "STAGE1";
    case SerialBoardState::Stage2: return "STAGE2";
    case SerialBoardState::Stage3: return "STAGE3";
    case SerialBoardState::Resident: return "RESIDENT";
    case SerialBoardState::App: return "APP";
  }
  return "?";
}

std::string VersionTextInImage(const std::map<uint32_t, uint8_t>& image) {
  std::string bytes;
  bytes.reserve(image.size());
  for (const auto& [address, value] : image) bytes.push_back(static_cast<char>(value));
  const size_t at = bytes.find("Version ");
  if (at == std::string::npos) return {};
  std::string text;
  // Adding 8 skips the eight characters of "Version ".
  for (size_t i = at + 8; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) break;
    text.push_back(c);
  }
  return text;
}

SerialBoard::SerialBoard(BoardModel& model, SerialBoardConfig config)
    : model_(model), config_(std::move(config)), flashHasApp_(config_.flashHasApp), flashVersion_(config_.flashVersion) {
  // Power-up: the board boots from flash at once.
  state_ = flashHasApp_ ? SerialBoardState::App : SerialBoardState::Resident;
  runningVersion_ = flashHasApp_ ? flashVersion_ : std::string();
  history_.Push(state_);
  // This creates an auto-reset event, initially unsignalled, so each SetEvent releases one wait of
  // the worker. It must exist before the worker starts waiting on it.
  wake_.reset(CreateEvent(nullptr, FALSE, FALSE, nullptr));
  worker_ = std::thread([this] { Run(); });
  // Each clock notification signals the worker, which then recomputes which timers are due against
  // the new clock time.
  clockListener_ = kvp::ClockSubscribe([this] { SetEvent(wake_.get()); });
}

// Unsubscribing first stops new signals from the clock. Then stop_ is set and the event signalled
// so the worker's wait returns and its loop ends. Joining before the members are destroyed keeps
// Run from touching freed state.
SerialBoard::~SerialBoard() {
  kvp::ClockUnsubscribe(clockListener_);
  stop_ = true;
  SetEvent(wake_.get());
  worker_.join();
}

// Lines are read as Intel HEX records: ':', a 2-hex-digit byte count, a 4-digit address, and a
// 2-digit type. The counts of type-0 data records are summed up to the type-1 end record; short or
// non-record lines are skipped. For example, data records of 0x10 and 0x08 bytes give 24.
bool SerialBoard::LearnBootFile1(const std::string& linuxPath) {
  std::ifstream in(linuxPath);
  if (!in) return false;
  size_t total = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 11 || line[0] != ':') continue;
    const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
    const unsigned type = std::stoul(line.substr(7, 2), nullptr, 16);
    if (type == 1) break;
    if (type == 0) total += count;
  }
  // Only the store needs the lock; the file is read without holding it.
  std::lock_guard lock(mu_);
  config_.bootFile1Length = total;
  return true;
}

void SerialBoard::SetFaults(const BlockFaults& faults) {
  std::lock_guard lock(mu_);
  faults_ = faults;
}

// Settling first applies a latch or boot deadline that has already passed. The caller then sees
// Rom, App or Resident even if the worker has not woken yet.
SerialBoardState SerialBoard::State() {
  std::lock_guard lock(mu_);
  SettleLocked(kvp::ClockNowMs());
  return state_;
}

void SerialBoard::KeepWholeLog(bool whole) {
  std::lock_guard lock(mu_);
  log_.KeepWhole(whole);
  history_.KeepWhole(whole);
}

std::vector<SerialLogEntry> SerialBoard::Log() {
  std::lock_guard lock(mu_);
  return log_.Entries();
}

std::vector<SerialBoardState> SerialBoard::StateHistory() {
  std::lock_guard lock(mu_);
  SettleLocked(kvp::ClockNowMs());
  return history_.Entries();
}

std::map<uint32_t, uint8_t> SerialBoard::Flash() {
  std::lock_guard lock(mu_);
  return flash_;
}

std::map<uint32_t, uint8_t> SerialBoard::Ram() {
  std::lock_guard lock(mu_);
  return ram_;
}

std::string SerialBoard::RunningVersion() {
  std::lock_guard lock(mu_);
  SettleLocked(kvp::ClockNowMs());
  return runningVersion_;
}

int SerialBoard::BlockSize() {
  std::lock_guard lock(mu_);
  return blockSize_;
}
int SerialBoard::GoodBlocks() {
  std::lock_guard lock(mu_);
  return goodBlocks_;
}
int SerialBoard::BadBlocks() {
  std::lock_guard lock(mu_);
  return badBlocks_;
}
int SerialBoard::ReplyBlocksSent() {
  std::lock_guard lock(mu_);
  return replyBlocksSent_;
}
int SerialBoard::RepliesAbandoned() {
  std::lock_guard lock(mu_);
  return repliesAbandoned_;
}

void SerialBoard::OnOpen(kvp::SerialHost* host) {
  std::lock_guard lock(mu_);
  host_ = host;
}

void SerialBoard::OnClose() {
  std::lock_guard lock(mu_);
  host_ = nullptr;
  // A closed port drops both lines.
  dtr_ = rts_ = false;
}

// The caller passes the time the change logically happened. This may be earlier than now, for
// example the latch or boot deadline, so the log stays in time order of events.
void SerialBoard::EnterLocked(SerialBoardState state, uint64_t now) {
  state_ = state;
  history_.Push(state);
  SerialLogEntry e{now, SerialLogEntry::State};
  e.state = state;
  log_.Push(e);
}

// Due transitions are applied, stamped with their deadlines. For example, with a release at 1000
// and latchMs 100, settling at 1150 enters Rom stamped 1100, with a cleared probe flag and ROM
// buffer. A boot whose deadline has passed ends in App with the chosen version, or in Resident
// with no version.
void SerialBoard::SettleLocked(uint64_t now) {
  if (releasePending_ && now >= releaseMs_ + config_.latchMs) {
    releasePending_ = false;
    probeSeen_ = false;
    romBytes_.clear();
    EnterLocked(SerialBoardState::Rom, releaseMs_ + config_.latchMs);
  }
  if (state_ == SerialBoardState::Booting && now >= bootAtMs_) {
    if (bootToApp_) {
      runningVersion_ = bootVersion_;
      EnterLocked(SerialBoardState::App, bootAtMs_);
    } else {
      runningVersion_.clear();
      EnterLocked(SerialBoardState::Resident, bootAtMs_);
    }
    // Every finished boot restarts the block protocol with 64-byte blocks and the receiver waiting
    // for a type byte.
    blockSize_ = 64;
    rxStep_ = 0;
  }
}

// This boots whatever flash currently holds. The empty timer exists only to wake the worker at
// bootAt so SettleLocked finishes the boot.
void SerialBoard::NormalBootLocked(uint64_t bootAt, uint64_t now) {
  bootAtMs_ = bootAt;
  bootToApp_ = flashHasApp_;
  bootVersion_ = flashVersion_;
  EnterLocked(SerialBoardState::Booting, now);
  ScheduleLocked(bootAt, [] {});
}

// Settling first applies transitions due before this line change, so they happen in order. With
// resetType 1, RTS is the reset line and DTR the select line; otherwise the roles are swapped.
void SerialBoard::OnModemLines(bool dtr, bool rts, uint64_t now) {
  std::lock_guard lock(mu_);
  SettleLocked(now);
  SerialLogEntry e{now, SerialLogEntry::Lines};
  e.dtr = dtr;
  e.rts = rts;
  log_.Push(e);

  const bool resetWas = config_.resetType == 1 ? rts_ : dtr_;
  const bool resetNow = config_.resetType == 1 ? rts : dtr;
  const bool selectNow = config_.resetType == 1 ? dtr : rts;
  dtr_ = dtr;
  rts_ = rts;
  // On the rising edge of reset, RAM, stage-2 code, partial commands and queued replies are lost.
  // Flash and its application survive. Nothing else is evaluated for this edge.
  if (!resetWas && resetNow) {
    // Held in reset: silent, input discarded, RAM lost.
    releasePending_ = false;
    ram_.clear();
    stage2Code_.clear();
    replyBlocks_.clear();
    pendingReplies_.clear();
    awaitingAck_ = false;
    cmd_.clear();
    rxStep_ = 0;
    imageBad_ = false;
    EnterLocked(SerialBoardState::Reset, now);
    return;
  }
  // Reset is released only out of Reset. A raised select line leaves the latch undecided;
  // otherwise a normal boot follows after bootMs. The empty timer wakes the worker at the latch
  // deadline.
  if (resetWas && !resetNow && state_ == SerialBoardState::Reset) {
    releaseMs_ = now;
    if (selectNow) {
      releasePending_ = true;  // ROM mode if the select line stays raised long enough
    } else {
      NormalBootLocked(now + config_.bootMs, now);
    }
    ScheduleLocked(now + config_.latchMs, [] {});
    return;
  }
  // The boot is timed from the release, not from now: a release at 1000 with select dropping at
  // 1050 and bootMs 200 boots at 1200. A fall after the deadline no longer cancels, because the
  // earlier SettleLocked has already entered Rom and cleared releasePending_.
  if (releasePending_ && !selectNow) {
    // The select line fell inside the latch window: a normal boot.
    releasePending_ = false;
    NormalBootLocked(releaseMs_ + config_.bootMs, now);
  }
}

// A purge is only logged; it changes no state or buffers.
void SerialBoard::OnPurge(DWORD flags, uint64_t now) {
  std::lock_guard lock(mu_);
  SerialLogEntry e{now, SerialLogEntry::Purge};
  e.purgeFlags = flags;
  log_.Push(e);
}

void SerialBoard::OnBytes(std::span<const uint8_t> bytes, uint64_t now) {
  std::lock_guard lock(mu_);
  SerialLogEntry e{now, SerialLogEntry::HostBytes};
  e.bytes.assign(bytes.begin(), bytes.end());
  log_.Push(std::move(e));
  for (uint8_t b : bytes) {
    // All bytes of a chunk share the same now. Settling before each byte lets a transition started
    // by an earlier byte with a zero delay, such as bootMs 0, apply before the next byte.
    SettleLocked(now);
    ByteLocked(b, now);
  }
}

void SerialBoard::ByteLocked(uint8_t b, uint64_t now) {
  switch (state_) {
    case SerialBoardState::Reset:
    case SerialBoardState::Booting:
      return;  // discarded
    case SerialBoardState::Rom:
      RomByteLocked(b, now);
      return;
    case SerialBoardState::Stage1:
      // Stage 1 only counts down the remaining boot-file bytes without keeping them. The last one
      // answers 0x02 and opens stage 2 with an empty command buffer.
      if (stage1Left_ > 0 && --stage1Left_ == 0) {
        AnswerLocked(0x02, now);
        cmd_.clear();
        EnterLocked(SerialBoardState::Stage2, now);
      }
      return;
    case SerialBoardState::Stage2:
      Stage2ByteLocked(b, now);
      return;
    case SerialBoardState::Stage3:
      Stage3ByteLocked(b, now);
      return;
    case SerialBoardState::Resident:
    case SerialBoardState::App:
      BlockByteLocked(b, now);
      return;
  }
}

// The probe 0x00 counts only once per ROM entry and only before any collected byte; a later 0x00
// is data. After 32 bytes the board answers 0x01. With bootFile1Length 64, 32 more bytes then pass
// through Stage1; with 32 or fewer the file is already complete.
void SerialBoard::RomByteLocked(uint8_t b, uint64_t now) {
  if (bootstrapLeft_ > 0) {
    if (--bootstrapLeft_ == 0) NormalBootLocked(now + config_.bootMs, now);
    return;
  }
  if (!probeSeen_ && romBytes_.empty() && b == 0x00) {
    probeSeen_ = true;
    if (config_.romId) AnswerLocked(*config_.romId, now);
    return;
  }
  romBytes_.push_back(b);
  if (romBytes_.size() < 32) return;
  AnswerLocked(0x01, now);
  if (std::equal(romBytes_.begin(), romBytes_.end(), kBootstrapBlock)) {
    bootstrapLeft_ = kBootstrapRest;  // swallowed, then a normal boot
  } else if (config_.bootFile1Length <= 32) {
    AnswerLocked(0x02, now);
    EnterLocked(SerialBoardState::Stage2, now);
  } else {
    stage1Left_ = config_.bootFile1Length - 32;
    EnterLocked(SerialBoardState::Stage1, now);
  }
  romBytes_.clear();
}

// A command stays in cmd_ until complete, and an early return keeps it. Command 0x00 is 16-bit
// address, count n, then n bytes: 00 12 34 02 AA BB stores AA at 0x1234 and BB at 0x1235. 0xFA
// 0x40 picks the loader by searching the marker in the stored code and enters stage 3. Unknown
// bytes are dropped.
void SerialBoard::Stage2ByteLocked(uint8_t b, uint64_t now) {
  cmd_.push_back(b);
  switch (cmd_[0]) {
    case 0x00:
      if (cmd_.size() < 4 || cmd_.size() < 4u + cmd_[3]) return;
      for (size_t i = 0; i < cmd_[3]; ++i) stage2Code_[(cmd_[1] << 8 | cmd_[2]) + i] = cmd_[4 + i];
      break;
    case 0x01:
      AnswerLocked(0x03, now);
      break;
    case 0xFA:
      if (cmd_.size() < 2) return;
      if (cmd_[1] == 0x40) {
        std::string code;
        for (const auto& [address, value] : stage2Code_) code.push_back(static_cast<char>(value));
        stage3Flash_ = code.find(config_.flashLoaderMarker) != std::string::npos;
        AnswerLocked(0x04, now);
        imageBad_ = false;
        EnterLocked(SerialBoardState::Stage3, now);
      }
      break;
    default:
      break;
  }
  cmd_.clear();
}

// A 0x00 record is cmd, 3 address bytes, n, n data bytes and a checksum, 6+n bytes in all. All
// bytes after cmd must sum to 0 mod 256: 00 00 10 00 01 AB needs 0x44. A bad record stores nothing
// and sets imageBad_, which lasts until stage 3 is re-entered or reset. Erase and program answers
// are delayed by eraseMs and programMs.
void SerialBoard::Stage3ByteLocked(uint8_t b, uint64_t now) {
  cmd_.push_back(b);
  switch (cmd_[0]) {
    case 0xC2:
      AnswerLocked(0x10, now);
      break;
    case 0xC0:
      if (stage3Flash_) {
        flash_.clear();
        flashHasApp_ = false;
        AnswerLocked(0x10, now, config_.eraseMs);
      } else {
        ram_.clear();  // the RAM loader answers nothing here
      }
      break;
    case 0x00: {
      // The size check of 5 guards the read of cmd_[4].
      if (cmd_.size() < 5 || cmd_.size() < 6u + cmd_[4]) return;
      const size_t n = cmd_[4];
      uint8_t sum = 0;
      for (size_t i = 1; i < cmd_.size(); ++i) sum = static_cast<uint8_t>(sum + cmd_[i]);
      if (sum != 0) {
        imageBad_ = true;  // no answer
        break;
      }
      const uint32_t address = cmd_[1] << 16 | cmd_[2] << 8 | cmd_[3];
      auto& image = stage3Flash_ ? flash_ : ram_;
      for (size_t i = 0; i < n; ++i) image[address + i] = cmd_[5 + i];
      if (stage3Flash_) AnswerLocked(0x10, now, config_.programMs);
      break;
    }
    case 0x01:
      if (cmd_.size() < 2) return;
      if (cmd_[1] == 0xFF) AnswerLocked(0x10, now);
      break;
    case 0xC1:
      AnswerLocked(0x10, now);
      StartAppLocked(stage3Flash_, now);
      break;
    default:
      break;
  }
  cmd_.clear();
}

// A version found in the image wins; otherwise the configured default applies. For flash, the
// application counts as present only if no record was bad. After appStartMs the boot ends in App,
// or in Resident when imageBad_ is set.
void SerialBoard::StartAppLocked(bool fromFlash, uint64_t now) {
  const auto& image = fromFlash ? flash_ : ram_;
  std::string version = VersionTextInImage(image);
  if (version.empty()) version = config_.flashVersion;
  if (fromFlash) {
    flashHasApp_ = !imageBad_;
    flashVersion_ = version;
  }
  bootAtMs_ = now + config_.appStartMs;
  bootToApp_ = !imageBad_;
  bootVersion_ = version;
  EnterLocked(SerialBoardState::Booting, now);
  ScheduleLocked(bootAtMs_, [] {});
}

// Bytes are logged even with no host attached, but pushed only to an open port.
void SerialBoard::SendLocked(std::vector<uint8_t> bytes, uint64_t now) {
  SerialLogEntry e{now, SerialLogEntry::BoardBytes};
  e.bytes = bytes;
  log_.Push(std::move(e));
  if (host_) host_->PushToHost(bytes);
}

void SerialBoard::AnswerLocked(uint8_t byte, uint64_t now, uint32_t delayMs) {
  if (delayMs == 0) {
    SendLocked({byte}, now);
    return;
  }
  // A delayed answer takes its log time from the clock when it is actually sent.
  ScheduleLocked(now + delayMs, [this, byte] { SendLocked({byte}, kvp::ClockNowMs()); });
}

// wakesAtMs_ is the worker's next self-wake, so only an earlier deadline needs a signal. During
// the worker's locked pass wakesAtMs_ is 0, so nothing is signalled; the pass reads all timers
// after running the due actions anyway.
void SerialBoard::ScheduleLocked(uint64_t dueMs, std::function<void()> action, bool ackTimeout) {
  timers_.push_back(Timed{dueMs, std::move(action), ackTimeout});
  if (dueMs < wakesAtMs_) {
    wakesAtMs_ = dueMs;
    SetEvent(wake_.get());
  }
}

// Each pass runs under the lock: it settles states, runs due timers earliest first, then waits
// outside the lock. The wait ends at the next deadline or when the clock listener, ScheduleLocked
// or the destructor signals the event.
void SerialBoard::Run() {
  while (!stop_) {
    DWORD timeout = INFINITE;
    {
      std::lock_guard lock(mu_);
      const uint64_t now = kvp::ClockNowMs();
      wakesAtMs_ = 0;  // what is scheduled meanwhile is looked at below
      SettleLocked(now);
      // Due actions, oldest deadline first; an action may schedule more.
      for (;;) {
        auto due = std::min_element(timers_.begin(), timers_.end(),
                                    [](const Timed& a, const Timed& b) { return a.dueMs < b.dueMs; });
        if (due == timers_.end() || due->dueMs > now) break;
        auto action = std::move(due->action);
        timers_.erase(due);
        action();
        // An action can start a boot or send an answer, so transitions are settled again before
        // looking for the next due timer.
        SettleLocked(now);
      }
      // Every remaining timer is due after now, so each difference is positive. For example,
      // timers at 1100 and 1300 with now 1050 give a timeout of 50 and wakesAtMs_ 1100. With no
      // timers the wait is INFINITE and wakesAtMs_ UINT64_MAX, so any new timer signals.
      for (const Timed& t : timers_) timeout = std::min<DWORD>(timeout, static_cast<DWORD>(t.dueMs - now));
      wakesAtMs_ = timeout == INFINITE ? UINT64_MAX : now + timeout;
    }
    WaitForSingleObject(wake_.get(), timeout);
  }
}

}  // namespace sim
