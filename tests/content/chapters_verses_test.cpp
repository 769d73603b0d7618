/*
 * Runs the chapter and verse fetchers against a FakeServer with canned replies, then checks three
 * things: the returned value, the exact error text, and the requests that reached the server. The
 * path helpers build both the routes the server answers and the targets the tests expect, so one
 * change in a query string shows up in both places. Chapter tests come first, then single pages,
 * then whole chapters gathered page by page, and last the fallback that joins two separate
 * replies. Servers live inside a test or a loop pass, so their request counts start from zero
 * unless a test keeps one server across its cases.
 */
#include <gtest/gtest.h>

#include "content/text_service.hpp"
#include "fixtures.hpp"

using namespace vt::content;
using vt::test::FakeServer;
using vt::test::Request;
using vt::test::Response;
namespace json = vt::json;

namespace {

// The query is part of the route key and of the expected target, so even a reordered parameter
// would fail the match.
const std::string kChaptersPath = "/api/v4/chapters?language=en";

// Chapter and page go in as plain numbers with no range check, so listing_path(1, 0) ends in
// "&page=0". The targets are compared as whole strings, which pins the order of the parameters
// too.
std::string listing_path(int chapter, int page) {
  return "/api/v4/verses/by_chapter/" + std::to_string(chapter) +
         "?language=en&words=false&translations=20&fields=text_uthmani,translations.text&per_page=50&page=" +
         std::to_string(page);
}

// The canned list holds id 2 twice and some null translated names. Both entries must come out in
// the order received, since fetch_chapters neither removes duplicates nor fills in nulls.
TEST(Chapters, ListPassesThroughUnchanged) {
  FakeServer server(vt::test::routes({{kChaptersPath, Response::json(vt::test::kChaptersBody)}}));
  auto r = fetch_chapters(vt::test::service_endpoints(server));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(json::to_json(*r),
            R"([{"id":1,"name_simple":"Al-Fatihah","name_arabic":"الفاتحة","verses_count":7,"revelation_place":"makkah","translated_name":{"name":"The Opener"}},)"
            R"({"id":2,"name_simple":"Al-Baqarah","name_arabic":"البقرة","verses_count":286,"revelation_place":"madinah","translated_name":null},)"
            R"({"id":114,"name_simple":"An-Nas","name_arabic":"الناس","verses_count":6,"revelation_place":"makkah","translated_name":null},)"
            R"({"id":2,"name_simple":"Duplicate","name_arabic":"ب","verses_count":1,"revelation_place":"madinah","translated_name":{"name":"Second"}}])");
  // One call makes one request, and the request names the client in its user-agent header.
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, kChaptersPath);
  EXPECT_EQ(reqs[0].header("user-agent"), "vantorelle/1.0");
}

// Id 2 occurs twice in the canned list, as "Al-Baqarah" and later as "Duplicate"; the earlier one
// must win.
TEST(Chapters, OneChapterIsTheFirstWithThatId) {
  FakeServer server(vt::test::routes({{kChaptersPath, Response::json(vt::test::kChaptersBody)}}));
  auto ep = vt::test::service_endpoints(server);
  auto two = get_chapter(ep, 2);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->name_simple, "Al-Baqarah");
  // 0, a gap in the canned list and the largest 32-bit value are all looked up the same way. The
  // last must be printed as 4294967295, which would fail if the id turned signed on its way into
  // the message.
  for (std::uint32_t id : {0u, 3u, 4294967295u}) {
    auto r = get_chapter(ep, id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Chapter " + std::to_string(id) + " not found");
  }
  EXPECT_EQ(server.request_count(), 4u);  // every call asks again, id 0 included
}

