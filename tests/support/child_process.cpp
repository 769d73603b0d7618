/*
 * Runs a program with its standard output sent to a file and polls for its end until a bound runs
 * out. The pid and the reaped flag together tell whether there is still a process to wait for or
 * kill.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

extern char** environ;

namespace vt::test {

Child::Child(const std::vector<std::string>& argv, std::filesystem::path stdout_path) : out_(std::move(stdout_path)) {
  // posix_spawn takes pointers to writable characters, so the strings are copied; the copies must
  // live until the call returns.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // On failure pid_ stays -1, which makes running() false and the other calls harmless no-ops.
  if (posix_spawn(&pid, cargs[0], &fa, nullptr, cargs.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&fa);
}

Child::~Child() {
  if (running()) kill9();
}

std::optional<int> Child::wait(std::chrono::milliseconds bound) {
  if (!running()) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > end) {
      kill9();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once reaped, the pid may be given to another process, so it must not be signalled again.
  reaped_ = true;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

void Child::kill9() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
}

std::vector<std::string> Child::lines() const {
  std::vector<std::string> out;
  std::ifstream in(out_);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace vt::test
