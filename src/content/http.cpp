#include "content/http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <mutex>
#include <vector>

#include "core/http_text.hpp"
#include "core/text_util.hpp"

namespace vt::content {

namespace {

bool global_init() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

// One request in progress: the head as it is assembled and where the body goes.
struct Transfer {
  CURL* curl = nullptr;
  const StreamHandlers* handlers = nullptr;
  std::string* body = nullptr;
  std::optional<std::uint64_t> max_body;

  // The header block being read (interim, redirect or final).
  long block_status = 0;
  std::string block_reason;
  bool block_location = false;
  bool block_chunked = false;
  std::optional<std::uint64_t> block_length;

  bool redirect_seen = false;
  bool head_done = false;
  ResponseHead head;
  std::uint64_t received = 0;

  bool stopped_head = false;
  bool stopped_chunk = false;
  bool over_cap = false;

  // Streamed bodies: what has arrived since the last piece went out. libcurl
  // hands its write callback at most 16 KiB at a time; the pieces given to
  // on_chunk are what one read from the connection brought instead, up to
  // kMaxPiece.
  std::string pending;
};

// The size of one read from the connection, and the largest piece a streamed
// body is handed on in (a piece that stays in the processor's cache on its way
// to the file).
constexpr std::size_t kMaxPiece = 256 << 10;

// Hands what has arrived to on_chunk; false when the handler asks to stop.
bool flush_pending(Transfer& t) {
  if (t.pending.empty() || t.stopped_chunk) return !t.stopped_chunk;
  const bool go_on = t.handlers->on_chunk(t.pending);
  t.pending.clear();
  if (!go_on) t.stopped_chunk = true;
  return go_on;
}

bool is_redirect_block(const Transfer& t) {
  switch (t.block_status) {
    case 300:
    case 301:
    case 302:
    case 303:
    case 307:
    case 308: return t.block_location;
    default: return false;
  }
}

// Marks the head complete; false when the transfer is to stop here.
bool finish_head(Transfer& t) {
  t.head_done = true;
  t.head.status = t.block_status;
  if (t.head.status == 0) curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.head.status);
  t.head.reason = std::string(shown_reason(t.head.status, t.block_reason));
  if (!t.block_chunked) t.head.content_length = t.block_length;
  char* eff = nullptr;
  if (curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) t.head.url = eff;
  if (t.max_body && t.head.content_length && *t.head.content_length > *t.max_body) {
    t.over_cap = true;
    return false;
  }
  if (t.handlers && t.handlers->on_head && !t.handlers->on_head(t.head)) {
    t.stopped_head = true;
    return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  if (t.head_done) return len;  // trailers
  if (line == "\r\n" || line == "\n") {
    if (t.block_status >= 100 && t.block_status < 200) return len;
    if (is_redirect_block(t)) {
      t.redirect_seen = true;
      return len;
    }
    return finish_head(t) ? len : 0;
  }
  if (line.substr(0, 5) == "HTTP/") {
    t.block_status = 0;
    t.block_reason.clear();
    t.block_location = false;
    t.block_chunked = false;
    t.block_length.reset();
    std::string_view rest = line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
    std::size_t i = 0;
    long code = 0;
    while (i < rest.size() && i < 3 && std::isdigit(static_cast<unsigned char>(rest[i])))
      code = code * 10 + (rest[i++] - '0');
    t.block_status = code;
    t.block_reason = std::string(trim_ows_line(rest.substr(i)));
    return len;
  }
  if (istarts_with(line, "location:")) {
    t.block_location = !trim_ows_line(line.substr(9)).empty();
  } else if (istarts_with(line, "content-length:")) {
    std::string_view v = trim_ows_line(line.substr(15));
    std::uint64_t value = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec == std::errc() && p == v.data() + v.size() && !v.empty()) t.block_length = value;
  } else if (istarts_with(line, "transfer-encoding:")) {
    t.block_chunked = true;
  }
  return len;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (!t.head_done && !finish_head(t)) return 0;
  t.received += len;
  if (t.max_body && t.received > *t.max_body) {
    t.over_cap = true;
    return 0;
  }
  if (t.handlers && t.handlers->on_chunk) {
    if (t.pending.size() + len > kMaxPiece && !flush_pending(t)) return 0;
    t.pending.append(data, len);
    return len;
  }
  if (t.body) t.body->append(data, len);
  return len;
}

CURL* new_handle(const ClientOptions& o) {
  CURL* c = curl_easy_init();
  if (!c) return nullptr;
  bool ok = true;
  ok &= curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, o.connect_timeout_ms) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, o.low_speed_bytes) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, o.low_speed_seconds) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
  // Larger reads mean fewer pieces (and progress events) per download.
  ok &= curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kMaxPiece)) == CURLE_OK;
  if (!ok) {
    curl_easy_cleanup(c);
    return nullptr;
  }
  return c;
}

struct Checked {
  std::string url;  // the address as the client writes it
};

// Parses the address before any I/O: absolute, http or https only.
std::variant<Checked, HttpError> check_url(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return HttpError{Stage::Send, "builder error"};
  CURLU* u = curl_url();
  if (!u) return HttpError{Stage::Send, "builder error"};
  std::string text(url);
  std::variant<Checked, HttpError> out = HttpError{Stage::Send, "builder error"};
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* scheme = nullptr;
    char* full = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
      std::string_view s(scheme);
      if (s == "http" || s == "https") out = Checked{full};
      else out = HttpError{Stage::Send, "builder error for url (" + std::string(full) + ")"};
    }
    curl_free(scheme);
    curl_free(full);
  }
  curl_url_cleanup(u);
  return out;
}

