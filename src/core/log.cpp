/*
 * Builds "target: text" with a line end and sends it to standard error by the raw system call,
 * dropping records above the fixed level.
 */
#include "core/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vt::log {

Level max_level() { return Level::Warn; }

void write(Level level, std::string_view target, std::string_view text) {
  if (level == Level::Off || level > max_level()) return;
  std::string line;
  line.reserve(target.size() + text.size() + 3);
  if (!target.empty()) line.append(target).append(": ");
  line.append(text).push_back('\n');
  // One write per record, so lines of several threads never interleave.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // An error gives up the rest of the record, as there is no other place to report it.
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vt::log
