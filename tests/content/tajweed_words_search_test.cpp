/*
 * Tests the text service calls that fetch coloured recitation texts, addresses of word recordings,
 * search results and arbitrary JSON. A call gets Endpoints aimed at a FakeServer, and the test
 * compares the targets the server saw, the value returned and the exact error text. The calls
 * differ in how they treat trouble: a tajweed batch leaves out chapters that fail, while word
 * audio gives up as a whole when one page fails. Tajweed, search and fetch_json read the body
 * whatever the status says, but word audio checks the status too. Handlers may run on several
 * threads at once, so counters they share are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "content/text_service.hpp"
#include "fixtures.hpp"

using namespace vt::content;
using vt::test::FakeServer;
using vt::test::Request;
using vt::test::Response;
namespace json = vt::json;

namespace {

// The chapter number is the rest of the target, so handlers and checks cut this prefix off to
// learn which chapter was asked for.
const std::string kTajweedPath = "/api/v4/quran/verses/uthmani_tajweed?chapter_number=";

// The meta member is not part of the records and has to be skipped by the reader.
std::string tajweed_body(std::initializer_list<std::string> keys) {
  std::string out = R"({"verses":[)";
  bool first = true;
  for (const auto& k : keys) {
    if (!first) out += ",";
    first = false;
    out += vt::test::tajweed_verse(k);
  }
  return out + R"(],"meta":{"filters":{"chapter_number":"1"}}})";
}

std::string tajweed_json(const std::string& key) {
  // The form a verse takes on output: the id that tajweed_verse sends is gone and the quotes are
  // escaped again.
  return R"({"verse_key":")" + key + R"(","text_uthmani_tajweed":"بِسْمِ <tajweed class=\"ham_wasl\">ٱ</tajweed>للَّهِ<span class=\"end\">١</span>"})";
}

TEST(Tajweed, ChapterAsListed) {
  // Chapter 0 is answered with status 404 but a readable body, and the call must still return its
  // verse.
  FakeServer server(vt::test::routes({{kTajweedPath + "1", Response::json(tajweed_body({"1:1", "1:2", "1:1", "9:9"}))},
                                      {kTajweedPath + "0", Response::json(tajweed_body({"0:1"}), 404, "Not Found")}}));
  auto ep = vt::test::service_endpoints(server);
  auto r = get_verses_tajweed(ep, 1);
  ASSERT_TRUE(r.has_value()) << r.error();
  // The list is passed on as sent, with the repeated 1:1 and with 9:9, which belongs to another
  // chapter.
  EXPECT_EQ(json::to_json(*r),
            "[" + tajweed_json("1:1") + "," + tajweed_json("1:2") + "," + tajweed_json("1:1") + "," + tajweed_json("9:9") + "]");
  EXPECT_EQ((*r)[0].text_uthmani_tajweed, vt::test::kTajweedText);
  auto zero = get_verses_tajweed(ep, 0);
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->size(), 1u);
  EXPECT_EQ(server.targets(), (std::vector<std::string>{kTajweedPath + "1", kTajweedPath + "0"}));
}

TEST(Tajweed, ChapterFailures) {
  struct Case {
    Response res;
    std::string error;
  };
  // An empty list has an error of its own, while a missing or null list is a decoding error. The
  // not-found answer also ends as a decoding error, because the status isn't consulted and its
  // body is not the expected JSON.
  std::vector<Case> cases = {
      {Response::json(R"({"verses":[]})"), "No tajweed verses returned"},
      {Response::json(R"({"meta":{}})"), "Failed to parse tajweed verses: error decoding response body"},
      {Response::json(R"({"verses":null})"), "Failed to parse tajweed verses: error decoding response body"},
      {Response::json(R"({"verses":[{"verse_key":"1:1"}]})"), "Failed to parse tajweed verses: error decoding response body"},
      {Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani_tajweed":null}]})"),
       "Failed to parse tajweed verses: error decoding response body"},
      {Response::not_found(), "Failed to parse tajweed verses: error decoding response body"},
  };
  for (const auto& c : cases) {
    FakeServer server([&](const Request&) { return c.res; });
    auto r = get_verses_tajweed(vt::test::service_endpoints(server), 2);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
}

// Each chapter's answer lists its verses 1 to 3 and one with the bare chapter number.
FakeServer::Handler tajweed_chapters(std::set<std::string> failing = {}) {
  // failing is copied into the handler, which is still called after this function has returned.
  return [failing](const Request& r) {
    if (r.target.rfind(kTajweedPath, 0) != 0) return Response::not_found();
    std::string n = r.target.substr(kTajweedPath.size());
    if (failing.count(n)) return Response::html("<html>502</html>", 502, "Bad Gateway");
    // For chapter 2 the keys are 2:1, 2:2, 2:3, 2 and 2:2, which gives the tests a key without a
    // colon and a repeated one.
    return Response::json(tajweed_body({n + ":1", n + ":2", n + ":3", n, n + ":2"}));
  };
}

std::vector<std::string> keys_of(const std::vector<TajweedVerse>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.verse_key);
  return out;
}

TEST(TajweedBatch, KeysChaptersAndOrder) {
  struct Case {
    std::vector<std::string> keys;
    std::set<std::string> chapters_asked;
    std::vector<std::string> result;
  };
  // The part before the colon selects the chapter and must be an unsigned 32-bit number; other
  // keys are dropped without a request. The full key is then compared as text, so "+2:3" and
  // "02:3" do fetch chapter 2 but match nothing. A key asked for twice gives one verse, yet 2:2
  // comes back twice because the answer lists it twice. Chapters are ordered as numbers, so 3
  // comes before 10 and 114.
  std::vector<Case> cases = {
      {{}, {}, {}},
      {{"abc", ":5", "-2:1", "4294967296:1", " 2:1", "", "+:1", "2 :1"}, {}, {}},
      {{"2:3", "1:1", "2:3"}, {"1", "2"}, {"1:1", "2:3"}},
      {{"2:2"}, {"2"}, {"2:2", "2:2"}},
      {{"+2:3"}, {"2"}, {}},
      {{"02:3"}, {"2"}, {}},
      {{"2"}, {"2"}, {"2"}},
      {{"114:1", "3:9", "10:1", "3:1"}, {"3", "10", "114"}, {"3:1", "10:1", "114:1"}},
      {{"4294967295:1"}, {"4294967295"}, {"4294967295:1"}},
  };
  for (const auto& c : cases) {
    FakeServer server(tajweed_chapters());
    auto r = get_verses_tajweed_batch(vt::test::service_endpoints(server), c.keys);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(keys_of(*r), c.result) << ::testing::PrintToString(c.keys);
    // A set, since the order in which requests for different chapters arrive is not part of the
    // contract.
    std::set<std::string> asked;
    for (const auto& t : server.targets()) asked.insert(t.substr(kTajweedPath.size()));
    EXPECT_EQ(asked, c.chapters_asked) << ::testing::PrintToString(c.keys);
    // The set above would hide a chapter fetched twice, so the number of requests is checked as
    // well.
    EXPECT_EQ(server.request_count(), c.chapters_asked.size());
  }
}

TEST(TajweedBatch, FailedChaptersContributeNothing) {
  // Chapters 3 to 6 fail in different ways: an empty list, a verse without its text, a body cut
  // off and an HTML page. Any other chapter is answered with readable data.
  FakeServer server([](const Request& r) {
    const std::string n = r.target.substr(kTajweedPath.size());
    if (n == "3") return Response::json(R"({"verses":[]})");
    if (n == "4") return Response::json(R"({"verses":[{"verse_key":"4:1"}]})");
    if (n == "5") {
      Response cut = Response::json(tajweed_body({"5:1"}));
      cut.send_only = 10;
      return cut;
    }
    if (n == "6") return Response::html("<html>502</html>", 502, "Bad Gateway");
    return Response::json(tajweed_body({n + ":1"}), 500, "Internal Server Error");  // read as data
  });
  auto r = get_verses_tajweed_batch(vt::test::service_endpoints(server), {"3:1", "4:1", "5:1", "6:1", "2:1"});
  ASSERT_TRUE(r.has_value());
  // Chapter 2 is kept although its status was 500, since the body could be read.
  EXPECT_EQ(keys_of(*r), std::vector<std::string>{"2:1"});
  auto none = get_verses_tajweed_batch(vt::test::service_endpoints(server), {"3:1", "6:1"});
  ASSERT_TRUE(none.has_value());
  // When no chapter succeeds, the batch still returns a value, the empty list, and not an error.
  EXPECT_EQ(json::to_json(*none), "[]");

  vt::Endpoints gone;
  {
    // Started only to obtain an address. After the block nobody listens there, so the request is
    // refused.
    FakeServer closed;
    gone.scripture = closed.base_url();
  }
  auto refused = get_verses_tajweed_batch(gone, {"1:1"});
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->empty());
}

TEST(TajweedBatch, AllChapterRequestsAreInFlightTogether) {
  FakeServer server;
  // Raised from several handler threads at the same time, hence atomic.
  std::atomic<int> saw_all{0};
  server.set_handler([&](const Request& r) {
    // Hold every answer until all three requests have arrived; answer the
    // lowest chapter last.
    if (server.wait_for_requests(3, std::chrono::seconds(10))) ++saw_all;
    const std::string n = r.target.substr(kTajweedPath.size());
    // Chapter 1 finishes last, so a result put together in order of arrival would begin with
    // another chapter.
    if (n == "1") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Response::json(tajweed_body({n + ":1", n + ":2"}));
  });
  // Four keys name three chapters, and the two keys of chapter 3 have to share one request for the
  // handler's count of three to fit.
  auto r = get_verses_tajweed_batch(vt::test::service_endpoints(server), {"3:2", "1:1", "2:2", "3:1"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(saw_all.load(), 3);
  // Within a chapter the verses follow the answer's order, so 3:1 comes before 3:2 although 3:2
  // was asked for first.
  EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"1:1", "2:2", "3:1", "3:2"}));
}

// --- word-by-word audio ----------------------------------------------------

std::string words_path(int chapter, int page) {
  // The tests compare whole targets, so the order of the query parameters counts as much as their
  // values.
  return "/api/v4/verses/by_chapter/" + std::to_string(chapter) + "?words=true&per_page=50&page=" + std::to_string(page);
}

// One word as the service sends it, next to the address expected for it.
struct WordCase {
  std::string word_json;
  std::string expected_url;
};

TEST(WordsAudio, AddressOfEachWord) {
  // A word whose audio has a non-empty url keeps that url unchanged, even when it is relative or
  // starts with //. Otherwise, with audio missing, null or empty, the address is built from
  // chapter, verse and place in the list, three digits each: the third word of 2:255 gives
  // 002_255_003. The last word has neither id nor position and still becomes 010, so the number
  // comes from counting. The top-level audio_url of the first word is not used.
  std::vector<WordCase> words = {
      {R"({"id":1,"position":1,"char_type_name":"word","text_uthmani":"ٱللَّهُ","audio_url":"ignored"})",
       "https://words.invalid/wbw/002_255_001.mp3"},
      {R"({"id":2,"audio":null})", "https://words.invalid/wbw/002_255_002.mp3"},
      {R"({"id":3,"audio":{"url":null}})", "https://words.invalid/wbw/002_255_003.mp3"},
      {R"({"id":4,"audio":{"url":""}})", "https://words.invalid/wbw/002_255_004.mp3"},
      {R"({"id":5,"audio":{"url":"wbw/002_255_005.mp3","duration":420}})", "wbw/002_255_005.mp3"},
      {R"({"id":6,"audio":{"url":"//audio.invalid/w/6.mp3"}})", "//audio.invalid/w/6.mp3"},
      {R"({"id":7,"audio":["https://audio.invalid/7.mp3"]})", "https://audio.invalid/7.mp3"},
      {R"([8])", "https://words.invalid/wbw/002_255_008.mp3"},
      {R"([9,"لَا",null,"end",9])", "https://words.invalid/wbw/002_255_009.mp3"},
      {R"({"char_type":"end","text_uthmani":"٢٥٥"})", "https://words.invalid/wbw/002_255_010.mp3"},
  };
  std::string list;
  for (const auto& w : words) list += (list.empty() ? "" : ",") + w.word_json;
  const std::string body = R"({"verses":[{"id":262,"verse_key":"2:255","words":[)" + list + R"(]}],"pagination":{"next_page":null}})";
  FakeServer server(vt::test::routes({{words_path(2, 1), Response::json(body)}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(server), 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  // Stops the test before the loop indexes a list of another length.
  ASSERT_EQ(r->size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ((*r)[i].verse_key, "2:255");
    // Words are counted from 1.
    EXPECT_EQ((*r)[i].word_position, i + 1);
    EXPECT_EQ((*r)[i].audio_url, words[i].expected_url) << words[i].word_json;
  }
  EXPECT_EQ(json::to_json((*r)[4]), R"({"verse_key":"2:255","word_position":5,"audio_url":"wbw/002_255_005.mp3"})");
}

TEST(WordsAudio, VerseNumbersOfKeys) {
  struct Case {
    std::string key;
    std::string file;  // for word 1 of chapter 2
  };
  // The verse number is the part between the first and second colon, and 1 stands in when that
  // part is missing or no unsigned 32-bit number. "2:3:4" therefore gives 3, "2:+7" gives 7, and
  // "2: 7" or 4294967296 falls back to 1. The chapter is taken from the call's argument, which is
  // why "3:7" still gives 002.
  std::vector<Case> cases = {
      {"2:255", "002_255_001"}, {"7", "002_001_001"},          {"2:", "002_001_001"},
      {"2:x", "002_001_001"},   {"2:4294967296", "002_001_001"}, {"2:4294967295", "002_4294967295_001"},
      {"2:+7", "002_007_001"},  {"2:3:4", "002_003_001"},      {"3:7", "002_007_001"},
      {"", "002_001_001"},      {"2: 7", "002_001_001"},       {"2:0", "002_000_001"},
  };
  std::string verses;
  for (const auto& c : cases)
    verses += (verses.empty() ? "" : ",") + std::string(R"({"verse_key":")") + c.key + R"(","words":[{"id":1}]})";
  // Four more verses that must add nothing: one without a key, and three whose words are missing,
  // empty or null. The result therefore has as many entries as there are cases.
  verses += R"(,{"words":[{"id":1},{"id":2}]},{"verse_key":"2:9"},{"verse_key":"2:10","words":[]},{"verse_key":"2:11","words":null})";
  FakeServer server(vt::test::routes({{words_path(2, 1), Response::json(R"({"verses":[)" + verses + "]}")}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(server), 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The key is returned as received, even where its verse number could not be read and 1 was
    // used in the address.
    EXPECT_EQ((*r)[i].verse_key, cases[i].key);
    EXPECT_EQ((*r)[i].audio_url, "https://words.invalid/wbw/" + cases[i].file + ".mp3") << cases[i].key;
  }
}

TEST(WordsAudio, NumbersArePaddedNeverCut) {
  FakeServer server(vt::test::routes(
      {{words_path(1000, 1), Response::json(R"({"verses":[{"verse_key":"1000:1","words":[{"id":1}]}]})")}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(server), 1000);
  ASSERT_TRUE(r.has_value());
  // Three digits is the minimum width, so chapter 1000 keeps its four.
  EXPECT_EQ((*r)[0].audio_url, "https://words.invalid/wbw/1000_001_001.mp3");
}

TEST(WordsAudio, PagingAndFailures) {
  // The next page after 1 is 3, so a loop that merely counted up would ask for page 2, which has
  // no route.
  const std::string page1 = R"({"verses":[{"verse_key":"2:1","words":[{"id":1}]}],"pagination":{"next_page":3}})";
  // A page without verses does not end the paging; its next_page is still followed, and only the
  // null on the fourth page stops it.
  const std::string page3 = R"({"pagination":{"next_page":4}})";
  const std::string page4 = R"({"verses":[{"verse_key":"2:2","words":[{"id":2}]}],"pagination":{"next_page":null}})";
  FakeServer ok(vt::test::routes({{words_path(2, 1), Response::json(page1)},
                                  {words_path(2, 3), Response::json(page3)},
                                  {words_path(2, 4), Response::json(page4)}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(ok), 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  // The word's id is 2, but it is the first of its verse and so gets 001.
  EXPECT_EQ((*r)[1].audio_url, "https://words.invalid/wbw/002_002_001.mp3");
  EXPECT_EQ(ok.targets(), (std::vector<std::string>{words_path(2, 1), words_path(2, 3), words_path(2, 4)}));
  // The pages are fetched over one connection that is kept open between them.
  EXPECT_EQ(ok.connections(), 1u);

  struct Case {
    std::string page3;
    int status;
    std::string error;
  };
  // Page 1 is good in all of these, so they show that an error on a later page discards the words
  // already gathered. An empty array is no valid word, and three values are too many for a verse.
  // The last case has readable JSON with status 404, and here it is the status that fails the
  // call.
  std::vector<Case> cases = {
      {R"({"verses":[{"verse_key":"2:3","words":[{"position":-1}]}]})", 200, "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[{"verse_key":"2:3","words":[{"id":"1"}]}]})", 200, "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[{"verse_key":"2:3","words":[{"char_type":5}]}]})", 200, "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[{"verse_key":"2:3","words":[[]]}]})", 200, "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[["2:3",[],1]]})", 200, "Failed to parse verse words: error decoding response body"},
      {"{}", 404, "Failed to parse verse words: HTTP status client error (404 Not Found) for url ("},
  };
  for (const auto& c : cases) {
    FakeServer server(vt::test::routes({{words_path(2, 1), Response::json(page1)},
                                        {words_path(2, 3), Response::json(c.page3, c.status, "Not Found")}}));
    auto e = get_verses_words_audio(vt::test::service_endpoints(server), 2);
    ASSERT_FALSE(e.has_value());
    // Only the beginning is compared, because the status error goes on with an address that holds
    // the server's port.
    EXPECT_EQ(e.error().rfind(c.error, 0), 0u) << e.error();
  }

  // Both answers can be read but yield no word: in the second, one verse has words and no key, and
  // the other has a key and no words.
  for (const std::string& body : {std::string("{}"), std::string(R"({"verses":[{"words":[{"id":1}]},{"verse_key":"2:1"}]})")}) {
    FakeServer empty([&](const Request&) { return Response::json(body); });
    auto n = get_verses_words_audio(vt::test::service_endpoints(empty), 2);
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error(), "No word audio found for chapter");
  }
}

// --- search ------------------------------------------------------------------

const std::string kSearchBody = R"({"search":{"query":"mercy","total_results":2,"current_page":1,"total_pages":1,"took":3,"results":[
  {"verse_key":"1:3","verse_id":3,"text":"ٱلرَّحْمَـٰنِ <em>ٱلرَّحِيمِ</em>","highlighted":null,"words":[],"translations":[{"text":"the Most <em>Merciful</em>","resource_id":20,"name":"Dr. Mustafa Khattab, the Clear Quran","language_name":"english"}]},
  {"verse_key":"7:156","text":"وَرَحْمَتِى","translations":[]}
]},"meta":{"x":1}})";

TEST(Search, RequestAddressAndPageDefault) {
  struct Case {
    std::string query;
    std::optional<std::uint32_t> page;
    std::string q;
    std::string page_text;
  };
  // White space is trimmed by the Unicode definition, so U+3000, U+00A0, U+2028 and U+0085 go
  // while U+200B stays and is encoded. A missing page becomes 1, but a page of 0 is sent as given.
  // An empty query is not refused and still leads to a request.
  std::vector<Case> cases = {
      {"mercy", std::nullopt, "mercy", "1"},
      {" \t mercy \n", 2, "mercy", "2"},
      {"\u3000\u00a0 \u2028\u0085", 0, "", "0"},
      {"", std::nullopt, "", "1"},
      {"a&b=c#d+e f", 4294967295u, "a%26b%3Dc%23d%2Be%20f", "4294967295"},
      {"\u200Bرحمة\u3000", 1, "%E2%80%8B%D8%B1%D8%AD%D9%85%D8%A9", "1"},  // U+200B is not white space
  };
  for (const auto& c : cases) {
    FakeServer server([](const Request&) { return Response::json(kSearchBody); });
    auto r = search_verses(vt::test::service_endpoints(server), c.query, c.page);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(server.targets(),
              std::vector<std::string>{"/api/v4/search?q=" + c.q + "&language=en&per_page=20&page=" + c.page_text});
  }
}

TEST(Search, AnswersTheSearchBody) {
  FakeServer server([](const Request&) { return Response::json(kSearchBody); });
  auto r = search_verses(vt::test::service_endpoints(server), "mercy", std::nullopt);
  ASSERT_TRUE(r.has_value());
  // Only the inner search object is returned, cut down to the declared fields: took, verse_id,
  // highlighted, words, resource_id and meta are gone.
  EXPECT_EQ(json::to_json(*r),
            R"({"query":"mercy","total_results":2,"current_page":1,"total_pages":1,"results":[)"
            R"({"verse_key":"1:3","text":"ٱلرَّحْمَـٰنِ <em>ٱلرَّحِيمِ</em>","translations":[{"text":"the Most <em>Merciful</em>","name":"Dr. Mustafa Khattab, the Clear Quran","language_name":"english"}]},)"
            R"({"verse_key":"7:156","text":"وَرَحْمَتِى","translations":[]}]})");
}

TEST(Search, Failures) {
  // Left without its closing brace so that a case can either end the hit there or add a member
  // first.
  const std::string hit = R"({"verse_key":"1:1","text":"t")";
  // An empty text in the pair means success, and a search without hits belongs there. translations
  // is required in a hit and may not be null, and page counts must be whole and non-negative. The
  // answers with status 404 and 500 fail for their bodies, not for the status.
  std::vector<std::pair<Response, std::string>> cases = {
      {Response::json(R"({"search":{"query":"q","total_results":0,"current_page":1,"total_pages":0,"results":[]}})"), ""},
      {Response::json(R"({"search":{"query":"q","total_results":0,"current_page":1,"total_pages":-1,"results":[]}})"), "decode"},
      {Response::json(R"({"search":{"query":"q","total_results":0,"current_page":1,"total_pages":2.5,"results":[]}})"), "decode"},
      {Response::json(R"({"search":{"query":"q","total_results":1,"current_page":1,"total_pages":1,"results":[)" + hit + "}]}}"), "decode"},
      {Response::json(R"({"search":{"query":"q","total_results":1,"current_page":1,"total_pages":1,"results":[)" + hit + R"(,"translations":null}]}})"), "decode"},
      {Response::json(R"({"search":{"query":null,"total_results":0,"current_page":1,"total_pages":0,"results":[]}})"), "decode"},
      {Response::json(R"({"error":"not found"})", 404, "Not Found"), "decode"},
      {Response::html("<html>500</html>", 500, "Internal Server Error"), "decode"},
  };
  for (const auto& [res, expect] : cases) {
    FakeServer server([&](const Request&) { return res; });
    auto r = search_verses(vt::test::service_endpoints(server), "q", 1);
    if (expect.empty()) {
      EXPECT_TRUE(r.has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "Failed to parse search results: error decoding response body");
    }
  }
  vt::Endpoints gone;
  {
    FakeServer closed;
    gone.scripture = closed.base_url();
  }
  auto refused = search_verses(gone, "q", std::nullopt);
  ASSERT_FALSE(refused.has_value());
  // A refused connection is reported as a request failure and not a parse failure. The address
  // shown is the complete one, including the page=1 filled in for the missing argument.
  EXPECT_EQ(refused.error(), "Search request failed: error sending request for url (" + gone.scripture +
                                 "/api/v4/search?q=q&language=en&per_page=20&page=1)");
}

// --- fetch_json ----------------------------------------------------------------

TEST(FetchJson, ValuesComeBackOrderedAndExact) {
  struct Case {
    std::string body;
    std::string json;
  };
  // Keys are sorted by their bytes, so B comes before a and é after z, and the last of repeated
  // keys wins. Integers are kept exactly from -2^63 to 2^64 - 1; one more, 18446744073709551616,
  // turns into a double and prints as 1.8446744073709552e19. 1e2 is read as a double and prints as
  // 100.0, and negative zero keeps its sign.
  std::vector<Case> cases = {
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"({"a":1,"a":{"x":[]}})", R"({"a":{"x":[]}})"},
      {R"({"é":0,"z":0,"B":0,"a":0})", R"({"B":0,"a":0,"z":0,"é":0})"},
      {"[1.50,1e2,-0.0,18446744073709551615,-9223372036854775808,18446744073709551616,0.1]",
       "[1.5,100.0,-0.0,18446744073709551615,-9223372036854775808,1.8446744073709552e19,0.1]"},
      {R"("a\u0000\n\"")", R"("a\u0000\n\"")"},
      {"null", "null"},
      {" [true,false] \r\n\t", "[true,false]"},
  };
  for (const auto& c : cases) {
    // The 404 plays no part in the outcome, since a body that parses is returned whatever the
    // status.
    FakeServer server([&](const Request&) { return Response::json(c.body, 404, "Not Found"); });
    auto r = fetch_json(server.base_url() + "/any?x=1");
    ASSERT_TRUE(r.has_value()) << c.body << ": " << r.error();
    EXPECT_EQ(*r, c.json);
    // The address is used as given, query included.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/any?x=1"});
  }
}

TEST(FetchJson, Failures) {
  FakeServer server;
  const std::string base = server.base_url();
  server.set_handler([&](const Request& r) {
    // 127 levels is the deepest nesting fetch_json accepts; one more is a decoding error.
    if (r.target == "/deep127") return Response::json(std::string(127, '[') + std::string(127, ']'));
    if (r.target == "/deep128") return Response::json(std::string(128, '[') + std::string(128, ']'));
    if (r.target == "/trailing") return Response::json("{} x");
    if (r.target == "/html") return Response::html("<html></html>");
    if (r.target == "/huge") return Response::json("[1e400]");  // no 64-bit float holds it
    if (r.target == "/cut") {
      Response res = Response::json(R"({"a":[1,2,3]})");
      // Five of the 13 bytes are sent, so the transfer breaks off and the error speaks of the body
      // and not of decoding.
      res.send_only = 5;
      return res;
    }
    if (r.target == "/redirect") {
      Response res = Response::html("", 302, "Found");
      res.headers.emplace_back("Location", "file:///etc/passwd");
      return res;
    }
    if (r.target == "/hop") {
      // Leads to an address on the same server that answers with valid JSON, to show that ordinary
      // redirects are followed.
      Response res = Response::html("", 301, "Moved Permanently");
      res.headers.emplace_back("Location", "/deep127");
      return res;
    }
    return Response::not_found();
  });
  EXPECT_TRUE(fetch_json(base + "/deep127").has_value());
  EXPECT_TRUE(fetch_json(base + "/hop").has_value());
  struct Case {
    std::string url;
    std::string error;
  };
  // The prefix tells how far the call came: "HTTP request failed" when no usable answer began, for
  // instance with a bad address or a refused redirect, and "Failed to parse JSON" once a body was
  // being read, even if the transfer broke.
  std::vector<Case> cases = {
      {base + "/deep128", "Failed to parse JSON: error decoding response body"},
      {base + "/trailing", "Failed to parse JSON: error decoding response body"},
      {base + "/html", "Failed to parse JSON: error decoding response body"},
      {base + "/huge", "Failed to parse JSON: error decoding response body"},
      {base + "/cut", "Failed to parse JSON: request or response body error for url (" + base + "/cut)"},
      {"abc", "HTTP request failed: builder error"},
      {"file:///etc/passwd", "HTTP request failed: builder error for url (file:///etc/passwd)"},
      {base + "/redirect", "HTTP request failed: error following redirect for url (" + base + "/redirect)"},
  };
  for (const auto& c : cases) {
    auto r = fetch_json(c.url);
    ASSERT_FALSE(r.has_value()) << c.url;
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
