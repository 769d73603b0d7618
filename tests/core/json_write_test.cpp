/*
 * Compares the JSON writer's output as exact text, because one value can have several valid
 * spellings. The append functions add to the caller's string, while Writer is chained and read
 * through str().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/json_write.hpp"

namespace vt::json {
namespace {

TEST(JsonWrite, Strings) {
  EXPECT_EQ(quote("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(quote("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  EXPECT_EQ(quote(std::string("\x01\x1f", 2)), R"("\u0001\u001f")");
  EXPECT_EQ(quote("بِسْمِ"), "\"بِسْمِ\"");
  // JSON requires escapes for quotes, backslashes and bytes below 0x20, so slash and 0x7F pass
  // through.
  EXPECT_EQ(quote("</script>\x7f"), "\"</script>\x7f\"");
}

TEST(JsonWrite, Numbers) {
  struct {
    double v;
    const char* text;
  } cases[] = {{0.5, "0.5"},
               {1.0, "1.0"},
               {100.0, "100.0"},
               {0.1, "0.1"},
               {1e21, "1e21"},
               {1.5e-7, "1.5e-7"},
               {-2.0, "-2.0"},
               {100000.0, "100000.0"},
               {1e15, "1000000000000000.0"},
               {1e16, "1e16"},
               {1234.5e10, "12345000000000.0"},
               {0.0001, "0.0001"},
               {0.00001, "0.00001"},
               {0.000001, "1e-6"},
               {33.333333333333336, "33.333333333333336"},
               {-0.0, "-0.0"},
               {0.0, "0.0"},
               {18446744073709551616.0, "1.8446744073709552e19"}};
  // Exponents start at 1e16 and again at 1e-6; between them whole values gain ".0".
  for (const auto& c : cases) {
    std::string s;
    append_double(s, c.v);
    EXPECT_EQ(s, c.text);
  }
  std::string s;
  append_double(s, std::numeric_limits<double>::infinity());
  append_double(s, std::nan(""));
  // JSON has no infinity or NaN, and appending keeps the earlier text, hence two joined nulls.
  EXPECT_EQ(s, "nullnull");
  s.clear();
  // Widened to double, 0.35f would need more digits: 0.3499999940395355.
  append_float(s, 0.35f);
  EXPECT_EQ(s, "0.35");
}

TEST(JsonWrite, BytesAndWriter) {
  std::vector<std::uint8_t> b = {0, 9, 10, 99, 100, 255};
  std::string s;
  append_bytes(s, b);
  EXPECT_EQ(s, "[0,9,10,99,100,255]");
  Writer w;
  w.begin_object().key("b").value(std::uint32_t{1}).key("a").begin_array().value("x").null().value(true).end_array();
  // An empty optional still writes its key, with null.
  w.key("o").opt(std::optional<std::string>()).end_object();
  EXPECT_EQ(w.str(), R"({"b":1,"a":["x",null,true],"o":null})");
}

}  // namespace
}  // namespace vt::json
