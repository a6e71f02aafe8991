// Moving the virtual clock from a test while other threads (a kernel host's workers, a simulated
// device, the operation under test) react to it. The clock moves one small step at a time, and
// only once the process has come to rest: every thread but the test's own asleep, none having run
// since the last look. Each step's deadlines and what follows from them (a reply coming due, a
// timed wait ending, the work that follows) are done before the next step, in the order the
// clock gives them, however slowly a loaded machine runs the threads.
#pragma once

#include <platform/clock.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>

namespace kvtest {

// Runs `op` on the calling thread while nobody moves the virtual clock: an `op` that waits on the
// clock (for a board that does not answer, say) would wait for ever, so after `netSeconds` of real
// time a helper moves the clock on until it returns. True when `op` returned without that help.
bool ReturnsWithoutTheClock(const std::function<void()>& op, int netSeconds = 10);

// Whether a thread of the process other than the caller is running or ready to run.
bool AnotherThreadRunnable();

// Whether every thread of the process but the caller sleeps and none of them has run between two
// looks taken one after the other.
bool ProcessAtRest();

// Returns once the process is at rest. A thread that never sleeps (one that spins on something)
// would hold the clock for ever: after `netMs` of real time the wait gives up and returns false.
bool WaitForRest(int netMs = 20000);

// Moves the virtual clock forward by `ms` in steps of `stepMs`, each taken at rest.
void AdvanceAtRest(uint64_t ms, uint64_t stepMs = 10);

// Runs `op` on a thread of its own and moves the virtual clock in steps of `stepMs`, each taken at
// rest, until `op` has returned; its result.
template <class F>
auto DriveAtRest(F op, uint64_t stepMs = 10) {
  auto result = std::async(std::launch::async, op);
  for (;;) {
    if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    WaitForRest();
    if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    kvp::ClockAdvance(stepMs);
  }
  return result.get();
}

}  // namespace kvtest