// The HTTP status plays no part here: a 500 with a valid list succeeds, while a 404 fails only
// because its JSON has no chapter list to decode.
TEST(Chapters, Failures) {
  FakeServer server;
  // Built once up front because the error for a broken body quotes the full URL.
  const std::string url = server.base_url() + kChaptersPath;
  Response truncated = Response::json(vt::test::kChaptersBody);
  // The body breaks off after 100 bytes, which must be reported as a body error with the URL and
  // not as a decoding error.
  truncated.send_only = 100;
  struct Case {
    Response res;
    std::string error;  // empty: succeeds
  };
  std::vector<Case> cases = {
      {Response::not_found(), "Failed to parse chapters: error decoding response body"},
      {Response::json(R"({"error":"not found"})", 404, "Not Found"), "Failed to parse chapters: error decoding response body"},
      {Response::json(vt::test::kChaptersBody, 500, "Internal Server Error"), ""},
      {Response::json("", 200), "Failed to parse chapters: error decoding response body"},
      {truncated, "Failed to parse chapters: request or response body error for url (" + url + ")"},
  };
  for (const auto& c : cases) {
    // Swapping the handler keeps the same server and port, so the URL built above stays right for
    // every case.
    server.set_handler([&](const Request&) { return c.res; });
    auto r = fetch_chapters(vt::test::service_endpoints(server));
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Chapters, UnreachableOrUnusableService) {
  std::string base;
  {
    // The inner scope ends the server and leaves its address in base, so later connections to that
    // port are refused. The address has to be copied out before the scope closes.
    FakeServer gone;
    base = gone.base_url();
  }
  vt::Endpoints ep;
  ep.scripture = base;
  auto refused = fetch_chapters(ep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "HTTP request failed: error sending request for url (" + base + kChaptersPath + ")");
  ep.scripture = "file://" + base.substr(7);
  auto scheme = fetch_chapters(ep);
  ASSERT_FALSE(scheme.has_value());
  // rfind with position 0 tests for a prefix, so the rest of the builder's message is left open.
  EXPECT_EQ(scheme.error().rfind("HTTP request failed: builder error", 0), 0u) << scheme.error();
}

// An empty list is a valid answer for fetch_chapters, yet get_chapter still has to report the id
// as missing.
TEST(Chapters, EmptyList) {
  FakeServer server([](const Request&) { return Response::json(R"({"chapters":[]})"); });
  auto ep = vt::test::service_endpoints(server);
  auto all = fetch_chapters(ep);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(json::to_json(*all), "[]");
  auto one = get_chapter(ep, 1);
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error(), "Chapter 1 not found");
}

// An entry without a key is dropped, but one with an empty key stays. text_uthmani wins whenever
// it is present, even when empty, so 1:2 yields "" and not "imlaei"; text_imlaei steps in only
// when the first is absent. Only the first translation counts: 1:4 gets "" although its second one
// has text. The array form is read by position, as key, uthmani, imlaei, translations.
TEST(VersesPage, MapsVersesByTheRules) {
  const std::string verses =
      vt::test::listing_verse("1:1", vt::test::kBismillah, vt::test::kBismillahEn) + "," +
      R"({"text_uthmani":"no key"},)"
      R"({"verse_key":"","text_uthmani":"empty key"},)"
      R"({"verse_key":"1:2","text_uthmani":"","text_imlaei":"imlaei"},)"
      R"({"verse_key":"1:3","text_imlaei":"only imlaei","translations":[]},)"
      R"({"verse_key":"1:4","translations":[{"resource_id":20},{"text":"second"}]},)"
      R"({"verse_key":"1:5","text_uthmani":null,"translations":null},)"
      R"(["1:6","array form",null,[["first"]]])";
  FakeServer server([&](const Request&) { return Response::json(vt::test::verses_page(verses, "2")); });
  auto r = get_verses_page(vt::test::service_endpoints(server), 1, 0);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(json::to_json(*r),
            R"({"verses":[{"verse_key":"1:1","arabic":")" + vt::test::kBismillah + R"(","translation":"In the Name of Allah—the Most Compassionate, Most Merciful.<sup foot_note=\"1\">1</sup>"},)"
            R"({"verse_key":"","arabic":"empty key","translation":""},)"
            R"({"verse_key":"1:2","arabic":"","translation":""},)"
            R"({"verse_key":"1:3","arabic":"only imlaei","translation":""},)"
            R"({"verse_key":"1:4","arabic":"","translation":""},)"
            R"({"verse_key":"1:5","arabic":"","translation":""},)"
            R"({"verse_key":"1:6","arabic":"array form","translation":"first"}],"next_page":2})");
  // Page 0 goes out as given and is not raised to 1.
  EXPECT_EQ(server.targets(), std::vector<std::string>{listing_path(1, 0)});
}

