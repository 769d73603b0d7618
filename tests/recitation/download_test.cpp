/*
 * Checks the two commands that fetch a recording into the cache: one reports progress and writes
 * through a .part file, the other reads the whole body first and sends no events. A local server
 * answers from a table that each test fills, and a headless app records replies and events. A
 * progress download goes from address to status check, starting event, directory, partial file and
 * rename, and the tests break that path at each step to see what is left behind. The first tests
 * cover the event payload and its arithmetic without a server.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "core/json_reader.hpp"
#include "core/json_write.hpp"
#include "fake_server.hpp"
#include "files.hpp"
#include "recitation/cache.hpp"
#include "recitation/download.hpp"
#include "recitation/progress.hpp"
#include "shell/dispatch.hpp"
#include "shell/headless_app.hpp"
#include "test_env.hpp"

namespace vt::recitation {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Response;
using testing::DataHomeTest;
namespace fs = std::filesystem;

// The payload is compared as text, so key order and number format count: 50.0 keeps its decimal.
TEST(DownloadProgressPayload, KeysInOrderAndNulls) {
  DownloadProgress p;
  p.chapter_id = 2;
  p.reciter_id = 7001;
  p.downloaded = 5;
  p.total = 10;
  p.percent = 50.0;
  p.bytes_per_second = 1250.5;
  p.status = "downloading";
  EXPECT_EQ(
      progress_json(p),
      R"({"chapter_id":2,"reciter_id":7001,"downloaded":5,"total":10,"percent":50.0,"bytes_per_second":1250.5,"status":"downloading"})");
  p.total.reset();
  p.percent.reset();
  // JSON has no infinity or NaN, so either one is written as null, like a missing rate.
  p.bytes_per_second = std::numeric_limits<double>::infinity();
  EXPECT_EQ(
      progress_json(p),
      R"({"chapter_id":2,"reciter_id":7001,"downloaded":5,"total":null,"percent":null,"bytes_per_second":null,"status":"downloading"})");
  p.bytes_per_second = std::nan("");
  p.percent = 0.0;
  // The largest 64-bit value must come out digit for digit, which it would not if it passed
  // through a double.
  p.downloaded = 18446744073709551615ull;
  EXPECT_EQ(
      progress_json(p),
      R"({"chapter_id":2,"reciter_id":7001,"downloaded":18446744073709551615,"total":null,"percent":0.0,"bytes_per_second":null,"status":"downloading"})");
}

// The page's type of the event names the payload's keys in order, "| null" where a key may have no value.
TEST(DownloadProgressPayload, PageTypeMatchesKeys) {
  // A folder "(site)" does not pass through a compile definition.
  const std::string src = test::read_file(VT_WEB_DIR "/app/(site)/home/types.ts");
  std::smatch block;
  // The body is taken up to the first closing brace, so the interface must not contain a nested
  // one.
  ASSERT_TRUE(std::regex_search(src, block, std::regex(R"(interface DownloadProgress \{([^}]*)\})")))
      << "no DownloadProgress in types.ts";
  const std::string body = block[1].str();
  std::vector<std::pair<std::string, bool>> page;
  // One match for each member: its name, then its type up to the semicolon.
  const std::regex member(R"((\w+): ([^;]*);)");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it)
    page.emplace_back((*it)[1].str(), (*it)[2].str().ends_with("| null"));
  std::vector<std::pair<std::string, bool>> payload;
  DownloadProgress p;
  // Visits the fields in the order the payload writes them. Whether a key may be null is read from
  // the C++ type, not from the values of this default object.
  json::for_each_field(p, [&](std::size_t, std::string_view name, const auto& m) {
    payload.emplace_back(std::string(name), json::is_optional<std::decay_t<decltype(m)>>::value);
  });
  // Fails on a renamed, moved, added or dropped key, and when only one side lets it be null.
  EXPECT_EQ(page, payload);
}

// The order of the operations shows in the last digit, which the page receives unrounded. A total
// of 0 gives 0.0 instead of a division by zero, and an unknown total gives no percentage.
TEST(DownloadProgressPayload, PercentDividesFirst) {
  struct Case {
    std::uint64_t downloaded;
    std::optional<std::uint64_t> total;
    std::optional<double> percent;
  } cases[] = {
      {1, 3, 1.0 / 3.0 * 100.0},  // 33.33333333333333, where 100 / 3 is 33.333333333333336
      {2, 3, 2.0 / 3.0 * 100.0},       {3, 3, 100.0},   {0, 0, 0.0}, {7, 0, 0.0},
      {5, std::nullopt, std::nullopt}, {12, 10, 120.0},  // not clamped
  };
  for (const auto& c : cases) EXPECT_EQ(progress_percent(c.downloaded, c.total), c.percent) << c.downloaded;
  EXPECT_NE(*progress_percent(1, 3), 100.0 / 3.0);
  // No time has passed, so there is no rate; half a second for 100 bytes gives 200 per second.
  EXPECT_EQ(progress_rate(100, 0.0), std::nullopt);
  EXPECT_EQ(progress_rate(100, 0.5), 200.0);
}

// Whole seconds and the remaining nanoseconds are converted apart and then added, as 1 + 0.5 for
// 1,500,000,000. Dividing the full count at once can round differently, which the last two checks
// pin down.
TEST(DownloadProgressPayload, ElapsedIsWholeSecondsPlusNanoseconds) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(elapsed_seconds(nanoseconds(0)), 0.0);
  EXPECT_EQ(elapsed_seconds(nanoseconds(1)), 1e-9);
  EXPECT_EQ(elapsed_seconds(nanoseconds(1'500'000'000)), 1.5);
  // 1 + 95866e-9, one bit above what 1000095866 / 1e9 gives.
  EXPECT_EQ(elapsed_seconds(nanoseconds(1'000'095'866)), 1.0 + 95866 / 1e9);
  EXPECT_NE(elapsed_seconds(nanoseconds(1'000'095'866)), 1000095866 / 1e9);
}

// Replaces the bytes_per_second value with R when it is a positive number.
std::string mask_rate(const std::string& payload) {
  const std::string key = "\"bytes_per_second\":";
  auto at = payload.find(key);
  if (at == std::string::npos) return payload;
  auto from = at + key.size();
  // Relies on status being the key right after the rate.
  auto to = payload.find(",\"status\"", from);
  std::string value = payload.substr(from, to - from);
  if (value == "null") return payload;
  char* end = nullptr;
  double v = std::strtod(value.c_str(), &end);
  // A value that is not a plain positive number stays in the text, so the comparison with R fails
  // and shows it.
  if (*end != '\0' || !(v > 0)) return payload;
  return payload.substr(0, from) + "R" + payload.substr(to);
}

// Builds the exact text of one event. Total, percent and rate are passed as JSON text, so that a
// caller can give null, or the R that mask_rate puts in.
std::string event(std::uint32_t chapter, std::uint32_t reciter, std::uint64_t downloaded, const char* total,
                  const char* percent, const char* rate, const char* status) {
  return "{\"chapter_id\":" + std::to_string(chapter) + ",\"reciter_id\":" + std::to_string(reciter) +
         ",\"downloaded\":" + std::to_string(downloaded) + ",\"total\":" + total + ",\"percent\":" + percent +
         ",\"bytes_per_second\":" + rate + ",\"status\":\"" + status + "\"}";
}

// Connects an app to a local server whose answers are kept in a table by request target.
class Downloads : public DataHomeTest {
 protected:
  void SetUp() override {
    DataHomeTest::SetUp();
    // A target without an entry gets 404, so a test need not set up the missing recordings it asks
    // for. The lock is needed because requests arrive while the test may be changing the table.
    server_.set_handler([this](const test::Request& r) {
      std::lock_guard<std::mutex> l(mu_);
      auto it = files_.find(r.target);
      return it == files_.end() ? Response::not_found() : it->second;
    });
    // Both addresses lead to the same server. Reciters such as 7001 are fetched under /reciters,
    // while reciter 9 is looked up through the scripture service first.
    Endpoints ep;
    ep.scripture = server_.base_url();
    ep.reciters = server_.base_url() + "/reciters";
    // The app can be built only now, once the server's address is known, which is why it is an
    // optional.
    app_.emplace(ep);
  }
  void TearDown() override {
    // The app goes first, while the server it talks to is still running.
    app_.reset();
    server_.stop();
    DataHomeTest::TearDown();
  }

  // Serving a target again replaces its answer, which lets a test fail a download and then let it
  // succeed.
  void serve(const std::string& target, Response r) {
    std::lock_guard<std::mutex> l(mu_);
    files_[target] = std::move(r);
  }
  // piece and delay split the body into timed parts, so that a test can see a download while it is
  // under way.
  static Response audio(std::string body, std::size_t piece = 0, std::chrono::milliseconds delay = 0ms) {
    Response r;
    r.headers.emplace_back("Content-Type", "audio/mpeg");
    r.body = std::move(body);
    r.piece_size = piece;
    r.piece_delay = delay;
    return r;
  }
  std::string url(const std::string& target) const { return server_.base_url() + target; }
  std::string path_json(const std::string& name) const { return json::quote((audio_dir() / name).string()); }

  Reply download(std::uint32_t chapter, std::uint32_t reciter, const char* command = "download_chapter_audio") {
    return app_->invoke(
        command, "{\"chapterId\":" + std::to_string(chapter) + ",\"reciterId\":" + std::to_string(reciter) + "}");
  }
  // Also checks that each recorded event has the download's event name, so a stray event of
  // another kind fails the test.
  std::vector<std::string> payloads() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : app_->events()) {
      EXPECT_EQ(name, "chapter-audio-download-progress");
      out.push_back(mask_rate(payload));
    }
    return out;
  }

  FakeServer server_;
  // Guards files_, which the server's handler reads and serve() changes.
  std::mutex mu_;
  std::map<std::string, Response> files_;
  std::optional<shell::HeadlessApp> app_;
};

TEST_F(Downloads, SlowSmallPiecesGiveOneEventEach) {
  // The gap keeps the three bytes from arriving in one read, which would give fewer events.
  serve("/reciters/7001/001.mp3", audio("abc", 1, 200ms));
  Reply r = download(1, 7001);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, path_json("001_7001.mp3"));
  // The percentages are 1/3 and 2/3 times 100, unrounded. The complete event repeats the final
  // count but has no rate.
  EXPECT_EQ(payloads(), (std::vector<std::string>{
                            event(1, 7001, 0, "3", "0.0", "null", "starting"),
                            event(1, 7001, 1, "3", "33.33333333333333", "R", "downloading"),
                            event(1, 7001, 2, "3", "66.66666666666666", "R", "downloading"),
                            event(1, 7001, 3, "3", "100.0", "R", "downloading"),
                            event(1, 7001, 3, "3", "100.0", "null", "complete"),
                        }));
  EXPECT_EQ(read("001_7001.mp3"), "abc");
  // The partial file has become the cache file and is no longer listed.
  EXPECT_EQ(names(), (std::vector<std::string>{"001_7001.mp3"}));
  EXPECT_EQ(server_.targets(), (std::vector<std::string>{"/reciters/7001/001.mp3"}));
}

TEST_F(Downloads, CountAsRunningUntilTheyEnd) {
  // Atomic because the handler that counts does not run in the test's own flow.
  std::atomic<int> running_at_request{0};
  server_.set_handler([&](const test::Request& r) {
    if (chapter_downloads_running()) ++running_at_request;
    return r.target == "/reciters/7001/001.mp3" ? audio("abc") : Response::not_found();
  });
  for (const char* command : {"download_chapter_audio", "cache_chapter_audio"}) {
    EXPECT_FALSE(chapter_downloads_running()) << command;
    Reply r = download(1, 7001, command);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(chapter_downloads_running()) << command;
  }
  EXPECT_FALSE(download(2, 7001).has_value());  // a failed one ends as well
  EXPECT_FALSE(chapter_downloads_running());
  // Two successful downloads and the failed one each reached the server while counted as running.
  EXPECT_EQ(running_at_request, 3);
}

// Without an announced length, the total is null throughout and the percentage is unknown while
// data arrives. The first and last events still carry 0.0 and 100.0. A chunked body and one ended
// by closing the connection must look alike.
TEST_F(Downloads, WithoutALength) {
  for (bool chunked : {false, true}) {
    Response res = audio("abcd", 2, 200ms);
    (chunked ? res.chunked : res.close_delimited) = true;
    serve("/reciters/7002/114.mp3", res);
    Reply r = download(114, 7002);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(read("114_7002.mp3"), "abcd");
  }
  const std::vector<std::string> one = {
      event(114, 7002, 0, "null", "0.0", "null", "starting"),
      event(114, 7002, 2, "null", "null", "R", "downloading"),
      event(114, 7002, 4, "null", "null", "R", "downloading"),
      event(114, 7002, 4, "null", "100.0", "null", "complete"),
  };
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(payloads(), both);
}

// An empty body has no downloading event. The complete event says 100.0 although the plain
// calculation for 0 of 0 gives 0.0, and an empty file is kept as the recording.
TEST_F(Downloads, LengthZeroAndNoContent) {
  serve("/reciters/7003/002.mp3", audio(""));
  Response none = audio("");  // announced with length 0 by the server
  none.status = 204;
  none.reason = "No Content";
  serve("/reciters/7003/003.mp3", none);
  ASSERT_TRUE(download(2, 7003).has_value());
  ASSERT_TRUE(download(3, 7003).has_value());
  EXPECT_EQ(payloads(), (std::vector<std::string>{
                            event(2, 7003, 0, "0", "0.0", "null", "starting"),
                            event(2, 7003, 0, "0", "100.0", "null", "complete"),
                            event(3, 7003, 0, "0", "0.0", "null", "starting"),
                            event(3, 7003, 0, "0", "100.0", "null", "complete"),
                        }));
  EXPECT_EQ(names(), (std::vector<std::string>{"002_7003.mp3", "003_7003.mp3"}));
  EXPECT_EQ(fs::file_size(audio_dir() / "002_7003.mp3"), 0u);
}

TEST_F(Downloads, ErrorStatusSendsNoEventAndCreatesNothing) {
  serve("/reciters/7004/005.mp3", Response::html("<h1>busy</h1>", 500, "Internal Server Error"));
  Response teapot = Response::html("no", 418, "");
  serve("/reciters/7004/006.mp3", teapot);
  // The server's own wording, here with an invalid byte, must not reach the message. The text
  // comes from the status code, as it does for 418 with no reason sent.
  serve("/reciters/7004/007.mp3", Response::html("nein", 404, "Nicht\xFF gefunden"));
  struct Case {
    std::uint32_t chapter;
    std::string download_error, cache_error;
  } cases[] = {
      {4,
       "Audio download returned an error: HTTP status client error (404 Not Found) for url (" +
           url("/reciters/7004/004.mp3") + ")",
       "Audio fetch error: HTTP status client error (404 Not Found) for url (" + url("/reciters/7004/004.mp3") + ")"},
      {5,
       "Audio download returned an error: HTTP status server error (500 Internal Server Error) for url (" +
           url("/reciters/7004/005.mp3") + ")",
       "Audio fetch error: HTTP status server error (500 Internal Server Error) for url (" +
           url("/reciters/7004/005.mp3") + ")"},
      {6,
       "Audio download returned an error: HTTP status client error (418 I'm a teapot) for url (" +
           url("/reciters/7004/006.mp3") + ")",
       "Audio fetch error: HTTP status client error (418 I'm a teapot) for url (" + url("/reciters/7004/006.mp3") +
           ")"},
      {7,
       "Audio download returned an error: HTTP status client error (404 Not Found) for url (" +
           url("/reciters/7004/007.mp3") + ")",
       "Audio fetch error: HTTP status client error (404 Not Found) for url (" + url("/reciters/7004/007.mp3") + ")"},
  };
  // Both commands meet the same failing address and differ only in the words before the status.
  for (const auto& c : cases) {
    Reply d = download(c.chapter, 7004);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error(), c.download_error);
    Reply k = download(c.chapter, 7004, "cache_chapter_audio");
    ASSERT_FALSE(k.has_value());
    EXPECT_EQ(k.error(), c.cache_error);
  }
  // The status is checked before the starting event and before the directory is made, so a refused
  // download leaves no trace.
  EXPECT_TRUE(app_->events().empty());
  EXPECT_FALSE(fs::exists(data_dir()));
}

// The lookup answers with a path that has no host, so no request can be built from it.
TEST_F(Downloads, UnusableAddressFailsBeforeAnyEvent) {
  // A service reciter whose lookup names a relative path.
  serve("/api/v4/chapter_recitations/9/1", Response::json(R"({"audio_file":{"audio_url":"Alafasy/001.mp3"}})"));
  // The lookup succeeds but holds no address, which is reported apart from a bad one.
  serve("/api/v4/chapter_recitations/9/2", Response::json(R"({"audio_file":{}})"));
  EXPECT_EQ(download(1, 9).error(), "Failed to start audio download: builder error");
  EXPECT_EQ(download(1, 9, "cache_chapter_audio").error(), "Failed to fetch audio: builder error");
  EXPECT_EQ(download(2, 9).error(), "Missing audio URL in response");
  EXPECT_EQ(download(2, 9, "cache_chapter_audio").error(), "Missing audio URL in response");
  EXPECT_TRUE(app_->events().empty());
  EXPECT_FALSE(fs::exists(data_dir()));
}

// The address comes from the service's answer, but the file is still named by chapter and reciter,
// whatever the address looks like.
TEST_F(Downloads, ServiceReciterAddressIsLookedUpFirst) {
  serve("/api/v4/chapter_recitations/9/3",
        Response::json(R"({"audio_file":{"audio_url":")" + url("/files/9/003.mp3") + R"("}})"));
  serve("/files/9/003.mp3", audio("xyz"));
  Reply r = download(3, 9);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, path_json("003_9.mp3"));
  EXPECT_EQ(read("003_9.mp3"), "xyz");
  EXPECT_EQ(server_.targets(), (std::vector<std::string>{"/api/v4/chapter_recitations/9/3", "/files/9/003.mp3"}));
}

TEST_F(Downloads, CutShortLeavesThePartialFileOnly) {
  Response cut = audio("0123456789", 4, 30ms);
  // Ten bytes are announced and six are sent, in pieces of 4 and 2, before the connection ends.
  cut.send_only = 6;
  serve("/reciters/7005/007.mp3", cut);
  Reply r = download(7, 7005);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed while downloading audio: request or response body error for url (" +
                           url("/reciters/7005/007.mp3") + ")");
  // The two pieces may reach one read on a busy machine: one or two progress events.
  auto events = payloads();
  ASSERT_GE(events.size(), 2u);
  ASSERT_LE(events.size(), 3u);
  EXPECT_EQ(events.front(), event(7, 7005, 0, "10", "0.0", "null", "starting"));
  // 6 of 10 is 60.0. There is no complete event after it, so the page learns of the failure from
  // the reply.
  EXPECT_EQ(events.back(), event(7, 7005, 6, "10", "60.0", "R", "downloading"));
  EXPECT_EQ(names(), (std::vector<std::string>{"007_7005.mp3.part"}));
  EXPECT_EQ(read("007_7005.mp3.part"), "012345");
  // To the cache commands this recording does not exist, although six of its bytes are on disk.
  EXPECT_EQ(app_->invoke("get_bulk_chapter_audio_status", R"({"reciterId":7005})").value(), "[]");
  EXPECT_EQ(app_->invoke("get_downloaded_chapter_reciters", R"({"chapterId":7})").value(), "[]");
  EXPECT_EQ(app_->invoke("get_chapter_audio_path", R"({"chapterId":7,"reciterId":7005})").value(), "null");

  // The next download of the pair starts its partial file afresh.
  serve("/reciters/7005/007.mp3", audio("ab"));
  // The new body is shorter than the six bytes left over, so old data would show at the end if the
  // partial file were not emptied.
  ASSERT_TRUE(download(7, 7005).has_value());
  EXPECT_EQ(names(), (std::vector<std::string>{"007_7005.mp3"}));
  EXPECT_EQ(read("007_7005.mp3"), "ab");
}

// Until the new recording is whole, the older one stays readable under its name.
TEST_F(Downloads, ReplacesAnOlderFileOnlyAtTheEnd) {
  write("008_7006.mp3", "old recording");
  serve("/reciters/7006/008.mp3", audio("new!", 2, 250ms));
  std::vector<std::string> seen_during;
  app_->on_event = [&](const std::string&, const std::string& payload) {
    // Keeps only the first look, taken when the first piece of two bytes is in. That piece must
    // already be readable in the partial file when the event is sent.
    if (payload.find("\"downloading\"") != std::string::npos && seen_during.empty())
      seen_during = {read("008_7006.mp3"), read("008_7006.mp3.part")};
  };
  ASSERT_TRUE(download(8, 7006).has_value());
  EXPECT_EQ(seen_during, (std::vector<std::string>{"old recording", "ne"}));
  EXPECT_EQ(read("008_7006.mp3"), "new!");
  EXPECT_EQ(names(), (std::vector<std::string>{"008_7006.mp3"}));
}

// A plain file holds the directory's name, so making the directory fails. The starting event is
// already out by then, and no complete event follows.
TEST_F(Downloads, CacheDirectoryThatCannotBeMade) {
  fs::create_directories(data_dir());
  std::ofstream(audio_dir()) << "a file where the directory belongs";
  serve("/reciters/7007/009.mp3", audio("abc"));
  EXPECT_EQ(download(9, 7007).error(), "File exists (os error 17)");
  EXPECT_EQ(payloads(), (std::vector<std::string>{event(9, 7007, 0, "3", "0.0", "null", "starting")}));
  EXPECT_EQ(download(9, 7007, "cache_chapter_audio").error(), "File exists (os error 17)");
}

// The data directory is looked up after the answer has come in, so this failure too appears after
// the starting event.
TEST_F(Downloads, UnknownDataDirectoryAfterTheStartingEvent) {
  testing::NoDataHome none;
  serve("/reciters/7007/010.mp3", audio("abc"));
  EXPECT_EQ(download(10, 7007).error(), "unknown path");
  EXPECT_EQ(payloads(), (std::vector<std::string>{event(10, 7007, 0, "3", "0.0", "null", "starting")}));
  EXPECT_EQ(download(10, 7007, "cache_chapter_audio").error(), "unknown path");
}

// For chapter 11 only the final rename fails, and the whole body stays in the partial file. For
// chapter 12 the partial name itself is taken, so the failure comes earlier, with another message.
TEST_F(Downloads, DirectoryUnderTheCacheNameFailsTheRename) {
  fs::create_directories(audio_dir() / "011_7007.mp3");
  fs::create_directories(audio_dir() / "012_7007.mp3.part");
  serve("/reciters/7007/011.mp3", audio("abc"));
  serve("/reciters/7007/012.mp3", audio("abc"));
  EXPECT_EQ(download(11, 7007).error(), "Failed to finish audio file: Is a directory (os error 21)");
  EXPECT_EQ(read("011_7007.mp3.part"), "abc");
  EXPECT_EQ(download(12, 7007).error(), "Failed to create audio file: Is a directory (os error 21)");
  EXPECT_EQ(download(11, 7007, "cache_chapter_audio").error(),
            "Failed to write audio file: Is a directory (os error 21)");
  // The whole-file command removes its temporary file when the rename fails, unlike the progress
  // download.
  EXPECT_FALSE(fs::exists(audio_dir() / staging_file_name(11, 7007)));
}

// Links and other entries under the temporary or the cache name: nothing is
// written through a link, and a left-over regular file is replaced without
// touching another name of it.
TEST_F(Downloads, TemporaryAndCacheNamesAreNeverFollowed) {
  // Where the obstacle is placed: under one of the two temporary names or under the final one.
  enum class At { Partial, Staging, Cache };
  enum class Entry { Symlink, DanglingSymlink, HardLink, Fifo };
  struct Case {
    const char* name;
    const char* command;
    At at;
    Entry entry;
    std::string error;  // empty: the call succeeds
  };
  // The system's answer when a file is opened with an instruction not to follow a link. The same
  // text is expected for a refused rename onto a link.
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  // Links and pipes are refused, but a hard link is an ordinary file and is replaced. Replaced
  // must mean a new file under that name: writing into the old one would also change outside.txt.
  const std::vector<Case> cases = {
      {"link at the partial name", "download_chapter_audio", At::Partial, Entry::Symlink,
       "Failed to create audio file: " + loop},
      {"dangling link at the partial name", "download_chapter_audio", At::Partial, Entry::DanglingSymlink,
       "Failed to create audio file: " + loop},
      {"hard link at the partial name", "download_chapter_audio", At::Partial, Entry::HardLink, ""},
      {"fifo at the partial name", "download_chapter_audio", At::Partial, Entry::Fifo,
       "Failed to create audio file: File exists (os error 17)"},
      {"link at the cache name", "download_chapter_audio", At::Cache, Entry::Symlink,
       "Failed to finish audio file: " + loop},
      {"fifo at the cache name", "download_chapter_audio", At::Cache, Entry::Fifo,
       "Failed to finish audio file: File exists (os error 17)"},
      {"link at the staging name", "cache_chapter_audio", At::Staging, Entry::Symlink,
       "Failed to write audio file: " + loop},
      {"hard link at the staging name", "cache_chapter_audio", At::Staging, Entry::HardLink, ""},
      {"link at the cache name, whole fetch", "cache_chapter_audio", At::Cache, Entry::DanglingSymlink,
       "Failed to write audio file: " + loop},
      {"hard link at the cache name, whole fetch", "cache_chapter_audio", At::Cache, Entry::HardLink, ""},
  };
  const fs::path outside = root_ / "outside.txt";
  std::uint32_t chapter = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new chapter for each case, 21 and up, so no two cases share an address or a name. Two
    // digits are assumed where the address is built with a single leading zero.
    ++chapter;
    // Removes the previous entry first. Otherwise the next line that writes outside.txt could
    // still share the file with a hard link in the cache.
    fs::remove_all(audio_dir());
    fs::create_directories(audio_dir());
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << "precious";
    serve("/reciters/7007/0" + std::to_string(chapter) + ".mp3", audio("recitation"));
    const std::string name = c.at == At::Partial   ? partial_file_name(chapter, 7007)
                             : c.at == At::Staging ? staging_file_name(chapter, 7007)
                                                   : cache_file_name(chapter, 7007);
    const fs::path entry = audio_dir() / name;
    switch (c.entry) {
      case Entry::Symlink: fs::create_symlink(outside, entry); break;
      // Writing through this link would create the missing file, which the check for "nowhere"
      // below would find.
      case Entry::DanglingSymlink: fs::create_symlink(root_ / "nowhere", entry); break;
      case Entry::HardLink: fs::create_hard_link(outside, entry); break;
      // Opening a pipe for writing can block until someone reads it, so it has to be refused and
      // not just opened.
      case Entry::Fifo: ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); break;
    }

    Reply r = download(chapter, 7007, c.command);
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error();
      // The obstacle's name is gone or now holds the new recording, and no temporary file remains.
      EXPECT_EQ(names(), (std::vector<std::string>{cache_file_name(chapter, 7007)}));
      EXPECT_EQ(read(cache_file_name(chapter, 7007)), "recitation");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(audio_dir() / cache_file_name(chapter, 7007))));
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
    // The entry found stays as it was.
    const fs::file_type kind = fs::symlink_status(entry).type();
    // Looked up without following links, so this is the kind of the entry itself and not of what
    // it points to.
    EXPECT_EQ(kind, c.entry == Entry::Fifo ? fs::file_type::fifo : fs::file_type::symlink);
    std::vector<std::string> left{name};
    // A refused rename keeps the whole partial file; the staging file goes.
    if (c.at == At::Cache && std::string(c.command) == "download_chapter_audio") {
      left.push_back(partial_file_name(chapter, 7007));
      EXPECT_EQ(read(partial_file_name(chapter, 7007)), "recitation");
    }
    // names() lists in sorted order, and whether the cache name or the partial name comes first
    // should not have to be known here.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(), left);
  }
}

// The body has 100,003 bytes and arrives in 25 pieces of at most 4096. The word at its end shows
// that the last, shorter piece was written as well.
TEST_F(Downloads, CacheChapterAudioWritesTheWholeFile) {
  write("013_7008.mp3", "older");
  serve("/reciters/7008/013.mp3", audio(std::string(100000, 'x') + "end", 4096, 1ms));
  Reply r = download(13, 7008, "cache_chapter_audio");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, path_json("013_7008.mp3"));
  EXPECT_EQ(read("013_7008.mp3"), std::string(100000, 'x') + "end");
  EXPECT_EQ(names(), (std::vector<std::string>{"013_7008.mp3"}));
  EXPECT_TRUE(app_->events().empty());
}

// The body is read to its end before the cached copy is touched, so a broken transfer costs
// nothing and leaves no partial file, unlike the progress download.
TEST_F(Downloads, CacheChapterAudioCutShortKeepsTheEarlierCopy) {
  write("014_7008.mp3", "older");
  Response cut = audio("0123456789");
  cut.send_only = 4;
  serve("/reciters/7008/014.mp3", cut);
  EXPECT_EQ(
      download(14, 7008, "cache_chapter_audio").error(),
      "Failed to read audio response: request or response body error for url (" + url("/reciters/7008/014.mp3") + ")");
  EXPECT_EQ(read("014_7008.mp3"), "older");
  EXPECT_EQ(names(), (std::vector<std::string>{"014_7008.mp3"}));
}

TEST_F(Downloads, CacheChapterAudioRefusesAnOversizedBody) {
  Response huge = audio("only a little");
  huge.close_delimited = true;  // the length below is the only one sent
  // One byte above the limit, and only announced: the body is a few bytes long. The refusal uses
  // the same message as a broken transfer and comes before the cache directory is made.
  huge.headers.emplace_back("Content-Length", std::to_string(kMaxAudioBodyBytes + 1));
  serve("/reciters/7008/015.mp3", huge);
  EXPECT_EQ(
      download(15, 7008, "cache_chapter_audio").error(),
      "Failed to read audio response: request or response body error for url (" + url("/reciters/7008/015.mp3") + ")");
  EXPECT_FALSE(fs::exists(audio_dir()));
}

// An error page that announces too much must still be reported by its status, which tells the user
// more than a failed read.
TEST_F(Downloads, ErrorStatusComesBeforeTheSizeCap) {
  Response huge = Response::html("<h1>gone</h1>", 404, "Not Found");
  huge.close_delimited = true;
  huge.headers.emplace_back("Content-Length", std::to_string(kMaxAudioBodyBytes + 1));
  serve("/reciters/7008/017.mp3", huge);
  const std::string status = "HTTP status client error (404 Not Found) for url (" + url("/reciters/7008/017.mp3") + ")";
  EXPECT_EQ(download(17, 7008, "cache_chapter_audio").error(), "Audio fetch error: " + status);
  EXPECT_EQ(download(17, 7008).error(), "Audio download returned an error: " + status);
  EXPECT_TRUE(app_->events().empty());
  EXPECT_FALSE(fs::exists(data_dir()));
}

// Arguments are checked before anything else happens, so neither bad call reaches the server. A
// null counts as a wrong type, not as a missing key.
TEST_F(Downloads, ArgumentsAreDecodedChapterFirst) {
  EXPECT_EQ(app_->invoke("download_chapter_audio", "{}").error(),
            "command download_chapter_audio missing required key chapterId");
  EXPECT_EQ(app_->invoke("cache_chapter_audio", R"({"chapterId":1,"reciterId":null})").error(),
            "invalid args `reciterId` for command `cache_chapter_audio`: invalid type: null, expected u32");
  EXPECT_EQ(server_.request_count(), 0u);
}

// Two calls for one chapter and reciter run one after the other: the events
// of the second download start after the first is complete, and the file is
// whole at the end.
TEST_F(Downloads, ConcurrentDownloadsOfOnePairDoNotMix) {
  // Eight pieces with 15 ms between them keep the first download busy long enough for the second
  // call to arrive during it.
  const std::string body(64 * 1024, 'q');
  serve("/reciters/7009/016.mp3", audio(body, 8 * 1024, 15ms));

  for (const char* second : {"download_chapter_audio", "cache_chapter_audio"}) {
    // One slot for each call, empty until its reply comes, so the replies may arrive in either
    // order.
    std::vector<std::optional<Reply>> answers(2);
    int i = 0;
    for (const char* command : {"download_chapter_audio", second}) {
      Call call;
      call.command = command;
      call.args = nlohmann::json::parse(R"({"chapterId":16,"reciterId":7009})");
      // i++ runs when the callback is made, so each callback keeps its own slot number.
      call.respond = [&answers, k = i++](Reply r) { answers[k].emplace(std::move(r)); };
      // Starts the command and returns without its result, so both calls are under way before
      // either is answered. The fixture's download() would wait for the first.
      ASSERT_TRUE(shell::invoke_handler(*app_, std::move(call)));
    }
    // Replies are delivered while the app is pumped. The deadline makes two calls that block each
    // other fail the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((!answers[0] || !answers[1]) && std::chrono::steady_clock::now() < deadline) app_->pump(50ms);
    ASSERT_TRUE(answers[0] && answers[1]) << "downloads did not finish";
    for (auto& a : answers) {
      ASSERT_TRUE(a->has_value()) << a->error();
      EXPECT_EQ(**a, path_json("016_7009.mp3"));
    }
    EXPECT_EQ(read("016_7009.mp3"), body);
    EXPECT_EQ(names(), (std::vector<std::string>{"016_7009.mp3"}));
  }
  // Each download's events are contiguous: "starting" only ever follows
  // nothing or a "complete".
  auto events = payloads();
  ASSERT_FALSE(events.empty());
  // Starting as if a download had just completed lets the very first starting event pass the same
  // check as the later ones.
  std::string previous = "complete";
  int downloads = 0;
  for (const auto& e : events) {
    if (e.find("\"starting\"") != std::string::npos) {
      EXPECT_NE(previous.find("complete"), std::string::npos) << "a download started inside another";
      ++downloads;
    }
    previous = e;
  }
  // Two in the first round and one in the second, because cache_chapter_audio sends no events.
  EXPECT_EQ(downloads, 3);
  // Each of the four calls fetched the recording itself: the one that waited did not take over the
  // other's result.
  EXPECT_EQ(server_.request_count(), 4u);
}

}  // namespace
}  // namespace vt::recitation
