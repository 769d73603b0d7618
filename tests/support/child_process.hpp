// A child process for tests: started with posix_spawn, its standard output
// in a file, waited for with a bound, killed with SIGKILL when asked.
//
//   vt::test::Child c({VT_HARNESS, "get_settings"}, dir / "out");
//   std::optional<int> code = c.wait(std::chrono::seconds(30));  // nullopt: killed after the bound
//   c.lines();                                                    // its output, line by line
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

class Child {
 public:
  // Starts argv[0] with the test's environment; running() is false when that failed.
  Child(const std::vector<std::string>& argv, std::filesystem::path stdout_path);
  ~Child();  // kills and reaps a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() const { return pid_ > 0 && !reaped_; }
  // The exit code, or nothing when it did not exit by itself within the bound
  // (it is killed then) or ended by a signal.
  std::optional<int> wait(std::chrono::milliseconds bound);
  // SIGKILL now, then reap.
  void kill9();
  // The lines written to standard output so far.
  std::vector<std::string> lines() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::filesystem::path out_;
};

}  // namespace vt::test