// A missing pagination object, a missing next_page and an explicit null all come out as null, and
// missing or null verses become an empty list. 4294967295 checks that the largest 32-bit page
// number survives.
TEST(VersesPage, NextPageAndEmptyPages) {
  struct Case {
    std::string body;
    std::string json;
  };
  std::vector<Case> cases = {
      {R"({"verses":[],"pagination":{"next_page":null}})", R"({"verses":[],"next_page":null})"},
      {R"({"verses":[]})", R"({"verses":[],"next_page":null})"},
      {R"({"pagination":{"current_page":9}})", R"({"verses":[],"next_page":null})"},
      {R"({"verses":null,"pagination":{"next_page":4294967295}})", R"({"verses":[],"next_page":4294967295})"},
  };
  // Chapter 115 lies past the last chapter, but the page call does not refuse it locally; the
  // number is sent and the reply decides.
  for (const auto& c : cases) {
    FakeServer server([&](const Request&) { return Response::json(c.body); });
    auto r = get_verses_page(vt::test::service_endpoints(server), 115, 7);
    ASSERT_TRUE(r.has_value()) << c.body;
    EXPECT_EQ(json::to_json(*r), c.json);
    EXPECT_EQ(server.targets(), std::vector<std::string>{listing_path(115, 7)});
  }
}

// This call does check the status, unlike fetch_chapters. Without that check the error body would
// decode as an empty page, because verses and pagination are both optional, and a failed service
// would look like the end of a chapter.
TEST(VersesPage, ErrorStatusIsNotAnEmptyPage) {
  FakeServer server([](const Request&) { return Response::json(R"({"status":500,"error":"x"})", 500, "Internal Server Error"); });
  auto r = get_verses_page(vt::test::service_endpoints(server), 1, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to parse verses: HTTP status server error (500 Internal Server Error) for url (" +
                           server.base_url() + listing_path(1, 1) + ")");
}

// A paged chapter: page -> (verses JSON, next_page JSON).
FakeServer::Handler pages(std::map<int, std::pair<std::string, std::string>> table, int chapter = 2) {
  // The table is moved into the lambda so the handler owns it after this function returns. The
  // targets are compared whole, so a request for another chapter or with other parameters misses.
  return [table = std::move(table), chapter](const Request& r) {
    for (const auto& [page, content] : table)
      if (r.target == listing_path(chapter, page)) return Response::json(vt::test::verses_page(content.first, content.second));
    // A page outside the table gets a not-found reply, so a wrong step in the paging shows up as
    // an error and not as a short list.
    return Response::not_found();
  };
}

std::vector<std::string> keys_of(const std::vector<VerseEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.verse_key);
  return out;
}

// The chain runs 1, 3, 4. Page 2 exists but is never named, so asking for it would mean the code
// counts up by itself. Page 3 has no verses but names page 4, so an empty page must not end the
// walk.
TEST(VersesByChapter, FollowsNextPageAsNamedOnOneConnection) {
  using vt::test::listing_verse;
  FakeServer server(pages({
      {1, {listing_verse("2:1", "الٓمٓ", "Alif-Lãm-Mĩm.") + "," + listing_verse("2:2", "ذَٰلِكَ", "This is the Book!"), "3"}},
      {2, {listing_verse("2:99", "never", "asked"), "null"}},
      {3, {"", "4"}},
      {4, {listing_verse("2:286", "لَا يُكَلِّفُ", "Allah does not require"), "null"}},
  }));
  auto r = get_verses_by_chapter(vt::test::service_endpoints(server), 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"2:1", "2:2", "2:286"}));
  EXPECT_EQ((*r)[2].translation, "Allah does not require");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{listing_path(2, 1), listing_path(2, 3), listing_path(2, 4)}));
  // Three requests over one connection show that the paging loop reuses its client instead of
  // connecting anew for each page.
  EXPECT_EQ(server.connections(), 1u);
}

