#include "recitation/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "content/http.hpp"
#include "recitation/cache.hpp"
#include "recitation/progress.hpp"
#include "recitation/resolve.hpp"

namespace vt::recitation {

namespace fs = std::filesystem;

namespace {

// Holds one (chapter, reciter) pair for the life of the object: a second
// download of the same pair waits here until the first has finished.
class PairLock {
 public:
  PairLock(std::uint32_t chapter, std::uint32_t reciter) : key_(chapter, reciter) {
    std::unique_lock<std::mutex> l(mutex());
    cv().wait(l, [&] { return busy().count(key_) == 0; });
    busy().insert(key_);
  }
  ~PairLock() {
    {
      std::lock_guard<std::mutex> l(mutex());
      busy().erase(key_);
    }
    cv().notify_all();
  }
  PairLock(const PairLock&) = delete;
  PairLock& operator=(const PairLock&) = delete;

 private:
  using Key = std::pair<std::uint32_t, std::uint32_t>;
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static std::set<Key>& busy() {
    static std::set<Key> s;
    return s;
  }
  Key key_;
};

// The error for an entry that is not a regular file where one is written.
int refusal(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISLNK(mode)) return ELOOP;
  return EEXIST;
}

// 0 when a finished file may be renamed onto p: nothing is there, or a
// regular file; else the error that refuses a link or other entry.
int final_name_refusal(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  return S_ISREG(st.st_mode) ? 0 : refusal(st.st_mode);
}

// Renames a finished file onto its cache name; false with errno set.
bool move_into_place(const fs::path& from, const fs::path& to) {
  if (int err = final_name_refusal(to)) {
    errno = err;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Creates p as a new file, never through a link: a regular file left there
  // by an earlier run is removed first (which leaves any other name of it
  // alone); any other kind of entry fails. False with errno set on failure.
  bool create_new(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        errno = refusal(st.st_mode);
        return false;
      }
      if (::unlink(p.c_str()) != 0 && errno != ENOENT) return false;
    } else if (errno != ENOENT) {
      return false;
    }
    fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }
  // Writes all of data; false with errno set on failure.
  bool write_all(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Puts what was written on stable storage; false with errno set.
  bool sync() {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  // Closes the file, reporting a failure of the last writes.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_ = -1;
};

bool is_error_status(long status) { return status >= 400 && status <= 599; }

std::atomic<int> g_running{0};

// Counts a download for its whole run.
struct Running {
  Running() { ++g_running; }
  ~Running() { --g_running; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

}  // namespace

std::string staging_file_name(std::uint32_t chapter, std::uint32_t reciter) {
  return "." + cache_file_name(chapter, reciter) + ".tmp";
}

Result<void> create_dir_all(const fs::path& dir) {
  fs::path cur;
  for (const fs::path& part : dir) {
    cur /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(cur.c_str(), 0755) == 0) continue;
    int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return fail(os_error_text(err));
  }
  return {};
}

bool chapter_downloads_running() { return g_running.load() > 0; }

Result<std::string> download_chapter_audio(App& app, std::uint32_t chapter, std::uint32_t reciter) {
  const Running running;
  auto audio = resolve_chapter_audio_url(app, chapter, reciter);
  if (!audio) return std::unexpected(audio.error());
  auto client = content::build_http_client();
  if (!client) return std::unexpected(client.error());

  PairLock pair_lock(chapter, reciter);

  DownloadProgress progress;
  progress.chapter_id = chapter;
  progress.reciter_id = reciter;
  auto send = [&](std::string_view status) {
    progress.status = status;
    app.emit(kProgressEvent, progress_json(progress));
  };

  std::optional<Err> failure;  // a failure found inside a handler
  fs::path cache_path, part_path;
  File part;
  std::chrono::steady_clock::time_point started;

  content::StreamHandlers handlers;
  handlers.on_head = [&](const content::ResponseHead& head) {
    if (is_error_status(head.status)) {
      failure =
          fail("Audio download returned an error: " + content::status_error_text(head.status, head.reason, head.url));
      return false;
    }
    progress.total = head.content_length;
    progress.percent = 0.0;
    send("starting");

    auto dir = audio_cache_dir(app);
    if (!dir) {
      failure = std::unexpected(dir.error());
      return false;
    }
    if (auto made = create_dir_all(*dir); !made) {
      failure = std::unexpected(made.error());
      return false;
    }
    cache_path = *dir / cache_file_name(chapter, reciter);
    part_path = *dir / partial_file_name(chapter, reciter);
    if (!part.create_new(part_path)) {
      failure = fail("Failed to create audio file: " + os_error_text(errno));
      return false;
    }
    started = std::chrono::steady_clock::now();
    return true;
  };
  handlers.on_chunk = [&](std::string_view piece) {
    if (!part.write_all(piece)) {
      failure = fail("Failed to write audio file: " + os_error_text(errno));
      return false;
    }
    progress.downloaded += piece.size();
    double elapsed = elapsed_seconds(std::chrono::steady_clock::now() - started);
    progress.bytes_per_second = progress_rate(progress.downloaded, elapsed);
    progress.percent = progress_percent(progress.downloaded, progress.total);
    send("downloading");
    return true;
  };

  auto outcome = client->stream(audio->audio_url, handlers);
  if (failure) return *failure;
  if (!outcome) {
    const content::HttpError& e = outcome.error();
    if (e.stage == content::Stage::Send) return fail("Failed to start audio download: " + e.text);
    return fail("Failed while downloading audio: " + e.text);
  }

  if (!part.sync() || !part.close()) return fail("Failed to flush audio file: " + os_error_text(errno));
  if (!move_into_place(part_path, cache_path)) return fail("Failed to finish audio file: " + os_error_text(errno));

  progress.percent = 100.0;
  progress.bytes_per_second.reset();
  send("complete");
  return path_text(cache_path);
}

Result<std::string> cache_chapter_audio(App& app, std::uint32_t chapter, std::uint32_t reciter) {
  const Running running;
  auto audio = resolve_chapter_audio_url(app, chapter, reciter);
  if (!audio) return std::unexpected(audio.error());
  auto client = content::build_http_client();
  if (!client) return std::unexpected(client.error());

  PairLock pair_lock(chapter, reciter);

  // The status is checked on the head, before any of the body is read; the
  // size cap applies to the body, so it is enforced here after the status
  // check rather than by the client (which would look at the length first).
  std::optional<Err> failure;
  std::string body;
  std::string url;
  auto too_large = [&] {
    failure = fail("Failed to read audio response: request or response body error for url (" + url + ")");
    return false;
  };
  content::StreamHandlers handlers;
  handlers.on_head = [&](const content::ResponseHead& head) {
    if (is_error_status(head.status)) {
      failure = fail("Audio fetch error: " + content::status_error_text(head.status, head.reason, head.url));
      return false;
    }
    url = head.url;
    if (head.content_length) {
      if (*head.content_length > kMaxAudioBodyBytes) return too_large();
      body.reserve(static_cast<std::size_t>(*head.content_length));
    }
    return true;
  };
  handlers.on_chunk = [&](std::string_view piece) {
    if (piece.size() > kMaxAudioBodyBytes - body.size()) return too_large();
    body.append(piece);
    return true;
  };
  auto outcome = client->stream(audio->audio_url, handlers);
  if (failure) return *failure;
  if (!outcome) {
    const content::HttpError& e = outcome.error();
    if (e.stage == content::Stage::Send) return fail("Failed to fetch audio: " + e.text);
    return fail("Failed to read audio response: " + e.text);
  }

  auto dir = audio_cache_dir(app);
  if (!dir) return std::unexpected(dir.error());
  if (auto made = create_dir_all(*dir); !made) return std::unexpected(made.error());
  fs::path cache_path = *dir / cache_file_name(chapter, reciter);
  fs::path staging = *dir / staging_file_name(chapter, reciter);

  auto write_failed = [&](int err) { return fail("Failed to write audio file: " + os_error_text(err)); };
  // Once created, the staging file is removed again on any failure.
  auto written_failed = [&](int err) {
    ::unlink(staging.c_str());
    return write_failed(err);
  };
  {
    File out;
    if (!out.create_new(staging)) return write_failed(errno);
    if (!out.write_all(body) || !out.sync()) return written_failed(errno);
    if (!out.close()) return written_failed(errno);
  }
  if (!move_into_place(staging, cache_path)) return written_failed(errno);
  return path_text(cache_path);
}

}  // namespace vt::recitation
