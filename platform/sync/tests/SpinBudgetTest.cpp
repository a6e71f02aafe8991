// The rule that sets how long a thread spins before it blocks, fed with the lengths of its waits:
// a thread whose waits nearly all end in a quick hand-over keeps the full spin; waits that end
// later (a board, a paced serial line, a chain of partners that wake up first, a loaded machine)
// bring it down to the floor, and quick hand-overs bring the full spin back.
#include "sync/SpinBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kvp::SpinBudget;

constexpr uint64_t kAtOnce = 1500;      // a partner that answers at once
constexpr uint64_t kSoon = 8000;        // a partner that does a little work first
constexpr uint64_t kAfterWork = 15000;  // a partner that does some work first
constexpr uint64_t kWokenChain = 30000;  // a chain of partners that each have to wake up first
constexpr uint64_t kLineByte = 87000;   // a byte of a 115200-baud line
constexpr uint64_t kLong = 2'000'000;   // a board that answers in milliseconds
constexpr uint32_t kFull = SpinBudget::kMaxNs;
constexpr uint32_t kFloor = SpinBudget::kFloorNs;

// `times` copies of a pattern of waits.
std::vector<uint64_t> Repeat(const std::vector<uint64_t>& pattern, int times) {
  std::vector<uint64_t> waits;
  for (int i = 0; i < times; ++i) waits.insert(waits.end(), pattern.begin(), pattern.end());
  return waits;
}

std::vector<uint64_t> Then(std::vector<uint64_t> first, const std::vector<uint64_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(SpinBudget, FollowsHowTheThreadsRecentWaitsEnd) {
  const struct {
    const char* what;
    std::vector<uint64_t> waits;
    uint32_t after;     // the spin expected after each wait from the steadyFrom-th on
    size_t steadyFrom;  // 0: before the first wait as well
  } cases[] = {
      {"a new thread spins in full", {}, kFull, 0},
      {"waits ended at once keep the full spin", Repeat({kAtOnce}, 40), kFull, 0},
      {"hand-overs after a little work keep the full spin", Repeat({kSoon, kAfterWork}, 20), kFull, 0},
      {"long waits bring the spin down to the floor", Repeat({kLong}, 60), kFloor, 5},
      {"waits for bytes at a line's pace bring the floor", Repeat({kLineByte}, 60), kFloor, 5},
      {"waits for a chain of partners that wake up first bring the floor", Repeat({kWokenChain}, 60), kFloor, 5},
      {"a serial link's mix of hand-overs, wake-ups and bytes keeps the floor",
       Repeat({kSoon, kWokenChain, kAfterWork, kLineByte, kWokenChain, kLong}, 20), kFloor, 12},
      {"quick hand-overs after long waits bring the full spin back",
       Then(Repeat({kLong}, 60), Repeat({kAtOnce}, 40)), kFull, 82},
      {"a late wait in eight keeps the full spin",
       Repeat({kLong, kAtOnce, kAtOnce, kAtOnce, kAtOnce, kAtOnce, kAtOnce, kAtOnce}, 10), kFull, 0},
      {"a late wait in two brings the floor", Repeat({kAtOnce, kLong}, 40), kFloor, 12},
  };
  for (const auto& c : cases) {
    SpinBudget budget;
    if (c.steadyFrom == 0) {
      EXPECT_EQ(budget.Ns(), c.after) << c.what << ", before any wait";
    }
    for (size_t i = 0; i < c.waits.size(); ++i) {
      budget.Learn(c.waits[i]);
      if (i + 1 >= c.steadyFrom && budget.Ns() != c.after) {
        ADD_FAILURE() << c.what << ": a spin of " << budget.Ns() << " ns after wait " << i + 1 << ", not " << c.after;
        break;
      }
    }
  }
}

// The full spin outlasts every completion the rule counts as quick, and ends before one it counts
// as slow would come: spinning on would cost a thread the whole spin each time nothing comes, as
// after the last hand-over of a burst.
TEST(SpinBudget, TheFullSpinCatchesAQuickHandOverAndNoSlowCompletion) {
  EXPECT_GE(SpinBudget::kMaxNs, SpinBudget::kQuickNs);
  EXPECT_LT(SpinBudget::kMaxNs, kWokenChain);
  EXPECT_LT(SpinBudget::kMaxNs, kLineByte);
}

}  // namespace
