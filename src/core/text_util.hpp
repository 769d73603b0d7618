// Small text helpers shared across subsystems: UTF-8 checks, operating-system
// error texts, unsigned decimal numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

bool is_valid_utf8(std::string_view s);

// Valid UTF-8 without control characters (U+0000 to U+001F, U+007F to U+009F).
bool is_printable_utf8(std::string_view s);

// s with every ill-formed UTF-8 sequence replaced by U+FFFD (one replacement
// per maximal ill-formed subpart).
std::string lossy_utf8(std::string_view s);

// The system's message for errno value code, then " (os error code)".
std::string os_error_text(int code);

// An unsigned 32-bit decimal: an optional "+", then at least one digit, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s);

}  // namespace vt
