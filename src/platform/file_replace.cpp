#include "platform/file_replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/text_util.hpp"

namespace vt::platform {

namespace {

std::atomic<unsigned> temp_counter{0};

// The numbers of this process's temporary files while their replace is under way.
std::mutex in_use_mutex;
std::set<unsigned> in_use;

// A decimal number as the writer of the names puts it: digits only, no sign,
// no leading zero.
std::optional<std::uint32_t> plain_number(std::string_view s) {
  if (s.empty() || s.front() == '+' || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  return parse_u32(s);
}

int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The file that path names once symbolic links are followed: path itself
// when it is no link (or does not exist), else the end of the chain of links,
// which need not exist yet. 0 or the errno of the failure.
int resolve_links(const std::filesystem::path& path, std::filesystem::path& out) {
  out = path;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (::lstat(out.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(out.c_str(), link.data(), link.size())) >= 0 && static_cast<std::size_t>(n) == link.size())
      link.resize(link.size() * 2);  // the link changed since lstat
    if (n < 0) return errno;
    link.resize(static_cast<std::size_t>(n));
    std::filesystem::path next(link);
    out = next.is_absolute() ? next : out.parent_path() / next;
  }
  return ELOOP;
}

std::string temp_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }

}  // namespace

Result<void> replace_file(const std::filesystem::path& link_or_file, std::string_view bytes) {
  // A link is kept: the file it leads to is the one replaced.
  std::filesystem::path target;
  if (int err = resolve_links(link_or_file, target); err != 0) return fail(os_error_text(err));
  const std::filesystem::path dir = target.parent_path();
  const std::string base = temp_prefix(target) + std::to_string(::getpid()) + ".";

  // The rename needs only the folder's right: a file that could not be
  // written in place (or read back) is refused here.
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists && S_ISREG(old.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), R_OK | W_OK, AT_EACCESS) != 0 &&
      errno != ENOENT)
    return fail(os_error_text(errno));

  std::filesystem::path temp;
  unsigned number = 0;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    number = temp_counter.fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(in_use_mutex);
      in_use.insert(number);
    }
    temp = dir / (base + std::to_string(number) + ".tmp");
    // Mode 0666 before the umask, as a plain create would have.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      std::lock_guard<std::mutex> lock(in_use_mutex);
      in_use.erase(number);
      if (err != EEXIST) return fail(os_error_text(err));
    }
  }
  if (fd < 0) return fail(os_error_text(EEXIST));
  struct Release {
    unsigned number;
    ~Release() {
      std::lock_guard<std::mutex> lock(in_use_mutex);
      in_use.erase(number);
    }
  } release{number};

  // The new file keeps the permissions of the one it replaces.
  if (exists && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 0777);

  int err = write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return fail(os_error_text(err));
  }
  return {};
}

void remove_leftover_temps(const std::filesystem::path& link_or_file) {
  std::filesystem::path target;
  if (resolve_links(link_or_file, target) != 0) return;
  const std::filesystem::path dir = target.parent_path();
  const std::string prefix = temp_prefix(target);
  const pid_t self = ::getpid();

  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() < prefix.size() + 4 || !name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos) continue;
    const auto pid_number = plain_number(middle.substr(0, dot));
    const auto number = plain_number(middle.substr(dot + 1));
    if (!pid_number || *pid_number == 0 || *pid_number > std::numeric_limits<pid_t>::max() || !number) continue;
    const auto pid = static_cast<pid_t>(*pid_number);
    // Another process that runs may be writing it now.
    if (pid != self && !(::kill(pid, 0) != 0 && errno == ESRCH)) continue;

    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    std::lock_guard<std::mutex> lock(in_use_mutex);
    if (pid == self && in_use.count(*number) != 0) continue;
    (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace vt::platform
