#include "platform/opener.hpp"
#include "core/text_util.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vt::platform {

Result<void> open_with_default_handler(const std::string& target) {
  std::string program = "xdg-open";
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

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));

  // Not waited for by the caller; a detached waiter reaps it so no zombie stays.
  try {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread: the child is left to be reaped when the process ends.
  }
  return {};
}

namespace {

class DefaultOpener final : public Opener {
 public:
  Result<void> open(const std::string& target) override { return open_with_default_handler(target); }
};

}  // namespace

std::shared_ptr<Opener> default_opener() {
  static const std::shared_ptr<Opener> opener = std::make_shared<DefaultOpener>();
  return opener;
}

}  // namespace vt::platform
