/*
 * Checks how JSON text becomes typed records and how records are written back. A record lists its
 * fields in json_fields, and that one list gives the member names, the positions in the array form
 * and the order of output. The reader is strict about declared fields, refusing repeats, wrong
 * kinds and numbers out of range, and lenient about unknown members, which it skips as long as
 * they are well formed. Maps and whole captured values follow a different rule and keep the last
 * of repeated keys. Small records defined here cover field kinds apart from the content records.
 */
#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "content/records.hpp"

using namespace vt::content;
namespace json = vt::json;

namespace {

// Wraps inner in depth pairs of brackets, so depth 2 with "1" gives [[1]].
std::string nested_arrays(int depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// A complete entry that leaves out translated_name, which shows that this field may be missing.
const char* kChapter =
    R"({"id":1,"name_simple":"Al-Fatihah","name_arabic":"الفاتحة","verses_count":7,"revelation_place":"makkah"})";

TEST(Reader, ChapterListBodiesThatFail) {
  struct Case {
    const char* why;
    std::string body;
  };
  const std::string ch = kChapter;
  // Bodies with a NUL are built with an explicit length, since a plain literal would end at it:
  // {"chapters":[]} is 15 bytes, so 16 takes in the NUL and 23 also the word after it. Counts must
  // be written as plain non-negative integers below 2^32, which rules out -0, 7.0 and 1e2 although
  // their values would fit. The array form of a chapter has six places, so five or seven values
  // fail.
  std::vector<Case> cases = {
      {"empty body", ""},
      {"white space only", " \n"},
      {"html page", "<!DOCTYPE html><html><body>Not Found</body></html>"},
      {"byte-order mark", "\xEF\xBB\xBF{\"chapters\":[]}"},
      {"raw NUL after the value", std::string("{\"chapters\":[]}\n\0", 17)},
      {"raw NUL after the value, then text", std::string("{\"chapters\":[]}\0x", 17)},
      {"second value", R"({"chapters":[]} {})"},
      {"trailing text", R"({"chapters":[]}x)"},
      {"trailing comma", R"({"chapters":[],})"},
      {"comment", R"({"chapters":[]} // c)"},
      {"single quotes", R"({'chapters':[]})"},
      {"duplicate list", R"({"chapters":[],"chapters":[]})"},
      {"missing list", R"({"data":[]})"},
      {"null list", R"({"chapters":null})"},
      {"list as object", R"({"chapters":{}})"},
      {"id as string",
       R"({"chapters":[{"id":"1","name_simple":"a","name_arabic":"b","verses_count":7,"revelation_place":"c"}]})"},
      {"count -1",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":-1,"revelation_place":"c"}]})"},
      {"count -0",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":-0,"revelation_place":"c"}]})"},
      {"count 7.0",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":7.0,"revelation_place":"c"}]})"},
      {"count 1e2",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":1e2,"revelation_place":"c"}]})"},
      {"count 2^32",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":4294967296,"revelation_place":"c"}]})"},
      {"count huge",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":99999999999999999999999,"revelation_place":"c"}]})"},
      {"missing name", R"({"chapters":[{"id":1,"name_arabic":"b","verses_count":7,"revelation_place":"c"}]})"},
      {"null name",
       R"({"chapters":[{"id":1,"name_simple":null,"name_arabic":"b","verses_count":7,"revelation_place":"c"}]})"},
      {"name as number",
       R"({"chapters":[{"id":1,"name_simple":5,"name_arabic":"b","verses_count":7,"revelation_place":"c"}]})"},
      {"repeated optional after null",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":7,"revelation_place":"c","translated_name":null,"translated_name":{"name":"x"}}]})"},
      {"translated name without name",
       R"({"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":7,"revelation_place":"c","translated_name":{}}]})"},
      {"array form too short", R"({"chapters":[[1,"a","b",7,"c"]]})"},
      {"array form too long", R"({"chapters":[[1,"a","b",7,"c",null,1]]})"},
      {"unpaired surrogate",
       R"({"chapters":[{"id":1,"name_simple":"\ud800","name_arabic":"b","verses_count":7,"revelation_place":"c"}]})"},
      {"invalid utf-8",
       "{\"chapters\":[{\"id\":1,\"name_simple\":\"\xC3\x28\",\"name_arabic\":\"b\",\"verses_count\":7,\"revelation_place\":\"c\"}]}"},
      {"raw control character",
       "{\"chapters\":[{\"id\":1,\"name_simple\":\"a\tb\",\"name_arabic\":\"b\",\"verses_count\":7,\"revelation_place\":\"c\"}]}"},
      {"one bad entry among good ones", "{\"chapters\":[" + ch + ",{\"id\":2}]}"},
      {"unknown member not well formed", R"({"chapters":[],"x":[1,}")"},
      {"raw NUL after the value", std::string("{\"chapters\":[]}\0", 16)},
      {"garbage after a raw NUL", std::string("{\"chapters\":[]}\0garbage", 23)},
      {"raw NUL between tokens", std::string("{\"chapters\":\0[]}", 16)},
      {"id beyond the double range",
       R"({"chapters":[{"id":1e400,"name_simple":"a","name_arabic":"b","verses_count":7,"revelation_place":"c"}]})"},
      {"declared field beyond the double range after a skipped one",
       R"({"x":1e400,"chapters":[{"id":1,"name_simple":"a","name_arabic":"b","verses_count":-1e999,"revelation_place":"c"}]})"},
      {"unknown member with a malformed number after one beyond the double range", R"({"x":[1e400,1.],"chapters":[]})"},
  };
  // One failing part fails the whole body, so a bad entry among good ones does not yield a shorter
  // list.
  for (const auto& c : cases) EXPECT_FALSE(json::read<ChaptersResponse>(c.body).has_value()) << c.why;
}

TEST(Reader, ChapterListBodiesThatPass) {
  struct Case {
    const char* why;
    std::string body;
    std::size_t chapters;
  };
  // Unknown members may repeat, nest thousands deep or hold numbers no double can store. In the
  // array form the outer brackets are the record, so [[]] is a response whose first field is an
  // empty list. 4294967295 is the largest count accepted.
  std::vector<Case> cases = {
      {"empty list", R"({"chapters":[]})", 0},
      {"surrounding white space", " \t\r\n{\"chapters\":[]}\n", 0},
      {"unknown members, repeated", R"({"meta":1,"meta":{"a":[true,null]},"chapters":[]})", 0},
      {"unknown member nested 200 deep", R"({"x":)" + nested_arrays(200, R"({"y":"z"})") + R"(,"chapters":[]})", 0},
      {"unknown member nested 5000 deep", R"({"x":)" + nested_arrays(5000) + R"(,"chapters":[]})", 0},
      {"array form of the response", R"([[]])", 0},
      {"array form of a chapter", R"({"chapters":[[1,"a","b",4294967295,"c",null]]})", 1},
      {"chapter with unknown members", std::string(R"({"chapters":[)") + kChapter + "]}", 1},
      {"unknown member beyond the double range", R"({"meta":{"score":1e400},"chapters":[]})", 0},
      {"unknown members beyond the double range around a chapter",
       R"({"x":-1E+400,"chapters":[[1,"a","b",7,"c",{"name":"n","r":[)" + std::string(400, '9') +
           R"(,2]}]],"y":1e400})",
       1},
  };
  for (const auto& c : cases) {
    auto r = json::read<ChaptersResponse>(c.body);
    ASSERT_TRUE(r.has_value()) << c.why << ": " << r.error();
    EXPECT_EQ(r->chapters.size(), c.chapters) << c.why;
  }
}

// Has a floating-point field followed by an integer, so a test can tell whether the value after a
// skipped or extreme number is still read properly.
struct Score {
  double score = 0;
  std::uint32_t rank = 0;
  // The order matters for the array form: in [1e400,3] the first value belongs to score and the
  // second to rank.
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("score", &Score::score), req("rank", &Score::rank));
  }
};