// Page 1 is good in every case, yet its verse 2:1 must not come back: the caller gets a whole
// chapter or an error, never a part that looks complete.
TEST(VersesByChapter, AFailedPageDiscardsEverything) {
  using vt::test::listing_verse;
  struct Case {
    Response page2;
    std::string error_prefix;
  };
  Response truncated = Response::json(vt::test::verses_page(listing_verse("2:51", "a", "b"), "null"));
  truncated.send_only = 20;
  std::vector<Case> cases = {
      {Response::html("<html>Bad Gateway</html>", 200), "Failed to parse verses: error decoding response body"},
      {Response::json(R"({"verses":[{"verse_key":1}]})"), "Failed to parse verses: error decoding response body"},
      {truncated, "Failed to parse verses: request or response body error for url ("},
      {Response::json("{}", 503, "Service Unavailable"),
       "Failed to parse verses: HTTP status server error (503 Service Unavailable) for url ("},
      {Response::json("{}", 429, "Too Many Requests"),
       "Failed to parse verses: HTTP status client error (429 Too Many Requests) for url ("},
  };
  for (const auto& c : cases) {
    // The first page names page 2, and any other target receives the failing reply of the case.
    FakeServer server([&](const Request& r) {
      if (r.target == listing_path(2, 1)) return Response::json(vt::test::verses_page(listing_verse("2:1", "a", "b"), "2"));
      return c.page2;
    });
    auto r = get_verses_by_chapter(vt::test::service_endpoints(server), 2);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << r.error();
    // Two requests mean that nothing is retried, not even after a 503 or a 429.
    EXPECT_EQ(server.request_count(), 2u);
  }
}

// An empty page is fine for get_verses_page, but a chapter with no verses at all is an error here.
// The keyless entry is dropped while mapping, so that body counts as empty too.
TEST(VersesByChapter, NoVerses) {
  for (const std::string& body : {std::string(R"({"verses":[],"pagination":{"next_page":null}})"), std::string("{}"),
                                 std::string(R"({"verses":[{"text_uthmani":"keyless"}]})")}) {
    FakeServer server([&](const Request&) { return Response::json(body); });
    auto r = get_verses_by_chapter(vt::test::service_endpoints(server), 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "No verses returned from primary endpoint");
  }
}

TEST(VersesByChapter, EndlessPagingStops) {
  using vt::test::listing_verse;
  // Page 1 names 2, page 2 names 1 again; page 5 names itself.
  FakeServer cycle(pages({{1, {listing_verse("2:1", "a", "b"), "2"}}, {2, {listing_verse("2:2", "c", "d"), "1"}}}));
  // Page 2 points back to page 1, which has already been read, so the walk ends there. This is a
  // success with the verses gathered so far, and no page is asked for twice.
  auto r = get_verses_by_chapter(vt::test::service_endpoints(cycle), 2);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"2:1", "2:2"}));
  EXPECT_EQ(cycle.request_count(), 2u);

  // Here the loop is a single page naming itself, entered from page 1, so the check must hold for
  // the page just read as well as for older ones.
  FakeServer self(pages({{1, {listing_verse("2:1", "a", "b"), "5"}}, {5, {listing_verse("2:5", "c", "d"), "5"}}}));
  auto s = get_verses_by_chapter(vt::test::service_endpoints(self), 2);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(keys_of(*s), (std::vector<std::string>{"2:1", "2:5"}));
  EXPECT_EQ(self.request_count(), 2u);

  // A service that names a new page every time is cut off at the page cap.
  FakeServer growing([](const Request& r) {
    // The query also contains "per_page=50", so a search from the front would find the wrong
    // "page=". Searching from the back and skipping five characters turns "per_page=50&page=7"
    // into 7.
    std::size_t at = r.target.rfind("page=");
    std::uint64_t page = std::stoull(r.target.substr(at + 5));
    return Response::json(R"({"verses":[],"pagination":{"next_page":)" + std::to_string(page + 1) + "}}");
  });
  auto g = get_verses_by_chapter(vt::test::service_endpoints(growing), 2);
  ASSERT_FALSE(g.has_value());
  // Every page was empty, so reaching the cap ends in the usual error for no verses and has no
  // text of its own.
  EXPECT_EQ(g.error(), "No verses returned from primary endpoint");
  EXPECT_EQ(growing.request_count(), kMaxPages);
}

