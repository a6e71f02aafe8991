// How long a waiting thread spins for a completion before it blocks, learnt from how that thread's
// own waits end. The wait engine keeps one per thread; the rule is pure, so its tests feed it waits.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kvp {

// A spin pays when the completion comes within it: the waiter skips the sleep and the wake-up
// (system calls on both sides, and a wake-up latency of 10-20 microseconds on the machines this
// runs on, against one or two for a hand-over between two running threads). It wastes the CPU
// when the completion comes later, as for a thread that waits for a board answering in
// milliseconds, for bytes arriving at a serial line's pace (one every 87 microseconds at 115200
// baud), or for its next message.
//
// So each thread keeps how long its last kKept waits took, counted to when the partner completed
// the wait, not to when this thread woke: a thread that blocked still learns how soon its partner
// answered. The time within which seven waits in eight ended says how long to spin:
// - Within kMaxNs / 2 (a hand-over between two running threads, or a partner that works a little
//   before it answers: a request through a link and its reply, the next request after a record
//   was read): twice that time and at least kQuickNs, which also catches the hand-over that takes
//   longer now and then. A thread handing work back and forth with such a partner then does not
//   put itself to sleep and have itself woken for each piece of work; two such threads that both
//   fell back to sleeping see each other's wake-ups within that time too, and spin again.
// - Later (a board, a line, its messages, or a thread whose quick hand-overs come with a long wait
//   in four, as a serial link's threads between two frames): kFloorNs, the thread sleeps at once:
//   spinning for such completions costs more CPU than the sleep and the wake-up it saves.
// On a loaded machine, where many hand-overs run long because a thread was not on a CPU, the spin
// comes down to the floor and leaves the CPUs to the threads that have work.
class SpinBudget {
 public:
  // The longest spin: about 2000 pause rounds of a current x86 core (a pause takes tens of
  // nanoseconds there).
  static constexpr uint32_t kMaxNs = 100000;
  // The spin of a thread whose waits are long: about one hand-over between two running threads.
  static constexpr uint32_t kFloorNs = 2000;
  // The shortest spin of a thread whose waits end soon: above a hand-over between two running
  // threads with a little work between.
  static constexpr uint32_t kQuickNs = 20000;
  // The waits the rule looks at.
  static constexpr int kKept = 16;

  // How long the next wait spins.
  uint32_t Ns() const { return spinNs_; }

  // A wait of this thread ended (completed or timed out) `waitedNs` after it began to spin.
  void Learn(uint64_t waitedNs) {
    waitedNs_[next_] = static_cast<uint32_t>(std::min<uint64_t>(waitedNs, UINT32_MAX));
    next_ = (next_ + 1) % kKept;
    uint32_t sorted[kKept];
    std::copy(waitedNs_, waitedNs_ + kKept, sorted);
    uint32_t* sevenInEight = sorted + kKept * 7 / 8 - 1;
    std::nth_element(sorted, sevenInEight, sorted + kKept);
    spinNs_ = SpinFor(*sevenInEight);
  }

 private:
  static constexpr uint32_t SpinFor(uint32_t mostNs) {
    return mostNs <= kMaxNs / 2 ? std::max(kQuickNs, mostNs * 2) : kFloorNs;
  }

  // A new thread spins in full until its waits say otherwise.
  uint32_t waitedNs_[kKept] = {kMaxNs / 2, kMaxNs / 2, kMaxNs / 2, kMaxNs / 2, kMaxNs / 2, kMaxNs / 2,
                               kMaxNs / 2, kMaxNs / 2, kMaxNs / 2, kMaxNs / 2, kMaxNs / 2, kMaxNs / 2,
                               kMaxNs / 2, kMaxNs / 2, kMaxNs / 2, kMaxNs / 2};
  int next_ = 0;
  uint32_t spinNs_ = kMaxNs;
};

}  // namespace kvp