// An easy handle and the multi handle it runs in, which keeps its connections.
struct Handle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
};

Handle new_pair(const ClientOptions& o) {
  Handle h{new_handle(o), curl_multi_init()};
  if (!h.easy || !h.multi) {
    if (h.easy) curl_easy_cleanup(h.easy);
    if (h.multi) curl_multi_cleanup(h.multi);
    return {};
  }
  return h;
}

// Runs the transfer of h.easy to its end. After every read from the
// connection, what arrived goes to on_chunk as one piece.
CURLcode perform(Handle h, Transfer& t) {
  if (curl_multi_add_handle(h.multi, h.easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_OK;
  bool finished = false;
  while (true) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(h.multi, &running);
    if (t.handlers && t.handlers->on_chunk && !flush_pending(t)) break;
    if (mc != CURLM_OK) {
      rc = CURLE_RECV_ERROR;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h.easy) {
        rc = msg->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (curl_multi_poll(h.multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      rc = CURLE_RECV_ERROR;
      break;
    }
  }
  curl_multi_remove_handle(h.multi, h.easy);
  return rc;
}

}  // namespace

struct HttpClient::Impl {
  ClientOptions options;
  std::mutex mutex;
  std::vector<Handle> idle;

  ~Impl() {
    for (Handle h : idle) {
      curl_multi_cleanup(h.multi);
      curl_easy_cleanup(h.easy);
    }
  }

  Handle acquire() {
    {
      std::lock_guard<std::mutex> l(mutex);
      if (!idle.empty()) {
        Handle h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return new_pair(options);
  }
  void release(Handle h) {
    std::lock_guard<std::mutex> l(mutex);
    idle.push_back(h);
  }

  // Runs one GET; fills t. Returns the error, or nothing when the transfer
  // ended without one (complete, or stopped by a handler).
  std::optional<HttpError> run(std::string_view url, Transfer& t) {
    auto checked = check_url(url);
    if (auto* e = std::get_if<HttpError>(&checked)) return *e;
    const std::string& address = std::get<Checked>(checked).url;
    const std::string for_url = " for url (" + address + ")";
    Handle h = acquire();
    if (!h.easy) return HttpError{Stage::Send, "error sending request" + for_url};
    CURL* c = h.easy;
    t.curl = c;
    t.max_body = options.max_body_bytes;
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    CURLcode rc = perform(h, t);
    long redirects = 0;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    if (rc == CURLE_OK && !t.head_done) finish_head(t);  // a response without a blank line
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    release(h);

    if (t.stopped_head || t.stopped_chunk) return std::nullopt;
    if (t.over_cap) {
      std::string u = t.head.url.empty() ? address : t.head.url;
      return HttpError{Stage::Body, "request or response body error for url (" + u + ")"};
    }
    if (rc == CURLE_OK) return std::nullopt;
    if (t.head_done) {
      std::string u = t.head.url.empty() ? address : t.head.url;
      return HttpError{Stage::Body, "request or response body error for url (" + u + ")"};
    }
    const bool redirecting = t.redirect_seen || redirects > 0;
    if (rc == CURLE_TOO_MANY_REDIRECTS ||
        (redirecting && (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT)))
      return HttpError{Stage::Send, "error following redirect" + for_url};
    return HttpError{Stage::Send, "error sending request" + for_url};
  }
};

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpResult<Response> HttpClient::get(std::string_view url) {
  Transfer t;
  Response r;
  t.body = &r.body;
  if (auto e = impl_->run(url, t)) return std::unexpected(std::move(*e));
  static_cast<ResponseHead&>(r) = std::move(t.head);
  return r;
}

HttpResult<StreamOutcome> HttpClient::stream(std::string_view url, const StreamHandlers& handlers) {
  Transfer t;
  t.handlers = &handlers;
  if (auto e = impl_->run(url, t)) return std::unexpected(std::move(*e));
  StreamOutcome out;
  out.head = std::move(t.head);
  out.end = t.stopped_head    ? StreamEnd::StoppedAtHead
            : t.stopped_chunk ? StreamEnd::StoppedAtChunk
                              : StreamEnd::Complete;
  return out;
}

Result<HttpClient> build_http_client() { return build_http_client(ClientOptions{}); }

Result<HttpClient> build_http_client(const ClientOptions& options) {
  if (!global_init()) return fail("builder error");
  auto impl = std::make_shared<HttpClient::Impl>();
  impl->options = options;
  Handle first = new_pair(options);
  if (!first.easy) return fail("builder error");
  impl->idle.push_back(first);
  return HttpClient(std::move(impl));
}

std::string status_error_text(long status, std::string_view reason, std::string_view url) {
  std::string out = status >= 400 && status < 500 ? "HTTP status client error (" : "HTTP status server error (";
  out += std::to_string(status);
  if (!reason.empty()) reason = shown_reason(status, reason);
  if (!reason.empty()) {
    out.push_back(' ');
    out.append(reason);
  }
  out += ") for url (";
  out.append(url);
  out.push_back(')');
  return out;
}

std::string_view shown_reason(long status, std::string_view sent) {
  if (!sent.empty() && is_printable_utf8(sent)) return sent;
  return canonical_reason(status);
}

std::string encode_query_value(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace vt::content