// Both paths end in "=", and the tests append the chapter number to get the full route.
const std::string kUthmaniPath = "/api/v4/quran/verses/uthmani?chapter_number=";
const std::string kTranslationPath = "/api/v4/quran/translations/20?chapter_number=";

// The Arabic reply decides which verses appear and in what order, so 1:3 stays ahead of 1:1.
// Translations are only looked up by key, and a verse without one keeps an empty text.
TEST(VersesFallback, MergesByExactKeyInArabicOrder) {
  // The rules are stricter than for the paged listing: an empty key or an empty Arabic text drops
  // the entry. text_imlaei fills in for 1:2, where uthmani is absent, but not for 1:4, where it is
  // present and empty. 1:5 has neither and goes too.
  const std::string arabic = R"({"verses":[
    {"id":3,"verse_key":"1:3","text_uthmani":"ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ"},
    {"id":1,"verse_key":"1:1","text_uthmani":")" + vt::test::kBismillah + R"("},
    {"verse_key":"1:2","text_imlaei":"الحمد لله"},
    {"verse_key":"1:4","text_uthmani":"","text_imlaei":"dropped: uthmani present but empty"},
    {"verse_key":"","text_uthmani":"dropped: empty key"},
    {"text_uthmani":"dropped: no key"},
    {"verse_key":"1:5"},
    ["1:6","إِيَّاكَ"],
    {"verse_key":"1:7","text_uthmani":"صِرَٰطَ"}
  ]})";
  // Of the two texts for 1:1 the later one wins, and for 1:3 the null before the real text does no
  // harm. Keys are compared without trimming, so " 1:6" and "1:6 " leave 1:6 untranslated. 9:9 has
  // no Arabic verse and adds nothing.
  const std::string translations = R"({"translations":[
    {"resource_id":20,"verse_key":"1:1","text":"first"},
    {"verse_key":"1:1","text":")" + vt::test::kBismillahEn + R"("},
    {"verse_key":"1:2","text":null},
    {"verse_key":"1:3","text":null},
    {"verse_key":"1:3","text":"The Most Compassionate"},
    {"verse_key":" 1:6","text":"space"},
    {"verse_key":"1:6 ","text":"space"},
    {"text":"no key"},
    {"verse_key":"9:9","text":"unmatched"}
  ]})";
  // The translations arrive with a 404 and are still used, since the fallback judges a reply by
  // its body and not by its status.
  FakeServer server(vt::test::routes({{kUthmaniPath + "1", Response::json(arabic)},
                                      {kTranslationPath + "1", Response::json(translations, 404, "Not Found")}}));
  auto r = get_verses_fallback(vt::test::service_endpoints(server), 1);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(json::to_json(*r),
            R"([{"verse_key":"1:3","arabic":"ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ","translation":"The Most Compassionate"},)"
            R"({"verse_key":"1:1","arabic":")" + vt::test::kBismillah + R"(","translation":"In the Name of Allah—the Most Compassionate, Most Merciful.<sup foot_note=\"1\">1</sup>"},)"
            R"({"verse_key":"1:2","arabic":"الحمد لله","translation":""},)"
            R"({"verse_key":"1:6","arabic":"إِيَّاكَ","translation":""},)"
            R"({"verse_key":"1:7","arabic":"صِرَٰطَ","translation":""}])");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{kUthmaniPath + "1", kTranslationPath + "1"}));
}

