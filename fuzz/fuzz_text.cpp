// The small text helpers, each against a plain model written here. The first
// byte picks the helper, the rest is its input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "content/http.hpp"
#include "core/text_util.hpp"
#include "core/white_space.hpp"
#include "json_model.hpp"
#include "recitation/cache.hpp"
#include "recitation/reciters.hpp"

namespace {

[[noreturn]] void fault(const char* what, std::string_view text) {
  // Callers pass the text without the selecting byte; the white space checks pass the repaired
  // text, not the raw input.
  std::fprintf(stderr, "property broken: %s\ninput: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// utf8_sequence gives the length of a well-formed sequence at i, or 0 when there is none. Empty
// text is valid.
bool model_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = fuzz_model::utf8_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Length of the maximal subpart at i: the longest start of a well-formed
// sequence, at least one byte.
std::size_t maximal_subpart(std::string_view s, std::size_t i) {
  const unsigned c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  // lo and hi bound the second byte only. They rule out overlong forms after E0 and F0, surrogates
  // after ED, and values above U+10FFFF after F4.
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 1;
  std::size_t k = 1;
  // The end of the text also ends the subpart: E2 82 with nothing after it counts as 2 bytes,
  // while F0 80 stops at 1.
  while (k < n && i + k < s.size()) {
    const unsigned b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
    ++k;
  }
  return k;
}

// Each maximal subpart becomes one U+FFFD: E2 82 41 gives one and then "A", while ED A0 80 gives
// three, since A0 cannot follow ED. A subpart has at least one byte, so the loop always advances.
std::string model_lossy(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = fuzz_model::utf8_sequence(s, i)) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += maximal_subpart(s, i);
    }
  }
  return out;
}

std::optional<std::uint32_t> model_u32(std::string_view s) {
  // Only one sign is dropped; "++1" then fails the digit test, and a lone "+" is refused as empty.
  if (s.starts_with("+")) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
  // With leading zeros gone, two ten-digit strings compare as text just as they do as numbers, so
  // "4294967296" is refused while "00000000007" is 7. The at most ten digits left also fit stoull
  // without overflow.
  if (s.size() > 10 || (s.size() == 10 && s > "4294967295")) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoull(std::string(s)));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first three characters: three digits, or "+" and two digits.
std::optional<std::uint32_t> model_chapter(std::string_view name, std::string_view suffix) {
  // The size test guards the indexing below. Text between the third character and the suffix is
  // ignored, so with "_7.mp3" both "001_7.mp3" and "0019_7.mp3" give chapter 1.
  if (!name.ends_with(suffix) || name.size() < 3) return std::nullopt;
  if (!(is_digit(name[0]) || name[0] == '+') || !is_digit(name[1]) || !is_digit(name[2])) return std::nullopt;
  return model_u32(name.substr(0, 3));
}

// Repeated prefixes and endings all go: with the prefix "001_", "001_001_7.mp3.mp3" gives 7. An
// empty prefix must skip the first loop, as it would match forever without removing anything.
std::optional<std::uint32_t> model_reciter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".mp3")) return std::nullopt;
  while (!prefix.empty() && name.starts_with(prefix)) name.remove_prefix(prefix.size());
  while (name.ends_with(".mp3")) name.remove_suffix(4);
  return model_u32(name);
}

// Unicode White_Space.
bool white(char32_t c) {
  // These are code points, not bytes: 0x85 and 0xA0 also occur as continuation bytes inside other
  // characters, so text has to go through decode() first.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A valid UTF-8 text as code points with their byte offsets.
struct Cp {
  char32_t c;
  std::size_t at, len;
};
// The text must be valid UTF-8, because a sequence length of 0 would keep i from advancing.
std::vector<Cp> decode(std::string_view s) {
  std::vector<Cp> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = fuzz_model::utf8_sequence(s, i);
    const unsigned b0 = static_cast<unsigned char>(s[i]);
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // E2 80 A8 starts as 2, becomes 0x80 and ends as 0x2028.
    char32_t c = n == 1 ? b0 : (b0 & (0x7F >> n));
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({c, i, n});
    i += n;
  }
  return out;
}

