// How long a waiting thread spins for a completion before it blocks, learnt from how that thread's
// own waits end. The wait engine keeps one per thread; the rule is pure, so its tests feed it waits.
#pragma once

#include <cstdint>

namespace kvp {

// A spin pays when the completion comes within it: the waiter skips the sleep and the wake-up
// (system calls on both sides and a wake-up latency of many microseconds). It wastes the CPU when
// the completion comes later, as for a thread that waits for a board answering in milliseconds or
// for its next message: such a thread would spin in vain on nearly every wait.
// So each thread keeps the share of its recent waits that were completed within kMaxNs of their
// start (while it spun, or after it had blocked: the full spin would have caught them; its own
// wake-up latency does not count), as a moving average in which each wait counts a sixteenth.
// The thread spins for kMaxNs while at least a quarter of its waits end that soon, otherwise for
// kFloorNs only:
// - Threads that hand work back and forth keep the full spin also on a loaded machine, where many
//   of their waits run long because the partner was not on a CPU.
// - A thread whose waits are mostly long (a short one in eight, say) stays at the floor.
// - Threads at the floor that start handing work back and forth see their waits completed soon
//   and return to the full spin, also when the partner needs longer than the floor to answer.
class SpinBudget {
 public:
  // The full spin: about 2000 pause rounds of a current x86 core (a pause takes tens of
  // nanoseconds there), above the hand-over between two running threads even when one of them
  // does some work first (a request through the link and its answer: tens of microseconds).
  static constexpr uint32_t kMaxNs = 100000;
  // The spin of a thread whose waits are long: about one hand-over.
  static constexpr uint32_t kFloorNs = 2000;

  // How long the next wait spins.
  uint32_t Ns() const { return shortShare_ >= kOne / 4 ? kMaxNs : kFloorNs; }

  // A wait of this thread ended (completed or timed out) `waitedNs` after it began to spin.
  void Learn(uint64_t waitedNs) {
    const int target = waitedNs <= kMaxNs ? kOne : 0;
    shortShare_ += (target - shortShare_) / kWeight;
  }

 private:
  static constexpr int kOne = 1024;  // the share of all waits
  static constexpr int kWeight = 16;  // each wait moves the share a sixteenth of the way
  // A new thread spins in full until its waits say otherwise.
  int shortShare_ = kOne;
};

}  // namespace kvp
