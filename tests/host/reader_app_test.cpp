// The chapter reader of the real front end in the real host, against a loopback
// scripture service: chapter 1 opened with play=true plays its cached recording
// through the asset address without a gesture, seeks, pauses, loops with repeat
// on, and its end opens chapter 2 with play=true. A reciter chosen while a cached
// chapter plays starts that reciter's file, and the chapter chained after it keeps
// its total time when its details arrive after its start.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "core/invoke.hpp"
#include "fake_server.hpp"
#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/bridge.hpp"
#include "host/window.hpp"
#include "manifest/assets.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "shell/dispatch.hpp"
#include "test_media.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::pump_until;
using vt::testing::run_js;
using vt::testing::test_media;

namespace {

// While set, the chapter list (and so a chapter's details) is answered only after a while.
std::atomic<bool> slow_chapters{false};

// The scripture service's answers the reader needs: the chapter list, the verses
// of any chapter (three each) and no recitations besides the built-in reciters;
// everything else is not found.
vt::test::Response scripture(const vt::test::Request& r) {
  const std::string& t = r.target;
  if (t.rfind("/api/v4/resources/recitations", 0) == 0) return vt::test::Response::json(R"({"recitations": []})");
  if (t.rfind("/api/v4/chapters", 0) == 0) {
    auto res = vt::test::Response::json(vt::testing::numbered_chapter_list([](int) { return 3; }));
    if (slow_chapters) {
      res.piece_size = res.body.size() / 2 + 1;
      res.piece_delay = 3s;
    }
    return res;
  }
  const std::string prefix = "/api/v4/verses/by_chapter/";
  if (t.rfind(prefix, 0) == 0 && t.find("words=false") != std::string::npos) {
    const std::string chapter = t.substr(prefix.size(), t.find('?') - prefix.size());
    json verses = json::array();
    for (int v = 1; v <= 3; ++v)
      verses.push_back({{"verse_key", chapter + ":" + std::to_string(v)},
                        {"text_uthmani", "بِسْمِ ٱللَّهِ ٱلرَّحْمَـٰنِ"},
                        {"translations", json::array({{{"text", "In the name"}}})}});
    return vt::test::Response::json(json{{"verses", verses}, {"pagination", {{"next_page", nullptr}}}}.dump());
  }
  return vt::test::Response::not_found();
}

class ReaderAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = vt::testing::isolate_user_dirs("host-reader");
    server_ = new vt::test::FakeServer(scripture);
    // Chapter 1 of the reciter in effect (7, no settings state here) is in the cache.
    auto audio = root_ / "data" / "com.vantorelle.app" / "audio";
    std::filesystem::create_directories(audio);
    std::ofstream(audio / "001_7.mp3", std::ios::binary) << test_media("silence-2s.mp3");
    // Chapter 3 for reciters 7 and 7002, chapter 4 for 7002.
    for (const char* name : {"003_7.mp3", "003_7002.mp3", "004_7002.mp3"})
      std::ofstream(audio / name, std::ios::binary) << test_media("silence-30s.mp3");
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    auto ctx = vt::manifest::build_context(vt::manifest::embedded_assets());
    ASSERT_TRUE(ctx.has_value()) << ctx.error();
    vt::host::HostOptions opts;
    opts.desktop = vt::platform::desktop_services();
    opts.invoke_handler = vt::shell::invoke_handler;
    opts.endpoints.scripture = server_->base_url();
    opts.endpoints.word_audio = opts.endpoints.prayer = "http://127.0.0.1:9";
    opts.endpoints.reciters = opts.endpoints.azan = "http://127.0.0.1:9";
    auto app = vt::host::Application::create(vt::manifest::host_context(std::move(*ctx)), std::move(opts));
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = std::move(*app).release();
    ASSERT_TRUE(app_->create_start_windows().has_value());
  }

  void SetUp() override {
    ASSERT_TRUE(app_);
    win_ = app_->window("main");
    ASSERT_TRUE(win_);
    view_ = win_->web_view();
    ASSERT_TRUE(vt::testing::wait_loaded(view_, 60s));
    g_signal_connect(view_, "notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer seen) {
                       if (const char* uri = webkit_web_view_get_uri(v))
                         static_cast<std::vector<std::string>*>(seen)->push_back(uri);
                     }),
                     &addresses_);
  }
  void TearDown() override {
    if (view_) g_signal_handlers_disconnect_by_data(view_, &addresses_);
  }

  // Whether the view has shown the app's address (such as "surah/2?play=true") since the test began.
  bool went_to(const std::string& address) {
    const std::string uri = std::string(vt::host::APP_URL_PREFIX) + address;
    return std::find(addresses_.begin(), addresses_.end(), uri) != addresses_.end();
  }

  // The chapter element's state; what a failure prints: readiness, network state, buffered
  // ranges and how many stall nudges and restarts the page gave.
  json audio_state() {
    auto r =
        run_js(view_,
               "const a = document.querySelector('[data-reader] audio');"
               "if (!a) return {at: location.pathname + location.search};"
               "const buffered = [];"
               "for (let i = 0; i < a.buffered.length; i++) buffered.push([a.buffered.start(i), a.buffered.end(i)]);"
               "return {src: a.getAttribute('src') || '', time: a.currentTime, paused: a.paused, loop: a.loop,"
               " ended: a.ended, readyState: a.readyState, networkState: a.networkState, buffered,"
               " nudges: Number(a.dataset.stallNudges || 0), restarts: Number(a.dataset.stallRestarts || 0),"
               " error: a.error ? a.error.code : null,"
               " at: location.pathname + location.search,"
               " bar: !!document.querySelector('[data-player-bar]')};");
    return r.has_value() ? *r : json::object();
  }

  bool playing_past(double t, std::chrono::milliseconds within = 20s) {
    return pump_until(
        [&] {
          json s = audio_state();
          return s.contains("time") && s["paused"] == false && s["time"].get<double>() > t;
        },
        within);
  }

  // The bar's title and total time.
  json bar_text() {
    auto r = run_js(view_,
                    "const q = (s) => document.querySelector(s)?.textContent ?? null;"
                    "return {title: q('[data-track-title]'), total: q('[data-total]')};");
    return r.has_value() ? *r : json::object();
  }

  bool click_selector(const std::string& selector) {
    auto r = run_js(view_, "const b = document.querySelector(" + json(selector).dump() +
                               "); if (!b) return false; b.click(); return true;");
    return r.has_value() && *r == true;
  }

  void click(const std::string& label) {
    auto r = run_js(view_, "const b = document.querySelector('[data-player-bar] button[aria-label=' + JSON.stringify(" +
                               json(label).dump() +
                               ") + ']'); if (!b) throw new Error('no button'); b.click(); return null;");
    ASSERT_TRUE(r.has_value()) << label << ": " << r.error();
  }

  static inline std::filesystem::path root_;
  static inline vt::test::FakeServer* server_ = nullptr;
  static inline vt::host::Application* app_ = nullptr;  // lives for the whole process
  std::shared_ptr<vt::host::HostWindow> win_;
  WebKitWebView* view_ = nullptr;
  std::vector<std::string> addresses_;
};

