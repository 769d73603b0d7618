/*
 * Redirects standard error into a pipe while a logging call runs, then compares the exact bytes
 * written, so a lost newline or a stray prefix fails the test too.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/log.hpp"

namespace vt {
namespace {

// What the calls in fn write to standard error.
template <typename F>
std::string stderr_of(F fn) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "<no pipe>";
  const int saved = dup(STDERR_FILENO);
  dup2(pipe_fds[1], STDERR_FILENO);
  // Descriptor 2 is now the only write end in this process; once it is restored, the read loop
  // meets end of file instead of waiting forever.
  close(pipe_fds[1]);
  // Nothing drains the pipe while fn runs, so its output must fit the pipe's buffer.
  fn();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  return out;
}

TEST(Log, ErrorsAndWarningsAreLinesOnStandardErrorAndInfoIsDiscarded) {
  EXPECT_EQ(stderr_of([] { log::error("Failed to setup app: no data directory"); }),
            "Failed to setup app: no data directory\n");
  EXPECT_EQ(stderr_of([] { log::warn("the listener could not start"); }), "the listener could not start\n");
  EXPECT_EQ(stderr_of([] { log::write(log::Level::Error, "app_lib", "x"); }), "app_lib: x\n");
  EXPECT_EQ(stderr_of([] { log::info("app_lib", "App opening animation triggered"); }), "");
  EXPECT_EQ(stderr_of([] { log::write(log::Level::Off, {}, "never"); }), "");
  EXPECT_LT(log::max_level(), log::Level::Info);
}

}  // namespace
}  // namespace vt
