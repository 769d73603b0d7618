/*
 * Runs the get_verses_audio and fetch_audio_bytes commands through a headless app against a local
 * fake server. For the first, a test registers page bodies under their exact request targets,
 * invokes the command, and then compares both the reply and the list of targets the server saw.
 * That makes the paging visible: which pages were asked for, in what order and when the walk
 * stopped. For the second, the server's handler shapes the raw response and the test checks the
 * byte list or the error text.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "fake_server.hpp"
#include "recitation/download.hpp"
#include "shell/headless_app.hpp"

namespace vt::recitation {
namespace {

using test::FakeServer;
using test::Response;

// The query is spelled out in the exact parameter order expected from the client, because pages
// are looked up by the whole string.
std::string page_target(std::uint32_t chapter, std::uint32_t reciter, std::uint32_t page) {
  return "/api/v4/verses/by_chapter/" + std::to_string(chapter) + "?audio=" + std::to_string(reciter) +
         "&per_page=50&page=" + std::to_string(page);
}

class VerseAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.set_handler([this](const test::Request& r) {
      // The handler and the test body both use pages_, so either side takes the mutex before
      // touching it.
      std::lock_guard<std::mutex> l(mu_);
      auto it = pages_.find(r.target);
      // A page that was not registered answers 404, so a request for a wrong target shows up as a
      // failed command and not as a hang.
      return it == pages_.end() ? Response::not_found() : it->second;
    });
    Endpoints ep;
    ep.scripture = server_.base_url();
    // The app is built last because it takes the endpoints at construction, and the server's
    // address must be in them by then.
    app_.emplace(ep);
  }
  void page(std::uint32_t n, std::string body, int status = 200, std::string reason = "OK") {
    std::lock_guard<std::mutex> l(mu_);
    // Registering a page again replaces its earlier body, which lets one test run several variants
    // in turn.
    pages_[page_target(2, 7, n)] = Response::json(std::move(body), status, std::move(reason));
  }
  void clear() {
    std::lock_guard<std::mutex> l(mu_);
    pages_.clear();
  }
  Reply run() { return app_->invoke("get_verses_audio", R"({"chapterId":2,"reciterId":7})"); }
  std::vector<std::string> targets_of(std::initializer_list<std::uint32_t> pages) {
    std::vector<std::string> out;
    for (auto p : pages) out.push_back(page_target(2, 7, p));
    return out;
  }

  // Members are destroyed in reverse order, so the app goes first, then the server, and the mutex
  // and map that the handler uses outlive both.
  std::mutex mu_;
  std::map<std::string, Response> pages_;
  FakeServer server_;
  std::optional<shell::HeadlessApp> app_;
};

TEST_F(VerseAudio, FollowsNextPageAndKeepsOrder) {
  // Verses 2:2 (null audio) and 2:3 (no audio key) must vanish from the reply. The address
  // starting with two slashes is passed on as it stands.
  page(1,
       R"({"verses":[{"verse_key":"2:1","audio":{"url":"Alafasy/mp3/002001.mp3","segments":[]}},)"
       R"({"verse_key":"2:2","audio":null},{"verse_key":"2:3"},)"
       R"({"verse_key":"2:4","audio":{"url":"//mirrors/002004.mp3"}}],"pagination":{"next_page":2,"total_pages":2}})");
  // Verse 2:1 comes a second time on this page and is kept: the command appends in page order and
  // does not remove duplicates.
  page(2, R"({"verses":[{"verse_key":"2:1","audio":{"url":"again"}}],"pagination":{"next_page":null}})");
  Reply r = run();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, R"([{"verse_key":"2:1","audio_url":"Alafasy/mp3/002001.mp3"},)"
                R"({"verse_key":"2:4","audio_url":"//mirrors/002004.mp3"},)"
                R"({"verse_key":"2:1","audio_url":"again"}])");
  EXPECT_EQ(server_.targets(), targets_of({1, 2}));
  EXPECT_EQ(server_.requests()[0].header("user-agent"), "vantorelle/1.0");
  EXPECT_EQ(server_.connections(), 1u) << "one client serves every page of the call";
}

TEST_F(VerseAudio, NextPageIsTakenAsNamed) {
  // An empty page does not end the walk, and the next number comes from the service, not from
  // counting up: pages 2 to 4 are not requested.
  page(1, R"({"verses":[],"pagination":{"next_page":5}})");
  page(5, R"({"verses":[{"verse_key":"2:250","audio":{"url":"u"}}]})");
  Reply r = run();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, R"([{"verse_key":"2:250","audio_url":"u"}])");
  EXPECT_EQ(server_.targets(), targets_of({1, 5}));
}

TEST_F(VerseAudio, EndOfTheListing) {
  // Five ways of naming no next page: no pagination, a null one, an empty object, a null
  // next_page, and the positional array form.
  for (const char* tail : {"", R"(,"pagination":null)", R"(,"pagination":{})", R"(,"pagination":{"next_page":null})",
                           R"(,"pagination":[null])"}) {
    page(1, std::string(R"({"verses":[{"verse_key":"2:1","audio":{"url":"u"}}])") + tail + "}");
    Reply r = run();
    ASSERT_TRUE(r.has_value()) << tail << ": " << r.error();
    EXPECT_EQ(*r, R"([{"verse_key":"2:1","audio_url":"u"}])") << tail;
  }
  // One request for each of the five tails, so none of them caused a second page to be fetched.
  EXPECT_EQ(server_.request_count(), 5u);
}

TEST_F(VerseAudio, APageNamedAgainEndsTheListing) {
  page(1, R"({"verses":[{"verse_key":"2:1","audio":{"url":"a"}}],"pagination":{"next_page":2}})");
  // Page 2 points back to page 1. Without a record of visited pages this would loop for ever; here
  // the walk stops and the verses gathered so far are returned as a success.
  page(2, R"({"verses":[{"verse_key":"2:2","audio":{"url":"b"}}],"pagination":{"next_page":1}})");
  Reply r = run();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, R"([{"verse_key":"2:1","audio_url":"a"},{"verse_key":"2:2","audio_url":"b"}])");
  EXPECT_EQ(server_.targets(), targets_of({1, 2}));
}

TEST_F(VerseAudio, NoAudioAnywhere) {
  // Page 1 has verses but no audio, and the walk still goes on to page 2. The error is about the
  // gathered result being empty, not about a single page.
  page(1, R"({"verses":[{"verse_key":"2:1"},{"verse_key":"2:2","audio":null}],"pagination":{"next_page":2}})");
  page(2, R"({"verses":[]})");
  EXPECT_EQ(run().error(), "No verse audio returned");
  clear();
  page(1, R"({"verses":[]})");
  EXPECT_EQ(run().error(), "No verse audio returned");
}

TEST_F(VerseAudio, AFailureOnALaterPageDropsEverything) {
  // The first page yields usable audio, so an error reply shows that verses already gathered are
  // not returned in part.
  const std::string first = R"({"verses":[{"verse_key":"2:1","audio":{"url":"a"}}],"pagination":{"next_page":2}})";
  struct Case {
    const char* what;
    std::string second;
    int status;
    std::string error;
  } cases[] = {
      {"not JSON", "<html>", 200, "Failed to parse verse audio: error decoding response body"},
      {"audio without url", R"({"verses":[{"verse_key":"2:2","audio":{}}]})", 200,
       "Failed to parse verse audio: error decoding response body"},
      {"no verses", R"({"pagination":{"next_page":null}})", 200,
       "Failed to parse verse audio: error decoding response body"},
      {"error status", R"({"verses":[{"verse_key":"2:2","audio":{"url":"b"}}]})", 503,
       "Failed to parse verse audio: HTTP status server error (503 Service Unavailable) for url (" +
           server_.base_url() + page_target(2, 7, 2) + ")"},
  };
  // The error status row carries a well-formed body, so its error shows that the status decides
  // before the body is used.
  for (const auto& c : cases) {
    clear();
    page(1, first);
    page(2, c.second, c.status, c.status == 200 ? "OK" : "Service Unavailable");
    Reply r = run();
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

TEST_F(VerseAudio, UnreachableServiceAndArguments) {
  Endpoints ep;
  {
    // The server lives just for this block. Its address stays in ep after its destruction, which
    // leaves a local port where nobody listens.
    FakeServer gone;
    ep.scripture = gone.base_url();
  }
  shell::HeadlessApp app(ep);
  Reply r = app.invoke("get_verses_audio", R"({"chapterId":2,"reciterId":7})");
  ASSERT_FALSE(r.has_value());
  // A request that cannot be sent has its own prefix, unlike the status and decoding errors above,
  // which share the parse prefix.
  EXPECT_EQ(r.error(),
            "HTTP request failed: error sending request for url (" + ep.scripture + page_target(2, 7, 1) + ")");
  EXPECT_EQ(app.invoke("get_verses_audio", "{}").error(), "command get_verses_audio missing required key chapterId");
}

class FetchAudioBytes : public ::testing::Test {
 protected:
  // Building the arguments with the JSON library escapes the url. The command takes a full
  // address, so the app needs no endpoints.
  Reply fetch(const std::string& url) { return app_.invoke("fetch_audio_bytes", nlohmann::json{{"url", url}}.dump()); }
  FakeServer server_;
  shell::HeadlessApp app_;
};

TEST_F(FetchAudioBytes, BodyAsByteValuesWhateverTheStatus) {
  server_.set_handler([](const test::Request& r) {
    if (r.target == "/empty") return Response::html("");
    if (r.target == "/bytes") {
      Response b;
      // The explicit length is needed because the literal starts with a zero byte; without it the
      // string would be empty.
      b.body = std::string("\x00\x7f\x80\xff", 4);
      b.chunked = true;
      return b;
    }
    return Response::html("<p>gone</p>", 404, "Not Found");
  });
  // The 404 page comes back as its eleven bytes, from 60 for the opening bracket to 62 for the
  // closing one: the status is not turned into an error.
  EXPECT_EQ(fetch(server_.base_url() + "/missing.mp3").value(), "[60,112,62,103,111,110,101,60,47,112,62]");
  EXPECT_EQ(fetch(server_.base_url() + "/empty").value(), "[]");
  EXPECT_EQ(fetch(server_.base_url() + "/bytes").value(), "[0,127,128,255]");
}

TEST_F(FetchAudioBytes, ClientTextsWithoutPrefix) {
  EXPECT_EQ(fetch("file:///etc/passwd").error(), "builder error for url (file:///etc/passwd)");
  // Neither this text nor the empty one parses as an absolute address, so the message has no url
  // to name, unlike the file address above.
  EXPECT_EQ(fetch("abc").error(), "builder error");
  EXPECT_EQ(fetch("").error(), "builder error");

  server_.set_handler([](const test::Request& r) {
    Response res;
    res.body = "0123456789";
    if (r.target == "/cut") {
      res.send_only = 3;
    } else {
      res.close_delimited = true;
      // The declared length is one byte over the limit while the real body has ten bytes, so no
      // huge body has to be sent. The error text is the same as for the cut body.
      res.headers.emplace_back("Content-Length", std::to_string(kMaxAudioBodyBytes + 1));
    }
    return res;
  });
  EXPECT_EQ(fetch(server_.base_url() + "/cut").error(),
            "request or response body error for url (" + server_.base_url() + "/cut)");
  EXPECT_EQ(fetch(server_.base_url() + "/huge").error(),
            "request or response body error for url (" + server_.base_url() + "/huge)");
  EXPECT_EQ(app_.invoke("fetch_audio_bytes", R"({"url":5})").error(),
            "invalid args `url` for command `fetch_audio_bytes`: invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace vt::recitation
