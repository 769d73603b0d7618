/*
 * Runs a small HTTP/1.x server on the loopback address that sends regular files from one directory
 * to clients whose URL carries a random secret. An acceptor thread polls the listener, a wake pipe
 * and the connections whose request line is incomplete. Once a line carries the secret, its
 * connection gets a thread that parses heads, opens files and sends them whole or by range. The
 * connection list and stop flag are shared under a mutex; waiting connections belong to the
 * acceptor alone. Stopping joins the acceptor first, so no connection can be added while the rest
 * are shut down and joined.
 */
#include "host/asset_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app.hpp"
#include "core/content_type.hpp"
#include "core/http_text.hpp"
#include "core/secret.hpp"
#include "core/text_util.hpp"
#include "host/asset_request.hpp"

namespace vt::host {

namespace {

// Bounds one request head, including the blank line that ends it; a longer one is answered with
// 431.
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kChunk = 64 * 1024;

std::string os_error(const char* what, int err) { return std::string(what) + ": " + os_error_text(err); }

// The status line's phrase; every status the listener sends has a standard one.
const char* reason(int status) {
  const std::string_view r = canonical_reason(status);  // a literal, so null-terminated
  // A status without a standard phrase keeps its own number and borrows the phrase of 500.
  return r.empty() ? "Internal Server Error" : r.data();
}

}  // namespace

namespace detail {

// The pointer leads into this request's header list, so it is good only while the request lives
// and its headers are not changed.
const std::string* Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return &v;
  return nullptr;
}

// Cuts the request line at its first two spaces: in "GET /x HTTP/1.1" they are at 3 and 6. A
// further space in the target lands in the version, which then fails the "HTTP/1." test. On false,
// req may be partly filled.
bool parse_head(std::string_view head, Request& req) {
  const std::size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  const std::size_t s1 = line.find(' ');
  const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
  if (s1 == std::string_view::npos || s2 == std::string_view::npos) return false;
  req.method = std::string(line.substr(0, s1));
  req.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
  req.version = std::string(line.substr(s2 + 1));
  if (req.method.empty() || req.target.empty() || !req.version.starts_with("HTTP/1.")) return false;
  // Given just a request line and its line end, pos equals head.size() and the header loop does
  // not run. check_request_line relies on this to judge a line before its headers have arrived.
  std::size_t pos = eol == std::string_view::npos ? head.size() : eol + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view h = head.substr(pos, end - pos);
    pos = end + 2;
    if (h.empty()) break;
    const std::size_t colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    req.headers.emplace_back(std::string(h.substr(0, colon)), std::string(trim_ows(h.substr(colon + 1))));
  }
  return true;
}