// When both replies are undecodable, the Arabic error is the one reported. A 500 whose JSON lacks
// verses decodes as an empty list and so ends as "No verses from fallback endpoint", the same as a
// verse with empty text. Missing translations alone are no error.
TEST(VersesFallback, Failures) {
  struct Case {
    Response arabic, translation;
    std::string error;
  };
  const Response good_arabic = Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":"a"}]})");
  const Response html = Response::html("<html></html>");
  std::vector<Case> cases = {
      {good_arabic, Response::json("{}"), ""},
      {html, Response::json("{}"), "Failed to parse Arabic verses: error decoding response body"},
      {html, html, "Failed to parse Arabic verses: error decoding response body"},
      {good_arabic, html, "Failed to parse translations: error decoding response body"},
      {good_arabic, Response::json(R"({"translations":[{"verse_key":1}]})"), "Failed to parse translations: error decoding response body"},
      {Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":""}]})"), Response::json("{}"), "No verses from fallback endpoint"},
      {Response::json(R"({"error":"gone"})", 500, "Internal Server Error"), Response::json("{}"), "No verses from fallback endpoint"},
  };
  for (const auto& c : cases) {
    FakeServer server(vt::test::routes({{kUthmaniPath + "0", c.arabic}, {kTranslationPath + "0", c.translation}}));
    auto r = get_verses_fallback(vt::test::service_endpoints(server), 0);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(json::to_json(*r), R"([{"verse_key":"1:1","arabic":"a","translation":""}])");
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
    // Both requests go out even when the Arabic reply turns out to be unusable.
    EXPECT_EQ(server.request_count(), 2u);
  }

  std::string base;
  {
    FakeServer gone;
    base = gone.base_url();
  }
  vt::Endpoints ep;
  ep.scripture = base;
  // Nothing listens on either path, so the Arabic URL in the message shows which request is tried
  // first.
  auto refused = get_verses_fallback(ep, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Arabic request failed: error sending request for url (" + base + kUthmaniPath + "1)");
}

// Both requests go out before either body counts: a translation request that
// cannot be sent wins over an Arabic body that is broken or undecodable, and
// an Arabic request that cannot be sent stops everything.
TEST(VersesFallback, OrderOfRequestsAndReads) {
  std::string dead;
  {
    FakeServer gone;
    dead = gone.base_url() + "/nowhere";
  }
  Response unsendable = Response::html("", 302, "Found");  // a hop to a closed port
  // The client follows the redirect and fails on the second hop. That gives a send error for one
  // request while this server stays up to answer and count the other.
  unsendable.headers.emplace_back("Location", dead);
  Response cut_arabic = Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":"a"}]})");
  // Twelve bytes break off inside the JSON, so the request itself succeeds and only reading the
  // body fails.
  cut_arabic.send_only = 12;
  Response cut_translation = Response::json(R"({"translations":[{"verse_key":"1:1","text":"t"}]})");
  cut_translation.send_only = 12;
  const Response good_arabic = Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":"a"}]})");
  const Response html = Response::html("<html></html>");
  struct Case {
    Response arabic, translation;
    std::string error_prefix;
    // Only the case with an unsendable Arabic request expects 1, because the translation request
    // is then never made. The hop to the closed port is not counted here.
    std::size_t requests;  // that reach this server
  };
  const std::vector<Case> cases = {
      {unsendable, good_arabic, "Arabic request failed: error sending request for url (", 1},
      {html, unsendable, "Translation request failed: error sending request for url (", 2},
      {cut_arabic, unsendable, "Translation request failed: error sending request for url (", 2},
      {cut_arabic, Response::json("{}"), "Failed to parse Arabic verses: request or response body error for url (", 2},
      {cut_arabic, html, "Failed to parse Arabic verses: request or response body error for url (", 2},
      {good_arabic, cut_translation, "Failed to parse translations: request or response body error for url (", 2},
  };
  for (const auto& c : cases) {
    FakeServer server(vt::test::routes({{kUthmaniPath + "7", c.arabic}, {kTranslationPath + "7", c.translation}}));
    auto r = get_verses_fallback(vt::test::service_endpoints(server), 7);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << r.error();
    EXPECT_EQ(server.request_count(), c.requests) << c.error_prefix;
    EXPECT_EQ(server.targets()[0], kUthmaniPath + "7");
  }
}

}  // namespace
