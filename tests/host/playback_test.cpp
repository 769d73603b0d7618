// Recordings of the audio cache played by a page of the real host: without a
// gesture, through the loopback asset address (seek by Range, pause, resume,
// loop), and a stream from a loopback server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_fixture.hpp"
#include "core/glib_owned.hpp"
#include "core/invoke.hpp"
#include "fake_server.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/bridge.hpp"
#include "host/window.hpp"
#include "test_media.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::pump_until;
using vt::testing::run_js;
using vt::testing::test_media;

namespace {

// The page starts the address in its location's hash as soon as it loads, with
// no user gesture, and logs the element's events.
const char* kPlayer =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><audio id=\"a\" preload=\"metadata\"></audio>"
    "<script>"
    "const a = document.getElementById('a');"
    "window.__log = []; window.__wraps = 0; let last = 0;"
    "for (const e of ['playing', 'pause', 'seeked', 'ended', 'error']) a.addEventListener(e, () => __log.push(e));"
    "a.addEventListener('timeupdate', () => { if (a.currentTime + 0.2 < last) __wraps++; last = a.currentTime; });"
    "const src = decodeURIComponent(location.hash.slice(1));"
    "if (src) {"
    "  a.src = src.startsWith('http') ? src : window.__vantorelle.convertFileSrc(src);"
    "  a.play().then(() => { window.__started = 'ok'; }, (e) => { window.__started = e.name; });"
    "}"
    "</script></body></html>";

// Plays audio files in a page of the running application and checks the element's own report of
// what happened. Each test puts a recording in the cache folder or behind a loopback server and
// opens the player page on it. The page starts playback by itself and keeps its log, wrap count
// and start result in globals, which the tests poll through injected script. One application, made
// on first use and never freed, serves all the tests, so a fresh document per recording is what
// keeps their counters apart.
vt::testing::PagesApp& host() {
  static auto* h = new vt::testing::PagesApp(vt::testing::start_pages_app(
      "host-playback", {{"/index.html", "<!doctype html><p>fixture</p>"}, {"/play.html", kPlayer}}));
  return *h;
}

class PlaybackTest : public vt::testing::MainWindowTest {
 protected:
  // The window must exist and its first page must have finished loading before a test navigates.
  // The cache folder is made here because the tests write into it directly.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(find_main_window(host()));
    ASSERT_TRUE(vt::testing::wait_loaded(view, 60s));
    audio = host().root / "data" / "com.vantorelle.app" / "audio";
    std::filesystem::create_directories(audio);
  }

  // Opens the player page on a file of the audio cache (or an http address), as
  // a new document (only the hash would differ: a same-document navigation).
  void open(const std::string& source) {
    // Going through another page first forces play.html to be loaded anew, so its script runs
    // again and the log, wraps and start result begin empty.
    webkit_web_view_load_uri(view, (std::string(vt::host::APP_URL_PREFIX) + "index.html").c_str());
    ASSERT_TRUE(vt::testing::wait_loaded(view, 60s));
    // With no extra characters allowed, slashes, '#' and '%' in the path are escaped too, and the
    // page undoes this with decodeURIComponent.
    vt::GCharPtr escaped(g_uri_escape_string(source.c_str(), nullptr, FALSE));
    std::string uri = std::string(vt::host::APP_URL_PREFIX) + "play.html#" + escaped.get();
    webkit_web_view_load_uri(view, uri.c_str());
    ASSERT_TRUE(vt::testing::wait_loaded(view, 60s));
  }

  std::filesystem::path cached(const std::string& name, const std::string& fixture) {
    auto p = audio / name;
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is handed to the page.
    std::ofstream(p, std::ios::binary) << test_media(fixture);
    return p;
  }

  // A duration that is NaN or infinite is reported as -1, since JSON has no form for either. If
  // the script fails, the test is marked as failed and an empty object comes back.
  json state() {
    auto r = run_js(view,
                    "const a = document.getElementById('a');"
                    "return {started: window.__started ?? null, time: a.currentTime, paused: a.paused, ended: a.ended,"
                    " duration: Number.isFinite(a.duration) ? a.duration : -1, log: __log, wraps: __wraps,"
                    " error: a.error ? a.error.code : 0};");
    EXPECT_TRUE(r.has_value()) << (r.has_value() ? "" : r.error());
    return r.has_value() ? *r : json::object();
  }