std::string_view model_trim(std::string_view s) {
  const auto cps = decode(s);
  std::size_t a = 0, b = cps.size();
  while (a < b && white(cps[a].c)) ++a;
  while (b > a && white(cps[b - 1].c)) --b;
  // Text that is all white space gives an empty view at its end.
  if (a == b) return s.substr(s.size(), 0);
  return s.substr(cps[a].at, cps[b - 1].at + cps[b - 1].len - cps[a].at);
}

std::string_view model_first_word(std::string_view s) {
  const auto cps = decode(s);
  std::size_t a = 0;
  while (a < cps.size() && white(cps[a].c)) ++a;
  // Unlike trimming, a text with no word in it comes back whole, white space included.
  if (a == cps.size()) return s;
  std::size_t b = a;
  while (b < cps.size() && !white(cps[b].c)) ++b;
  const std::size_t end = b == cps.size() ? s.size() : cps[b].at;
  return s.substr(cps[a].at, end - cps[a].at);
}

std::string model_query(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    // The unsigned copy keeps c >> 4 within 0 to 15; a negative char would index outside kHex. A
    // space becomes "%20", not "+".
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A leading "//" gains only the scheme and "wbw/" gains the base and a slash; anything else, empty
// text included, passes unchanged.
std::string model_fixup(std::string_view url, std::string_view base) {
  if (url.starts_with("//")) return "https:" + std::string(url);
  if (url.starts_with("wbw/")) return std::string(base) + "/" + std::string(url);
  return std::string(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      if (vt::is_valid_utf8(s) != model_valid_utf8(s)) fault("is_valid_utf8", s);
      break;
    case 1: {
      const std::string lossy = vt::lossy_utf8(s);
      if (lossy != model_lossy(s)) fault("lossy_utf8", s);
      // This also ties the two helpers together: repaired text must pass the validity check.
      if (!vt::is_valid_utf8(lossy)) fault("lossy_utf8 gave invalid UTF-8", s);
      if (model_valid_utf8(s) && lossy != s) fault("lossy_utf8 changed valid text", s);
      break;
    }
    case 2:
      if (vt::parse_u32(s) != model_u32(s)) fault("parse_u32", s);
      break;
    case 3: {
      // name, a line break, then the reciter id whose suffix is matched
      const std::size_t nl = s.find('\n');
      const std::string_view name = s.substr(0, nl);
      // Only the length after the break counts, not its characters: "001_3.mp3", a break and two
      // more bytes give reciter 3 and, from the break's position, chapter 9.
      const std::uint32_t reciter = nl == std::string_view::npos ? 7 : static_cast<std::uint32_t>(s.size() - nl);
      const std::string suffix = "_" + std::to_string(reciter) + ".mp3";
      if (vt::recitation::chapter_of_name(name, suffix) != model_chapter(name, suffix)) fault("chapter_of_name", s);
      // The remainder keeps the chapter within three digits.
      const std::uint32_t chapter = nl == std::string_view::npos ? 7 : static_cast<std::uint32_t>(nl % 1000);
      const std::string prefix = vt::recitation::pad_chapter(chapter) + "_";
      if (vt::recitation::reciter_of_name(name, prefix) != model_reciter(name, prefix)) fault("reciter_of_name", s);
      break;
    }
    case 4: {
      // The input is repaired first because the models decode only valid UTF-8.
      const std::string text = vt::lossy_utf8(s);
      const std::string_view t = vt::trim_white_space(text);
      const std::string_view m = model_trim(text);
      // Equal characters are not enough: a non-empty result must also start at the same place in
      // text.
      if (t != m || (!t.empty() && t.data() != m.data())) fault("trim_white_space", text);
      if (vt::first_word(text) != model_first_word(text)) fault("first_word", text);
      break;
    }
    case 5:
      if (vt::content::encode_query_value(s) != model_query(s)) fault("encode_query_value", s);
      break;
    case 6: {
      constexpr std::string_view base = "https://words.example";
      if (vt::recitation::normalize_audio_url(s, base) != model_fixup(s, base)) fault("normalize_audio_url", s);
      break;
    }
  }
  return 0;
}
