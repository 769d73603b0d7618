#include "core/json_numbers.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

namespace vt::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the number token converts to an infinite double, as the lexer's
// conversion (the C library's, correctly rounded) would make it.
bool beyond_double(std::string_view token) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string s(token);
  const double d = c_locale ? strtod_l(s.c_str(), nullptr, c_locale) : strtod(s.c_str(), nullptr);
  return std::isinf(d);
}

// Length of the JSON number token at text[i] (a minus sign or a digit), or 0
// when it is malformed.
std::size_t number_length(std::string_view text, std::size_t i) {
  const std::size_t start = i;
  const std::size_t n = text.size();
  if (text[i] == '-') ++i;
  if (i >= n || !is_digit(text[i])) return 0;
  if (text[i] == '0') {
    ++i;
  } else {
    while (i < n && is_digit(text[i])) ++i;
  }
  if (i < n && text[i] == '.') {
    ++i;
    if (i >= n || !is_digit(text[i])) return 0;
    while (i < n && is_digit(text[i])) ++i;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= n || !is_digit(text[i])) return 0;
    while (i < n && is_digit(text[i])) ++i;
  }
  return i - start;
}

}  // namespace

OutOfRangeNumbers rewrite_out_of_range_numbers(std::string_view text) {
  OutOfRangeNumbers out;
  out.text.assign(text);
  std::size_t ordinal = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '"') {
      // Skip the string; an unterminated one ends the scan.
      ++i;
      while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      if (i >= n) break;
      ++i;
    } else if (c == '-' || is_digit(c)) {
      const std::size_t len = number_length(text, i);
      if (len == 0) break;
      // Only a token with an exponent or of more than 300 digits can exceed
      // the double range (about 1.8e308).
      const std::string_view token = text.substr(i, len);
      if ((len > 300 || token.find_first_of("eE") != std::string_view::npos) && beyond_double(token)) {
        out.text[i] = '0';
        for (std::size_t k = 1; k < len; ++k) out.text[i + k] = ' ';
        out.ordinals.push_back(ordinal);
      }
      ++ordinal;
      i += len;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace vt::json
