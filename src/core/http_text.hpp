// ASCII and HTTP text helpers shared by the HTTP client and the loopback asset listener.
//
//   vt::iequals("Keep-Alive", "keep-alive");          // true
//   vt::istarts_with("Content-Length: 5", "content-length:");
//   vt::trim_ows(" \tbytes=0-9 ");                     // "bytes=0-9"
//   vt::canonical_reason(416);                         // "Range Not Satisfiable"
#pragma once

#include <string_view>

namespace vt {

// A-Z to a-z; every other byte as it is.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal when compared ASCII case-insensitively.
bool iequals(std::string_view a, std::string_view b);

// s begins with prefix, ASCII case-insensitively.
bool istarts_with(std::string_view s, std::string_view prefix);

// s without optional white space (SP and HTAB) at either end.
std::string_view trim_ows(std::string_view s);

// The same, also dropping CR and LF at the end: a header line as it arrived.
std::string_view trim_ows_line(std::string_view s);

// The standard reason phrase of an HTTP status code; empty for a code without one.
std::string_view canonical_reason(long status);

}  // namespace vt
