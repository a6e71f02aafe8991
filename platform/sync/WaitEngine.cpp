// Waits: one process-wide lock, one block per waiting thread, completion decided by whoever
// changes an object's state (see HandleTable.h for why).
#include "WaitEngine.h"

#include "SpinBudget.h"
#include "SyncObjects.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <type_traits>
#include <vector>

namespace kvp {

namespace {

// Blocks of the timed waits in progress (under the wait lock).
std::vector<WaitBlock*>& TimedBlocks() {
  static auto* blocks = new std::vector<WaitBlock*>;
  return *blocks;
}

// How often a wait on an object that changes outside this process looks again (real time).
constexpr auto kPollInterval = std::chrono::milliseconds(5);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a wait block's wake word is a futex");

uint32_t* FutexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

// Sleeps while the word still reads `seen`, at most `ms` milliseconds (negative: no limit). Returns
// on a wake-up, at the limit, at once when the word has moved on, and now and then for nothing;
// the caller looks again at what it waits for.
void FutexSleep(std::atomic<uint32_t>& word, uint32_t seen, int64_t ms) {
  timespec limit{};
  if (ms >= 0) {
    limit.tv_sec = static_cast<time_t>(ms / 1000);
    limit.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  }
  syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, seen, ms >= 0 ? &limit : nullptr, nullptr, 0);
}

void FutexWake(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

// With the wait lock held: the waiter of `b` is to look again at its wait. A waiter that is not
// asleep (it spins, or holds the lock itself) needs no wake-up. One in a quick hand-over with this
// thread (`wakeAtOnce`) is woken now, so that its wake-up runs on its own CPU while this thread
// finishes under the lock: for it the wake-up's latency is most of the hand-over. Any other is
// woken once the lock is let go: a few microseconds are nothing to a wait of milliseconds, and
// woken now it would find the lock held and sleep again on it.
void WakeLocked(WaitBlock& b) {
  if (!b.sleeping) return;
  b.wakes.fetch_add(1, std::memory_order_relaxed);
  b.sleeping = false;
  if (b.wakeAtOnce || !WaitLock().KeepWakeLocked(FutexWord(b.wakes))) FutexWake(FutexWord(b.wakes));
}

// Sleeps until the waiter of `b` is woken, at most `ms` (negative: no limit). The lock is held
// before and after.
void SleepLocked(std::unique_lock<WaitMutex>& lock, WaitBlock& b, int64_t ms) {
  b.sleeping = true;
  const uint32_t seen = b.wakes.load(std::memory_order_relaxed);
  lock.unlock();
  FutexSleep(b.wakes, seen, ms);
  lock.lock();
  b.sleeping = false;
}

// Spinning helps only when the thread that completes the wait can run meanwhile: on a thread
// allowed onto a single CPU (a pinned process, a one-CPU container) the spin only holds that CPU
// away from it. Threads inherit the set they may run on, so each thread reads it once.
bool SpinningPays() {
  thread_local const bool pays = [] {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed) > 1;
#endif
    return std::thread::hardware_concurrency() > 1;
  }();
  return pays;
}

// Each thread's spin before it blocks (see SpinBudget.h). Trivially destructible, as thread exit
// hooks still wait.
static_assert(std::is_trivially_destructible_v<SpinBudget>);
SpinBudget& ThreadSpinBudget() {
  thread_local SpinBudget budget;
  return budget;
}

// The spin runs on real time whatever clock the platform uses: a virtual clock does not move
// while a thread spins.
uint64_t SpinClockNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Spins until the block completes or the budget is spent. The clock is read every few rounds.
void Spin(const WaitBlock& b, uint64_t startNs, uint32_t budgetNs) {
  for (unsigned round = 1; b.result.load(std::memory_order_acquire) == WaitBlock::kPending; ++round) {
    CpuRelax();
    if (round % 8 == 0 && SpinClockNs() - startNs >= budgetNs) return;
  }
}

// Completes the block if its objects allow it now: the lowest signalled index for wait-any,
// all objects at once for wait-all. Only the object returned is consumed.
bool TrySatisfy(WaitBlock& b) {
  if (b.result != WaitBlock::kPending) return false;
  if (b.waitAll) {
    if (b.count == 0) return false;
    for (DWORD i = 0; i < b.count; ++i) {
      if (!b.objects[i]->IsSignalledFor(b.threadId)) {
        for (DWORD j = 0; j < i; ++j) b.objects[j]->Relinquish(b.threadId);
        return false;
      }
    }
    bool abandoned = false;
    for (DWORD i = 0; i < b.count; ++i) abandoned |= b.objects[i]->Consume(b.threadId);
    if (b.learns) b.completedNs = SpinClockNs();
    b.result = abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    return true;
  }
  for (DWORD i = 0; i < b.count; ++i) {
    if (b.objects[i]->IsSignalledFor(b.threadId)) {
      bool abandoned = b.objects[i]->Consume(b.threadId);
      if (b.learns) b.completedNs = SpinClockNs();
      b.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      return true;
    }
  }
  return false;
}

void Unlink(std::vector<WaitBlock*>& list, WaitBlock* b) {
  auto it = std::find(list.begin(), list.end(), b);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void WaitMutex::UnlockAndWake() {
  uint32_t* words[kMostPending];
  const unsigned count = pendingCount_;
  std::copy(pending_, pending_ + count, words);
  pendingCount_ = 0;
  mu_.unlock();
  for (unsigned i = 0; i < count; ++i) FutexWake(words[i]);
}

WaitMutex& WaitLock() {
  // Never destroyed: thread exit hooks and late waits run during process exit.
  static auto* lock = [] {
    auto* made = new WaitMutex;
#if defined(__GLIBC__)
    // Every wait and every state change of the process takes this lock for a moment. Two threads
    // handing work back and forth meet on it all the time; a plain mutex puts the second one to
    // sleep at once, which costs both a system call and the sleeper a wake-up, far more than the
    // moment it would have waited. An adaptive mutex spins that moment first.
    pthread_mutexattr_t adaptive;
    pthread_mutexattr_init(&adaptive);
    pthread_mutexattr_settype(&adaptive, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_destroy(made->Native().native_handle());
    pthread_mutex_init(made->Native().native_handle(), &adaptive);
    pthread_mutexattr_destroy(&adaptive);
#endif
    return made;
  }();
  return *lock;
}

void Waitable::WakeWaiters() {
  for (WaitBlock* b : waiters)
    if (TrySatisfy(*b)) WakeLocked(*b);
}

namespace waitengine {

void OnClockChangedLocked(uint64_t nowMs) {
  for (WaitBlock* b : TimedBlocks()) {
    if (b->result == WaitBlock::kPending && nowMs >= b->deadlineMs) b->result = WAIT_TIMEOUT;
    WakeLocked(*b);  // the others choose again between a real and a virtual wait
  }
}

size_t PendingTimedWaitsLocked() {
  size_t n = 0;
  for (WaitBlock* b : TimedBlocks()) n += b->result == WaitBlock::kPending;
  return n;
}

}  // namespace waitengine

DWORD WaitForObjects(Waitable* const* objects, DWORD count, bool waitAll, DWORD timeoutMs) {
  sync::EnsureThreadExitHook();
  WaitBlock b;
  b.objects = objects;
  b.count = count;
  b.waitAll = waitAll;
  b.threadId = GetCurrentThreadId();
  b.wakeAtOnce = SpinningPays() && ThreadSpinBudget().HandsOverQuickly();

  std::unique_lock lock(WaitLock());
  if (TrySatisfy(b)) return b.result;
  if (timeoutMs == 0) return WAIT_TIMEOUT;

  bool polling = false;
  for (DWORD i = 0; i < count; ++i) {
    objects[i]->waiters.push_back(&b);
    polling |= objects[i]->NeedsPolling();
  }
  if (timeoutMs != INFINITE) {
    b.timed = true;
    b.deadlineMs = ClockNowMsLocked() + timeoutMs;
    TimedBlocks().push_back(&b);
  }

  // A plain sleep has nothing to spin for, an object of another process is polled.
  const bool spins = count > 0 && !polling && SpinningPays();
  const uint64_t startNs = spins ? SpinClockNs() : 0;
  b.learns = spins;
  if (spins) {
    lock.unlock();
    Spin(b, startNs, ThreadSpinBudget().Ns());
    lock.lock();
  }

  while (b.result == WaitBlock::kPending) {
    uint64_t now = ClockNowMsLocked();
    if (b.timed && now >= b.deadlineMs) {
      b.result = WAIT_TIMEOUT;
      break;
    }
    if (polling) {
      SleepLocked(lock, b, kPollInterval.count());
      TrySatisfy(b);
    } else if (b.timed && !ClockIsVirtual()) {
      SleepLocked(lock, b, static_cast<int64_t>(std::min<uint64_t>(b.deadlineMs - now, INT_MAX)));
    } else {
      SleepLocked(lock, b, -1);  // completed by a state change or, on the virtual clock, by an advance
    }
  }

  for (DWORD i = 0; i < count; ++i) Unlink(objects[i]->waiters, &b);
  if (b.timed) Unlink(TimedBlocks(), &b);
  if (spins) {
    const uint64_t endNs = b.completedNs != 0 ? std::max(b.completedNs, startNs) : SpinClockNs();
    ThreadSpinBudget().Learn(endNs - startNs);
  }
  return b.result;
}

}  // namespace kvp
