// The wait engine's inside, shared by the waits and the clock.
#pragma once

#include "base/HandleTable.h"

#include <atomic>
#include <cstdint>

namespace kvp {

struct WaitBlock {
  static constexpr DWORD kPending = 0xFFFFFFFEu;

  Waitable* const* objects = nullptr;
  DWORD count = 0;
  bool waitAll = false;
  DWORD threadId = 0;
  bool timed = false;
  uint64_t deadlineMs = 0;  // platform clock
  // Decided under the wait lock, by whoever completes the wait; read without it while the
  // waiter spins before it blocks.
  std::atomic<DWORD> result{kPending};
  // For a waiter that learns how long its waits take (see SpinBudget.h): when the completer
  // decided the result (real time, ns; 0: not completed by an object). Written under the wait
  // lock. The waiter's own wake-up latency does not count: a thread that blocked still learns
  // that its partner answered within the spin.
  bool learns = false;
  uint64_t completedNs = 0;
  // The waiter sleeps on this word (a futex) and whoever wakes it moves it on; `sleeping` says
  // whether it needs a wake-up (under the wait lock). The word may be woken after the waiter has
  // gone: a futex wake of a word nobody sleeps on does nothing, and every sleeper on a futex looks
  // again at what it waits for.
  std::atomic<uint32_t> wakes{0};
  bool sleeping = false;
  // Woken while the completer still holds the wait lock rather than once it lets it go: the
  // waiter's recent waits ended within a hand-over between running threads, so the wake-up's
  // latency counts for it, and it may run on another CPU than the completer.
  bool wakeAtOnce = false;
};

namespace waitengine {
// With the wait lock held: the clock has moved (or changed kind); completes every timed wait
// whose deadline has passed and lets the others choose how to wait from now on.
void OnClockChangedLocked(uint64_t nowMs);
// Number of threads in a timed wait that has not completed yet.
size_t PendingTimedWaitsLocked();
}  // namespace waitengine

// The clock reading for code that already holds the wait lock (the clock changes under it).
uint64_t ClockNowMsLocked();

}  // namespace kvp
