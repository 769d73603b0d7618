// The strict reader's own rules on a tiny record.
#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::json {
namespace {

struct Inner {
  std::string name;
  static constexpr auto json_fields() { return fields(req("name", &Inner::name)); }
};

struct Tiny {
  std::uint32_t id = 0;
  std::optional<std::string> label;
  std::optional<Inner> inner;
  static constexpr auto json_fields() {
    return fields(req("id", &Tiny::id), opt("label", &Tiny::label), opt("inner", &Tiny::inner)).short_array(1);
  }
};

struct Numbers {
  std::uint32_t u = 0;
  static constexpr auto json_fields() { return fields(req("u", &Numbers::u)); }
};

TEST(JsonReader, AcceptsAndRejectsByTheRules) {
  struct Case {
    std::string_view text;
    bool ok;
  } cases[] = {
      {R"({"id":1})", true},
      {" \t\r\n{\"id\":1}\n ", true},                         // white space around the value
      {"\xEF\xBB\xBF{\"id\":1}", false},                      // byte-order mark
      {R"({"id":1} // note)", false},                         // comment
      {R"({"id":1,})", false},                                // trailing comma
      {R"({"id":1}{"id":2})", false},                         // a second value
      {R"({"id":1,"x":{"y":[1,{"z":1e999}]},"x":2})", true},  // unknown keys skipped, repeated, huge number
      {R"({"id":1,"id":2})", false},                          // a declared key twice
      {R"({"label":null,"id":1,"label":"a"})", false},        // twice, even after a null
      {R"({"label":"a"})", false},                            // req() absent
      {R"({"id":null})", false},                              // req() null
      {R"({"id":1,"label":null,"inner":null})", true},        // opt() null
      {R"({"id":1,"inner":{}})", false},                      // a nested record's req() absent
      {R"({"id":"1"})", false},                               // a string for a number
      {"{\"id\":1,\"label\":\"\xC3\"}", false},               // ill-formed UTF-8
      {R"([1])", true},                                       // array form, short after one element
      {R"([1,"a",{"name":"n"}])", true},
      {R"([])", false},              // shorter than short_array
      {R"([1,"a",null,4])", false},  // an element past the last field
      {R"("x")", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read<Tiny>(c.text).has_value(), c.ok) << c.text;
}

TEST(JsonReader, ReadsTheFieldsGiven) {
  auto t = read<Tiny>(R"({"inner":{"name":"n","more":[]},"id":7})");
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->id, 7u);
  EXPECT_FALSE(t->label);
  ASSERT_TRUE(t->inner);
  EXPECT_EQ(t->inner->name, "n");

  auto a = read<Tiny>(R"([2,"b"])");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->id, 2u);
  EXPECT_EQ(a->label, "b");
  EXPECT_FALSE(a->inner);
}

TEST(JsonReader, UnsignedIntegersAreStrict) {
  struct Case {
    std::string_view u;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"1.0", std::nullopt},
      {"1e2", std::nullopt},
      {"01", std::nullopt},
  };
  for (const auto& c : cases) {
    auto n = read<Numbers>("{\"u\":" + std::string(c.u) + "}");
    EXPECT_EQ(n ? std::optional(n->u) : std::nullopt, c.value) << c.u;
  }
}

TEST(JsonReader, DepthLimitCountsTheOutermostValue) {
  const std::string nested = R"({"id":1,"x":[[1]]})";  // three levels
  EXPECT_TRUE(read<Tiny>(nested, {.max_depth = 3}));
  EXPECT_FALSE(read<Tiny>(nested, {.max_depth = 2}));
  EXPECT_TRUE(read<Tiny>(nested));  // 0: no limit
}

}  // namespace
}  // namespace vt::json
