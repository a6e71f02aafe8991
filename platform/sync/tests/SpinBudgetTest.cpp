// The rule that sets how long a thread spins before it blocks, fed with the lengths of its waits:
// waits that end while a spin could catch them keep the full spin, also among long ones; mostly
// long waits bring it down to the floor, and a few short waits bring it back.
#include "sync/SpinBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kvp::SpinBudget;

constexpr uint64_t kShort = 1500;              // a partner that answers at once
constexpr uint64_t kLong = 2'000'000;          // a board that answers in milliseconds
constexpr uint64_t kEdge = SpinBudget::kMaxNs;  // the longest wait the full spin catches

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
      {"a new thread spins in full", {}, SpinBudget::kMaxNs, 0},
      {"waits a spin catches keep the full spin", Repeat({kShort}, 40), SpinBudget::kMaxNs, 0},
      {"waits at the edge of the full spin count as caught", Repeat({kEdge}, 40), SpinBudget::kMaxNs, 0},
      {"long waits bring the spin down to the floor", Repeat({kLong}, 60), SpinBudget::kFloorNs, 30},
      {"waits just past the full spin count as long", Repeat({kEdge + 1}, 60), SpinBudget::kFloorNs, 30},
      {"a few short waits after long ones bring the full spin back", Then(Repeat({kLong}, 60), Repeat({kShort}, 40)),
       SpinBudget::kMaxNs, 70},
      {"a long wait in four keeps the full spin", Repeat({kShort, kShort, kShort, kLong}, 20), SpinBudget::kMaxNs, 0},
      {"every other wait long keeps the full spin", Repeat({kShort, kLong}, 40), SpinBudget::kMaxNs, 0},
      {"a short wait in eight keeps the floor",
       Then(Repeat({kLong}, 60), Repeat({kLong, kLong, kLong, kLong, kLong, kLong, kLong, kShort}, 10)),
       SpinBudget::kFloorNs, 30},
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

}  // namespace
