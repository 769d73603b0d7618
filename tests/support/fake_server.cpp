/*
 * Serves scripted HTTP/1.1 replies on a loopback port and records what was asked. One thread
 * accepts connections and starts a thread for each; that thread parses requests, stores them,
 * calls the handler and writes the reply, with the delays, cuts or missing end the reply asks for.
 * One mutex guards the handler, the request list, the open sockets and the stop flag. Stopping
 * sets the flag, wakes threads that wait on a socket, the pipe or the condition variable, and then
 * joins them.
 */
#include "fake_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vt::test {

namespace {

// The casts matter because tolower is undefined for negative values other than EOF, which a plain
// char above 127 can be.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Chunk sizes are written in hexadecimal: 8000 gives "1f40".
std::string hex(std::size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

}  // namespace

// Names are compared without regard to case, and the first match wins when a header is repeated.
std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequal(k, name)) return v;
  return std::nullopt;
}

Response Response::json(std::string body, int status, std::string reason) {
  Response r;
  r.status = status;
  r.reason = std::move(reason);
  r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  r.body = std::move(body);
  return r;
}

Response Response::html(std::string body, int status, std::string reason) {
  Response r;
  r.status = status;
  r.reason = std::move(reason);
  r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  r.body = std::move(body);
  return r;
}

Response Response::not_found() {
  return html("<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>", 404, "Not Found");
}

// The target is looked up as a whole, including any query string, and each request gets its own
// copy of the reply.
FakeServer::Handler routes(std::map<std::string, Response> table) {
  return [table = std::move(table)](const Request& r) {
    auto it = table.find(r.target);
    return it == table.end() ? Response::not_found() : it->second;
  };
}

FakeServer::FakeServer(Handler handler) : handler_(std::move(handler)) {
  // The variables are removed for the whole process, so that clients here, and children started
  // later with its environment, connect straight to the loopback address.
  for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(v);
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads which one it was. The
  // socket listens before the thread starts, so base_url() can be used as soon as the constructor
  // returns.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
  if (::listen(listen_fd_, 128) != 0) throw std::runtime_error("listen failed");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeServer::~FakeServer() { stop(); }

// A connection thread copies the handler for each request, so one already being answered keeps the
// old handler.
void FakeServer::set_handler(Handler handler) {
  std::lock_guard<std::mutex> l(mu_);
  handler_ = std::move(handler);
}

std::string FakeServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<Request> FakeServer::requests() const {
  std::lock_guard<std::mutex> l(mu_);
  return requests_;
}

std::vector<std::string> FakeServer::targets() const {
  std::lock_guard<std::mutex> l(mu_);
  std::vector<std::string> out;
  for (const auto& r : requests_) out.push_back(r.target);
  return out;
}

std::size_t FakeServer::request_count() const {
  std::lock_guard<std::mutex> l(mu_);
  return requests_.size();
}

std::size_t FakeServer::connections() const {
  std::lock_guard<std::mutex> l(mu_);
  return connections_;
}

bool FakeServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> l(mu_);
  // The wait also ends when the server stops, so the count is checked again: a stop with too few
  // requests gives false.
  return cv_.wait_for(l, timeout, [&] { return stopping_ || requests_.size() >= n; }) && requests_.size() >= n;
}

