// The asset server's request-head and Range parsing, declared for the fuzz
// targets; the server is their only other user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::host::detail {

struct Request {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;
  // The first header of this name (any case), or null.
  const std::string* header(std::string_view name) const;
};

// The request line and header lines of one head (without the blank line).
bool parse_head(std::string_view head, Request& req);

struct Range {
  std::uint64_t first, last;  // inclusive
};

enum class RangeKind { None, Ok, Unsatisfiable };

// Parses "bytes=a-b, c-, -n" against the file size. A malformed header, or
// one with too many ranges, is ignored (the whole file is served).
RangeKind parse_ranges(std::string_view value, std::uint64_t size, std::vector<Range>& out);

inline constexpr std::size_t kMaxRanges = 32;

}  // namespace vt::host::detail
