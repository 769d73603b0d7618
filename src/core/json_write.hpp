// Compact JSON text written straight into a string, keys in the caller's order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vt::json {

// Appends s as a JSON string: quote and reverse solidus escaped, \b \f \n \r \t,
// other control characters as \u00xx, everything else as its UTF-8 bytes.
void append_string(std::string& out, std::string_view s);
std::string quote(std::string_view s);

// Shortest text that reads back as the same double; integral values keep ".0";
// non-finite values are written as null.
void append_double(std::string& out, double v);
// Same for a 32-bit float (shortest form that reads back as the same float).
void append_float(std::string& out, float v);

// [b0,b1,...] with each byte in decimal.
void append_bytes(std::string& out, std::span<const std::uint8_t> bytes);

// A small builder of compact JSON:
//   Writer w; w.begin_object(); w.key("a"); w.value(1u); w.end_object();
class Writer {
 public:
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);
  Writer& value(std::string_view s);
  Writer& value(const char* s) { return value(std::string_view(s)); }
  Writer& value(const std::string& s) { return value(std::string_view(s)); }
  Writer& value(bool b);
  Writer& value(std::uint32_t n);
  Writer& value(std::uint64_t n);
  Writer& value(std::int64_t n);
  Writer& value(double d);
  Writer& value(float f);
  Writer& null();
  Writer& opt(const std::optional<std::string>& s) { return s ? value(*s) : null(); }
  Writer& opt(const std::optional<std::uint32_t>& n) { return n ? value(*n) : null(); }
  // Inserts already-formed JSON text as one value.
  Writer& raw(std::string_view json_text);

  std::string& str() { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void sep();
  std::string out_;
  bool need_comma_ = false;
};

}  // namespace vt::json
