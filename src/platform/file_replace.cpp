#include "platform/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "core/text_util.hpp"

namespace vt::platform {

namespace {

std::atomic<unsigned> temp_counter{0};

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

}  // namespace

Result<void> replace_file(const std::filesystem::path& link_or_file, std::string_view bytes) {
  // A link is kept: the file it leads to is the one replaced.
  std::filesystem::path target;
  if (int err = resolve_links(link_or_file, target); err != 0) return fail(os_error_text(err));
  const std::filesystem::path dir = target.parent_path();
  const std::string base = "." + target.filename().string() + "." + std::to_string(::getpid()) + ".";

  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / (base + std::to_string(temp_counter.fetch_add(1)) + ".tmp");
    // Mode 0666 before the umask, as a plain create would have.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(os_error_text(errno));
  }
  if (fd < 0) return fail(os_error_text(EEXIST));

  // The new file keeps the permissions of the one it replaces.
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd, old.st_mode & 0777);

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

}  // namespace vt::platform
