// A plain model of strict JSON text for the fuzz targets: RFC 8259 grammar,
// strict UTF-8 (no overlong forms, no encoded surrogates, nothing above
// U+10FFFF), every \u escape of a surrogate paired, white space only around
// the value. Written for clarity, not speed; the nesting is tracked with an
// explicit stack so no input can exhaust the native one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz_model {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
inline std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

class StrictJson {
 public:
  explicit StrictJson(std::string_view s) : s_(s) {}

  // The text is exactly one JSON value with optional white space around it.
  bool valid() {
    ws();
    if (!value()) return false;
    ws();
    return i_ == s_.size();
  }

  // Deepest nesting seen (the outermost container counts as one).
  std::size_t max_depth() const { return max_depth_; }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  void ws() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool lit(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static int hex(char c) {
    if (digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool number() {
    if (peek() == '-') ++i_;
    if (peek() == '0') {
      ++i_;
    } else if (digit(peek())) {
      while (digit(peek())) ++i_;
    } else {
      return false;
    }
    if (peek() == '.') {
      ++i_;
      if (!digit(peek())) return false;
      while (digit(peek())) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!digit(peek())) return false;
      while (digit(peek())) ++i_;
    }
    return true;
  }

  bool u_escape(unsigned& v) {
    if (i_ + 4 > s_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex(s_[i_ + k]);
      if (h < 0) return false;
      v = v * 16 + static_cast<unsigned>(h);
    }
    i_ += 4;
    return true;
  }

  bool string() {
    if (peek() != '"') return false;
    ++i_;
    while (true) {
      if (at_end()) return false;
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++i_;
        const char e = peek();
        ++i_;
        switch (e) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't': break;
          case 'u': {
            unsigned v;
            if (!u_escape(v)) return false;
            if (v >= 0xDC00 && v <= 0xDFFF) return false;
            if (v >= 0xD800 && v <= 0xDBFF) {
              unsigned w;
              if (!lit("\\u") || !u_escape(w) || w < 0xDC00 || w > 0xDFFF) return false;
            }
            break;
          }
          default: return false;
        }
        continue;
      }
      const std::size_t n = utf8_sequence(s_, i_);
      if (n == 0) return false;
      i_ += n;
    }
  }

  // Containers through an explicit stack: '[' or '{' per open level.
  bool value() {
    std::vector<char> stack;
    while (true) {
      // One value starts here.
      const char c = peek();
      bool opened = false;
      if (c == '{' || c == '[') {
        ++i_;
        stack.push_back(c);
        if (stack.size() > max_depth_) max_depth_ = stack.size();
        ws();
        if (peek() == (c == '{' ? '}' : ']')) {
          ++i_;
          stack.pop_back();
        } else {
          opened = true;
        }
      } else if (c == '"') {
        if (!string()) return false;
      } else if (c == 't') {
        if (!lit("true")) return false;
      } else if (c == 'f') {
        if (!lit("false")) return false;
      } else if (c == 'n') {
        if (!lit("null")) return false;
      } else {
        if (!number()) return false;
      }
      if (opened && stack.back() == '{') {
        if (!member_key()) return false;
        continue;
      }
      if (opened) continue;  // first element of an array
      // After a complete value: a separator, a close, or the end.
      while (true) {
        if (stack.empty()) return true;
        ws();
        if (peek() == ',') {
          ++i_;
          ws();
          if (stack.back() == '{' && !member_key()) return false;
          break;
        }
        if (peek() == (stack.back() == '{' ? '}' : ']')) {
          ++i_;
          stack.pop_back();
          continue;
        }
        return false;
      }
    }
  }

  // "key" : (then white space before the value)
  bool member_key() {
    if (!string()) return false;
    ws();
    if (peek() != ':') return false;
    ++i_;
    ws();
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t max_depth_ = 0;
};

inline bool strict_json(std::string_view s) { return StrictJson(s).valid(); }

}  // namespace fuzz_model
