/*
 * Recognises Unicode white space directly in UTF-8 bytes and cuts text at it. Both public text
 * functions return views into their argument, so the caller's text must outlive the result.
 * Malformed bytes count as ordinary text.
 */
#include "core/white_space.hpp"

#include <cstddef>
#include <cstdint>

namespace vt {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Length of the white-space character that starts at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t c0 = b(i);
  if (c0 < 0x80) return is_white_space(c0) ? 1 : 0;
  std::size_t n = (c0 & 0xE0) == 0xC0 ? 2 : (c0 & 0xF0) == 0xE0 ? 3 : 0;
  if (n == 0 || i + n > s.size()) return 0;  // every space above ASCII takes 2 or 3 bytes
  char32_t cp = c0 & (n == 2 ? 0x1F : 0x0F);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // C0 A0 would decode to 0x20, yet it is no valid space and must stay.
  if (cp < (n == 2 ? 0x80u : 0x800u)) return 0;  // overlong form
  return is_white_space(cp) ? n : 0;
}

// Length of the white-space character that ends just before s[end], or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // The match must fill exactly n bytes. For E3 80 80 (U+3000), lengths 1 and 2 start on a
  // continuation byte and give 0; length 3 matches.
  for (std::size_t n = 1; n <= 3 && n <= end; ++n)
    if (space_at(s, end - n) == n) return n;
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    std::size_t n = space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    std::size_t n = space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

std::string_view first_word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = space_at(s, i);
    if (n == 0) break;
    i += n;
  }
  if (i == s.size()) return s;
  // Stepping by single bytes cannot split a character wrongly, because a continuation byte never
  // starts a space.
  std::size_t j = i;
  while (j < s.size() && space_at(s, j) == 0) ++j;
  return s.substr(i, j - i);
}

}  // namespace vt
