/*
 * Drives the content service's fetch functions against a local FakeServer and checks the values
 * they return, the exact text of their errors and the requests that reached the server. A test
 * builds canned responses, routes them by full request target or through a handler, points an
 * Endpoints at the server and then compares results as JSON text or key lists. The path helpers
 * serve both as route keys and as expected targets, so a changed query parameter or parameter
 * order shows up as a failure. Error texts that embed a URL are assembled from the server's base
 * address, which must therefore be known first. Tests for a refused connection keep the address of
 * a server that has already been destroyed.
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

// Holds path and query together because routes and recorded targets are compared as one string.
const std::string kChaptersPath = "/api/v4/chapters?language=en";

// Chapter and page go in unchecked, so tests can expect targets such as chapter 115 or page 0. For
// chapter 2, page 3 the result ends in "per_page=50&page=3".
std::string listing_path(int chapter, int page) {
  return "/api/v4/verses/by_chapter/" + std::to_string(chapter) +
         "?language=en&words=false&translations=20&fields=text_uthmani,translations.text&per_page=50&page=" +
         std::to_string(page);
}

TEST(Chapters, ListPassesThroughUnchanged) {
  FakeServer server(vt::test::routes({{kChaptersPath, Response::json(vt::test::kChaptersBody)}}));
  auto r = fetch_chapters(vt::test::service_endpoints(server));
  ASSERT_TRUE(r.has_value()) << r.error();
  // The last entry repeats id 2 and is expected to survive, so the list keeps order and
  // duplicates. A chapter with no translated name must appear with an explicit null.
  EXPECT_EQ(
      json::to_json(*r),
      R"([{"id":1,"name_simple":"Al-Fatihah","name_arabic":"الفاتحة","verses_count":7,"revelation_place":"makkah","translated_name":{"name":"The Opener"}},)"
      R"({"id":2,"name_simple":"Al-Baqarah","name_arabic":"البقرة","verses_count":286,"revelation_place":"madinah","translated_name":null},)"
      R"({"id":114,"name_simple":"An-Nas","name_arabic":"الناس","verses_count":6,"revelation_place":"makkah","translated_name":null},)"
      R"({"id":2,"name_simple":"Duplicate","name_arabic":"ب","verses_count":1,"revelation_place":"madinah","translated_name":{"name":"Second"}}])");
  auto reqs = server.requests();
  // A single request proves the list comes from one call with no paging.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, kChaptersPath);
  EXPECT_EQ(reqs[0].header("user-agent"), "vantorelle/1.0");
}

// The canned list holds id 2 twice, "Al-Baqarah" before "Duplicate", so the name checked here
// tells a first match from a last one.
TEST(Chapters, OneChapterIsTheFirstWithThatId) {
  FakeServer server(vt::test::routes({{kChaptersPath, Response::json(vt::test::kChaptersBody)}}));
  auto ep = vt::test::service_endpoints(server);
  auto two = get_chapter(ep, 2);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->name_simple, "Al-Baqarah");
  // Neither end of the 32-bit range nor the gap at 3 is treated specially; each is an ordinary id
  // that the list does not contain.
  for (std::uint32_t id : {0u, 3u, 4294967295u}) {
    auto r = get_chapter(ep, id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Chapter " + std::to_string(id) + " not found");
  }
  EXPECT_EQ(server.request_count(), 4u);  // every call asks again, id 0 included
}

TEST(Chapters, Failures) {
  // Created without a handler because the expected error texts need the server's address before
  // the cases can be written.
  FakeServer server;
  const std::string url = server.base_url() + kChaptersPath;
  Response truncated = Response::json(vt::test::kChaptersBody);
  // Stopping after 100 bytes breaks the transfer itself, which must be reported as a body error
  // naming the URL and not as a decoding error.
  truncated.send_only = 100;
  struct Case {
    Response res;
    std::string error;  // empty: succeeds
  };
  // The status code plays no part here: a 500 carrying a valid list succeeds, while a 404 fails
  // only because its body does not have the expected shape. An empty body is a decoding error too.
  std::vector<Case> cases = {
      {Response::not_found(), "Failed to parse chapters: error decoding response body"},
      {Response::json(R"({"error":"not found"})", 404, "Not Found"),
       "Failed to parse chapters: error decoding response body"},
      {Response::json(vt::test::kChaptersBody, 500, "Internal Server Error"), ""},
      {Response::json("", 200), "Failed to parse chapters: error decoding response body"},
      {truncated, "Failed to parse chapters: request or response body error for url (" + url + ")"},
  };
  for (const auto& c : cases) {
    // The handler is swapped on one running server so that the URL inside the expected error stays
    // the same for every case. It refers to the loop's current case, which outlives the fetch made
    // in the same pass.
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
  // Declared outside the block so the address outlives the server. Once the block ends nothing
  // listens on that port and connecting fails.
  std::string base;
  {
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
  // Searching backwards from position 0 can only match at the start, so a result of 0 means the
  // error begins with this text. The rest of the message is left open and printed on failure.
  EXPECT_EQ(scheme.error().rfind("HTTP request failed: builder error", 0), 0u) << scheme.error();
}

// An empty list is a valid answer for the listing, but it becomes a "not found" error when one
// chapter is looked up in it.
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

// A verse without a key is dropped, yet one with an empty key is kept. The imlaei text stands in
// only when the uthmani field is absent: 1:2 has an empty uthmani text and stays empty, while 1:3
// takes its imlaei text. Only the first translation counts, so 1:4 yields an empty one although
// its second has text. Verse 1:6 arrives as an array whose items are read by position.
TEST(VersesPage, MapsVersesByTheRules) {
  const std::string verses = vt::test::listing_verse("1:1", vt::test::kBismillah, vt::test::kBismillahEn) + "," +
                             R"({"text_uthmani":"no key"},)"
                             R"({"verse_key":"","text_uthmani":"empty key"},)"
                             R"({"verse_key":"1:2","text_uthmani":"","text_imlaei":"imlaei"},)"
                             R"({"verse_key":"1:3","text_imlaei":"only imlaei","translations":[]},)"
                             R"({"verse_key":"1:4","translations":[{"resource_id":20},{"text":"second"}]},)"
                             R"({"verse_key":"1:5","text_uthmani":null,"translations":null},)"
                             R"(["1:6","array form",null,[["first"]]])";
  FakeServer server([&](const Request&) { return Response::json(vt::test::verses_page(verses, "2")); });
  // Page 0 is requested as given and not raised to 1, which the target check at the end confirms.
  auto r = get_verses_page(vt::test::service_endpoints(server), 1, 0);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(
      json::to_json(*r),
      R"({"verses":[{"verse_key":"1:1","arabic":")" + vt::test::kBismillah +
          R"(","translation":"In the Name of Allah—the Most Compassionate, Most Merciful.<sup foot_note=\"1\">1</sup>"},)"
          R"({"verse_key":"","arabic":"empty key","translation":""},)"
          R"({"verse_key":"1:2","arabic":"","translation":""},)"
          R"({"verse_key":"1:3","arabic":"only imlaei","translation":""},)"
          R"({"verse_key":"1:4","arabic":"","translation":""},)"
          R"({"verse_key":"1:5","arabic":"","translation":""},)"
          R"({"verse_key":"1:6","arabic":"array form","translation":"first"}],"next_page":2})");
  EXPECT_EQ(server.targets(), std::vector<std::string>{listing_path(1, 0)});
}

// A missing verses field, a null one and an empty array all mean an empty page. A missing
// pagination object, or one without next_page, means there is no next page.
TEST(VersesPage, NextPageAndEmptyPages) {
  struct Case {
    std::string body;
    std::string json;
  };
  // The last case uses 4294967295, the largest 32-bit unsigned value, to show that a page number
  // is carried through at the top of its range.
  std::vector<Case> cases = {
      {R"({"verses":[],"pagination":{"next_page":null}})", R"({"verses":[],"next_page":null})"},
      {R"({"verses":[]})", R"({"verses":[],"next_page":null})"},
      {R"({"pagination":{"current_page":9}})", R"({"verses":[],"next_page":null})"},
      {R"({"verses":null,"pagination":{"next_page":4294967295}})", R"({"verses":[],"next_page":4294967295})"},
  };
  for (const auto& c : cases) {
    FakeServer server([&](const Request&) { return Response::json(c.body); });
    // Chapter 115 and page 7 are sent as they stand; the answer alone decides whether anything
    // exists there.
    auto r = get_verses_page(vt::test::service_endpoints(server), 115, 7);
    ASSERT_TRUE(r.has_value()) << c.body;
    EXPECT_EQ(json::to_json(*r), c.json);
    EXPECT_EQ(server.targets(), std::vector<std::string>{listing_path(115, 7)});
  }
}

// The error body has neither verses nor pagination, so by content alone it would pass for an empty
// page. The listing must therefore look at the status first, unlike the chapter list, which
// accepts a 500 with usable content.
TEST(VersesPage, ErrorStatusIsNotAnEmptyPage) {
  FakeServer server(
      [](const Request&) { return Response::json(R"({"status":500,"error":"x"})", 500, "Internal Server Error"); });
  auto r = get_verses_page(vt::test::service_endpoints(server), 1, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to parse verses: HTTP status server error (500 Internal Server Error) for url (" +
                           server.base_url() + listing_path(1, 1) + ")");
}

// A paged chapter: page -> (verses JSON, next_page JSON).
FakeServer::Handler pages(std::map<int, std::pair<std::string, std::string>> table, int chapter = 2) {
  // The table is moved into the closure because the handler lives on inside the server after this
  // function has returned.
  return [table = std::move(table), chapter](const Request& r) {
    // Whole targets are compared, so a request for the right page with different parameters finds
    // no match.
    for (const auto& [page, content] : table)
      if (r.target == listing_path(chapter, page))
        return Response::json(vt::test::verses_page(content.first, content.second));
    // A page outside the table gets a 404, which the verse listing turns into an error, so an
    // unexpected page request makes the calling test fail.
    return Response::not_found();
  };
}

// Reducing entries to their keys lets a test check selection, order and duplicates in one
// comparison.
std::vector<std::string> keys_of(const std::vector<VerseEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.verse_key);
  return out;
}

TEST(VersesByChapter, FollowsNextPageAsNamedOnOneConnection) {
  using vt::test::listing_verse;
  // Page 1 names page 3, so page 2 is there only to be skipped: counting pages upwards would bring
  // in 2:99. Page 3 has no verses but names page 4, so an empty page must not end the walk.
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
  // The targets must appear in the order the pages were named: 1, then 3, then 4.
  EXPECT_EQ(server.targets(), (std::vector<std::string>{listing_path(2, 1), listing_path(2, 3), listing_path(2, 4)}));
  // Three requests over one connection show that the connection is kept open and reused between
  // pages.
  EXPECT_EQ(server.connections(), 1u);
}

// Page 1 succeeds in each case, yet its verse must not be returned: a chapter comes back whole or
// as an error.
TEST(VersesByChapter, AFailedPageDiscardsEverything) {
  using vt::test::listing_verse;
  struct Case {
    Response page2;
    std::string error_prefix;
  };
  Response truncated = Response::json(vt::test::verses_page(listing_verse("2:51", "a", "b"), "null"));
  // Twenty bytes is less than the whole body, so reading it fails partway through.
  truncated.send_only = 20;
  // Prefixes are compared because some messages go on with a URL whose port differs for each
  // server. A numeric verse_key is a decoding error, so a wrong type is not treated like a missing
  // key.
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
    FakeServer server([&](const Request& r) {
      if (r.target == listing_path(2, 1))
        return Response::json(vt::test::verses_page(listing_verse("2:1", "a", "b"), "2"));
      // Whatever is asked for after page 1 gets the failing response.
      return c.page2;
    });
    auto r = get_verses_by_chapter(vt::test::service_endpoints(server), 2);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << r.error();
    // Exactly two requests means no retry after a failure, not even for 503 or 429.
    EXPECT_EQ(server.request_count(), 2u);
  }
}

TEST(VersesByChapter, NoVerses) {
  // The third body does contain a verse, but without a key it is dropped, leaving nothing, the
  // same outcome as the two empty answers.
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
  auto r = get_verses_by_chapter(vt::test::service_endpoints(cycle), 2);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"2:1", "2:2"}));
  // Page 2 points back to page 1, which has already been read, so the walk ends without a third
  // request. The verses gathered so far are returned as a success.
  EXPECT_EQ(cycle.request_count(), 2u);

  // Page 5 is read once; when it names itself the walk stops, which gives two requests in total.
  FakeServer self(pages({{1, {listing_verse("2:1", "a", "b"), "5"}}, {5, {listing_verse("2:5", "c", "d"), "5"}}}));
  auto s = get_verses_by_chapter(vt::test::service_endpoints(self), 2);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(keys_of(*s), (std::vector<std::string>{"2:1", "2:5"}));
  EXPECT_EQ(self.request_count(), 2u);

  // A service that names a new page every time is cut off at the page cap.
  FakeServer growing([](const Request& r) {
    // The search must run from the end because "per_page=50" also contains "page=" and comes
    // earlier in the target.
    std::size_t at = r.target.rfind("page=");
    std::uint64_t page = std::stoull(r.target.substr(at + 5));
    // Each answer names the page after the one requested, so no page repeats and the check for
    // visited pages cannot end the walk.
    return Response::json(R"({"verses":[],"pagination":{"next_page":)" + std::to_string(page + 1) + "}}");
  });
  auto g = get_verses_by_chapter(vt::test::service_endpoints(growing), 2);
  // These pages carry no verses, so reaching the cap yields the ordinary "no verses" error and not
  // one of its own.
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error(), "No verses returned from primary endpoint");
  // The cap counts requests actually sent: the walk makes exactly kMaxPages of them.
  EXPECT_EQ(growing.request_count(), kMaxPages);
}

// Both fallback addresses are prefixes that end at the equals sign; tests append the chapter
// number to obtain the full target.
const std::string kUthmaniPath = "/api/v4/quran/verses/uthmani?chapter_number=";
const std::string kTranslationPath = "/api/v4/quran/translations/20?chapter_number=";

// The Arabic list decides which verses appear and in what order, so 1:3 stays ahead of 1:1.
// Translations only fill in text, and a translation key with no Arabic verse, such as 9:9, adds
// nothing.
TEST(VersesFallback, MergesByExactKeyInArabicOrder) {
  // Nine entries go in and five come out. 1:4 is dropped because its uthmani text is present but
  // empty, which blocks the imlaei text; 1:5 has no text of either kind; two others lack a usable
  // key. 1:2 has no uthmani field and so takes its imlaei text. 1:6 is given as an array of key
  // and text.
  const std::string arabic = R"({"verses":[
    {"id":3,"verse_key":"1:3","text_uthmani":"ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ"},
    {"id":1,"verse_key":"1:1","text_uthmani":")" +
                             vt::test::kBismillah + R"("},
    {"verse_key":"1:2","text_imlaei":"الحمد لله"},
    {"verse_key":"1:4","text_uthmani":"","text_imlaei":"dropped: uthmani present but empty"},
    {"verse_key":"","text_uthmani":"dropped: empty key"},
    {"text_uthmani":"dropped: no key"},
    {"verse_key":"1:5"},
    ["1:6","إِيَّاكَ"],
    {"verse_key":"1:7","text_uthmani":"صِرَٰطَ"}
  ]})";
  // For a repeated key the later text wins: 1:1 ends with the second entry, and 1:3 gets its text
  // after a null. Keys are compared exactly, so the two padded forms of 1:6 do not match and that
  // verse keeps an empty translation.
  const std::string translations = R"({"translations":[
    {"resource_id":20,"verse_key":"1:1","text":"first"},
    {"verse_key":"1:1","text":")" + vt::test::kBismillahEn +
                                   R"("},
    {"verse_key":"1:2","text":null},
    {"verse_key":"1:3","text":null},
    {"verse_key":"1:3","text":"The Most Compassionate"},
    {"verse_key":" 1:6","text":"space"},
    {"verse_key":"1:6 ","text":"space"},
    {"text":"no key"},
    {"verse_key":"9:9","text":"unmatched"}
  ]})";
  // The translations come with a 404 status and are still merged, so the fallback reads content
  // whatever the status says.
  FakeServer server(vt::test::routes({{kUthmaniPath + "1", Response::json(arabic)},
                                      {kTranslationPath + "1", Response::json(translations, 404, "Not Found")}}));
  auto r = get_verses_fallback(vt::test::service_endpoints(server), 1);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(
      json::to_json(*r),
      R"([{"verse_key":"1:3","arabic":"ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ","translation":"The Most Compassionate"},)"
      R"({"verse_key":"1:1","arabic":")" +
          vt::test::kBismillah +
          R"(","translation":"In the Name of Allah—the Most Compassionate, Most Merciful.<sup foot_note=\"1\">1</sup>"},)"
          R"({"verse_key":"1:2","arabic":"الحمد لله","translation":""},)"
          R"({"verse_key":"1:6","arabic":"إِيَّاكَ","translation":""},)"
          R"({"verse_key":"1:7","arabic":"صِرَٰطَ","translation":""}])");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{kUthmaniPath + "1", kTranslationPath + "1"}));
}

// Arabic text is essential while translations are optional: an empty translations object still
// gives a verse with an empty translation. Unreadable content on either side is an error all the
// same.
TEST(VersesFallback, Failures) {
  struct Case {
    Response arabic, translation;
    std::string error;
  };
  const Response good_arabic = Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":"a"}]})");
  const Response html = Response::html("<html></html>");
  // When both bodies are HTML, the Arabic error is the one reported. The 500 with a JSON object
  // counts as an answer without verses, so it gives the "no verses" error and not a status or
  // decoding one.
  std::vector<Case> cases = {
      {good_arabic, Response::json("{}"), ""},
      {html, Response::json("{}"), "Failed to parse Arabic verses: error decoding response body"},
      {html, html, "Failed to parse Arabic verses: error decoding response body"},
      {good_arabic, html, "Failed to parse translations: error decoding response body"},
      {good_arabic, Response::json(R"({"translations":[{"verse_key":1}]})"),
       "Failed to parse translations: error decoding response body"},
      {Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":""}]})"), Response::json("{}"),
       "No verses from fallback endpoint"},
      {Response::json(R"({"error":"gone"})", 500, "Internal Server Error"), Response::json("{}"),
       "No verses from fallback endpoint"},
  };
  for (const auto& c : cases) {
    // Chapter 0 is used for the routes, so these cases also show that the number is passed on
    // without a range check.
    FakeServer server(vt::test::routes({{kUthmaniPath + "0", c.arabic}, {kTranslationPath + "0", c.translation}}));
    auto r = get_verses_fallback(vt::test::service_endpoints(server), 0);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(json::to_json(*r), R"([{"verse_key":"1:1","arabic":"a","translation":""}])");
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
    // Two requests are expected even when the Arabic body is unusable, because the translation
    // request has gone out by the time that body is judged.
    EXPECT_EQ(server.request_count(), 2u);
  }

  // The address is kept after its server is gone, so the first of the two requests is refused and
  // the error must name the Arabic address.
  std::string base;
  {
    FakeServer gone;
    base = gone.base_url();
  }
  vt::Endpoints ep;
  ep.scripture = base;
  auto refused = get_verses_fallback(ep, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Arabic request failed: error sending request for url (" + base + kUthmaniPath + "1)");
}

// Both requests go out before either body counts: a translation request that
// cannot be sent wins over an Arabic body that is broken or undecodable, and
// an Arabic request that cannot be sent stops everything.
TEST(VersesFallback, OrderOfRequestsAndReads) {
  // The saved address belongs to a server that no longer exists. A redirect to it makes sending
  // fail, although this test's own server answered the first hop.
  std::string dead;
  {
    FakeServer gone;
    dead = gone.base_url() + "/nowhere";
  }
  Response unsendable = Response::html("", 302, "Found");  // a hop to a closed port
  unsendable.headers.emplace_back("Location", dead);
  Response cut_arabic = Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":"a"}]})");
  // Only 12 bytes of the body are sent, so the response begins normally and the failure appears
  // when the body is read.
  cut_arabic.send_only = 12;
  Response cut_translation = Response::json(R"({"translations":[{"verse_key":"1:1","text":"t"}]})");
  cut_translation.send_only = 12;
  const Response good_arabic = Response::json(R"({"verses":[{"verse_key":"1:1","text_uthmani":"a"}]})");
  const Response html = Response::html("<html></html>");
  struct Case {
    Response arabic, translation;
    std::string error_prefix;
    std::size_t requests;  // that reach this server
  };
  // In the first case the Arabic request fails, so the translation is not requested and one
  // request is counted. With a cut Arabic body and an unsendable translation, the translation
  // error wins, which shows the Arabic body is read after both requests are out. With a cut Arabic
  // body and an HTML translation, the Arabic error wins, since its body is read first.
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
    // The refused hop goes to another port and so does not count towards this server's total.
    EXPECT_EQ(server.request_count(), c.requests) << c.error_prefix;
    EXPECT_EQ(server.targets()[0], kUthmaniPath + "7");
  }
}

const std::string kTajweedPath = "/api/v4/quran/verses/uthmani_tajweed?chapter_number=";

// Each key gets the same canned tajweed text, so tests can tell entries apart by key alone. The
// trailing meta object is extra content that the parser has to tolerate.
std::string tajweed_body(std::initializer_list<std::string> keys) {
  std::string out = R"({"verses":[)";
  bool first = true;
  for (const auto& k : keys) {
    // A comma goes before each entry but the first, which keeps the array valid for any number of
    // keys, including none.
    if (!first) out += ",";
    first = false;
    out += vt::test::tajweed_verse(k);
  }
  return out + R"(],"meta":{"filters":{"chapter_number":"1"}}})";
}

// Gives the expected output form of one verse. The backslashes are literal inside the raw string
// because the comparison is with serialised JSON, where quotes within the markup are escaped.
std::string tajweed_json(const std::string& key) {
  return R"({"verse_key":")" + key +
         R"(","text_uthmani_tajweed":"بِسْمِ <tajweed class=\"ham_wasl\">ٱ</tajweed>للَّهِ<span class=\"end\">١</span>"})";
}

// The list is returned as received: 1:1 appears twice, and 9:9 stays although chapter 1 was
// requested.
TEST(Tajweed, ChapterAsListed) {
  FakeServer server(vt::test::routes({{kTajweedPath + "1", Response::json(tajweed_body({"1:1", "1:2", "1:1", "9:9"}))},
                                      {kTajweedPath + "0", Response::json(tajweed_body({"0:1"}), 404, "Not Found")}}));
  auto ep = vt::test::service_endpoints(server);
  auto r = get_verses_tajweed(ep, 1);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(json::to_json(*r), "[" + tajweed_json("1:1") + "," + tajweed_json("1:2") + "," + tajweed_json("1:1") + "," +
                                   tajweed_json("9:9") + "]");
  // Checked on the field itself, without JSON escaping, to show that the markup in the text is
  // neither stripped nor altered.
  EXPECT_EQ((*r)[0].text_uthmani_tajweed, vt::test::kTajweedText);
  // Chapter 0 is answered with a 404 status but usable content, and that content is accepted.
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
  // Here the verses field is required: a missing or null one is a decoding error, whereas an empty
  // array parses and is then reported as no verses. Each verse must also have non-null text, and
  // one bad verse fails the whole chapter.
  std::vector<Case> cases = {
      {Response::json(R"({"verses":[]})"), "No tajweed verses returned"},
      {Response::json(R"({"meta":{}})"), "Failed to parse tajweed verses: error decoding response body"},
      {Response::json(R"({"verses":null})"), "Failed to parse tajweed verses: error decoding response body"},
      {Response::json(R"({"verses":[{"verse_key":"1:1"}]})"),
       "Failed to parse tajweed verses: error decoding response body"},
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
  // The set is captured by value because the handler is still in use after this function's
  // parameter is gone.
  return [failing](const Request& r) {
    if (r.target.rfind(kTajweedPath, 0) != 0) return Response::not_found();
    // What follows the prefix is the chapter number as text, so a target ending in "=114" gives
    // "114".
    std::string n = r.target.substr(kTajweedPath.size());
    if (failing.count(n)) return Response::html("<html>502</html>", 502, "Bad Gateway");
    // Verse 2 is listed a second time so that tests can see whether a repeated entry in the answer
    // is kept.
    return Response::json(tajweed_body({n + ":1", n + ":2", n + ":3", n, n + ":2"}));
  };
}

std::vector<std::string> keys_of(const std::vector<TajweedVerse>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.verse_key);
  return out;
}

// A key's chapter is the number before the colon. Each chapter is fetched once however many keys
// name it, and its verses are then filtered by the exact keys requested. Results follow chapter
// number and the order within the chapter's answer, not the order of the request.
TEST(TajweedBatch, KeysChaptersAndOrder) {
  struct Case {
    std::vector<std::string> keys;
    std::set<std::string> chapters_asked;
    std::vector<std::string> result;
  };
  // Keys without a valid 32-bit chapter number are skipped silently, 4294967296 being one too
  // large. "+2:3" and "02:3" do lead to chapter 2, but no listed key is spelled that way, so
  // nothing matches. Asking for 2:2 once returns it twice, because the answer lists it twice,
  // while asking for 2:3 twice returns it once. Chapters 3, 10 and 114 come in numeric order; as
  // text, 3 would come last.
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
    // A set is used because the chapter requests may arrive in any order.
    std::set<std::string> asked;
    for (const auto& t : server.targets()) asked.insert(t.substr(kTajweedPath.size()));
    EXPECT_EQ(asked, c.chapters_asked) << ::testing::PrintToString(c.keys);
    // The set hides repeats, so the count is needed to prove that no chapter was fetched twice.
    EXPECT_EQ(server.request_count(), c.chapters_asked.size());
  }
}

// The batch leaves out a chapter it cannot use and still succeeds, unlike the single-chapter call,
// which reports an error for such answers.
TEST(TajweedBatch, FailedChaptersContributeNothing) {
  FakeServer server([](const Request& r) {
    const std::string n = r.target.substr(kTajweedPath.size());
    // Chapters 3 to 6 fail in four ways: an empty list, a verse without text, a body cut short and
    // a page that is not JSON.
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
  EXPECT_EQ(keys_of(*r), std::vector<std::string>{"2:1"});
  // Even when every requested chapter fails, the result is an empty list and not an error.
  auto none = get_verses_tajweed_batch(vt::test::service_endpoints(server), {"3:1", "6:1"});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(json::to_json(*none), "[]");

  vt::Endpoints gone;
  {
    FakeServer closed;
    gone.scripture = closed.base_url();
  }
  // A refused connection is treated like any other failed chapter, so the caller cannot tell it
  // from a batch with no matches.
  auto refused = get_verses_tajweed_batch(gone, {"1:1"});
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->empty());
}

TEST(TajweedBatch, AllChapterRequestsAreInFlightTogether) {
  // Built before its handler because the handler calls back into the server to wait for the other
  // requests.
  FakeServer server;
  // Atomic because the handlers for the three chapters run at the same time.
  std::atomic<int> saw_all{0};
  server.set_handler([&](const Request& r) {
    // Hold every answer until all three requests have arrived; answer the
    // lowest chapter last.
    if (server.wait_for_requests(3, std::chrono::seconds(10))) ++saw_all;
    const std::string n = r.target.substr(kTajweedPath.size());
    // The delay makes chapter 1 finish after the others, so a result ordered by completion would
    // put it last and fail the final check.
    if (n == "1") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Response::json(tajweed_body({n + ":1", n + ":2"}));
  });
  // Four keys name three chapters, which is why the handlers wait for three requests.
  auto r = get_verses_tajweed_batch(vt::test::service_endpoints(server), {"3:2", "1:1", "2:2", "3:1"});
  ASSERT_TRUE(r.has_value());
  // If chapters were fetched one after another, the first handler would wait out its ten seconds
  // without being counted, and the total would stay below 3.
  EXPECT_EQ(saw_all.load(), 3);
  // 3:1 comes before 3:2 although it was requested later, and the listed but unrequested 1:2 and
  // 2:1 are filtered out.
  EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"1:1", "2:2", "3:1", "3:2"}));
}

// --- word-by-word audio ----------------------------------------------------

std::string words_path(int chapter, int page) {
  // Asks for words and leaves out the translation and field parameters, so routes built with
  // listing_path do not match these requests.
  return "/api/v4/verses/by_chapter/" + std::to_string(chapter) +
         "?words=true&per_page=50&page=" + std::to_string(page);
}

struct WordCase {
  std::string word_json;
  std::string expected_url;
};

// A non-empty url inside audio is used exactly as given, even when relative or without a scheme.
// Otherwise the address is built from chapter, verse and word position, each padded to three
// digits, as in 002_255_001.
TEST(WordsAudio, AddressOfEachWord) {
  // The audio_url directly on the first word is not consulted; only the audio member counts. Words
  // and audio may also be arrays read by position, so the url is the first item of the seventh
  // word's audio. The tenth word has no id and still becomes 010, since the position is its place
  // in the list.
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
  const std::string body =
      R"({"verses":[{"id":262,"verse_key":"2:255","words":[)" + list + R"(]}],"pagination":{"next_page":null}})";
  FakeServer server(vt::test::routes({{words_path(2, 1), Response::json(body)}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(server), 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  // One entry per word is expected, so words marked "end" are not filtered out.
  ASSERT_EQ(r->size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ((*r)[i].verse_key, "2:255");
    EXPECT_EQ((*r)[i].word_position, i + 1);
    EXPECT_EQ((*r)[i].audio_url, words[i].expected_url) << words[i].word_json;
  }
  EXPECT_EQ(json::to_json((*r)[4]), R"({"verse_key":"2:255","word_position":5,"audio_url":"wbw/002_255_005.mp3"})");
}

// The verse number is the part between the first and second colon, so "2:3:4" gives 3. If it is
// missing or does not fit in 32 bits, 1 is used instead: "2:4294967296" gives 001, while
// "2:4294967295" is kept in full. The chapter comes from the call and not from the key, so "3:7"
// still gives 002_007.
TEST(WordsAudio, VerseNumbersOfKeys) {
  struct Case {
    std::string key;
    std::string file;  // for word 1 of chapter 2
  };
  std::vector<Case> cases = {
      {"2:255", "002_255_001"},        {"7", "002_001_001"},
      {"2:", "002_001_001"},           {"2:x", "002_001_001"},
      {"2:4294967296", "002_001_001"}, {"2:4294967295", "002_4294967295_001"},
      {"2:+7", "002_007_001"},         {"2:3:4", "002_003_001"},
      {"3:7", "002_007_001"},          {"", "002_001_001"},
      {"2: 7", "002_001_001"},         {"2:0", "002_000_001"},
  };
  std::string verses;
  for (const auto& c : cases)
    verses += (verses.empty() ? "" : ",") + std::string(R"({"verse_key":")") + c.key + R"(","words":[{"id":1}]})";
  // None of these four verses may add an entry: the first has words but no key, and the others
  // have a key but no words. An empty key, by contrast, is among the cases that do count.
  verses +=
      R"(,{"words":[{"id":1},{"id":2}]},{"verse_key":"2:9"},{"verse_key":"2:10","words":[]},{"verse_key":"2:11","words":null})";
  FakeServer server(vt::test::routes({{words_path(2, 1), Response::json(R"({"verses":[)" + verses + "]}")}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(server), 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  // The size must match before indexing; it also proves that the four extra verses added nothing.
  ASSERT_EQ(r->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ((*r)[i].verse_key, cases[i].key);
    EXPECT_EQ((*r)[i].audio_url, "https://words.invalid/wbw/" + cases[i].file + ".mp3") << cases[i].key;
  }
}

// Three digits is a minimum width, so chapter 1000 keeps its four digits in the file name.
TEST(WordsAudio, NumbersArePaddedNeverCut) {
  FakeServer server(vt::test::routes(
      {{words_path(1000, 1), Response::json(R"({"verses":[{"verse_key":"1000:1","words":[{"id":1}]}]})")}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(server), 1000);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)[0].audio_url, "https://words.invalid/wbw/1000_001_001.mp3");
}

TEST(WordsAudio, PagingAndFailures) {
  const std::string page1 = R"({"verses":[{"verse_key":"2:1","words":[{"id":1}]}],"pagination":{"next_page":3}})";
  const std::string page3 = R"({"pagination":{"next_page":4}})";
  const std::string page4 = R"({"verses":[{"verse_key":"2:2","words":[{"id":2}]}],"pagination":{"next_page":null}})";
  // Page 1 names page 3, and page 3 has no verses field but names page 4, so the walk must follow
  // the names and pass through an empty page.
  FakeServer ok(vt::test::routes({{words_path(2, 1), Response::json(page1)},
                                  {words_path(2, 3), Response::json(page3)},
                                  {words_path(2, 4), Response::json(page4)}}));
  auto r = get_verses_words_audio(vt::test::service_endpoints(ok), 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  // The word's id is 2, yet it is the first word of its verse, so the file name ends in 001.
  EXPECT_EQ((*r)[1].audio_url, "https://words.invalid/wbw/002_002_001.mp3");
  EXPECT_EQ(ok.targets(), (std::vector<std::string>{words_path(2, 1), words_path(2, 3), words_path(2, 4)}));
  EXPECT_EQ(ok.connections(), 1u);

  struct Case {
    std::string page3;
    int status;
    std::string error;
  };
  // Fields are checked for type even where the address does not depend on them: a negative
  // position, a text id or a numeric char_type each fail the page. An empty array is no word, and
  // a verse array with a surplus third item is refused. The last case shows that the status is
  // judged before the body, since "{}" with 200 would be an empty page.
  std::vector<Case> cases = {
      {R"({"verses":[{"verse_key":"2:3","words":[{"position":-1}]}]})", 200,
       "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[{"verse_key":"2:3","words":[{"id":"1"}]}]})", 200,
       "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[{"verse_key":"2:3","words":[{"char_type":5}]}]})", 200,
       "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[{"verse_key":"2:3","words":[[]]}]})", 200,
       "Failed to parse verse words: error decoding response body"},
      {R"({"verses":[["2:3",[],1]]})", 200, "Failed to parse verse words: error decoding response body"},
      {"{}", 404, "Failed to parse verse words: HTTP status client error (404 Not Found) for url ("},
  };
  for (const auto& c : cases) {
    // Page 1 is good each time, so an error here means its word was discarded. The reason text is
    // passed for the 200 cases too, but it matters only for the 404 one.
    FakeServer server(vt::test::routes({{words_path(2, 1), Response::json(page1)},
                                        {words_path(2, 3), Response::json(c.page3, c.status, "Not Found")}}));
    auto e = get_verses_words_audio(vt::test::service_endpoints(server), 2);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().rfind(c.error, 0), 0u) << e.error();
  }

  // The second body has words without a key and a key without words; neither yields an entry, so
  // it ends like the empty object.
  for (const std::string& body :
       {std::string("{}"), std::string(R"({"verses":[{"words":[{"id":1}]},{"verse_key":"2:1"}]})")}) {
    FakeServer empty([&](const Request&) { return Response::json(body); });
    auto n = get_verses_words_audio(vt::test::service_endpoints(empty), 2);
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error(), "No word audio found for chapter");
  }
}

// --- search ------------------------------------------------------------------

const std::string kSearchBody =
    R"({"search":{"query":"mercy","total_results":2,"current_page":1,"total_pages":1,"took":3,"results":[
  {"verse_key":"1:3","verse_id":3,"text":"ٱلرَّحْمَـٰنِ <em>ٱلرَّحِيمِ</em>","highlighted":null,"words":[],"translations":[{"text":"the Most <em>Merciful</em>","resource_id":20,"name":"Dr. Mustafa Khattab, the Clear Quran","language_name":"english"}]},
  {"verse_key":"7:156","text":"وَرَحْمَتِى","translations":[]}
]},"meta":{"x":1}})";

// The query is trimmed of Unicode white space at both ends and then percent-encoded. The page
// defaults to 1 only when absent, so an explicit 0 is sent as 0.
TEST(Search, RequestAddressAndPageDefault) {
  struct Case {
    std::string query;
    std::optional<std::uint32_t> page;
    std::string q;
    std::string page_text;
  };
  // A query made only of white space becomes empty and is still sent. In "a&b=c#d+e f" the
  // reserved characters are escaped and the space becomes %20, not a plus sign, so the server
  // receives them as one value.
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

// The result is the content of the search object without its wrapper or the meta member. Fields
// outside the result type, such as took, verse_id, highlighted and resource_id, are accepted on
// input and do not appear in the output.
TEST(Search, AnswersTheSearchBody) {
  FakeServer server([](const Request&) { return Response::json(kSearchBody); });
  auto r = search_verses(vt::test::service_endpoints(server), "mercy", std::nullopt);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(
      json::to_json(*r),
      R"({"query":"mercy","total_results":2,"current_page":1,"total_pages":1,"results":[)"
      R"({"verse_key":"1:3","text":"ٱلرَّحْمَـٰنِ <em>ٱلرَّحِيمِ</em>","translations":[{"text":"the Most <em>Merciful</em>","name":"Dr. Mustafa Khattab, the Clear Quran","language_name":"english"}]},)"
      R"({"verse_key":"7:156","text":"وَرَحْمَتِى","translations":[]}]})");
}

TEST(Search, Failures) {
  // Left without its closing brace so that a case can either close it, leaving translations out,
  // or first add a null translations field.
  const std::string hit = R"({"verse_key":"1:1","text":"t")";
  // An empty second item means success; "decode" stands for the shared decoding message checked
  // below. Zero hits is a valid answer. total_pages must be a non-negative whole number, so -1 and
  // 2.5 fail, and translations may be neither missing nor null.
  std::vector<std::pair<Response, std::string>> cases = {
      {Response::json(R"({"search":{"query":"q","total_results":0,"current_page":1,"total_pages":0,"results":[]}})"),
       ""},
      {Response::json(R"({"search":{"query":"q","total_results":0,"current_page":1,"total_pages":-1,"results":[]}})"),
       "decode"},
      {Response::json(R"({"search":{"query":"q","total_results":0,"current_page":1,"total_pages":2.5,"results":[]}})"),
       "decode"},
      {Response::json(R"({"search":{"query":"q","total_results":1,"current_page":1,"total_pages":1,"results":[)" + hit +
                      "}]}}"),
       "decode"},
      {Response::json(R"({"search":{"query":"q","total_results":1,"current_page":1,"total_pages":1,"results":[)" + hit +
                      R"(,"translations":null}]}})"),
       "decode"},
      {Response::json(R"({"search":{"query":null,"total_results":0,"current_page":1,"total_pages":0,"results":[]}})"),
       "decode"},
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
  // The address in the message includes page=1, which shows that the default is applied before the
  // request is sent.
  EXPECT_EQ(refused.error(), "Search request failed: error sending request for url (" + gone.scripture +
                                 "/api/v4/search?q=q&language=en&per_page=20&page=1)");
}

// --- fetch_json ----------------------------------------------------------------

TEST(FetchJson, ValuesComeBackOrderedAndExact) {
  struct Case {
    std::string body;
    std::string json;
  };
  // Object keys come back sorted by their bytes, so "B" precedes "a" and "é" comes last, and the
  // later of two equal keys wins. Whole numbers stay exact up to 18446744073709551615 and down to
  // -9223372036854775808; one above the upper limit turns into a floating-point value. A bare null
  // is a valid document.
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
    // Each body is served with a 404 status, so these successes also show that the status is
    // ignored.
    FakeServer server([&](const Request&) { return Response::json(c.body, 404, "Not Found"); });
    auto r = fetch_json(server.base_url() + "/any?x=1");
    ASSERT_TRUE(r.has_value()) << c.body << ": " << r.error();
    EXPECT_EQ(*r, c.json);
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/any?x=1"});
  }
}

TEST(FetchJson, Failures) {
  FakeServer server;
  const std::string base = server.base_url();
  server.set_handler([&](const Request& r) {
    // Nesting is accepted up to 127 levels and refused at 128; this pair of targets pins the limit
    // from both sides.
    if (r.target == "/deep127") return Response::json(std::string(127, '[') + std::string(127, ']'));
    if (r.target == "/deep128") return Response::json(std::string(128, '[') + std::string(128, ']'));
    if (r.target == "/trailing") return Response::json("{} x");
    if (r.target == "/html") return Response::html("<html></html>");
    if (r.target == "/huge") return Response::json("[1e400]");  // no 64-bit float holds it
    if (r.target == "/cut") {
      Response res = Response::json(R"({"a":[1,2,3]})");
      res.send_only = 5;
      return res;
    }
    // The redirect leads to a file address, which the client must refuse to follow.
    if (r.target == "/redirect") {
      Response res = Response::html("", 302, "Found");
      res.headers.emplace_back("Location", "file:///etc/passwd");
      return res;
    }
    // Counterpart to the refused redirect: a relative Location on the same server is followed, and
    // the content at the end of the hop is returned.
    if (r.target == "/hop") {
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
  // The message names the URL only if the text could be parsed as one, so "abc" appears without it
  // and the file address with it. For the refused redirect, the URL named is the one first
  // requested, not its target.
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
