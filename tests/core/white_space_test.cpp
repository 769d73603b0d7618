/*
 * Checks trimming and first-word splitting on UTF-8 text, byte for byte, including white space
 * beyond ASCII and byte sequences that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "core/white_space.hpp"

namespace vt {
namespace {

struct TrimCase {
  const char* in;
  const char* trimmed;
  const char* first;
};

TEST(WhiteSpace, TrimAndFirstWord) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\xA0Cairo"
  // would read the C and a as part of the escape.
  const TrimCase cases[] = {
      {"", "", ""},
      {"Dubai", "Dubai", "Dubai"},
      {"  New York\t", "New York", "New"},
      {"\xC2\xA0"
       "Cairo\xE3\x80\x80",
       "Cairo", "Cairo"},                                               // U+00A0, U+3000
      {"\xE2\x80\x80Paris\xE2\x80\x8A\xE2\x80\xAF", "Paris", "Paris"},  // U+2000, U+200A, U+202F
      {"\xC2\x85\xE1\x9A\x80Oslo\xE2\x80\xA8\xE2\x80\xA9\xE2\x81\x9F", "Oslo", "Oslo"},
      {"\v\f\r\nRome", "Rome", "Rome"},
      {"\xE2\x80\x8B"
       "Lima",
       "\xE2\x80\x8B"
       "Lima",
       "\xE2\x80\x8B"
       "Lima"},  // U+200B is not white space
      {"S\xC3\xA3o Paulo ", "S\xC3\xA3o Paulo", "S\xC3\xA3o"},
      {"05:12 (+04)", "05:12 (+04)", "05:12"},
      {"05:12\xE2\x80\x83(GST)", "05:12\xE2\x80\x83(GST)", "05:12"},  // U+2003 separates words
      {"   ", "", "   "},                                             // no word: the text itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.in), c.trimmed) << c.in;
    EXPECT_EQ(first_word(c.in), c.first) << c.in;
  }
}

TEST(WhiteSpace, BrokenUtf8IsNotSpace) {
  // The lead byte at the start and the cut sequence at the end are not blanks, so the spaces
  // beside them are inner ones and stay.
  EXPECT_EQ(trim_white_space("\xC2 x \xE2\x80"), "\xC2 x \xE2\x80");
  EXPECT_EQ(trim_white_space("\xC0\xA0x"), "\xC0\xA0x");  // overlong form of a blank
}

}  // namespace
}  // namespace vt
