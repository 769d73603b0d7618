// The HTTP client every network command builds for itself, and the texts of
// its failures.
//
//   auto client = vt::content::build_http_client();
//   if (!client) return fail(client.error());              // "builder error"
//   auto res = client->get(url);
//   if (!res) {
//     if (res.error().stage == vt::content::Stage::Send)
//       return fail("HTTP request failed: " + res.error().text);
//     return fail("Failed to parse chapters: " + res.error().text);
//   }
//   // res->status, res->reason, res->content_length, res->body
//
// A client sends "vantorelle/1.0" as its user agent and nothing of its own
// besides; it follows up to ten redirects, uses the system's CA store and the
// proxy named by the environment (http_proxy, https_proxy, no_proxy), and
// speaks only http and https, also after a redirect. A connect time-out and a
// stall guard (less than one byte a second for a minute) end a dead request.
//
// One client keeps its connections for all requests of one command call.
// get() and stream() may be called from several threads at once: concurrent
// requests each take a handle of their own from the client's pool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/result.hpp"

namespace vt::content {

inline constexpr const char* kUserAgent = "vantorelle/1.0";

// Where a request failed: before the final response's head arrived (Send),
// or while its body was read (Body).
enum class Stage { Send, Body };

struct HttpError {
  Stage stage;
  // The client's text, e.g. "error sending request for url (http://h/p)",
  // "builder error", "error following redirect for url (U)",
  // "request or response body error for url (U)".
  std::string text;
};

template <class T>
using HttpResult = Result<T, HttpError>;

// The head of the final response (after redirects).
struct ResponseHead {
  long status = 0;
  // The status line's reason phrase (shown_reason): the standard phrase of the
  // code when the server sent none (HTTP/2 has none) or one that is not
  // printable UTF-8; empty for a code without one.
  std::string reason;
  // The announced Content-Length, when there is one.
  std::optional<std::uint64_t> content_length;
  // The address of the response: the last address after redirects.
  std::string url;
};

struct Response : ResponseHead {
  std::string body;
};

struct ClientOptions {
  long connect_timeout_ms = 30'000;
  // A transfer slower than low_speed_bytes per second for low_speed_seconds
  // is ended (also while waiting for the head).
  long low_speed_bytes = 1;
  long low_speed_seconds = 60;
  // A body longer than this is a body error (no cap when absent).
  std::optional<std::uint64_t> max_body_bytes;
};

// How a streamed request ended when no error occurred.
enum class StreamEnd {
  Complete,        // the whole body was delivered
  StoppedAtHead,   // on_head answered false; no body was read
  StoppedAtChunk,  // on_chunk answered false
};

struct StreamOutcome {
  ResponseHead head;
  StreamEnd end = StreamEnd::Complete;
};

struct StreamHandlers {
  // Called once the final response's head is complete; false stops the
  // transfer before any body byte is delivered.
  std::function<bool(const ResponseHead&)> on_head;
  // Called for each piece of the body, in order; false stops the transfer.
  std::function<bool(std::string_view)> on_chunk;
};

class HttpClient {
 public:
  struct Impl;
  explicit HttpClient(std::shared_ptr<Impl> impl);
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET with the whole body read into memory.
  HttpResult<Response> get(std::string_view url);

  // GET delivering the body piece by piece. A failure after on_head was
  // called has Stage::Body; a stop asked by a handler is not a failure.
  HttpResult<StreamOutcome> stream(std::string_view url, const StreamHandlers& handlers);

 private:
  std::shared_ptr<Impl> impl_;
};

// A new client; its error is the client's own text ("builder error").
Result<HttpClient> build_http_client();
Result<HttpClient> build_http_client(const ClientOptions& options);

// "HTTP status client error (404 Not Found) for url (U)" for 400 to 499,
// "HTTP status server error (...)" for 500 to 599; the parenthesis holds
// just the code when reason is empty. A reason that is not printable UTF-8
// gives way to the standard phrase. Callers check the range themselves.
std::string status_error_text(long status, std::string_view reason, std::string_view url);

// The reason phrase to show for a status: the one the server sent when it is
// printable UTF-8 and not empty, else the standard phrase of the code (or
// empty for a code without one).
std::string_view shown_reason(long status, std::string_view sent);

// Percent-encodes every byte outside the RFC 3986 unreserved set
// (A-Z a-z 0-9 - . _ ~) as %XX with upper-case hex digits.
std::string encode_query_value(std::string_view text);

// The fixed text of a body that is not acceptable for the expected record.
inline constexpr const char* kDecodeError = "error decoding response body";

}  // namespace vt::content
