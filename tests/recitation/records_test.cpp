/*
 * Pins how service records are read from JSON and written back. A body goes through the reader for
 * one response type and then through the writer, and the resulting text is compared whole, so key
 * order, nulls and dropped keys are checked in one step. The first test does this from a table of
 * accepted and refused bodies; the second builds result records by hand and checks the writer
 * alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "recitation/records.hpp"

namespace vt::recitation {
namespace {

// Reads body as T and writes the record back; nullopt when the read fails.
template <class T>
std::optional<std::string> round_trip(std::string_view body) {
  // The reason for a failed read is discarded, so the table can show that a body is refused but
  // not why.
  auto r = read_service_record<T>(body);
  if (!r) return std::nullopt;
  return json::to_json(*r);
}

// One row per body; reader is the instantiation for the response type, so rows for different types
// share one loop and one comparison.
struct Case {
  const char* what;
  std::function<std::optional<std::string>(std::string_view)> reader;
  std::string body;
  // Rows that expect a refusal give {} here, which makes an empty optional and not an empty
  // string.
  std::optional<std::string> written;  // nullopt: the read fails
};

const auto recitations = round_trip<RecitationsResponse>;
const auto lookup = round_trip<ChapterRecitationResponse>;
const auto verse_audio = round_trip<VerseAudioResponse>;

// The optional fields of a recitation as the writer prints them when unset, in its key order.
// There is no brace and no leading comma, so the text must be spliced in after the id.
constexpr const char* kNulls = R"("reciter_name":null,"translated_name":null,"name":null,"style":null)";

TEST(RecitationRecords, ReadAndWriteBack) {
  // Shared by three rows: an entry with the id alone, one with explicit nulls, and the array
  // [5,null,null]. They come out alike because unset fields are written as null instead of being
  // left out.
  const std::string id5 = std::string(R"({"recitations":[{"id":5,)") + kNulls + "}]}";
  // An entry may also be a positional array in the order id, reciter_name, translated_name, name,
  // style. Three to five elements are read and a missing style becomes null; one, two or six fail.
  // The id has to fit 32 bits, so 4294967296 (2 to the 32nd) is refused. One bad entry fails the
  // whole list.
  const Case cases[] = {
      {"empty list", recitations, R"({"recitations":[]})", R"({"recitations":[]})"},
      {"id alone", recitations, R"({"recitations":[{"id":5}]})", id5},
      {"entry without id fails the list", recitations, R"({"recitations":[{"id":1},{"reciter_name":"x"}]})", {}},
      {"all fields, other keys dropped", recitations,
       R"({"recitations":[{"style":"Murattal","x":[1,{"y":2}],"name":"n","translated_name":{"name":"T","language_name":"english"},"reciter_name":"R","id":9}],"meta":1})",
       R"({"recitations":[{"id":9,"reciter_name":"R","translated_name":{"name":"T"},"name":"n","style":"Murattal"}]})"},
      {"nulls are absent", recitations,
       R"({"recitations":[{"id":5,"reciter_name":null,"translated_name":null,"name":null,"style":null}]})", id5},
      {"translated_name without name", recitations, R"({"recitations":[{"id":5,"translated_name":{}}]})", {}},
      {"id as text", recitations, R"({"recitations":[{"id":"5"}]})", {}},
      {"id too large", recitations, R"({"recitations":[{"id":4294967296}]})", {}},
      {"id repeated", recitations, R"({"recitations":[{"id":5,"id":6}]})", {}},
      {"no recitations", recitations, R"({"list":[]})", {}},
      {"array of three", recitations, R"({"recitations":[[5,null,null]]})", id5},
      {"array of four", recitations, R"({"recitations":[[5,"R",{"name":"T"},"n"]]})",
       R"({"recitations":[{"id":5,"reciter_name":"R","translated_name":{"name":"T"},"name":"n","style":null}]})"},
      {"array of five", recitations, R"({"recitations":[[5,"R",null,"n","s"]]})",
       R"({"recitations":[{"id":5,"reciter_name":"R","translated_name":null,"name":"n","style":"s"}]})"},
      {"array of one", recitations, R"({"recitations":[[5]]})", {}},
      {"array of two", recitations, R"({"recitations":[[5,"R"]]})", {}},
      {"array of six", recitations, R"({"recitations":[[5,null,null,null,null,null]]})", {}},
      {"trailing text", recitations, R"({"recitations":[]} x)", {}},
      {"html page", recitations, "<html></html>", {}},

      {"lookup with address", lookup, R"({"audio_file":{"audio_url":"https://a/b.mp3","id":3}})",
       R"({"audio_file":{"audio_url":"https://a/b.mp3"}})"},
      {"audio_file null", lookup, R"({"audio_file":null})", R"({"audio_file":null})"},
      {"audio_file missing", lookup, R"({"error":"not found"})", R"({"audio_file":null})"},
      {"audio_file empty", lookup, R"({"audio_file":{}})", R"({"audio_file":{"audio_url":null}})"},
      {"audio_url null", lookup, R"({"audio_file":{"audio_url":null}})", R"({"audio_file":{"audio_url":null}})"},
      {"audio_url a number", lookup, R"({"audio_file":{"audio_url":7}})", {}},

      {"verses with and without audio", verse_audio,
       R"({"verses":[{"verse_key":"1:1","audio":{"url":"a/1.mp3"}},{"verse_key":"1:2","audio":null},{"verse_key":"1:3"}],"pagination":{"next_page":2}})",
       R"({"verses":[{"verse_key":"1:1","audio":{"url":"a/1.mp3"}},{"verse_key":"1:2","audio":null},{"verse_key":"1:3","audio":null}],"pagination":{"next_page":2}})"},
      {"audio object without url", verse_audio, R"({"verses":[{"verse_key":"1:1","audio":{}}]})", {}},
      {"verse without key", verse_audio, R"({"verses":[{"audio":{"url":"u"}}]})", {}},
      {"no verses, pagination only", verse_audio, R"({"pagination":{"next_page":null}})", {}},
      {"empty verses", verse_audio, R"({"verses":[]})", R"({"verses":[],"pagination":null})"},
  };
  // EXPECT lets the later rows run after a mismatch, and c.what names the row that failed.
  for (const Case& c : cases) EXPECT_EQ(c.reader(c.body), c.written) << c.what;
}

TEST(RecitationRecords, ResultRecordsKeepTheirKeyOrder) {
  EXPECT_EQ(json::to_json(ChapterAudio{"https://h/001.mp3", true}),
            R"({"audio_url":"https://h/001.mp3","is_tolvan":true})");
  EXPECT_EQ(json::to_json(ChapterAudio{"", false}), R"({"audio_url":"","is_tolvan":false})");
  EXPECT_EQ(json::to_json(std::vector<VerseAudioUrl>{{"1:1", "a"}, {"1:2", "b"}}),
            R"([{"verse_key":"1:1","audio_url":"a"},{"verse_key":"1:2","audio_url":"b"}])");
  // The single text fills both reciter_name and translated_name.name, while name and style stay
  // null. The quotes around Q must come out escaped in both places.
  EXPECT_EQ(
      json::to_json(builtin_recitation(7003, "Name \"Q\"")),
      R"({"id":7003,"reciter_name":"Name \"Q\"","translated_name":{"name":"Name \"Q\""},"name":null,"style":null})");
}

}  // namespace
}  // namespace vt::recitation
