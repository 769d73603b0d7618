// What the asset server's fuzz targets check alike: a broken property ends the run naming
// the input, and Range answers stay inside the file and within the range count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/asset_request.hpp"

namespace fuzz {

[[noreturn]] inline void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "property broken: %s\ninput: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// The Range value parsed against a file of size bytes; a fault names input.
inline void check_ranges(std::string_view value, std::uint64_t size, std::string_view input) {
  namespace d = vt::host::detail;
  std::vector<d::Range> out;
  const d::RangeKind kind = d::parse_ranges(value, size, out);
  if (kind != d::RangeKind::Ok) {
    if (!out.empty()) fault("ranges handed out with a refusal", input);
    return;
  }
  if (out.empty() || out.size() > d::kMaxRanges) fault("range count out of bounds", input);
  for (const d::Range& r : out)
    if (r.first > r.last || r.last >= size) fault("range outside the file", input);
}

}  // namespace fuzz