// Numbers beyond the range of a double are skipped in unknown members and
// refused in declared ones; the values around them are read unchanged.
TEST(Reader, NumbersBeyondTheDoubleRange) {
  struct Case {
    const char* why;
    std::string body;
    std::optional<double> score;  // absent: the read fails
    std::uint32_t rank = 0;
  };
  // The limit applies after rounding: 1.7976931348623158e308 rounds down to the largest double and
  // passes, while ...159e308 rounds past it and fails. 1e-400 becomes 0 and is no error. The
  // strings holding an escaped quote or backslash check that the end of a string is found
  // correctly while skipping, so "1e400" in quotes stays text.
  const std::vector<Case> cases = {
      {"largest double", R"({"score":1.7976931348623157e308,"rank":3})", 1.7976931348623157e308, 3},
      {"rounds down to the largest double", R"({"score":1.7976931348623158e308,"rank":3})", 1.7976931348623157e308, 3},
      {"tiny numbers are no overflow", R"({"score":1e-400,"rank":3})", 0.0, 3},
      {"rounds up past the largest double", R"({"score":1.7976931348623159e308,"rank":3})", std::nullopt},
      {"negative", R"({"score":-1e400,"rank":3})", std::nullopt},
      {"an integer of 400 digits", R"({"score":)" + std::string(400, '9') + R"(,"rank":3})", std::nullopt},
      {"in the array form", R"([1e400,3])", std::nullopt},
      {"skipped before and after", R"({"a":1e400,"score":2.5,"b":[-1e400,{"c":1e309}],"rank":3,"d":1e400})", 2.5, 3},
      {"skipped next to texts that look like numbers",
       R"({"a":"1e400","b":"\"","c":1e400,"d":"\\","e":[1e400],"score":-0.5,"rank":4})", -0.5, 4},
      {"skipped, then a declared one", R"({"a":1e400,"score":1e400,"rank":3})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = json::read<Score>(c.body);
    // Success or failure is compared first, so past the next line both the result and the expected
    // score are present.
    ASSERT_EQ(r.has_value(), c.score.has_value()) << c.why;
    if (!r) continue;
    // Compared exactly, without a tolerance, because a skipped number nearby must not disturb the
    // digits of this one.
    EXPECT_EQ(r->score, *c.score) << c.why;
    EXPECT_EQ(r->rank, c.rank) << c.why;
  }
  // A value kept whole is declared through and through.
  EXPECT_FALSE(json::read<nlohmann::json>("[1,1e400]").has_value());
  EXPECT_FALSE(json::read<nlohmann::json>(R"({"a":{"b":-1e400}})").has_value());
}

