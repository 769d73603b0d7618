// The application's own name and origin, content types of served files and the
// decoding of request paths, shared by the application scheme and the
// loopback asset listener.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vt {

// The name the desktop knows the application by: the windows' class and
// application id, the launcher entry's file name and the icon's theme name.
inline constexpr std::string_view APP_ID = "com.vantorelle.app";

// The window's origin: pages are served as vantorelle://app/<path>.
inline constexpr std::string_view APP_SCHEME = "vantorelle";
inline constexpr std::string_view APP_ORIGIN = "vantorelle://app";

// The content type of a file from its name (path or key) and its first bytes.
std::string content_type(std::string_view path, std::span<const unsigned char> head);

// Decodes %XX escapes; anything else (including a malformed escape) is kept.
std::string percent_decode(std::string_view text);

}  // namespace vt
