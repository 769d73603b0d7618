// A loopback HTTP/1.1 server for tests: answers every request through a
// handler, records what arrived, and can misbehave on purpose (chunked or
// close-delimited bodies, slow pieces, truncated bodies, no answer at all).
//
//   vt::test::FakeServer server([](const vt::test::Request& r) {
//     return vt::test::Response::json(R"({"chapters":[]})");
//   });
//   client->get(server.base_url() + "/api/v4/chapters?language=en");
//   server.requests()[0].target;          // "/api/v4/chapters?language=en"
//   server.requests()[0].header("user-agent");
//
// Each connection is served on a thread of its own, so a handler may block
// (for example until a number of requests has arrived, see
// wait_for_requests); every such wait must be bounded. Connections are kept
// alive between requests unless a response says otherwise.
//
// Constructing a server clears the proxy variables of the environment
// (http_proxy, https_proxy, all_proxy and their upper-case forms), so that
// clients in the test reach it directly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vt::test {

struct Request {
  std::string method;
  std::string target;                                        // path and query as sent
  std::string version;                                       // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  std::size_t connection = 0;  // which connection it came on, counted from 1

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string reason = "OK";  // empty: the status line ends after the code
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Framing of the body. Default: Content-Length of the whole body.
  bool chunked = false;          // Transfer-Encoding: chunked
  bool close_delimited = false;  // no length; the connection closes after the body
  // Send only the first n bytes of the body (the head still announces all of
  // it), then close: a truncated body, or a broken chunked stream.
  std::optional<std::size_t> send_only;

  // Send the body in pieces of this many bytes, pausing piece_delay before
  // each piece after the first (0: all at once).
  std::size_t piece_size = 0;
  std::chrono::milliseconds piece_delay{0};

  // Read the request and never answer; the connection stays open until the
  // server stops.
  bool never_answer = false;
  // Close the connection after this answer.
  bool close = false;

  static Response json(std::string body, int status = 200, std::string reason = "OK");
  static Response html(std::string body, int status = 200, std::string reason = "OK");
  static Response not_found();
};

class FakeServer {
 public:
  using Handler = std::function<Response(const Request&)>;

  // Answers 404 to everything until a handler is set.
  explicit FakeServer(Handler handler = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  void set_handler(Handler handler);

  // "http://127.0.0.1:PORT", without a slash at the end.
  std::string base_url() const;
  std::uint16_t port() const { return port_; }

  // Every request so far, in order of arrival.
  std::vector<Request> requests() const;
  // Just their targets.
  std::vector<std::string> targets() const;
  std::size_t request_count() const;
  // Connections accepted so far.
  std::size_t connections() const;

  // Waits until at least n requests have arrived; false on time-out or stop.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  // Closes every connection and joins every thread (handlers still running
  // are waited for). Called by the destructor.
  void stop();

 private:
  void accept_loop();
  void serve(int fd, std::size_t index);
  bool send_all(int fd, std::string_view data);
  bool pause(std::chrono::milliseconds d);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  Handler handler_;
  std::vector<Request> requests_;
  std::size_t connections_ = 0;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;  // connection threads that have ended, not yet joined
  std::thread acceptor_;
};

// A handler answering exact targets from a table, 404 for anything else.
FakeServer::Handler routes(std::map<std::string, Response> table);

}  // namespace vt::test
