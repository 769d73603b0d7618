#include <gtest/gtest.h>

#include "host/window.hpp"

namespace {

using vt::host::ReloadBudget;
using namespace std::chrono_literals;

TEST(ReloadBudget, AFewReloadsWithinTheSpanThenNoneUntilTheOldestExpires) {
  const auto t0 = ReloadBudget::Clock::time_point{} + 1h;
  const std::pair<std::chrono::seconds, bool> cases[] = {
      {0s, true},    {1s, true},    {2s, true},    // the budget spent at once
      {3s, false},   {299s, false},                // and none until the first is SPAN old
      {300s, true},  {300s, false},                // the first's place comes back, once
      {301s, true},                                // then the second's
      {900s, true},  {901s, true},  {902s, true},  // long after, the whole budget again
      {903s, false},
  };
  ReloadBudget budget;
  for (const auto& [at, allowed] : cases) EXPECT_EQ(budget.spend(t0 + at), allowed) << at.count();
}

}  // namespace
