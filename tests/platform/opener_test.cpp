#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "files.hpp"
#include "platform/opener.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;

namespace {

// Puts a stand-in xdg-open that records its arguments first on PATH.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    log_ = dir_ / "args";
    std::ofstream s(dir_ / "xdg-open");
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << log_.string() << ".tmp'\n"
      << "echo \" $#\" >> '" << log_.string() << ".tmp'\nmv '" << log_.string() << ".tmp' '" << log_.string() << "'\n";
    s.close();
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    const char* p = std::getenv("PATH");
    path_.emplace("PATH", dir_.string() + ":" + (p ? p : ""));
  }
  void TearDown() override { path_.reset(); }

  std::string wait_log() {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(log_)) {
        std::ifstream f(log_);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<no call>";
  }

  vt::test::TempDir tmp_;
  fs::path dir_, log_;
  std::optional<vt::test::ScopedEnv> path_;
};

int zombie_children() {
  int n = 0;
  const std::string me = std::to_string(getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream f(e.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++n;
  }
  return n;
}

TEST_F(OpenerTest, PassesTheTargetAsOneArgument) {
  const struct {
    std::string target;
  } cases[] = {
      {"https://example.org/a?b=c&d=e"},
      {"/home/user/.local/share/com.vantorelle.app"},
      {"a b; touch /tmp/vt-opener-pwned $(id) `id` 'q' \"d\""},
  };
  for (const auto& c : cases) {
    fs::remove(log_);
    auto r = vt::platform::open_with_default_handler(c.target);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(wait_log(), "[" + c.target + "] 1\n");
  }
  EXPECT_FALSE(fs::exists("/tmp/vt-opener-pwned"));
}

TEST_F(OpenerTest, ChildIsReaped) {
  ASSERT_TRUE(vt::platform::open_with_default_handler("https://example.org").has_value());
  wait_log();
  int zombies = -1;
  for (int i = 0; i < 200 && zombies != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zombies = zombie_children();
  }
  EXPECT_EQ(zombies, 0);
}

TEST_F(OpenerTest, CheckedOpenAnswersOnceTheHandlerHasEnded) {
  auto r = vt::platform::open_with_default_handler_checked("/home/user/a folder");
  ASSERT_TRUE(r.has_value()) << r.error();
  // The stand-in writes its record before it exits.
  ASSERT_TRUE(fs::exists(log_));
  EXPECT_EQ(wait_log(), "[/home/user/a folder] 1\n");

  std::ofstream(dir_ / "xdg-open", std::ios::trunc) << "#!/bin/sh\nexit 3\n";
  r = vt::platform::open_with_default_handler_checked("/home/user");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "xdg-open exited with status 3");

  setenv("PATH", (dir_ / "empty").c_str(), 1);
  r = vt::platform::open_with_default_handler_checked("/home/user");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

// A handler still running after the check time has started the file manager
// (xdg-open running it in the foreground): success long before it ends, and
// the child is still reaped once it does.
TEST_F(OpenerTest, CheckedOpenCountsAStayingHandlerAsStarted) {
  const fs::path pid_file = dir_ / "pid";
  std::ofstream(dir_ / "xdg-open", std::ios::trunc)
      << "#!/bin/sh\necho $$ > '" << pid_file.string() << ".tmp'\nmv '" << pid_file.string() << ".tmp' '"
      << pid_file.string() << "'\nexec sleep 20\n";
  const auto start = std::chrono::steady_clock::now();
  auto r = vt::platform::open_with_default_handler_checked("/home/user");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_LT(took, std::chrono::seconds(10));  // the stand-in stays 20 s

  ASSERT_TRUE(vt::test::wait_for([&] { return fs::exists(pid_file); }));
  std::ifstream f(pid_file);
  pid_t pid = 0;
  ASSERT_TRUE(f >> pid);
  ASSERT_GT(pid, 0);
  // Still running: ended here so that its reaping can be seen.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(vt::test::wait_for([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));
  EXPECT_EQ(zombie_children(), 0);
}

TEST_F(OpenerTest, MissingProgramIsTheSystemsError) {
  setenv("PATH", (dir_ / "empty").c_str(), 1);
  auto r = vt::platform::open_with_default_handler("https://example.org");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
