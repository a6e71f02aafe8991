// How long a waiting thread spins for a completion before it blocks, learnt from how that thread's
// own waits end. The wait engine keeps one per thread; the rule is pure, so its tests feed it waits.
#pragma once

#include <cstdint>

namespace kvp {

// A spin pays when the completion comes within it: the waiter skips the sleep and the wake-up
// (system calls on both sides, and a wake-up latency of 10-20 microseconds on the machines this
// runs on, against one or two for a hand-over between two running threads). It wastes the CPU
// when the completion comes later, as for a thread that waits for a board answering in
// milliseconds, for bytes arriving at a serial line's pace (one every 87 microseconds at 115200
// baud), for a chain of partners that each have to wake up first, or for its next message.
//
// So each thread keeps the share of its recent waits that were completed within kQuickNs of their
// start, as a moving average in which each wait counts a sixteenth. The time of a completion is
// when the partner decided it, not when this thread woke, so a thread that blocked still learns
// how soon its partner answered. The thread spins for kMaxNs while at least three waits in four
// end that soon, otherwise for kFloorNs only:
// - Threads that hand work back and forth between running threads keep the full spin, a little
//   longer than a quick hand-over takes. Spinning longer would catch only completions the rule
//   counts as slow, and costs the whole spin each time none comes: after the last hand-over of
//   every burst (the blocks of a record through the serial link, then the wait for the next
//   record) each thread of the chain would spin it in vain.
// - Two such threads that both fell back to sleeping see each other's wake-up (within kQuickNs)
//   as a quick answer, and go back to spinning together.
// - A thread whose waits mostly end later, for a board, a line, a chain of partners that each
//   have to wake up first, or its messages, sleeps at once: spinning for such a completion costs
//   more CPU than the sleep and the wake-up it saves.
// - On a loaded machine, where many hand-overs run long because a thread was not on a CPU, the
//   spin comes down to the floor and leaves the CPUs to the threads that have work.
class SpinBudget {
 public:
  // The full spin: a quick completion and a little more (about 500 pause rounds of a current x86
  // core, where a pause takes tens of nanoseconds).
  static constexpr uint32_t kMaxNs = 25000;
  // The spin of a thread whose waits are long: about one hand-over between two running threads.
  static constexpr uint32_t kFloorNs = 2000;
  // A completion this soon is a hand-over between two running threads (with a little work between).
  static constexpr uint32_t kQuickNs = 20000;

  // Whether at least three of this thread's recent waits in four ended within a hand-over.
  bool HandsOverQuickly() const { return quickShare_ >= kOne * 3 / 4; }
  // How long the next wait spins.
  uint32_t Ns() const { return HandsOverQuickly() ? kMaxNs : kFloorNs; }

  // A wait of this thread ended (completed or timed out) `waitedNs` after it began to spin.
  void Learn(uint64_t waitedNs) {
    const int target = waitedNs <= kQuickNs ? kOne : 0;
    quickShare_ += (target - quickShare_) / kWeight;
  }

 private:
  static constexpr int kOne = 1024;  // the share of all waits
  static constexpr int kWeight = 16;  // each wait moves the share a sixteenth of the way
  // A new thread spins in full until its waits say otherwise.
  int quickShare_ = kOne;
};

}  // namespace kvp
