/*
 * Chooses the content type of a served file and decodes percent escapes. content_type takes the
 * extension from the last path segment, lets "svg" win at once, then trusts a binary signature in
 * the first bytes over the extension, and consults the extension table last. Signatures are tried
 * in order and the first match wins, so narrower ones must stand before broader ones.
 */
#include "core/content_type.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace vt {

namespace {

bool starts(std::span<const unsigned char> h, std::size_t at, std::string_view sig) {
  // The size test comes first, so a head shorter than the signature is a plain mismatch and memcmp
  // stays inside the span.
  return h.size() >= at + sig.size() && std::memcmp(h.data() + at, sig.data(), sig.size()) == 0;
}

bool is_mp3(std::span<const unsigned char> h) {
  if (starts(h, 0, "ID3")) return true;
  if (h.size() < 2 || h[0] != 0xFF) return false;
  // Frame sync (11 bits), a known version, layer III.
  const unsigned char b = h[1];
  // The masks test sync, version and layer in turn. 0xFB passes: & 0xE0 is 0xE0, & 0x18 is 0x18
  // and & 0x06 is 0x02. 0xF1 fails, as its layer bits are 0.
  return (b & 0xE0) == 0xE0 && (b & 0x18) != 0x08 && (b & 0x06) == 0x02;
}

// Known binary signatures; plain text is never reported.
std::optional<std::string_view> sniff(std::span<const unsigned char> h) {
  using namespace std::literals;
  if (starts(h, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts(h, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts(h, 0, "GIF87a") || starts(h, 0, "GIF89a")) return "image/gif";
  if (starts(h, 0, "RIFF") && starts(h, 8, "WEBP")) return "image/webp";
  if (starts(h, 0, "RIFF") && starts(h, 8, "WAVE")) return "audio/x-wav";
  // The sv suffix keeps the length of a literal with NUL bytes. Without it this one would convert
  // to an empty view, which matches every head.
  if (starts(h, 0, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (starts(h, 0, "wOFF") || starts(h, 0, "wOF2")) return "application/font-woff";
  if (starts(h, 0, "\x00\x01\x00\x00\x00"sv)) return "application/font-sfnt";
  if (starts(h, 0, "OTTO")) return "application/font-sfnt";
  if (starts(h, 0, "OggS")) return "audio/ogg";
  if (starts(h, 0, "fLaC")) return "audio/x-flac";
  // Must precede the plain "ftyp" test, which would match these files too and report them as
  // video.
  if (starts(h, 4, "ftypM4A")) return "audio/m4a";
  if (starts(h, 4, "ftyp")) return "video/mp4";
  if (starts(h, 0, "%PDF")) return "application/pdf";
  // The literal is split because a hex escape takes in every hex digit that follows: "\x00asm"
  // would begin with the single byte 0x0A.
  if (starts(h, 0,
             "\x00"
             "asm"sv))
    return "application/wasm";
  if (starts(h, 0, "PK\x03\x04"sv)) return "application/zip";
  if (starts(h, 0, "\x1F\x8B"sv)) return "application/gzip";
  if (is_mp3(h)) return "audio/mpeg";
  return std::nullopt;
}

}  // namespace

std::string content_type(std::string_view path, std::span<const unsigned char> head) {
  const std::size_t slash = path.rfind('/');
  // Cutting at the last slash keeps a dot in a folder name from counting as an extension: "a.b/c"
  // gives the name "c", which has none.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (dot != std::string_view::npos && ext == "svg") return "image/svg+xml";
  if (auto t = sniff(head)) return std::string(*t);
  if (dot == std::string_view::npos) return "application/octet-stream";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [e, t] : kTypes)
    if (e == ext) return std::string(t);
  // Reached for an extension that is not in the table, including the empty one of a name ending in
  // a dot; a name without a dot has already returned above.
  return "text/html";
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%" or "%4" is copied as it is. "%41"
    // gives 4 * 16 + 1 = 65, "A". Output is not scanned again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace vt