// The order matters. The flag is set before the wake-ups, so a woken thread sees it. The acceptor
// is joined before the list is taken, so no new connection thread can be added. The connection
// threads are joined without the lock, because each needs it once more to sign off.
void FakeServer::stop() {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (stopping_) return;
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  cv_.notify_all();
  // Nobody reads this byte, so the pipe stays readable and one write wakes the acceptor and every
  // connection thread that polls it.
  char c = 1;
  (void)!::write(wake_[1], &c, 1);
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> l(mu_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void FakeServer::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> l(mu_);
    // stop() may have gone through the open sockets between the accept and this lock. A connection
    // that it missed must be closed here, or its thread would start after the shutdown.
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Connection threads that ended are joined here, so that a long run keeps
    // no stack per finished connection.
    for (std::thread::id id : finished_) {
      auto it = std::find_if(threads_.begin(), threads_.end(), [id](const std::thread& t) { return t.get_id() == id; });
      if (it == threads_.end()) continue;
      // Joining with the lock held cannot deadlock: a thread puts its id in finished_ in its last
      // locked section and only closes its socket afterwards.
      it->join();
      threads_.erase(it);
    }
    finished_.clear();
    ++connections_;
    open_fds_.push_back(fd);
    std::size_t index = connections_;
    threads_.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

bool FakeServer::send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a client
    // that has gone into an error; otherwise SIGPIPE could end the test process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Sleeps for d unless the server stops first; false when it stopped.
bool FakeServer::pause(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> l(mu_);
  return !cv_.wait_for(l, d, [&] { return stopping_; });
}

// Handles one connection until the client closes it, a reply requires closing, an error occurs or
// the server stops. Every way out goes through done, which takes the socket off the shared list.
void FakeServer::serve(int fd, std::size_t index) {
  std::string buf;
  // Waits for more bytes and appends them to buf; false means the connection is over or the server
  // is stopping. Polling the pipe as well keeps an idle connection from blocking the stop.
  auto read_more = [&]() -> bool {
    char tmp[16384];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (p[1].revents) return false;
      ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buf.append(tmp, static_cast<std::size_t>(n));
      return true;
    }
  };

  for (;;) {
    std::size_t end;
    // buf may already hold the next request, read together with the last one, so it is searched
    // before anything more is read.
    while ((end = buf.find("\r\n\r\n")) == std::string::npos)
      if (!read_more()) goto done;

    {
      Request req;
      req.connection = index;
      std::string_view head(buf.data(), end);
      std::size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      // For "GET /r/7001/001.mp3 HTTP/1.1" the spaces are at 3 and 19, so the target is the 15
      // characters from 4 and the version begins at 20. A line with fewer than two spaces ends the
      // connection.
      std::size_t s1 = line.find(' ');
      std::size_t s2 = line.rfind(' ');
      if (s1 == std::string_view::npos || s2 == s1) goto done;
      req.method = std::string(line.substr(0, s1));
      req.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
      req.version = std::string(line.substr(s2 + 1));
      std::string_view rest = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      while (!rest.empty()) {
        std::size_t e = rest.find("\r\n");
        std::string_view h = rest.substr(0, e);
        rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
        std::size_t colon = h.find(':');
        if (colon == std::string_view::npos) continue;
        req.headers.emplace_back(std::string(h.substr(0, colon)), std::string(trim(h.substr(colon + 1))));
      }
      // The views above point into buf, so everything needed has to be copied before this erase.
      // The 4 is the blank line's "\r\n\r\n".
      buf.erase(0, end + 4);
      std::size_t body_len = 0;
      // Without the header, or with one that does not begin with a number, the length is 0 and the
      // body is empty.
      if (auto cl = req.header("content-length")) body_len = std::strtoull(cl->c_str(), nullptr, 10);
      while (buf.size() < body_len)
        if (!read_more()) goto done;
      req.body = buf.substr(0, body_len);
      buf.erase(0, body_len);
      const bool client_close = req.header("connection") && iequal(*req.header("connection"), "close");

      Handler handler;
      {
        std::lock_guard<std::mutex> l(mu_);
        // The request is stored before it is answered, so a client that has its reply will find
        // the request in targets(). The handler is copied and then called without the lock, so it
        // may be slow or ask the server for its requests.
        requests_.push_back(req);
        handler = handler_;
      }
      cv_.notify_all();
      Response res = handler ? handler(req) : Response::not_found();

      if (res.never_answer) {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return stopping_; });
        goto done;
      }

      // A cut body keeps its full announced length: with 100 bytes and send_only 40,
      // Content-Length says 100 but the connection closes after 40. A send_only equal to the size
      // cuts nothing.
      const bool truncated = res.send_only && *res.send_only < res.body.size();
      const bool close_after = res.close || res.close_delimited || truncated || client_close;
      std::string out = "HTTP/1.1 " + std::to_string(res.status);
      if (!res.reason.empty()) out += " " + res.reason;
      out += "\r\n";
      for (const auto& [k, v] : res.headers) out += k + ": " + v + "\r\n";
      // A close-delimited reply that is not chunked gets neither header, so the client can tell
      // the end of the body only by the close.
      if (res.chunked) out += "Transfer-Encoding: chunked\r\n";
      else if (!res.close_delimited) out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
      if (close_after) out += "Connection: close\r\n";
      out += "\r\n";
      if (!send_all(fd, out)) goto done;

      std::string_view body(res.body);
      if (truncated) body = body.substr(0, *res.send_only);
      // A size of 0 means the whole body in one piece. The 1 for an empty body only keeps the step
      // from being zero, as the loop does not run then.
      const std::size_t piece = res.piece_size ? res.piece_size : (body.empty() ? 1 : body.size());
      bool first = true;
      for (std::size_t off = 0; off < body.size(); off += piece) {
        // The delay comes between pieces, not before the first, so three pieces have two pauses.
        if (!first && res.piece_delay.count() > 0 && !pause(res.piece_delay)) goto done;
        first = false;
        std::string_view part = body.substr(off, piece);
        if (res.chunked) {
          if (!send_all(fd, hex(part.size()) + "\r\n") || !send_all(fd, part) || !send_all(fd, "\r\n")) goto done;
        } else if (!send_all(fd, part)) {
          goto done;
        }
      }
      // The zero chunk marks a complete body, so it is left out after a cut and the client sees
      // the transfer break off.
      if (res.chunked && !truncated && !send_all(fd, "0\r\n\r\n")) goto done;
      if (close_after) goto done;
    }
  }
// The socket leaves the list before it is closed. Otherwise stop() could shut down a descriptor
// number that the system had already given to something else.
done : {
  std::lock_guard<std::mutex> l(mu_);
  for (auto it = open_fds_.begin(); it != open_fds_.end(); ++it)
    if (*it == fd) {
      open_fds_.erase(it);
      break;
    }
  finished_.push_back(std::this_thread::get_id());
}
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace vt::test
