// Secrets shared with the page: fresh random hex from the kernel, and a
// comparison whose time depends only on the lengths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vt {

// `bytes` random bytes as lower-case hex (twice as many characters); the system's error text on failure.
Result<std::string> random_hex(std::size_t bytes);

bool same_secret(std::string_view a, std::string_view b);

}  // namespace vt
