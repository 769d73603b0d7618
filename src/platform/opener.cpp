#include "platform/opener.hpp"
#include "core/text_util.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace vt::platform {

namespace {

constexpr const char* kProgram = "xdg-open";

// Starts the handler; 0 and its process id, or the errno of the failure.
int start_handler(const std::string& target, pid_t& pid) {
  std::string program = kProgram;
  std::string arg = target;
  char* argv[] = {program.data(), arg.data(), nullptr};

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal dispositions and an empty mask.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

// The child's wait status; 0 or the errno of the failed wait.
int wait_for_exit(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Looks for the child's end until the deadline, without blocking in waitpid.
// 0 with `ended` telling whether it ended (then `status` is its wait status),
// or the errno of the failed wait.
int wait_for_exit_until(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& ended, int& status) {
  constexpr auto kLookEvery = std::chrono::milliseconds(10);
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      ended = true;
      return 0;
    }
    if (got < 0) {
      if (errno != EINTR) return errno;
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ended = false;
      return 0;
    }
    std::this_thread::sleep_for(kLookEvery);
  }
}

// A detached waiter reaps the child when it ends, so no zombie stays.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status;
      (void)wait_for_exit(pid, status);
    }).detach();
  } catch (...) {
    // No thread: the child is left to be reaped when the process ends.
  }
}

}  // namespace

Result<void> open_with_default_handler(const std::string& target) {
  pid_t pid = -1;
  if (int rc = start_handler(target, pid); rc != 0) return fail(os_error_text(rc));
  reap_in_background(pid);
  return {};
}

Result<void> open_with_default_handler_checked(const std::string& target) {
  pid_t pid = -1;
  if (int rc = start_handler(target, pid); rc != 0) return fail(os_error_text(rc));
  bool ended = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kHandlerCheckTime;
  if (int err = wait_for_exit_until(pid, deadline, ended, status); err != 0) return fail(os_error_text(err));
  if (!ended) {
    // Still running: it has started the file manager in the foreground.
    reap_in_background(pid);
    return {};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status))
    return fail(std::string(kProgram) + " exited with status " + std::to_string(WEXITSTATUS(status)));
  return fail(std::string(kProgram) + " was ended by signal " + std::to_string(WTERMSIG(status)));
}

namespace {

class DefaultOpener final : public Opener {
 public:
  Result<void> open(const std::string& target) override { return open_with_default_handler(target); }
  Result<void> open_checked(const std::string& target) override { return open_with_default_handler_checked(target); }
};

}  // namespace

std::shared_ptr<Opener> default_opener() {
  static const std::shared_ptr<Opener> opener = std::make_shared<DefaultOpener>();
  return opener;
}

}  // namespace vt::platform
