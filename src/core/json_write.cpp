/*
 * Builds compact JSON by appending to a string, with no document tree in between. Writer puts a
 * comma where one is due and then hands strings and floating-point numbers to the free append
 * functions, which know nothing of commas. One flag carries the separator state across nesting
 * levels, so keys, values and closing calls must come in valid JSON order; nothing here checks it.
 */
#include "core/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vt::json {

void append_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  // Start marks the first byte not yet copied, so unescaped runs go out in one append. The
  // unsigned cast keeps UTF-8 bytes from 0x80 up out of the control range.
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_string(out, s);
  return out;
}

namespace {
// The shortest digits that read back as the same value, laid out as the
// common JSON writers do: plain decimal while the decimal point falls within
// `plain_max` digits (integral values keep ".0") or within `small_min` zeros
// after it, exponent form otherwise ("1e21", "1.5e-7").
template <class F>
void append_shortest(std::string& out, F v, int plain_max, int small_min) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // The sign goes out before the zero test, so negative zero becomes "-0.0".
  if (std::signbit(v)) out += '-';
  v = std::fabs(v);
  if (v == F(0)) {
    out += "0.0";
    return;
  }
  char buf[64];
  // Converting in type F matters: a float widened to double first would give more digits than it
  // needs.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // d[.ddd]e±XX
  std::size_t e = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e))
    if (ch != '.') digits += ch;
  int exp10 = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // std::from_chars rejects a leading plus sign.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

  const int length = static_cast<int>(digits.size());
  // kk is the decimal point's position within digits: 1500 gives "15" and kk 4, so "1500.0"; 12.5
  // gives "125" and 2; 0.0015 gives "15" and -2, so two zeros follow "0.".
  const int kk = exp10 + 1;  // 10^(kk-1) <= v < 10^kk
  if (kk >= length && kk <= plain_max) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (kk > 0 && kk <= plain_max) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > small_min && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}
}  // namespace

void append_double(std::string& out, double v) { append_shortest(out, v, 16, -5); }
void append_float(std::string& out, float v) { append_shortest(out, v, 13, -6); }

void append_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  // Reserves the worst case: three digits and a comma per byte, plus the brackets.
  out.reserve(out.size() + bytes.size() * 4 + 2);
  out.push_back('[');
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(',');
    unsigned v = bytes[i];
    int n = 0;
    if (v >= 100) buf[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) buf[n++] = static_cast<char>('0' + (v / 10) % 10);
    buf[n++] = static_cast<char>('0' + v % 10);
    out.append(buf, static_cast<std::size_t>(n));
  }
  out.push_back(']');
}

// Runs before each key, value or opening bracket. It leaves the flag set for the next sibling;
// openers and key() clear it again.
void Writer::sep() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}
Writer& Writer::begin_object() {
  sep();
  out_.push_back('{');
  need_comma_ = false;
  return *this;
}
Writer& Writer::end_object() {
  out_.push_back('}');
  // Needed after an empty object, where the flag is still clear from the opening.
  need_comma_ = true;
  return *this;
}
Writer& Writer::begin_array() {
  sep();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}
Writer& Writer::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}
Writer& Writer::key(std::string_view k) {
  sep();
  append_string(out_, k);
  out_.push_back(':');
  // The value after the colon must not get a comma.
  need_comma_ = false;
  return *this;
}
Writer& Writer::value(std::string_view s) {
  sep();
  append_string(out_, s);
  return *this;
}
Writer& Writer::value(bool b) {
  sep();
  out_ += b ? "true" : "false";
  return *this;
}
Writer& Writer::value(std::uint32_t n) { return value(static_cast<std::uint64_t>(n)); }
Writer& Writer::value(std::uint64_t n) {
  sep();
  out_ += std::to_string(n);
  return *this;
}
Writer& Writer::value(std::int64_t n) {
  sep();
  out_ += std::to_string(n);
  return *this;
}
Writer& Writer::value(double d) {
  sep();
  append_double(out_, d);
  return *this;
}
Writer& Writer::value(float f) {
  sep();
  append_float(out_, f);
  return *this;
}
Writer& Writer::null() {
  sep();
  out_ += "null";
  return *this;
}
// The text is copied unchecked, so it must be exactly one complete JSON value.
Writer& Writer::raw(std::string_view t) {
  sep();
  out_.append(t);
  return *this;
}

}  // namespace vt::json
