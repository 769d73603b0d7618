// The text commands through the real dispatcher: argument decoding, the JSON
// written, and error texts handed back unchanged.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "shell/headless_app.hpp"

using vt::test::FakeServer;
using vt::test::Request;
using vt::test::Response;

namespace {

// One call through the dispatcher with its expected outcome. args is the JSON object text as a
// caller would pass it, and targets lists the requests the call must cause, in order; an empty
// list means it was settled without reaching the server.
struct Case {
  std::string command;
  std::string args;
  bool ok;
  std::string reply;  // whole JSON answer or rejection text
  std::vector<std::string> targets;
};

TEST(TextCommands, DecodeArgumentsAndAnswerJson) {
  // Both tajweed commands read this one body. The batch command asks for the whole chapter and
  // then picks the keys it was given.
  const std::string tajweed =
      R"({"verses":[{"verse_key":"1:1","text_uthmani_tajweed":"بِسْمِ"},{"verse_key":"1:2","text_uthmani_tajweed":"ٱلْحَمْدُ"}]})";
  // One server answers all cases. The routes hold full targets with their queries, so they also
  // fix the defaults that the commands fill in, such as page 1 for a search.
  FakeServer server(vt::test::routes({
      {"/api/v4/chapters?language=en", Response::json(vt::test::kChaptersBody)},
      {"/api/v4/verses/by_chapter/1?language=en&words=false&translations=20&fields=text_uthmani,translations.text&per_page=50&page=1",
       Response::json(
           R"({"verses":[{"verse_key":"1:1","text_uthmani":"بِسْمِ","translations":[{"text":"In the Name"}]}],"pagination":{"next_page":null}})")},
      {"/api/v4/quran/verses/uthmani?chapter_number=1",
       Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":"بِسْمِ"}]})")},
      {"/api/v4/quran/translations/20?chapter_number=1",
       Response::json(R"({"translations":[{"verse_key":"1:1","text":"In"}]})")},
      {"/api/v4/quran/verses/uthmani_tajweed?chapter_number=1", Response::json(tajweed)},
      {"/api/v4/verses/by_chapter/1?words=true&per_page=50&page=1",
       Response::json(
           R"({"verses":[{"verse_key":"1:1","words":[{"id":1,"audio":{"url":"wbw/001_001_001.mp3"}},{"id":2}]}]})")},
      {"/api/v4/search?q=mercy&language=en&per_page=20&page=1",
       Response::json(
           R"({"search":{"query":"mercy","total_results":0,"current_page":1,"total_pages":0,"results":[]}})")},
      {"/raw", Response::json(R"({"z":[1,2.50],"a":"ب"})")},
  }));
  // fetch_json takes a complete URL from its caller, so its case needs the address of the running
  // server.
  const std::string base = server.base_url();
  // Bad or missing arguments are rejected before any request, and "2" is not converted to a
  // number. In the batch, "x" is skipped without an error, and an empty list asks nothing. Word 2
  // has no audio, so its address is built from chapter, verse and position as 001_001_002. The
  // search text is trimmed, and a null page means the first one. fetch_json writes the JSON anew:
  // keys come out sorted and 2.50 becomes 2.5.
  std::vector<Case> cases = {
      {"get_chapter",
       R"({"id":114})",
       true,
       R"({"id":114,"name_simple":"An-Nas","name_arabic":"الناس","verses_count":6,"revelation_place":"makkah","translated_name":null})",
       {"/api/v4/chapters?language=en"}},
      {"get_chapter", R"({"id":3})", false, "Chapter 3 not found", {"/api/v4/chapters?language=en"}},
      {"get_chapter",
       R"({"id":"2"})",
       false,
       R"(invalid args `id` for command `get_chapter`: invalid type: string "2", expected u32)",
       {}},
      {"get_chapter", "{}", false, "command get_chapter missing required key id", {}},
      {"get_verses_page",
       R"({"chapterId":1,"page":1})",
       true,
       R"({"verses":[{"verse_key":"1:1","arabic":"بِسْمِ","translation":"In the Name"}],"next_page":null})",
       {"/api/v4/verses/by_chapter/1?language=en&words=false&translations=20&fields=text_uthmani,translations.text&per_page=50&page=1"}},
      {"get_verses_page", R"({"chapterId":1})", false, "command get_verses_page missing required key page", {}},
      {"get_verses_by_chapter",
       R"({"chapterId":1})",
       true,
       R"([{"verse_key":"1:1","arabic":"بِسْمِ","translation":"In the Name"}])",
       {"/api/v4/verses/by_chapter/1?language=en&words=false&translations=20&fields=text_uthmani,translations.text&per_page=50&page=1"}},
      {"get_verses_fallback",
       R"({"chapterId":1})",
       true,
       R"([{"verse_key":"1:1","arabic":"بِسْمِ","translation":"In"}])",
       {"/api/v4/quran/verses/uthmani?chapter_number=1", "/api/v4/quran/translations/20?chapter_number=1"}},
      {"get_verses_tajweed",
       R"({"chapterId":1})",
       true,
       R"([{"verse_key":"1:1","text_uthmani_tajweed":"بِسْمِ"},{"verse_key":"1:2","text_uthmani_tajweed":"ٱلْحَمْدُ"}])",
       {"/api/v4/quran/verses/uthmani_tajweed?chapter_number=1"}},
      {"get_verses_tajweed_batch",
       R"({"verseKeys":["1:2","x"]})",
       true,
       R"([{"verse_key":"1:2","text_uthmani_tajweed":"ٱلْحَمْدُ"}])",
       {"/api/v4/quran/verses/uthmani_tajweed?chapter_number=1"}},
      {"get_verses_tajweed_batch", R"({"verseKeys":[]})", true, "[]", {}},
      {"get_verses_tajweed_batch",
       R"({"verseKeys":"1:1"})",
       false,
       "invalid args `verseKeys` for command `get_verses_tajweed_batch`: invalid type: string \"1:1\", expected a sequence",
       {}},
      {"get_verses_words_audio",
       R"({"chapterId":1})",
       true,
       R"([{"verse_key":"1:1","word_position":1,"audio_url":"wbw/001_001_001.mp3"},{"verse_key":"1:1","word_position":2,"audio_url":"https://words.invalid/wbw/001_001_002.mp3"}])",
       {"/api/v4/verses/by_chapter/1?words=true&per_page=50&page=1"}},
      {"search_verses",
       R"({"query":" mercy "})",
       true,
       R"({"query":"mercy","total_results":0,"current_page":1,"total_pages":0,"results":[]})",
       {"/api/v4/search?q=mercy&language=en&per_page=20&page=1"}},
      {"search_verses",
       R"({"query":"mercy","page":null})",
       true,
       R"({"query":"mercy","total_results":0,"current_page":1,"total_pages":0,"results":[]})",
       {"/api/v4/search?q=mercy&language=en&per_page=20&page=1"}},
      {"search_verses",
       R"({"query":"mercy","page":-1})",
       false,
       "invalid args `page` for command `search_verses`: invalid value: integer `-1`, expected u32",
       {}},
      {"fetch_json", R"({"url":")" + base + R"(/raw"})", true, R"({"a":"ب","z":[1,2.5]})", {"/raw"}},
      {"fetch_json",
       R"({"url":"file:///etc/hostname"})",
       false,
       "HTTP request failed: builder error for url (file:///etc/hostname)",
       {}},
  };
  for (const auto& c : cases) {
    // The server's request log keeps growing across cases, so its length is noted before the call.
    const std::size_t before = server.request_count();
    // A new app for each case keeps anything the app may hold from reaching the next one.
    vt::shell::HeadlessApp app(vt::test::service_endpoints(server));
    auto r = app.invoke(c.command, c.args);
    // The outcome is checked first and stops the test on a mismatch, printing the answer or the
    // error, whichever is there.
    ASSERT_EQ(r.has_value(), c.ok) << c.command << " " << c.args << ": " << (r.has_value() ? *r : r.error());
    EXPECT_EQ(r.has_value() ? *r : r.error(), c.reply) << c.command << " " << c.args;
    auto targets = server.targets();
    // Only the requests made by this case are compared: if earlier cases made two, the slice
    // starts at the third. The cast gives the iterator a signed offset.
    EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<long>(before), targets.end()), c.targets)
        << c.command << " " << c.args;
  }
}

// Checks the list command without repeating the whole answer, whose exact form is pinned where
// fetch_chapters is tested.
TEST(TextCommands, ChapterListWhole) {
  FakeServer server(vt::test::routes({{"/api/v4/chapters?language=en", Response::json(vt::test::kChaptersBody)}}));
  vt::shell::HeadlessApp app(vt::test::service_endpoints(server));
  // This command takes no arguments, so invoke is called with the name alone.
  auto r = app.invoke("get_chapters");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->substr(0, 2), "[{");
  EXPECT_NE(
      r->find(R"("name_arabic":"البقرة","verses_count":286,"revelation_place":"madinah","translated_name":null})"),
      std::string::npos);
}

}  // namespace