TEST_F(ReaderAppTest, PlaysOnArrivalSeeksPausesLoopsAndChainsToTheNextChapter) {
  webkit_web_view_load_uri(view_, (std::string(vt::host::APP_URL_PREFIX) + "surah/1?play=true").c_str());
  ASSERT_TRUE(vt::testing::wait_loaded(view_, 60s));

  // Plays from the cached file through the loopback asset address, without a gesture.
  ASSERT_TRUE(playing_past(0.2, 60s)) << audio_state().dump();
  json s = audio_state();
  EXPECT_EQ(s["src"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u) << s.dump();
  EXPECT_NE(s["src"].get<std::string>().find("001_7.mp3"), std::string::npos) << s.dump();
  EXPECT_EQ(s["bar"], true);

  // Repeat on: the recording starts again at its end and the page stays.
  click("Repeat current track");
  ASSERT_TRUE(pump_until([&] { return audio_state()["loop"] == true; }, 5s));
  ASSERT_TRUE(
      run_js(view_, "document.querySelector('[data-reader] audio').currentTime = 1.6; return null;").has_value());
  vt::testing::pump_for(2500ms);
  s = audio_state();
  // The address lost play=true once it was read.
  EXPECT_EQ(s["at"], "/surah/1");
  EXPECT_EQ(s["paused"], false) << s.dump();

  // Pause holds the position; Play resumes.
  click("Pause");
  ASSERT_TRUE(pump_until([&] { return audio_state()["paused"] == true; }, 5s));
  // A pause that meets the loop's wrap settles its position a moment after the event.
  vt::testing::pump_for(300ms);
  const double held = audio_state()["time"].get<double>();
  vt::testing::pump_for(500ms);
  EXPECT_DOUBLE_EQ(audio_state()["time"].get<double>(), held);
  click("Play");
  ASSERT_TRUE(playing_past(held > 1.8 ? 0.0 : held)) << audio_state().dump();

  // How often the page had to get a stalled recording going again (shown with the test's output).
  std::cout << "stall nudges on chapter 1: " << audio_state().value("nudges", -1) << std::endl;

  // Repeat off and a seek near the end: the end opens chapter 2 with play=true.
  click("Repeat current track");
  ASSERT_TRUE(pump_until([&] { return audio_state()["loop"] == false; }, 5s));
  ASSERT_TRUE(
      run_js(view_, "document.querySelector('[data-reader] audio').currentTime = 1.5; return null;").has_value());
  EXPECT_TRUE(pump_until([&] { return went_to("surah/2?play=true"); }, 15s)) << audio_state().dump();
  EXPECT_TRUE(pump_until([&] { return audio_state()["at"] == "/surah/2"; }, 15s)) << audio_state().dump();

  auto error = run_js(view_, "return document.body.innerText.includes('Could not load surah');");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, false);
}

