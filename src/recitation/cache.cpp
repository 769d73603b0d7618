#include "recitation/cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/json_write.hpp"

namespace vt::recitation {

namespace fs = std::filesystem;

Result<fs::path> audio_cache_dir(App& app) {
  std::optional<fs::path> base = app.data_dir();
  if (!base || base->empty()) return fail("unknown path");
  return *base / "audio";
}

std::string pad_chapter(std::uint32_t chapter) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03u", static_cast<unsigned>(chapter));
  return buf;
}

std::string cache_file_name(std::uint32_t chapter, std::uint32_t reciter) {
  return pad_chapter(chapter) + "_" + std::to_string(reciter) + ".mp3";
}

std::string partial_file_name(std::uint32_t chapter, std::uint32_t reciter) {
  return cache_file_name(chapter, reciter) + ".part";
}

bool path_exists(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

using DirPtr = std::unique_ptr<DIR, int (*)(DIR*)>;

// Calls fn(name as text) for every entry; the first failure ends the listing.
template <class Fn>
Result<void> for_each_name(const fs::path& dir, Fn fn) {
  DirPtr d(::opendir(dir.c_str()), &::closedir);
  if (!d) return fail(os_error_text(errno));
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d.get());
    if (!e) {
      if (errno != 0) return fail(os_error_text(errno));
      return {};
    }
    std::string_view raw(e->d_name);
    if (raw == "." || raw == "..") continue;
    fn(lossy_utf8(raw));
  }
}

}  // namespace

std::optional<std::uint32_t> chapter_of_name(std::string_view name, std::string_view suffix) {
  if (!ends_with(name, suffix) || name.size() < 3) return std::nullopt;
  // Three characters that are ASCII are three bytes; anything else is no number.
  std::string_view head = name.substr(0, 3);
  if (!(is_digit(head[0]) || head[0] == '+') || !is_digit(head[1]) || !is_digit(head[2])) return std::nullopt;
  return parse_u32(head);
}

std::optional<std::uint32_t> reciter_of_name(std::string_view name, std::string_view prefix) {
  static constexpr std::string_view kExt = ".mp3";
  if (name.substr(0, prefix.size()) != prefix || !ends_with(name, kExt)) return std::nullopt;
  std::string_view rest = name;
  while (!prefix.empty() && rest.substr(0, prefix.size()) == prefix) rest.remove_prefix(prefix.size());
  while (ends_with(rest, kExt)) rest.remove_suffix(kExt.size());
  return parse_u32(rest);
}

Result<std::vector<std::uint32_t>> list_chapters_in(const fs::path& dir, std::uint32_t reciter) {
  std::vector<std::uint32_t> out;
  if (!path_exists(dir)) return out;
  const std::string suffix = "_" + std::to_string(reciter) + ".mp3";
  auto r = for_each_name(dir, [&](const std::string& name) {
    if (auto c = chapter_of_name(name, suffix)) out.push_back(*c);
  });
  if (!r) return std::unexpected(r.error());
  std::sort(out.begin(), out.end());
  return out;
}

Result<std::vector<std::uint32_t>> list_reciters_in(const fs::path& dir, std::uint32_t chapter) {
  std::vector<std::uint32_t> out;
  if (!path_exists(dir)) return out;
  const std::string prefix = pad_chapter(chapter) + "_";
  auto r = for_each_name(dir, [&](const std::string& name) {
    if (auto id = reciter_of_name(name, prefix)) out.push_back(*id);
  });
  if (!r) return std::unexpected(r.error());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<std::optional<std::string>> cached_chapter_path(App& app, std::uint32_t chapter, std::uint32_t reciter) {
  auto dir = audio_cache_dir(app);
  if (!dir) return std::unexpected(dir.error());
  fs::path p = *dir / cache_file_name(chapter, reciter);
  if (!path_exists(p)) return std::optional<std::string>();
  return std::optional<std::string>(path_text(p));
}

Result<std::string> cached_chapter_bytes_json(App& app, std::uint32_t chapter, std::uint32_t reciter) {
  auto dir = audio_cache_dir(app);
  if (!dir) return std::unexpected(dir.error());
  fs::path p = *dir / cache_file_name(chapter, reciter);
  if (!path_exists(p)) return fail("Audio file not found");

  auto read_failed = [](int err) { return fail("Failed to read audio file: " + os_error_text(err)); };
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read_failed(errno);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};

  std::string body;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    body.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_failed(errno);
    }
    if (got == 0) break;
    body.append(buf, static_cast<std::size_t>(got));
  }
  std::string out;
  json::append_bytes(out, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  return out;
}

Result<void> delete_cached_chapter(App& app, std::uint32_t chapter, std::uint32_t reciter) {
  auto dir = audio_cache_dir(app);
  if (!dir) return std::unexpected(dir.error());
  for (const std::string& name : {cache_file_name(chapter, reciter), partial_file_name(chapter, reciter)}) {
    fs::path p = *dir / name;
    // unlink() removes a file or a link, never a directory.
    if (path_exists(p) && ::unlink(p.c_str()) != 0) return fail(os_error_text(errno));
  }
  return {};
}

Result<std::vector<std::uint32_t>> cached_chapters_of(App& app, std::uint32_t reciter) {
  auto dir = audio_cache_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return list_chapters_in(*dir, reciter);
}

Result<std::vector<std::uint32_t>> cached_reciters_of(App& app, std::uint32_t chapter) {
  auto dir = audio_cache_dir(app);
  if (!dir) return std::unexpected(dir.error());
  return list_reciters_in(*dir, chapter);
}

}  // namespace vt::recitation
