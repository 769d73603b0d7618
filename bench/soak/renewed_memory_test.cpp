// Judging a renewed run's web-process memory against the host's renewal bound.
#include "renewed_memory.hpp"

#include <gtest/gtest.h>

namespace {

constexpr long MiB = 1024;

TEST(RenewedMemory, TheTopAndTheLaterLevelStayUnderTheHostsBound) {
  // A baseline of 200 MiB at the application's ratio: the bound is 450 MiB, the later level's
  // limit that and the slack, the top's 200 MiB (a spare) more.
  constexpr long base = 200 * MiB, bound = 450 * MiB, later = bound + soak::SLACK_KIB, top = later + base;
  const struct {
    const char* label;
    double ratio;
    long baseline, top, later;
    bool top_ok, later_ok;
  } cases[] = {
      {"a saw-tooth under the bound", 2.25, base, 610 * MiB, 350 * MiB, true, true},
      {"the top at its limit", 2.25, base, top, 350 * MiB, true, true},
      {"the top just over its limit", 2.25, base, top + 1, 350 * MiB, false, true},
      {"the later level at its limit", 2.25, base, 610 * MiB, later, true, true},
      {"the later level just over its limit", 2.25, base, 610 * MiB, later + 1, true, false},
      {"a process never renewed", 2.25, base, 1761 * MiB, 1250 * MiB, false, false},
      {"an old process left beside the fresh one", 2.25, base, 2 * bound, 350 * MiB, false, true},
      {"no baseline read", 2.25, 0, 300 * MiB, 250 * MiB, false, false},
      {"a ratio that renews at every change", 1.0, base, 300 * MiB, 250 * MiB, false, false},
  };
  for (const auto& c : cases) {
    const soak::RenewalVerdict v = soak::judge_renewed({c.ratio, c.baseline, c.top, c.later});
    EXPECT_EQ(v.top_ok, c.top_ok) << c.label;
    EXPECT_EQ(v.later_ok, c.later_ok) << c.label;
    if (c.baseline == base && c.ratio == 2.25) {
      EXPECT_EQ(v.bound_kib, bound) << c.label;
      EXPECT_EQ(v.later_limit_kib, later) << c.label;
      EXPECT_EQ(v.top_limit_kib, top) << c.label;
    }
  }
}

}  // namespace