TEST(Reader, TextsAreDecodedExactly) {
  auto r = json::read<TranslatedName>(R"({"name":"a\"b\\c\/\u00e9\ud83d\ude00 \u0627"})");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->name, "a\"b\\c/é😀 ا");
  // Blanks inside a text are data and are not trimmed.
  auto ws = json::read<TranslatedName>(R"({"name":"  padded  "})");
  ASSERT_TRUE(ws.has_value());
  EXPECT_EQ(ws->name, "  padded  ");
}

TEST(Reader, ArrayForms) {
  // In the array form the single place of Pagination stands for next_page. It may be null but not
  // left out, and a second value is one too many.
  auto p = json::read<Pagination>("[7]");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->next_page, 7u);
  auto pn = json::read<Pagination>("[null]");
  ASSERT_TRUE(pn.has_value());
  EXPECT_FALSE(pn->next_page);
  EXPECT_FALSE(json::read<Pagination>("[]").has_value());
  EXPECT_FALSE(json::read<Pagination>("[1,2]").has_value());

  // Trailing places may be left out here, unlike in Pagination, so a verse can consist of its key
  // alone.
  auto v = json::read<Verse>(R"(["2:255"])");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->verse_key, "2:255");
  EXPECT_FALSE(v->text_uthmani || v->text_imlaei || v->translations);
  EXPECT_FALSE(json::read<Verse>("[]").has_value());
  // The places are verse_key, text_uthmani, text_imlaei and translations. The inner list mixes an
  // array form with an object form, and the reader chooses for each element.
  auto full = json::read<Verse>(R"(["1:1","a",null,[["t"],{"text":null}]])");
  ASSERT_TRUE(full.has_value());
  ASSERT_TRUE(full->translations);
  ASSERT_EQ(full->translations->size(), 2u);
  EXPECT_EQ((*full->translations)[0].text, "t");
  EXPECT_FALSE((*full->translations)[1].text);

  auto w = json::read<Word>("[9]");
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->id, 9u);
  EXPECT_FALSE(json::read<WordAudio>("[]").has_value());
  // The second place has to be written, if only as null: [[]] fails and [[],null] passes.
  EXPECT_FALSE(json::read<VersesWithWordsResponse>("[[]]").has_value());
  EXPECT_TRUE(json::read<VersesWithWordsResponse>("[[],null]").has_value());
  EXPECT_FALSE(json::read<TajweedVerse>(R"(["1:1"])").has_value());
}

