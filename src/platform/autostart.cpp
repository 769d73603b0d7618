/*
 * Switches starting at login on and off by writing or removing a desktop entry in the user's
 * autostart directory, and reports the current state. Both operations first find the directory
 * from the environment or the user database and create it when missing, so even a query can create
 * it. No setting is stored elsewhere: the presence of a readable text file under the entry's name
 * is the state.
 */
#include "platform/autostart.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/content_type.hpp"
#include "core/json_write.hpp"
#include "core/text_util.hpp"
#include "platform/file_replace.hpp"

namespace vt::platform {

using vt::os_error_text;

std::string startup_status_to_json(const StartupStatus& s) {
  json::Writer w;
  w.begin_object().key("enabled").value(s.enabled).key("supported").value(s.supported).end_object();
  return w.take();
}

std::optional<std::filesystem::path> autostart_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value is passed over as if unset, and the same test applies to HOME and
  // to the user database below.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "autostart";
  std::filesystem::path home;
  const char* h = std::getenv("HOME");
  if (h && *h && std::filesystem::path(h).is_absolute()) {
    home = h;
  } else {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A zero return with found still null means that the user has no record. The directory string
    // lies in buf, so it has to be copied into home before this block ends.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        std::filesystem::path(found->pw_dir).is_absolute())
      home = found->pw_dir;
  }
  if (home.empty()) return std::nullopt;
  return home / ".config" / "autostart";
}

Result<std::string> desktop_entry_text(std::string_view exe_path) {
  // Exec quoting: " ` $ \ take a reverse solidus inside the quotes, a literal
  // percent sign is %%; then the value's own escapes apply (\ as \\, tab as \t).
  std::string quoted = "\"";
  // Line breaks are refused because the entry is line based and one would end the Exec value
  // early.
  for (char c : exe_path) {
    if (c == '\n' || c == '\r') return fail("the path contains a line break");
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  std::string exec;
  // The second pass must also double the backslashes added by the first. A '$' becomes \$ and then
  // \\$, and a single backslash in the path ends up as four.
  for (char c : quoted) {
    if (c == '\\') {
      exec += "\\\\";
    } else if (c == '\t') {
      exec += "\\t";
    } else {
      exec += c;
    }
  }
  return "[Desktop Entry]\nType=Application\nName=vantorelle\nExec=" + exec + "\nIcon=" + std::string(APP_ID) + "\n";
}

namespace {

// The autostart directory, created when missing, that can be listed; for
// writing it must also accept new entries. The error is the system's text.
Result<std::filesystem::path> open_dir(bool for_writing) {
  std::optional<std::filesystem::path> dir = autostart_dir();
  if (!dir) return fail(os_error_text(ENOENT));
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return fail(os_error_text(ec.value()));
  // Opened only to prove that the directory can be listed; the descriptor is not used further.
  int fd = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  ::close(fd);
  // Adding an entry to a directory takes both write and search permission.
  if (for_writing && ::access(dir->c_str(), W_OK | X_OK) != 0) return fail(os_error_text(errno));
  return *dir;
}

// A regular file whose contents read as UTF-8 text.
bool entry_reads_as_text(const std::filesystem::path& p) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the file type check then
  // turns it away.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string text;
  char buf[4096];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Clearing ok ends the loop, so at most one 4096-byte block beyond 1048576 bytes is held in
    // memory.
    if (text.size() > (1u << 20)) ok = false;  // no desktop entry is this large
  }
  ::close(fd);
  return ok && is_valid_utf8(text);
}

}  // namespace

StartupStatus get_startup_setting() {
  auto dir = open_dir(false);
  if (!dir) return {false, false};
  // The contents are not compared with what would be written, so any readable text file here
  // counts as enabled.
  return {entry_reads_as_text(*dir / kEntryName), true};
}

Result<StartupStatus> set_startup_setting(bool enabled, const std::function<Result<std::string>()>& application_path) {
  auto dir = open_dir(true);
  if (!dir) return fail("Failed to open registry: " + dir.error());
  const std::filesystem::path entry = *dir / kEntryName;
  if (enabled) {
    // The path is asked for only when enabling, so a failure to find it cannot stop the entry from
    // being removed.
    auto exe = application_path();
    if (!exe) return fail("Failed to get exe path: " + exe.error());
    auto text = desktop_entry_text(lossy_utf8(*exe));
    if (!text) return fail("Failed to get exe path: " + text.error());
    Result<void> written = platform::replace_file(entry, *text);
    if (!written) return fail("Failed to set registry: " + written.error());
  } else {
    // Disabling when no entry exists is reported as an error, since unlink fails with ENOENT.
    if (::unlink(entry.c_str()) != 0) return fail("Failed to delete registry: " + os_error_text(errno));
  }
  return StartupStatus{enabled, true};
}

}  // namespace vt::platform
