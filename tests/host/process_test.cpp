// Whole start-ups in child processes: how the application ends, and what the
// page keeps across a restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "gtk_support.hpp"
#include "temp_env.hpp"

// Runs the fixture application as a separate process for each scenario and judges it by its exit
// code, its error output and the files it leaves. The child inherits this process's environment,
// so the directories and variables a test sets beforehand decide what it meets. Tests that alter a
// variable put it back before checking results, so a failed check cannot affect later tests.
extern char** environ;

namespace {

// The code also stays -1 when the process could not be started, in which case err is empty.
struct ChildRun {
  int code = -1;  // exit code; -1 when killed or timed out
  std::string err;
};

// Error output goes to a file rather than a pipe, so a child that writes a lot cannot block while
// the parent is only polling for its end.
ChildRun run_child(const std::vector<std::string>& argv, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  auto dir = vt::testing::make_temp_dir("child");
  std::string err_path = (dir / "stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  // These pointers borrow the strings in argv, which must stay alive until the spawn returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  ChildRun r;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (true) {
    // WNOHANG returns 0 while the child still runs, which leaves room to check the deadline
    // between polls.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // The killed child still has to be waited for, or it would stay behind as a zombie.
      waitpid(pid, &status, 0);
      r.err = "timed out";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  std::ifstream in(err_path);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err += ss.str();
  return r;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { root = vt::testing::isolate_user_dirs("host-process"); }
  std::filesystem::path root;
};

TEST_F(ProcessTest, EndingTheApplicationExitsWithCodeZero) {
  for (const char* scenario : {"quit", "close", "tray-quit"}) {
    ChildRun r = run_child({VT_FIXTURE_APP, scenario});
    EXPECT_EQ(r.code, 0) << scenario << ": " << r.err;
  }
}

TEST_F(ProcessTest, LocalStorageSurvivesARestart) {
  ChildRun first = run_child({VT_FIXTURE_APP, "store"});
  ASSERT_EQ(first.code, 0) << first.err;
  // Both runs use the same root, so only what the first left on disk can reach the second.
  ChildRun second = run_child({VT_FIXTURE_APP, "recall"});
  ASSERT_EQ(second.code, 0) << second.err;
  std::ifstream in(root / "data" / "com.vantorelle.app" / "config.json");
  ASSERT_TRUE(in) << "no settings file";
  auto cfg = nlohmann::json::parse(in, nullptr, false);
  EXPECT_EQ(cfg.value("city", ""), "from-the-first-run");
}

TEST_F(ProcessTest, ATrayThatCannotBeBuiltStopsTheSetUp) {
  // The tray's image goes below the runtime directory; make that impossible.
  std::ofstream(root / "not-a-dir") << "x";
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  std::string runtime = getenv("XDG_RUNTIME_DIR");
  // A path below a regular file cannot be created even by root, whereas a permission bit would not
  // stop root.
  setenv("XDG_RUNTIME_DIR", (root / "not-a-dir" / "runtime").c_str(), 1);
  ChildRun r = run_child({VT_FIXTURE_APP, "quit"});  // the page would quit with 0
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(r.code, 101) << r.err;
  EXPECT_NE(r.err.find("Failed to setup app: "), std::string::npos) << r.err;
}

TEST_F(ProcessTest, NoThreadForTheContextExitsWith101) {
  ChildRun r = run_child({VT_FIXTURE_APP, "no-room-for-context"});
  EXPECT_EQ(r.code, 101) << r.err;
  // A match at position 0 means the message must open the error output, not merely occur in it.
  EXPECT_EQ(r.err.rfind("unable to create thread with 8MiB stack: ", 0), 0u) << r.err;
}

TEST_F(ProcessTest, NoDisplayIsAnErrorWhileRunning) {
  ChildRun r;
  {
    // Both variables are cleared because GTK can connect through either one.
    vt::test::ScopedEnv display("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt);
    r = run_child({VT_FIXTURE_APP, "quit"});
  }
  EXPECT_EQ(r.code, 101);
  EXPECT_EQ(r.err.rfind("error while running application: ", 0), 0u) << r.err;
}

}  // namespace
