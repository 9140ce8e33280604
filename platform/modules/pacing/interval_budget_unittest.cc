#include "modules/pacing/interval_budget.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

TEST(IntervalBudgetTest, Table) {
  struct Step {
    int64_t increase_ms;
    size_t use_bytes;
    size_t expected_remaining;
  };
  struct Case {
    const char* name;
    int64_t kbps;
    bool build_up;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // 800 kbps is 100 bytes per ms; the window holds 50000 bytes.
      {"grows with time", 800, false, {{10, 0, 1000}, {5, 0, 500}}},
      {"unused budget is forgotten", 800, false, {{10, 0, 1000}, {10, 0, 1000}}},
      {"underuse builds up when allowed", 800, true, {{10, 0, 1000}, {10, 0, 2000}}},
      {"capped at one window", 800, true, {{1000, 0, 50000}}},
      {"overdraft is paid back", 800, false, {{10, 3000, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 1000}}},
      {"overdraft is bounded", 800, false, {{0, 1000000, 0}, {500, 0, 0}, {10, 0, 1000}}},
      {"zero rate never grows", 0, false, {{1000, 0, 0}}},
      {"negative time is ignored", 800, false, {{-50, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntervalBudget budget(c.kbps, c.build_up);
    for (const Step& s : c.steps) {
      budget.IncreaseBudget(s.increase_ms);
      budget.UseBudget(s.use_bytes);
      EXPECT_EQ(budget.bytes_remaining(), s.expected_remaining);
    }
  }
}

TEST(IntervalBudgetTest, LoweringTheRateClampsTheBalance) {
  IntervalBudget budget(800, true);
  budget.IncreaseBudget(500);
  EXPECT_EQ(budget.bytes_remaining(), 50000u);
  budget.set_target_rate_kbps(80);
  EXPECT_EQ(budget.bytes_remaining(), 5000u);
}

}  // namespace
}  // namespace webrtc
