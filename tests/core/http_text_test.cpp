/*
 * Pins the HTTP text helpers with literal inputs and expected results: ASCII case folding, two
 * ways of trimming, and the lookup from status code to reason.
 */
#include "core/http_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vt {
namespace {

TEST(HttpText, CaseInsensitiveComparisonIsAsciiOnly) {
  EXPECT_TRUE(iequals("Keep-Alive", "keep-alive"));
  EXPECT_TRUE(iequals("", ""));
  EXPECT_FALSE(iequals("close", "closed"));
  // The second bytes, 0x84 and 0xA4, differ by just 0x20, so folding has to be limited to letters.
  EXPECT_FALSE(iequals("\xC3\x84", "\xC3\xA4"));  // Ä and ä: not ASCII letters
  EXPECT_FALSE(iequals("[", "{"));                // 0x5B and 0x7B differ by the case bit only
  EXPECT_TRUE(istarts_with("Content-Length: 5", "content-length:"));
  EXPECT_TRUE(istarts_with("LOCATION:", "location:"));
  EXPECT_FALSE(istarts_with("Content-Len", "content-length:"));
}

TEST(HttpText, TrimmingDropsOnlyOptionalWhiteSpace) {
  struct Case {
    std::string_view in, ows, line;
  } cases[] = {
      {" \tbytes=0-9\t ", "bytes=0-9", "bytes=0-9"},
      {"value\r\n", "value\r\n", "value"},
      {" a b \r\n", "a b \r\n", "a b"},
      {"\r\nx", "\r\nx", "\r\nx"},
      {"   ", "", ""},
      {"", "", ""},
  };
  // At a trailing line ending the two trims part: " a b \r\n" keeps "b \r\n" under trim_ows but
  // ends at "b" under trim_ows_line.
  for (const auto& c : cases) {
    EXPECT_EQ(trim_ows(c.in), c.ows) << c.in;
    EXPECT_EQ(trim_ows_line(c.in), c.line) << c.in;
  }
}

TEST(HttpText, ReasonPhrases) {
  EXPECT_EQ(canonical_reason(200), "OK");
  EXPECT_EQ(canonical_reason(206), "Partial Content");
  EXPECT_EQ(canonical_reason(416), "Range Not Satisfiable");
  EXPECT_EQ(canonical_reason(431), "Request Header Fields Too Large");
  EXPECT_EQ(canonical_reason(503), "Service Unavailable");
  // An unknown code gives empty text, with no fallback to its 2xx class.
  EXPECT_EQ(canonical_reason(299), "");
  EXPECT_EQ(canonical_reason(-1), "");
}

}  // namespace
}  // namespace vt