  // Waits until the element's time passes t while it plays.
  bool plays_past(double t, std::chrono::milliseconds within = 45s) {
    return pump_until(
        [&] {
          json s = state();
          // The defaults make an empty state count as not playing. A refused play() leaves the
          // error's name in started, so it never equals ok and the wait runs to its limit.
          return s.value("started", json()) == "ok" && !s.value("paused", true) && s.value("time", 0.0) > t;
        },
        within);
  }

  void js(const std::string& body) {
    auto r = run_js(view, body);
    ASSERT_TRUE(r.has_value()) << r.error();
  }

  std::filesystem::path audio;
};

TEST_F(PlaybackTest, StartsWithoutAGestureFromTheAudioCache) {
  open(cached("001_7001.mp3", "silence-30s.mp3").string());
  EXPECT_TRUE(plays_past(0.5)) << state().dump();
  json s = state();
  EXPECT_EQ(s["error"], 0);
  // A second of tolerance allows for a duration that is not exactly 30.
  EXPECT_NEAR(s["duration"].get<double>(), 30.0, 1.0);
}

TEST_F(PlaybackTest, SeeksFarAheadPausesAndResumes) {
  open(cached("002_7001.mp3", "silence-30s.mp3").string());
  ASSERT_TRUE(plays_past(0.2)) << state().dump();

  // Playback has only just passed 0.2 s, so the target lies far ahead, with about 5 s left to play
  // afterwards.
  js("document.getElementById('a').currentTime = 25;");
  EXPECT_TRUE(pump_until([&] { return state()["log"].dump().find("seeked") != std::string::npos; }, 30s));
  EXPECT_TRUE(plays_past(25.2)) << state().dump();

  js("document.getElementById('a').pause();");
  ASSERT_TRUE(pump_until([&] { return state()["paused"] == true; }, 30s));
  // Read only once the element reports paused, so the position has stopped being driven by
  // playback. It must then be exactly equal 600 ms later.
  double held = state()["time"].get<double>();
  vt::testing::pump_for(600ms);
  EXPECT_DOUBLE_EQ(state()["time"].get<double>(), held);

  js("document.getElementById('a').play();");
  // The start result is still ok from the first play(), so the paused flag and the advancing time
  // are what prove the resume. Held at 25.3, for example, the time must pass 25.5.
  EXPECT_TRUE(plays_past(held + 0.2)) << state().dump();
  EXPECT_EQ(state()["error"], 0);
}

TEST_F(PlaybackTest, LoopStartsTheRecordingAgainWithoutEnding) {
  open(cached("003_7001.mp3", "silence-2s.mp3").string());
  ASSERT_TRUE(plays_past(0.1)) << state().dump();
  // Set while the 2 s recording is still in its first pass, so that its end leads back to the
  // start.
  js("document.getElementById('a').loop = true;");
  // The page counts a wrap when the time falls by more than 0.2 s: from 1.9 to 0.1 counts, as 0.1
  // + 0.2 is below 1.9, while a small step back does not.
  EXPECT_TRUE(pump_until([&] { return state()["wraps"].get<int>() >= 1; }, 45s)) << state().dump();
  json s = state();
  EXPECT_EQ(s["paused"], false);
  EXPECT_EQ(s["ended"], false);
  EXPECT_EQ(s["log"].dump().find("ended"), std::string::npos) << s.dump();
}

TEST_F(PlaybackTest, EndsWithTheEndedEventWhenNotLooping) {
  open(cached("004_7001.mp3", "silence-2s.mp3").string());
  // The flag turns before the event's task runs: both are waited for.
  EXPECT_TRUE(pump_until([&] { return state()["ended"] == true; }, 45s)) << state().dump();
  EXPECT_TRUE(pump_until([&] { return state()["log"].dump().find("ended") != std::string::npos; }, 30s))
      << state().dump();
}

TEST_F(PlaybackTest, StreamsFromAServer) {
  const std::string body = test_media("silence-30s.mp3");
  // The handler borrows body, which is declared before the server and so outlives it. Any path
  // gets the whole recording.
  vt::test::FakeServer server([&](const vt::test::Request&) {
    vt::test::Response r;
    r.headers = {{"Content-Type", "audio/mpeg"}};
    r.body = body;
    return r;
  });
  // An address beginning with http is given to the element as it is, without convertFileSrc.
  open(server.base_url() + "/recitations/001.mp3");
  EXPECT_TRUE(plays_past(0.5)) << state().dump();
  // Shows the sound came from the server; the player may ask more than once, so the count is only
  // a lower bound.
  EXPECT_GE(server.request_count(), 1u);
}

}  // namespace
