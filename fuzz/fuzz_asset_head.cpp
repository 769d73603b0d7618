// The asset server's request-head and Range parsing. The first bytes give a
// file size, the rest is a request head. An accepted head has well-formed
// parts; Range answers stay inside the file and within the range count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "asset_checks.hpp"
#include "host/asset_request.hpp"

namespace {

namespace d = vt::host::detail;
using fuzz::fault;

bool has_crlf(std::string_view s) { return s.find("\r\n") != std::string_view::npos; }
bool edge_blank(std::string_view s) {
  return !s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint64_t file_size = 0;
  std::size_t used = 2;
  if (data[0] & 0x80) {
    // A large size from the next eight bytes.
    if (size < 9) return 0;
    std::memcpy(&file_size, data + 1, 8);
    used = 9;
  } else {
    file_size = (static_cast<std::uint64_t>(data[0]) << 8) | data[1];
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + used, size - used);

  fuzz::check_ranges(text, file_size, text);

  d::Request req;
  if (!d::parse_head(text, req)) return 0;
  if (req.method.empty() || req.method.find(' ') != std::string::npos || has_crlf(req.method))
    fault("bad method accepted", text);
  if (req.target.empty() || req.target.find(' ') != std::string::npos || has_crlf(req.target))
    fault("bad target accepted", text);
  if (!req.version.starts_with("HTTP/1.") || has_crlf(req.version)) fault("bad version accepted", text);
  for (const auto& [name, value] : req.headers) {
    if (name.empty() || name.find(':') != std::string::npos || has_crlf(name)) fault("bad header name", text);
    if (has_crlf(value) || edge_blank(value)) fault("header value not trimmed to one line", text);
  }
  if (const std::string* range = req.header("range")) fuzz::check_ranges(*range, file_size, *range);
  return 0;
}
