// The asset server's request-head and Range parsing and its rule for which
// files a path may reach, declared for the fuzz targets; the server is their
// only other user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

struct Opened {
  int status = 500;
  int fd = -1;  // the caller's to close when status is 200
  std::uint64_t size = 0;
  std::string type;
};

// Opens the file a decoded request path names when it is a regular file
// inside root once links are followed: 200 with its descriptor, size and
// content type; else 403, 404 or 500 and no descriptor. A path with "." or
// ".." components, or a root that is not absolute, is refused.
Opened open_inside(const std::string& path, const std::optional<std::filesystem::path>& root);

}  // namespace vt::host::detail
