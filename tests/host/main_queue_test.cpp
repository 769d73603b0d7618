// The main queue: posts from any thread run on the main loop in posting order, never
// inside the posting call; no display needed.
#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "host/main_queue.hpp"

namespace {

TEST(MainQueue, RunsEveryThreadsPostsInOrderOnTheLoop) {
  vt::host::MainQueue q;
  std::vector<std::pair<int, int>> ran;
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) q.post([&ran, t, i] { ran.emplace_back(t, i); });
    });
  bool posted_inside_ran = false;
  q.post([&] { q.post([&] { posted_inside_ran = true; }); });
  for (auto& t : ts) t.join();
  auto end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while ((ran.size() < kThreads * kEach || !posted_inside_ran) && g_get_monotonic_time() < end)
    g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_TRUE(posted_inside_ran);
  // Per poster, in posting order.
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
}

TEST(MainQueue, NeverRunsInsideThePostingCall) {
  vt::host::MainQueue q;
  bool ran = false;
  q.post([&] { ran = true; });
  EXPECT_FALSE(ran);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(ran);
}

}  // namespace