TEST(Reader, OptionalFieldsAndRepeats) {
  // In the object form both fields may be absent, and an empty object is a valid answer.
  auto empty = json::read<VersesResponse>("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->verses || empty->pagination);
  // A null counts as the first occurrence of the field, so a value after it is a repeat and is
  // refused.
  EXPECT_FALSE(json::read<VersesResponse>(R"({"pagination":null,"pagination":{"next_page":2}})").has_value());
  // A translation text of the wrong kind fails the whole answer.
  EXPECT_FALSE(
      json::read<VersesResponse>(R"({"verses":[{"verse_key":"1:1","translations":[{"text":1}]}]})").has_value());
  EXPECT_FALSE(json::read<VersesResponse>(R"({"verses":null,"verses":[]})").has_value());
}

// Holds the two kinds of field whose keys are not declared: a map from text to text, and a value
// captured whole.
struct Timings {
  std::map<std::string, std::string> timings;
  nlohmann::json extra;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("timings", &Timings::timings), req("extra", &Timings::extra));
  }
};

TEST(Reader, MapsAndCapturedValuesKeepTheLastRepeat) {
  // The literal needs its own delimiter because the text contains )" after CET, which would
  // otherwise end it.
  auto r = json::read<Timings>(
      R"j({"timings":{"Fajr":"05:01","Isha":"19:40","Fajr":"05:02 (CET)"},"extra":{"b":[1,-2,1.50,"x"],"a":{"k":1},"a":null}})j");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->timings.at("Fajr"), "05:02 (CET)");
  // Three entries were sent, and the repeated Fajr replaced the earlier one instead of adding to
  // the map.
  EXPECT_EQ(r->timings.size(), 2u);
  // Captured objects come out with sorted keys, 1.50 is written as 1.5, and the later null for "a"
  // has replaced the object before it.
  EXPECT_EQ(json::to_json(r->extra), R"({"a":null,"b":[1,-2,1.5,"x"]})");
  // A map value of the wrong kind fails the read just as a declared field would.
  EXPECT_FALSE(json::read<Timings>(R"({"timings":{"Fajr":1},"extra":0})").has_value());
}

TEST(Reader, DepthLimit) {
  json::ReadOptions limit;
  // The limit is inclusive and counts objects like arrays: 127 brackets pass, and the same 127
  // inside {"a":...} make 128 levels and fail.
  limit.max_depth = 127;
  EXPECT_TRUE(json::read<nlohmann::json>(nested_arrays(127), limit).has_value());
  EXPECT_FALSE(json::read<nlohmann::json>(nested_arrays(128), limit).has_value());
  EXPECT_FALSE(json::read<nlohmann::json>(R"({"a":)" + nested_arrays(127) + "}", limit).has_value());
  // Without the option 128 levels are accepted, so a caller that wants the lower limit has to pass
  // it.
  EXPECT_TRUE(json::read<nlohmann::json>(nested_arrays(128)).has_value());
}

TEST(Writer, RecordsInDeclaredOrderWithNulls) {
  Chapter c;
  c.id = 2;
  c.name_simple = "Al-Baqarah";
  c.name_arabic = "البقرة";
  c.verses_count = 286;
  c.revelation_place = "madinah";
  // An absent optional is written as null and not dropped, so a consumer can count on finding the
  // member.
  EXPECT_EQ(
      json::to_json(c),
      R"({"id":2,"name_simple":"Al-Baqarah","name_arabic":"البقرة","verses_count":286,"revelation_place":"madinah","translated_name":null})");
  // Quotes and line breaks inside the text must be escaped again on output.
  c.translated_name = TranslatedName{"The \"Cow\"\n"};
  EXPECT_EQ(json::to_json(c.translated_name), R"({"name":"The \"Cow\"\n"})");
  VersesPage p;
  // The values go in by position: verse key, Arabic text, translation.
  p.verses.push_back({"1:1", "بِسْمِ", "<sup foot_note=\"1\">1</sup>"});
  EXPECT_EQ(
      json::to_json(p),
      R"({"verses":[{"verse_key":"1:1","arabic":"بِسْمِ","translation":"<sup foot_note=\"1\">1</sup>"}],"next_page":null})");
}

TEST(Writer, ReadThenWriteRoundTripsChapters) {
  // The body is written the way the writer does it: no spaces, fields in declared order and an
  // explicit null. Any other layout would read equally well but not come back byte for byte.
  // Chapter 9 stands before 1 to show that the list keeps its order.
  const std::string body =
      R"({"chapters":[{"id":9,"name_simple":"At-Tawbah","name_arabic":"التوبة","verses_count":129,"revelation_place":"madinah","translated_name":{"name":"The Repentance"}},)"
      R"({"id":1,"name_simple":"Al-Fatihah","name_arabic":"الفاتحة","verses_count":7,"revelation_place":"makkah","translated_name":null}]})";
  auto r = json::read<ChaptersResponse>(body);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(json::to_json(*r), body);
}

}  // namespace
