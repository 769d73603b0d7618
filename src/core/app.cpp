/*
 * Supplies what App implementations can share: a type-keyed store of states under one mutex, the
 * rule for the per-user data directory, and the path of the running executable.
 */
#include "core/app.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/text_util.hpp"

namespace vt {

void* StateRegistry::find(std::type_index type) {
  std::lock_guard<std::mutex> l(m_);
  auto it = states_.find(type);
  // The raw pointer outlives the lock. That holds because no method here replaces or removes an
  // entry, so a state lives as long as the registry.
  return it == states_.end() ? nullptr : it->second.get();
}

void StateRegistry::add(std::type_index type, std::shared_ptr<void> state) {
  std::lock_guard<std::mutex> l(m_);
  states_.emplace(type, std::move(state));  // keeps the first
}

std::optional<std::filesystem::path> resolve_data_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home || !std::filesystem::path(home).is_absolute()) return std::nullopt;
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / "com.vantorelle.app";
}

Result<std::string> App::application_path() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return fail(os_error_text(errno));
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer may
    // hold a truncated path: 4096 bytes read into 4096 means another try with 8192.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace vt
