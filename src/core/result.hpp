// A value or an error; nothing throws across a command boundary.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vt {

// E is the error type: a text unless a caller needs more, such as the HTTP
// client's error with its stage.
template <class T, class E = std::string>
using Result = std::expected<T, E>;

// A failure with its text, convertible to any Result<T>.
using Err = std::unexpected<std::string>;

inline Err fail(std::string text) { return Err(std::move(text)); }

}  // namespace vt