TEST_F(ReaderAppTest, AReciterChosenWhileACachedChapterPlaysStartsItsFileAndTheChainedChapterKeepsItsTotal) {
  slow_chapters = true;
  webkit_web_view_load_uri(view_, (std::string(vt::host::APP_URL_PREFIX) + "surah/3?play=true").c_str());
  ASSERT_TRUE(vt::testing::wait_loaded(view_, 60s));
  ASSERT_TRUE(playing_past(0.3, 60s)) << audio_state().dump();
  EXPECT_NE(audio_state()["src"].get<std::string>().find("003_7.mp3"), std::string::npos) << audio_state().dump();

  ASSERT_TRUE(pump_until([&] { return click_selector("[data-player-bar] button[aria-label='Choose reciter']"); }, 20s));
  ASSERT_TRUE(pump_until([&] { return click_selector("[data-reciter='7002']"); }, 10s));
  ASSERT_TRUE(pump_until(
      [&] {
        json s = audio_state();
        return s.value("src", "").find("003_7002.mp3") != std::string::npos && s["paused"] == false &&
               s["time"].get<double>() > 0.2;
      },
      30s))
      << audio_state().dump();

  // Near its end: the end opens chapter 4, which plays 7002's file; its details arrive after
  // its start and rename the track, and the total time stays that of the recording.
  ASSERT_TRUE(
      run_js(view_,
             "const a = document.querySelector('[data-reader] audio'); a.currentTime = a.duration - 0.5; return null;")
          .has_value());
  ASSERT_TRUE(pump_until([&] { return went_to("surah/4?play=true"); }, 20s)) << audio_state().dump();
  ASSERT_TRUE(playing_past(0.2, 60s)) << audio_state().dump();
  EXPECT_NE(audio_state()["src"].get<std::string>().find("004_7002.mp3"), std::string::npos) << audio_state().dump();
  ASSERT_TRUE(pump_until([&] { return bar_text()["title"] == "4. Chapter 4"; }, 30s)) << bar_text().dump();
  EXPECT_TRUE(pump_until([&] { return bar_text()["total"] == "0:30"; }, 5s)) << bar_text().dump();
  slow_chapters = false;
}

}  // namespace