// With size 1000, "bytes=0-9, 900-, -200" gives {0,9}, {900,999} and {800,999}, in the order asked
// and without merging overlaps. out is written only on Ok.
RangeKind parse_ranges(std::string_view value, std::uint64_t size, std::vector<Range>& out) {
  value = trim_ows(value);
  if (value.size() < 6 || !iequals(value.substr(0, 6), "bytes=")) return RangeKind::None;
  value.remove_prefix(6);
  std::vector<Range> ranges;
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = value.find(',');
    std::string_view item = trim_ows(value.substr(0, comma));
    if (!item.empty()) {
      // Counts items as written, before the size test, so ranges beyond the end of the file use up
      // the limit too.
      if (++count > kMaxRanges) return RangeKind::None;
      const std::size_t dash = item.find('-');
      if (dash == std::string_view::npos) return RangeKind::None;
      auto number = [](std::string_view s, std::uint64_t& n) {
        // Nineteen digits is the longest length that fits whatever the digits are:
        // 9999999999999999999 is below 2^64, so the multiplication cannot wrap.
        if (s.empty() || s.size() > 19) return false;
        n = 0;
        for (char c : s) {
          if (c < '0' || c > '9') return false;
          n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return true;
      };
      std::string_view a = trim_ows(item.substr(0, dash)), b = trim_ows(item.substr(dash + 1));
      std::uint64_t x = 0, y = 0;
      if (a.empty()) {
        if (!number(b, y)) return RangeKind::None;
        // A suffix longer than the file means the whole file: "-5000" of 1000 bytes gives {0,999}.
        // "-0" or an empty file adds no range but has been counted, so alone it ends as
        // Unsatisfiable.
        if (y > 0 && size > 0) ranges.push_back({size - std::min(y, size), size - 1});
      } else {
        if (!number(a, x)) return RangeKind::None;
        if (!b.empty()) {
          if (!number(b, y) || y < x) return RangeKind::None;
        } else {
          // An open end becomes the largest value and is then cut to size - 1 like any end past
          // the file.
          y = UINT64_MAX;
        }
        if (x < size) ranges.push_back({x, std::min(y, size - 1)});
      }
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  // Nothing but commas or blanks counts as malformed, so the header is ignored; well-formed ranges
  // that all miss the file are Unsatisfiable instead.
  if (count == 0) return RangeKind::None;
  if (ranges.empty()) return RangeKind::Unsatisfiable;
  out = std::move(ranges);
  return RangeKind::Ok;
}

}  // namespace detail

namespace {

using detail::Opened;
using detail::Range;
using detail::RangeKind;
using detail::Request;

// Component-wise prefix test on absolute lexical paths.
bool lexically_inside(const std::filesystem::path& p, const std::filesystem::path& dir) {
  // Comparing whole components keeps "/data/audio2/x" out of "/data/audio", which a plain text
  // prefix would let in.
  auto pi = p.begin();
  for (auto di = dir.begin(); di != dir.end(); ++di, ++pi) {
    if (di->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *di) return false;
  }
  // The directory itself does not count as inside: something must be left of p after the prefix.
  return pi != p.end();
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until t for poll(), at least 0 and rounded up.
int ms_until(Clock::time_point t, Clock::time_point now) {
  if (t <= now) return 0;
  // The cast drops fractions, so 0.4 ms would become 0 and poll() would return at once, again and
  // again, until the deadline. Adding one makes it 1.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// An answer without a body.
std::string empty_answer(int status, bool keep, std::string_view extra = {}) {
  std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  h += "Access-Control-Allow-Origin: ";
  h += vt::APP_ORIGIN;
  h += "\r\n";
  h += extra;
  h += "Content-Length: 0\r\n";
  h += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return h;
}

// The percent-encoded file path of a request target "/<secret>/<path>" (also
// in absolute form, with any query or fragment cut off); none without the
// secret.
std::optional<std::string_view> secret_path(std::string_view target, std::string_view secret) {
  if (target.starts_with("http://") || target.starts_with("HTTP://")) {
    const std::size_t slash = target.find('/', 7);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (const std::size_t q = target.find_first_of("?#"); q != std::string_view::npos) target = target.substr(0, q);
  // The size test comes first because it keeps the later index in range: the target needs a slash,
  // the secret and another slash. What follows that second slash is returned still encoded, and
  // may be empty.
  if (target.size() < secret.size() + 2 || target[0] != '/' || !same_secret(target.substr(1, secret.size()), secret) ||
      target[secret.size() + 1] != '/')
    return std::nullopt;
  return target.substr(secret.size() + 2);
}

// What the request line at the start of buf says, once it has arrived: 0
// while it is incomplete, 200 when it carries the secret, else the status to
// refuse the connection with. The secret is compared only on a whole line,
// so the time of a refusal tells nothing about a prefix.
int check_request_line(std::string_view buf, std::string_view secret) {
  const std::size_t eol = buf.find("\r\n");
  // Without a line end the line may still be growing, so it is refused only once it has outgrown
  // the limit for a whole head.
  if (eol == std::string_view::npos) return buf.size() > kMaxHead ? 431 : 0;
  Request req;
  if (!parse_head(buf.substr(0, eol + 2), req)) return 400;
  return secret_path(req.target, secret) ? 200 : 404;
}

}  // namespace

namespace detail {

Opened open_inside(const std::string& path, const std::optional<std::filesystem::path>& root) {
  Opened r;
  // 403 is the default for every early return below; the branches that mean something else
  // overwrite it.
  r.status = 403;
  // realpath() stops at a NUL, so a path holding one would be checked and opened as a shorter path
  // than the one compared here.
  if (path.find('\0') != std::string::npos || path.empty() || path.front() != '/') return r;
  // Walks the components between slashes: "/a/../b" yields "", "a" and then "..", which is
  // refused, while "/a/..b" passes. The <= lets the last, possibly empty, component be looked at;
  // i then becomes size + 1 and ends the loop.
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string_view comp(path.data() + i, j - i);
    if (comp == "." || comp == "..") return r;
    i = j + 1;
  }
  if (!root || !root->is_absolute()) return r;
  char buf[PATH_MAX];
  if (!realpath(root->c_str(), buf)) {
    // No cache directory yet: a file inside it is simply missing.
    const int err = errno;
    if ((err == ENOENT || err == ENOTDIR) && lexically_inside(path, *root)) r.status = 404;
    return r;
  }
  // Copied out because the next realpath() call reuses buf.
  const std::string canon_root = buf;
  if (!realpath(path.c_str(), buf)) {
    const int err = errno;
    // The path could not be resolved, so only its text can be compared. It may spell the root as
    // configured or with its links followed, and either earns a 404; a missing path elsewhere gets
    // the same 403 as an existing one.
    if ((err == ENOENT || err == ENOTDIR) && (lexically_inside(path, *root) || lexically_inside(path, canon_root)))
      r.status = 404;
    return r;
  }
  const std::string canon = buf;
  // The character after the root must be a slash: for root "/data/audio", the path
  // "/data/audio2/x" has '2' there and is refused. A root of "/" already ends in its slash and is
  // exempt. Both sides are resolved, so a link leading out of the root fails here.
  if (canon.size() <= canon_root.size() + 1 || canon.compare(0, canon_root.size(), canon_root) != 0 ||
      (canon_root != "/" && canon[canon_root.size()] != '/'))
    return r;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOFOLLOW fails if the
  // last component has become a link since it was resolved. The type is then checked on the
  // descriptor, so it describes the file that was really opened.
  const int fd = open(canon.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    r.status = errno == ENOENT ? 404 : 403;
    return r;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return r;
  }
  // The first bytes help to choose the content type together with the name. pread() leaves the
  // file offset alone, and an empty file gives an empty view.
  unsigned char head[64];
  ssize_t n = pread(fd, head, sizeof head, 0);
  if (n < 0) {
    const int err = errno;
    close(fd);
    r.status = err == EACCES ? 403 : 500;
    return r;
  }
  r.type = vt::content_type(path, {head, static_cast<std::size_t>(n)});
  r.fd = fd;
  r.size = static_cast<std::uint64_t>(st.st_size);
  r.status = 200;
  return r;
}

}  // namespace detail

// The mutex guards conns and stopping. The options, secret and port are set before the acceptor
// starts and are only read afterwards, so the threads use them without the lock. Descriptors of
// the listener and pipe are closed only after the acceptor is joined.
struct AssetServer::Impl {
  Options opt;
  int listen_fd = -1;
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::string secret;
  std::thread acceptor;

  // The connection's thread closes fd and then sets done; the list entry only keeps the number for
  // stop(). The flag is shared so that thread and entry each hold it for as long as they need.
  struct Conn {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    int fd;
  };
  std::mutex mutex;
  std::list<Conn> conns;
  bool stopping = false;

  // Also cleans up after a start() that failed halfway: the descriptors still at -1 and a thread
  // never started are skipped.
  ~Impl() { stop(); }

  // Only the first call does the work; later ones return at once, which lets the server's
  // destructor and this type's destructor both call it.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return;
      stopping = true;
    }
    if (wake[1] >= 0) {
      const char b = 1;
      (void)!write(wake[1], &b, 1);
    }
    // Must come before conns is emptied, because the acceptor is the thread that adds to it.
    if (acceptor.joinable()) acceptor.join();
    std::list<Conn> all;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // shutdown() wakes a thread blocked in poll, recv or send on its socket, so the joins below
      // need not wait for a timeout.
      for (auto& c : conns)
        if (!c.done->load()) shutdown(c.fd, SHUT_RDWR);
      all.splice(all.end(), conns);
    }
    // Joined without the lock: each thread takes the mutex to close its socket, so holding it here
    // would deadlock.
    for (auto& c : all) c.thread.join();
    if (listen_fd >= 0) close(listen_fd);
    if (wake[0] >= 0) close(wake[0]);
    if (wake[1] >= 0) close(wake[1]);
    listen_fd = wake[0] = wake[1] = -1;
  }

  // Asked again for each request, so a changed setting takes effect without a restart. No
  // directory means open_inside refuses the path with 403.
  std::optional<std::filesystem::path> audio_dir() const {
    if (opt.audio_dir) return opt.audio_dir();
    auto data = vt::resolve_data_dir();
    if (!data) return std::nullopt;
    return *data / "audio";
  }

  // A connection whose request line is still on its way.
  struct Pending {
    int fd;
    std::string buf;
    Clock::time_point deadline;  // for the whole request head
  };
  std::deque<Pending> pending;  // oldest first; the acceptor's own

  // Answers a connection that is not served (best effort, never blocking)
  // and closes it. What the client already sent is read first, so the close
  // does not reset the connection before the answer can be read.
  static void refuse(int fd, int status) {
    // Status 0 closes without an answer, as for a head that ran out of time.
    if (status != 0) {
      const std::string a = empty_answer(status, false);
      (void)!send(fd, a.data(), a.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    char scratch[4096];
    // At most 16 reads of 4096 bytes, 64 KiB in all, so a client that keeps sending cannot hold up
    // the acceptor.
    for (int i = 0; i < 16 && recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {
    }
    shutdown(fd, SHUT_WR);
    close(fd);
  }

  void drop_oldest_pending() {
    refuse(pending.front().fd, 503);
    pending.pop_front();
  }

  // Reads what has arrived on a pending connection. False when it has left
  // the pending set (handed to a thread of its own, or refused and closed).
  bool read_pending(Pending& p) {
    // Returning false means the descriptor has been closed or handed on, so the caller must drop
    // the entry and not close it again.
    char chunk[4096];
    while (true) {
      const ssize_t got = recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (got <= 0) {
        close(p.fd);
        return false;
      }
      p.buf.append(chunk, static_cast<std::size_t>(got));
      // Stops at the first line end, as that is enough for a verdict. Bytes read past it stay in
      // buf and go along to the connection's thread.
      if (p.buf.size() > kMaxHead || p.buf.find("\r\n") != std::string::npos) break;
    }
    const int verdict = check_request_line(p.buf, secret);
    if (verdict == 0) return true;
    if (verdict == 200) hand_off(p);
    else refuse(p.fd, verdict);
    return false;
  }

  // Gives a connection whose request line carries the secret a thread of its own.
  void hand_off(Pending& p) {
    std::lock_guard<std::mutex> lock(mutex);
    // Join the connections that have ended.
    for (auto it = conns.begin(); it != conns.end();) {
      // A thread sets done while holding the mutex, as its last step. Seeing it set with the mutex
      // held here means that the thread no longer needs the lock, so the join cannot deadlock.
      if (it->done->load()) {
        it->thread.join();
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    if (stopping || conns.size() >= opt.max_connections) {
      refuse(p.fd, 503);
      return;
    }
    const int fd = p.fd;
    const int flags = fcntl(fd, F_GETFL);
    // The socket was accepted non-blocking for the acceptor's sake. Its own thread needs blocking
    // sends, or a full send buffer would fail at once instead of waiting for the send timeout.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      refuse(fd, 0);
      return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      // The mutex is still held here, so even a connection that ends at once cannot set done
      // before its entry is in the list.
      std::thread t([this, fd, done, buf = std::move(p.buf), deadline = p.deadline]() mutable {
        serve(fd, std::move(buf), deadline);
        // The socket stays open until the flag is set so stop() never
        // shuts down a descriptor number that has been reused.
        std::lock_guard<std::mutex> l(mutex);
        close(fd);
        done->store(true);
      });
      conns.push_back(Conn{std::move(t), done, fd});
    } catch (...) {
      close(fd);
    }
  }

  void accept_one(Clock::time_point now) {
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: make room at the cost of the oldest waiting head.
        if (!pending.empty()) drop_oldest_pending();
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return;
    }
    Pending p{fd, {}, now + std::chrono::milliseconds(opt.head_timeout_ms)};
    // A request usually arrives with its connection.
    if (!read_pending(p)) return;
    // When full, the longest-waiting connection gives way to the new one and is answered with 503.
    if (pending.size() >= opt.max_pending) drop_oldest_pending();
    pending.push_back(std::move(p));
  }

  void accept_loop() {
    std::vector<pollfd> fds;
    while (true) {
      fds.clear();
      // Slots 0 and 1 are the listener and the wake pipe, so pending[i] is at fds[i + 2]. pending
      // must not change until the scan below is over, which is why accept_one runs last.
      fds.push_back({listen_fd, POLLIN, 0});
      fds.push_back({wake[0], POLLIN, 0});
      for (const Pending& p : pending) fds.push_back({p.fd, POLLIN, 0});
      // Pending connections are in order of arrival, so the first deadline is the nearest.
      const int timeout = pending.empty() ? -1 : ms_until(pending.front().deadline, Clock::now());
      const int n = poll(fds.data(), fds.size(), timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents) break;
      const Clock::time_point now = Clock::now();
      std::deque<Pending> still;
      for (std::size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        // Arrived data is read before the deadline is tested, so a request line that completes in
        // this round is still served.
        if (fds[i + 2].revents && !read_pending(p)) continue;
        if (now >= p.deadline) {
          refuse(p.fd, 0);
          continue;
        }
        still.push_back(std::move(p));
      }
      // The scan keeps the order of arrival, which the timeout above and drop_oldest_pending()
      // depend on.
      pending.swap(still);
      if (fds[0].revents & POLLIN) accept_one(now);
    }
    // These have no thread and no entry in conns, so stop() does not know of them.
    for (const Pending& p : pending) close(p.fd);
    pending.clear();
  }

  bool send_all(int fd, const char* data, std::size_t len, bool more) {
    while (len > 0) {
      // A send that hits the socket's send timeout fails with EAGAIN and ends the connection.
      // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_MORE holds back
      // a part-filled packet when more is to follow.
      const ssize_t n = send(fd, data, len, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      len -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Both ends are inclusive, so this cannot express an empty range; callers skip it for an empty
  // body. Reading 0 to 99999 takes a chunk of 65536 bytes and then one of 34464.
  bool send_file_range(int sock, int fd, std::uint64_t first, std::uint64_t last, bool more) {
    std::vector<char> buf(kChunk);
    std::uint64_t pos = first;
    while (pos <= last) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, last - pos + 1));
      const ssize_t n = pread(fd, buf.data(), want, static_cast<off_t>(pos));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // the file shrank or cannot be read: drop the connection
      pos += static_cast<std::uint64_t>(n);
      if (!send_all(sock, buf.data(), static_cast<std::size_t>(n), more || pos <= last)) return false;
    }
    return true;
  }

  Opened open_file(const std::string& path) { return detail::open_inside(path, audio_dir()); }

  // Writes an error or empty answer; false when the connection must close.
  bool send_empty(int sock, int status, bool keep, std::string_view extra = {}) {
    const std::string h = empty_answer(status, keep, extra);
    return send_all(sock, h.data(), h.size(), false) && keep;
  }

  // Answers one request; false when the connection must close.
  bool respond(int sock, const Request& req, bool keep) {
    // A request without the secret ends its connection.
    const auto encoded = secret_path(req.target, secret);
    if (!encoded) return send_empty(sock, 404, false);
    const bool head_only = req.method == "HEAD";
    if (req.method != "GET" && !head_only) return send_empty(sock, 405, keep, "Allow: GET, HEAD\r\n");
    // Decoded before open_inside looks at it, so "%2E%2E" is seen as ".." and refused.
    const std::string path = vt::percent_decode(*encoded);

    Opened f = open_file(path);
    if (f.status != 200) return send_empty(sock, f.status, keep);
    struct Closer {
      int fd;
      ~Closer() { close(fd); }
    } closer{f.fd};

    std::vector<Range> ranges;
    RangeKind kind = RangeKind::None;
    if (const std::string* r = req.header("Range")) kind = parse_ranges(*r, f.size, ranges);
    if (kind == RangeKind::Unsatisfiable) {
      const std::string cr = "Content-Range: bytes */" + std::to_string(f.size) + "\r\n";
      return send_empty(sock, 416, keep, cr);
    }

    std::string h;
    auto common = [&](int status) {
      h = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
      h += "Access-Control-Allow-Origin: ";
      h += vt::APP_ORIGIN;
      h += "\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\n";
      h += keep ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    };

    if (kind == RangeKind::None || ranges.size() == 1) {
      // For an empty file size - 1 would wrap around, so the range is a dummy {0,0} and len is
      // forced to 0. A range request cannot get here with size 0, as parse_ranges finds nothing to
      // satisfy it.
      const Range whole{0, f.size == 0 ? 0 : f.size - 1};
      const Range r = kind == RangeKind::None ? whole : ranges[0];
      const std::uint64_t len = f.size == 0 ? 0 : r.last - r.first + 1;
      common(kind == RangeKind::None ? 200 : 206);
      h += "Content-Type: " + f.type + "\r\n";
      if (kind == RangeKind::Ok)
        h += "Content-Range: bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
             std::to_string(f.size) + "\r\n";
      h += "Content-Length: " + std::to_string(len) + "\r\n\r\n";
      const bool body = !head_only && len > 0;
      if (!send_all(sock, h.data(), h.size(), body)) return false;
      // The length has already been promised, so a body cut short can only be signalled by closing
      // the connection.
      if (body && !send_file_range(sock, f.fd, r.first, r.last, false)) return false;
      return keep;
    }

    const auto fresh = random_hex(12);
    const std::string boundary = fresh ? *fresh : std::string();
    std::vector<std::string> part_heads;
    std::uint64_t total = 0;
    // Content-Length goes out before the parts, so the part heads are built first and their exact
    // sizes are added up. Ranges 0-9 and 20-29 count 20 bytes of file plus two part heads and the
    // tail.
    for (const Range& r : ranges) {
      std::string p = "\r\n--" + boundary + "\r\nContent-Type: " + f.type + "\r\nContent-Range: bytes " +
                      std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(f.size) +
                      "\r\n\r\n";
      total += p.size() + (r.last - r.first + 1);
      part_heads.push_back(std::move(p));
    }
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    total += tail.size();
    common(206);
    h += "Content-Type: multipart/byteranges; boundary=" + boundary + "\r\n";
    h += "Content-Length: " + std::to_string(total) + "\r\n\r\n";
    if (!send_all(sock, h.data(), h.size(), !head_only)) return false;
    if (head_only) return keep;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (!send_all(sock, part_heads[i].data(), part_heads[i].size(), true)) return false;
      if (!send_file_range(sock, f.fd, ranges[i].first, ranges[i].last, true)) return false;
    }
    return send_all(sock, tail.data(), tail.size(), false) && keep;
  }

  // Serves one connection. buf holds what has arrived of its first request,
  // whose head must be complete by first_deadline.
  void serve(int sock, std::string buf, Clock::time_point first_deadline) {
    const int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. The limit
    // is for each send, not for the whole answer, so a slow client that keeps reading is not cut
    // off.
    timeval tv{opt.send_timeout_ms / 1000, (opt.send_timeout_ms % 1000) * 1000};
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    std::optional<Clock::time_point> deadline = first_deadline;
    bool line_checked = true;  // the first request line was checked on arrival
    char chunk[4096];
    while (true) {
      // Read one request head: an idle wait for its first byte (keep-alive),
      // then one bound for the whole head, however slowly it trickles in.
      std::size_t end;
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        // A later request on the same connection is judged as soon as its line is there, before
        // its other headers. If the whole head came at once this loop is skipped, and respond()
        // makes the same check of the secret.
        if (!line_checked) {
          const int verdict = check_request_line(buf, secret);
          if (verdict != 0 && verdict != 200) {
            send_empty(sock, verdict, false);
            return;
          }
          line_checked = verdict == 200;
        }
        if (buf.size() > kMaxHead) {
          send_empty(sock, 431, false);
          return;
        }
        const Clock::time_point now = Clock::now();
        // The clock for a later head starts with its first byte, including bytes left over from
        // the previous read; until then only the idle timeout applies.
        if (!buf.empty() && !deadline) deadline = now + std::chrono::milliseconds(opt.head_timeout_ms);
        const int wait = deadline ? ms_until(*deadline, now) : opt.idle_timeout_ms;
        if (wait <= 0) return;
        pollfd p{sock, POLLIN, 0};
        const int n = poll(&p, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) {
          if (deadline) continue;  // the loop ends at the deadline
          return;
        }
        const ssize_t got = recv(sock, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        buf.append(chunk, static_cast<std::size_t>(got));
      }
      // The bound holds however the head arrived: in one piece it ends the loop above at once.
      if (end + 4 > kMaxHead) {
        send_empty(sock, 431, false);
        return;
      }
      Request req;
      // end + 2 keeps the line end of the last header but leaves out the blank line.
      const bool parsed = parse_head(std::string_view(buf).substr(0, end + 2), req);
      // Anything after the head is the start of the next request, so it stays in buf.
      buf.erase(0, end + 4);
      deadline.reset();
      line_checked = false;
      if (!parsed) {
        send_empty(sock, 400, false);
        return;
      }
      // HTTP/1.1 stays open unless told otherwise, and other versions close unless the client asks
      // for keep-alive.
      bool keep = req.version == "HTTP/1.1";
      if (const std::string* c = req.header("Connection")) {
        if (iequals(*c, "close")) keep = false;
        if (iequals(*c, "keep-alive")) keep = true;
      }
      // A request body is not expected; rather than skip it, end the connection.
      if (req.header("Transfer-Encoding")) keep = false;
      // Bytes of a body left in buf would otherwise be parsed as the next request's head.
      if (const std::string* cl = req.header("Content-Length"); cl && *cl != "0") keep = false;
      if (!respond(sock, req, keep)) return;
    }
  }
};

AssetServer::AssetServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Blocks until the acceptor and the connection threads have ended, since they use the Impl through
// a raw pointer.
AssetServer::~AssetServer() {
  if (impl_) impl_->stop();
}

Result<std::unique_ptr<AssetServer>> AssetServer::start(Options options) {
  auto impl = std::make_unique<Impl>();
  impl->opt = std::move(options);
  // With a limit of zero hand_off() would refuse every connection, and accept_one() would drop the
  // front of an empty queue.
  if (impl->opt.max_connections == 0) impl->opt.max_connections = 1;
  if (impl->opt.max_pending == 0) impl->opt.max_pending = 1;
  auto secret = random_hex(16);
  if (!secret) return fail("Failed to make the asset server's secret: " + secret.error());
  impl->secret = std::move(*secret);

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(os_error("Failed to open the asset server's socket", errno));
  impl->listen_fd = fd;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(impl->opt.port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail(os_error("Failed to bind the asset server", errno));
  if (listen(fd, 64) != 0) return fail(os_error("Failed to listen on the asset server", errno));
  // With port 0 the kernel picks a free one, so the real number has to be read back for
  // base_url().
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return fail(os_error("Failed to read the asset server's address", errno));
  impl->port = ntohs(addr.sin_port);
  // Made before the thread starts, because accept_loop() polls its read end from the first round.
  if (pipe2(impl->wake, O_CLOEXEC) != 0) return fail(os_error("Failed to create the asset server's pipe", errno));

  // The Impl stays at the same address when its unique_ptr is moved into the server, so the
  // thread's pointer remains good.
  Impl* raw = impl.get();
  try {
    impl->acceptor = std::thread([raw] { raw->accept_loop(); });
  } catch (const std::system_error& e) {
    return fail(std::string("Failed to start the asset server: ") + e.what());
  }
  return std::unique_ptr<AssetServer>(new AssetServer(std::move(impl)));
}

// A client appends the percent-encoded absolute path. One slash after the secret is taken as the
// separator, so the decoded rest must still begin with its own: "/a/b" is asked for as
// "<base>/a/b" or "<base>%2Fa%2Fb".
std::string AssetServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + impl_->secret + "/";
}
std::uint16_t AssetServer::port() const { return impl_->port; }
const std::string& AssetServer::secret() const { return impl_->secret; }

}  // namespace vt::host
