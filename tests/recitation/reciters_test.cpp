/*
 * Exercises the reciter commands through a headless app, and the address helper and built-in
 * reciter table directly. Most command tests start a fake server with canned answers, point the
 * app at it through the endpoints, invoke a command with JSON text and compare the reply or error
 * text. The server is declared before the app, so it is destroyed after it. Built-in reciter ids
 * get an address composed locally, while other ids cause a service request, and the server's
 * request record shows which of the two happened.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "fake_server.hpp"
#include "recitation/reciters.hpp"
#include "shell/headless_app.hpp"

namespace vt::recitation {
namespace {

using test::FakeServer;
using test::Response;

// The .invalid top-level domain is reserved and does not resolve, so this host can appear in
// expected addresses without leading to a real one.
constexpr const char* kWordHost = "https://words.invalid";

// Both bases share one server but differ in path, so a composed built-in address and a service
// request can be told apart. The word host stays fictitious because the tests only compare its
// addresses as text.
Endpoints loopback(const FakeServer& server) {
  Endpoints ep;
  ep.scripture = server.base_url();
  ep.reciters = server.base_url() + "/reciters";
  ep.word_audio = kWordHost;
  return ep;
}

// Two prefixes are rewritten: "//" gains "https:", and "wbw/" gains the word host and a slash.
// Everything else passes through unchanged. The match is case-sensitive and needs the slash, so
// "WBW/001.mp3" and a bare "wbw" stay as they are, as does "/wbw/001.mp3", which does not begin
// with the prefix.
TEST(NormalizeAudioUrl, Table) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"//cdn.example/a/001.mp3", "https://cdn.example/a/001.mp3"},
      {"//", "https://"},
      {"wbw/001_001_001.mp3", std::string(kWordHost) + "/wbw/001_001_001.mp3"},
      {"wbw/", std::string(kWordHost) + "/wbw/"},
      {"/wbw/001.mp3", "/wbw/001.mp3"},
      {"WBW/001.mp3", "WBW/001.mp3"},
      {"wbw", "wbw"},
      {"/", "/"},
      {"https://host/x.mp3", "https://host/x.mp3"},
      {"Alafasy/mp3/001.mp3", "Alafasy/mp3/001.mp3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_audio_url(c.in, kWordHost), c.out) << c.in;
}

TEST(BuiltinReciters, TenFoldersOfOneHost) {
  std::set<std::string> hosts, bases;
  for (std::size_t i = 0; i < BUILTIN_RECITERS.size(); ++i) {
    const auto& r = BUILTIN_RECITERS[i];
    // Ids run without gaps from 7001 in table order, so index 9 holds 7010.
    EXPECT_EQ(r.id, 7001 + i);
    EXPECT_FALSE(r.name.empty());
    std::string base(r.base);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It must stop the test on failure because the substr(8) below skips exactly these eight
    // characters.
    ASSERT_EQ(base.rfind("https://", 0), 0u) << base;
    // The chapter file is joined with its own slash, so a trailing one here would give a double
    // slash in the address.
    EXPECT_NE(base.back(), '/') << base;
    std::string rest = base.substr(8);
    std::string host = rest.substr(0, rest.find('/'));
    // Without a dot, npos + 1 would wrap to 0 and the whole host would be stored as the domain.
    ASSERT_NE(host.find('.'), std::string::npos);
    hosts.insert(host.substr(host.find('.') + 1));  // the host without its numbered server label
    EXPECT_GT(rest.size(), host.size() + 1) << "a folder below the host: " << base;
    bases.insert(base);
  }
  // The sets drop duplicates: one domain means a shared host, and ten bases mean that no two
  // reciters use the same folder.
  EXPECT_EQ(hosts.size(), 1u);
  EXPECT_EQ(bases.size(), 10u);
}

TEST(GetChapterAudio, BuiltinAddressesNeedNoRequest) {
  shell::HeadlessApp app;  // the compiled-in addresses; nothing is listening anywhere
  for (const auto& r : BUILTIN_RECITERS) {
    Reply a = app.invoke("get_chapter_audio", R"({"chapterId":1,"reciterId":)" + std::to_string(r.id) + "}");
    ASSERT_TRUE(a.has_value()) << a.error();
    EXPECT_EQ(*a, R"({"audio_url":")" + std::string(r.base) + R"(/001.mp3","is_tolvan":)" +
                      (r.id == 7001 ? "true" : "false") + "}");
  }
}

// Three digits is a minimum width, not a limit: 36 becomes 036, while 1000 keeps all four digits.
// Chapter 0 is answered with 000 too, so this path does not reject numbers outside the real
// chapter range.
TEST(GetChapterAudio, BuiltinChapterNumbersArePadded) {
  FakeServer server;
  shell::HeadlessApp app(loopback(server));
  struct Case {
    std::uint32_t chapter, reciter;
    std::string file;
    bool tolvan;
  } cases[] = {
      {1, 7001, "/7001/001.mp3", true},      {114, 7010, "/7010/114.mp3", false}, {36, 7005, "/7005/036.mp3", false},
      {1000, 7002, "/7002/1000.mp3", false}, {0, 7001, "/7001/000.mp3", true},
  };
  for (const auto& c : cases) {
    Reply a = app.invoke("get_chapter_audio", "{\"chapterId\":" + std::to_string(c.chapter) +
                                                  ",\"reciterId\":" + std::to_string(c.reciter) + "}");
    ASSERT_TRUE(a.has_value()) << a.error();
    EXPECT_EQ(*a, R"({"audio_url":")" + server.base_url() + "/reciters" + c.file + R"(","is_tolvan":)" +
                      (c.tolvan ? "true" : "false") + "}");
  }
  EXPECT_EQ(server.request_count(), 0u);
}

// The outcome follows the body, not the HTTP status: a 404 carrying JSON is parsed and reported as
// a missing address, whereas an HTML page is a parse failure. An empty address string counts as
// present and succeeds, but null does not.
TEST(GetChapterAudio, ServiceLookup) {
  struct Case {
    const char* what;
    Response answer;
    bool ok;
    std::string text;  // the answer or the error
  } cases[] = {
      {"two slashes", Response::json(R"({"audio_file":{"audio_url":"//cdn.example/7/5.mp3","format":"mp3"}})"), true,
       R"({"audio_url":"https://cdn.example/7/5.mp3","is_tolvan":false})"},
      {"word host path", Response::json(R"({"audio_file":{"audio_url":"wbw/005.mp3"}})"), true,
       R"({"audio_url":"https://words.invalid/wbw/005.mp3","is_tolvan":false})"},
      {"absolute", Response::json(R"({"audio_file":{"audio_url":"https://a.example/5.mp3"}})"), true,
       R"({"audio_url":"https://a.example/5.mp3","is_tolvan":false})"},
      {"empty address", Response::json(R"({"audio_file":{"audio_url":""}})"), true,
       R"({"audio_url":"","is_tolvan":false})"},
      {"audio_file null", Response::json(R"({"audio_file":null})"), false, "Missing audio URL in response"},
      {"audio_file missing", Response::json(R"({})"), false, "Missing audio URL in response"},
      {"audio_file empty", Response::json(R"({"audio_file":{}})"), false, "Missing audio URL in response"},
      {"audio_url null", Response::json(R"({"audio_file":{"audio_url":null}})"), false,
       "Missing audio URL in response"},
      {"error status with JSON", Response::json(R"({"status":404,"error":"Not found"})", 404, "Not Found"), false,
       "Missing audio URL in response"},
      {"html page", Response::not_found(), false, "Failed to parse audio response: error decoding response body"},
  };
  for (const auto& c : cases) {
    // A new server for each case starts with an empty request record, which the target comparison
    // below relies on.
    FakeServer server([&](const test::Request&) { return c.answer; });
    shell::HeadlessApp app(loopback(server));
    // 7000 and 7011 sit just outside the built-in range of 7001 to 7010, so they pin both of its
    // edges.
    for (std::uint32_t reciter : {7u, 7000u, 7011u}) {
      Reply a = app.invoke("get_chapter_audio", R"({"chapterId":5,"reciterId":)" + std::to_string(reciter) + "}");
      EXPECT_EQ(a.has_value(), c.ok) << c.what;
      EXPECT_EQ(a.has_value() ? *a : a.error(), c.text) << c.what;
    }
    // Comparing the whole list also proves one request per invocation, in order, with no retry
    // after a failed answer.
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/api/v4/chapter_recitations/7/5", "/api/v4/chapter_recitations/7000/5",
                                        "/api/v4/chapter_recitations/7011/5"}))
        << c.what;
  }
}

TEST(GetChapterAudio, UnreachableServiceAndBadArguments) {
  Endpoints ep;
  {
    FakeServer gone;
    // The address is copied out while the server is alive, then outlives it and refers to a port
    // with no listener.
    ep.scripture = gone.base_url();
  }  // the port is closed now
  shell::HeadlessApp app(ep);
  Reply a = app.invoke("get_chapter_audio", R"({"chapterId":5,"reciterId":7})");
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().rfind("HTTP request failed: error sending request for url (" + ep.scripture +
                                "/api/v4/chapter_recitations/7/5)",
                            0),
            0u)
      << a.error();
  // The missing chapterId is reported although reciterId also has the wrong type. Since the
  // service is unreachable here, getting an argument error instead of an HTTP error shows that
  // arguments are checked before any request.
  EXPECT_EQ(app.invoke("get_chapter_audio", R"({"reciterId":"7"})").error(),
            "command get_chapter_audio missing required key chapterId");
  // A whole-valued float is still refused: the check looks at the JSON number's type, not its
  // value.
  EXPECT_EQ(
      app.invoke("get_chapter_audio", R"({"chapterId":5.0,"reciterId":7})").error(),
      "invalid args `chapterId` for command `get_chapter_audio`: invalid type: floating point `5.0`, expected u32");
}

// The ten built-in entries of a reciter list, checked entry by entry.
void expect_builtin_head(const nlohmann::json& list) {
  // Guards the indexing below. A fatal assertion leaves only this helper, so the calling test
  // continues. The minimum lets the same check serve lists with service entries after the built-in
  // ones.
  ASSERT_GE(list.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    const auto& e = list[i];
    EXPECT_EQ(e["id"], 7001 + i);
    EXPECT_EQ(e["reciter_name"], std::string(BUILTIN_RECITERS[i].name));
    // Comparing the whole object means an additional key would fail as well.
    EXPECT_EQ(e["translated_name"], nlohmann::json({{"name", std::string(BUILTIN_RECITERS[i].name)}}));
    EXPECT_TRUE(e["name"].is_null());
    EXPECT_TRUE(e["style"].is_null());
  }
}

TEST(GetRecitations, BuiltinReciterFirstThenTheServiceList) {
  // The three service entries cover a full object with unknown keys, an object with only an id,
  // and an array whose values are taken by position, id first.
  FakeServer server(test::routes(
      {{"/api/v4/resources/recitations?language=en",
        Response::json(
            R"({"recitations":[)"
            R"({"id":7,"reciter_name":"Mishari","style":"Murattal","translated_name":{"name":"M","language_name":"english"},"extra":true},)"
            R"({"id":7001},)"
            R"([2,null,null]]})")}}));
  shell::HeadlessApp app(loopback(server));
  Reply r = app.invoke("get_recitations");
  ASSERT_TRUE(r.has_value()) << r.error();
  auto list = nlohmann::json::parse(*r);
  // Ten built-in entries plus three from the service. The service's own 7001 is kept, so the lists
  // are joined without removing duplicate ids.
  ASSERT_EQ(list.size(), 13u);
  expect_builtin_head(list);
  // The written form keeps the record's key order and nulls.
  std::string first_builtin = R"([{"id":7001,"reciter_name":")" + std::string(BUILTIN_RECITERS[0].name) +
                              R"(","translated_name":{"name":")" + std::string(BUILTIN_RECITERS[0].name) +
                              R"("},"name":null,"style":null},)";
  // Compared as raw text because the parsed list sorts its keys and would hide their order.
  EXPECT_EQ(r->substr(0, first_builtin.size()), first_builtin);
  // Unknown keys such as extra and language_name are dropped, and absent fields are written as
  // null instead of being omitted.
  const std::string tail =
      R"({"id":7,"reciter_name":"Mishari","translated_name":{"name":"M"},"name":null,"style":"Murattal"},)"
      R"({"id":7001,"reciter_name":null,"translated_name":null,"name":null,"style":null},)"
      R"({"id":2,"reciter_name":null,"translated_name":null,"name":null,"style":null}])";
  EXPECT_EQ(r->substr(r->size() - tail.size()), tail);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("user-agent"), "vantorelle/1.0");
}

TEST(GetRecitations, EmptyServiceListGivesTheBuiltinOnes) {
  FakeServer server([](const test::Request&) { return Response::json(R"({"recitations":[]})"); });
  shell::HeadlessApp app(loopback(server));
  Reply r = app.invoke("get_recitations");
  ASSERT_TRUE(r.has_value()) << r.error();
  auto list = nlohmann::json::parse(*r);
  EXPECT_EQ(list.size(), 10u);
  expect_builtin_head(list);
}

// A failure discards the whole reply, built-in reciters included. One entry without an id is
// enough to reject the list, even when the entry before it is valid.
TEST(GetRecitations, FailuresGiveNoList) {
  struct Case {
    const char* what;
    Response answer;
    std::string error_prefix;
  } cases[] = {
      {"html error page", Response::html("<h1>oops</h1>", 500, "Internal Server Error"),
       "Failed to parse recitations: error decoding response body"},
      {"entry without id", Response::json(R"({"recitations":[{"id":1},{"name":"x"}]})"),
       "Failed to parse recitations: error decoding response body"},
      {"body cut short",
       [] {
         // The lambda runs at once, so a field can be changed inside the table's initializer. The
         // truncated body yields a body error, distinct from the decoding error above, and the
         // expected prefix stops before the address because that differs per server.
         Response r = Response::json(R"({"recitations":[{"id":1},{"id":2}]})");
         r.send_only = 10;
         return r;
       }(),
       "Failed to parse recitations: request or response body error for url ("},
  };
  for (const auto& c : cases) {
    FakeServer server([&](const test::Request&) { return c.answer; });
    shell::HeadlessApp app(loopback(server));
    Reply r = app.invoke("get_recitations");
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << c.what << ": " << r.error();
  }
  Endpoints ep;
  {
    FakeServer gone;
    ep.scripture = gone.base_url();
  }
  shell::HeadlessApp app(ep);
  Reply r = app.invoke("get_recitations");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("HTTP request failed: error sending request for url (", 0), 0u) << r.error();
}

}  // namespace
}  // namespace vt::recitation
