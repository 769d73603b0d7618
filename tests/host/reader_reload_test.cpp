// The chapter reader of the real front end in the real host with its window hidden as the tray
// hides it, and when its page is loaded again (its web process killed, or ended by the host's
// release of a window hidden for 1 s): the end of a recording chains to the next chapter, which
// plays at once; a player closed after a chained start stays closed; the verse in view comes
// back; a start on arrival into a chapter whose verses fail lets the hidden window go. A change
// of route the host makes in a fresh web process lands where it asked.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "fake_server.hpp"
#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/bridge.hpp"
#include "host/window.hpp"
#include "test_media.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::pump_until;
using vt::testing::run_js;
using vt::testing::test_media;

namespace {

// How long the stream address of a chapter takes to come, in ms.
std::atomic<int> stream_address_delay_ms{0};
// The chapter whose verses the service fails, 0 for none.
std::atomic<int> failing_verses{0};

// The scripture service: the chapter list, three verses per chapter (forty for chapter 2), no
// recitations besides the built-in ones, and each chapter's stream for reciter 7 at /audio/<n>.mp3.
vt::test::Response scripture(const std::string& base, const vt::test::Request& r) {
  const std::string& t = r.target;
  if (t.rfind("/api/v4/resources/recitations", 0) == 0) return vt::test::Response::json(R"({"recitations": []})");
  if (t.rfind("/api/v4/chapters", 0) == 0) {
    return vt::test::Response::json(vt::testing::numbered_chapter_list([](int i) { return i == 2 ? 40 : 3; }));
  }
  const std::string verses_at = "/api/v4/verses/by_chapter/";
  if (t.rfind(verses_at, 0) == 0 && t.find("words=false") != std::string::npos) {
    const std::string chapter = t.substr(verses_at.size(), t.find('?') - verses_at.size());
    if (chapter == std::to_string(failing_verses))
      return vt::test::Response::json(R"({"message": "unavailable"})", 503, "Service Unavailable");
    json verses = json::array();
    for (int v = 1; v <= (chapter == "2" ? 40 : 3); ++v)
      verses.push_back({{"verse_key", chapter + ":" + std::to_string(v)},
                        {"text_uthmani", "بِسْمِ ٱللَّهِ ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ"},
                        {"translations", json::array({{{"text", "In the name of God"}}})}});
    return vt::test::Response::json(json{{"verses", verses}, {"pagination", {{"next_page", nullptr}}}}.dump());
  }
  const std::string stream_at = "/api/v4/chapter_recitations/7/";
  if (t.rfind(stream_at, 0) == 0) {
    auto res = vt::test::Response::json(
        json{{"audio_file", {{"audio_url", base + "/audio/" + t.substr(stream_at.size()) + ".mp3"}}}}.dump());
    if (const int delay = stream_address_delay_ms; delay > 0) {
      res.piece_size = res.body.size() / 2 + 1;
      res.piece_delay = std::chrono::milliseconds(delay);
    }
    return res;
  }
  if (t.rfind("/audio/", 0) == 0) {
    vt::test::Response res;
    res.headers = {{"Content-Type", "audio/mpeg"}};
    res.body = test_media("silence-30s.mp3");
    return res;
  }
  return vt::test::Response::not_found();
}

// How the page is loaded again: its web process killed, or ended by the host's release.
enum class Path { Crash, Release };

class ReaderReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = vt::testing::isolate_user_dirs("host-reader-reload");
    // Chapter 1 of the reciter in effect (7) is in the cache.
    const auto audio = root_ / "data" / "com.vantorelle.app" / "audio";
    std::filesystem::create_directories(audio);
    std::ofstream(audio / "001_7.mp3", std::ios::binary) << test_media("silence-30s.mp3");
    server_ = std::make_unique<vt::test::FakeServer>();
    server_->set_handler([base = server_->base_url()](const vt::test::Request& r) { return scripture(base, r); });
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    vt::Endpoints endpoints = vt::testing::closed_endpoints();
    endpoints.scripture = server_->base_url();
    auto app = vt::testing::start_frontend_app(std::move(endpoints), 1s, renew_over_);
    ASSERT_TRUE(app.has_value()) << app.error();
    win_ = (*app)->window("main");
    ASSERT_TRUE(win_);
    view_ = win_->web_view();
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
    vt::testing::record_process_ends(view_, &ends_);
  }
  void TearDown() override {
    if (view_) g_signal_handlers_disconnect_by_data(view_, &ends_);
  }

  void open(const std::string& address) {
    webkit_web_view_load_uri(view_, (std::string(vt::host::APP_URL_PREFIX) + address).c_str());
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
  }

  bool until(const std::string& expr, std::chrono::milliseconds limit = 45s) {
    return vt::testing::js_until(view_, expr, limit);
  }

  std::string address() {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }

  // The chapter element's state and what the window shows.
  json state() {
    auto r = run_js(view_,
                    "const a = document.querySelector('[data-reader] audio');"
                    "return {src: a ? a.getAttribute('src') || '' : null, time: a ? a.currentTime : 0,"
                    " paused: a ? a.paused : true, at: location.pathname + location.search,"
                    " bar: !!document.querySelector('[data-player-bar]'), visibility: document.visibilityState,"
                    " kept: document.documentElement.hasAttribute('data-keep-alive')};");
    return r.has_value() ? *r : json::object();
  }

  // The element plays a source whose address holds `source`, past `t` seconds.
  bool plays(const std::string& source, double t, std::chrono::milliseconds within = 60s) {
    return pump_until(
        [&] {
          json s = state();
          const json src = s.value("src", json());
          return src.is_string() && src.get<std::string>().find(source) != std::string::npos &&
                 s.value("paused", true) == false && s.value("time", 0.0) > t;
        },
        within);
  }

  void click(const std::string& selector) {
    ASSERT_TRUE(until("const b = document.querySelector(" + json(selector).dump() +
                          "); if (!b) return false; b.click(); return true;",
                      30s))
        << selector;
  }

  // The page's own change of route, through its router; waits for the verses of the route.
  void push(const std::string& route) {
    ASSERT_TRUE(run_js(view_, "window.next.router.push(" + json(route).dump() + "); return null;").has_value());
    const std::string path = route.substr(0, route.find('?'));
    ASSERT_TRUE(until("return location.pathname === " + json(path).dump() +
                      " && !!document.querySelector('[data-reader] [data-verse]');"))
        << state().dump();
  }

  // The verse's block is within the view, the view scrolled down to it.
  static std::string in_view(const std::string& verse) {
    return "const b = document.getElementById(" + json(verse).dump() +
           ")?.getBoundingClientRect();"
           "return !!b && b.bottom > 0 && b.top < innerHeight && scrollY > 0;";
  }

  // Reads on to the verse, as a wheel would take the view there (a wheel also ends the page's
  // own scrolling to the verse its address names), until the page keeps it as its place.
  void read_on_to(const std::string& verse) {
    ASSERT_TRUE(run_js(view_, "window.dispatchEvent(new WheelEvent('wheel')); document.getElementById(" +
                                  json(verse).dump() + ").scrollIntoView({block: 'center'}); return null;")
                    .has_value());
    ASSERT_TRUE(until(in_view(verse), 10s));
    ASSERT_TRUE(until("return (sessionStorage.getItem('surah_reading_place') || '').includes(" +
                          json(json(verse).dump()).dump() + ");",
                      10s));
  }

  // Pauses the playing recording, hides the window as the tray hides it (the page draws no frames
  // from now on) and plays the recording's last 0.4 s there.
  void play_out_hidden() {
    ASSERT_TRUE(run_js(view_, "document.querySelector('[data-reader] audio').pause(); return null;").has_value());
    ASSERT_TRUE(until("return document.querySelector('[data-reader] audio').paused;"));
    ASSERT_TRUE(win_->hide().has_value());
    ASSERT_TRUE(hidden_in_page());
    ASSERT_TRUE(run_js(view_,
                       "const a = document.querySelector('[data-reader] audio');"
                       "a.currentTime = a.duration - 0.4; a.play(); return null;")
                    .has_value());
  }

  bool hidden_in_page() { return until("return document.visibilityState === 'hidden';", 20s); }

  // Marks the document, so that a document loaded again can be told from it.
  void mark() { ASSERT_TRUE(run_js(view_, "window.__earlier = true; return true;").has_value()); }
  // A document other than the marked one shows the chapter's verses.
  bool reloaded_with_verses(std::chrono::milliseconds within = 60s) {
    return pump_until(
        [&] {
          if (webkit_web_view_is_loading(view_)) return false;
          auto r = run_js(view_, "return window.__earlier === undefined && !!document.querySelector('[data-verse]');");
          return r.has_value() && *r == true;
        },
        within);
  }

  // Ends the page's web process as a crash does, or hides the window until the host releases it;
  // then waits for the page loaded again.
  void load_again(Path path) {
    mark();
    const std::size_t before = ends_.size();
    if (path == Path::Crash) {
      ASSERT_TRUE(pump_until([&] { return vt::testing::web_process_pids().size() == 1; }, 30s));
      kill(vt::testing::web_process_pids()[0], SIGKILL);
      ASSERT_TRUE(pump_until([&] { return ends_.size() > before; }, 60s));
      EXPECT_EQ(ends_.back(), WEBKIT_WEB_PROCESS_CRASHED);
    } else {
      ASSERT_TRUE(win_->hide().has_value());
      ASSERT_TRUE(pump_until([&] { return ends_.size() > before; }, 60s)) << state().dump();
      EXPECT_EQ(ends_.back(), WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
    }
    ASSERT_TRUE(reloaded_with_verses()) << address();
    if (path == Path::Release) {
      EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(win_->gtk_window())));
      ASSERT_TRUE(win_->show().has_value());
      // Shown again, the page that mounted without frames finishes its entrance.
      EXPECT_TRUE(
          until("for (let e = document.querySelector('[data-reader]'); e; e = e.parentElement)"
                "  if (getComputedStyle(e).opacity !== '1') return false;"
                "return true;",
                20s));
    }
  }

  double renew_over_ = 0;  // the renewal bound; 0: none
  std::filesystem::path root_;
  std::unique_ptr<vt::test::FakeServer> server_;
  std::shared_ptr<vt::host::HostWindow> win_;
  WebKitWebView* view_ = nullptr;
  std::vector<int> ends_;
};

TEST_F(ReaderReloadTest, AHiddenWindowChainsToTheNextChapterWhichPlaysAtOnce) {
  open("surah/1?play=true");
  ASSERT_TRUE(plays("001_7.mp3", 0.0)) << state().dump();

  // Played out hidden. The next chapter's stream address takes a while: the host's release of the
  // hidden window waits for the chained start.
  stream_address_delay_ms = 3000;
  ASSERT_NO_FATAL_FAILURE(play_out_hidden());

  ASSERT_TRUE(plays("/audio/2.mp3", 0.3)) << state().dump();
  json s = state();
  EXPECT_EQ(s["at"], "/surah/2") << s.dump();
  EXPECT_EQ(s["bar"], true) << s.dump();
  EXPECT_EQ(s["visibility"], "hidden");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(win_->gtk_window())));
  EXPECT_TRUE(ends_.empty()) << "the hidden page was released while its chain ran";
  std::size_t requests = 0;
  for (const auto& t : server_->targets()) requests += t == "/audio/2.mp3";
  EXPECT_GE(requests, 1u);
}

class ClosedPlayerTest : public ReaderReloadTest, public ::testing::WithParamInterface<Path> {};

TEST_P(ClosedPlayerTest, StaysClosedWhenThePageIsLoadedAgain) {
  open("surah/1?play=true");
  ASSERT_TRUE(plays("001_7.mp3", 0.0)) << state().dump();
  click("[data-player-bar] button[aria-label='Next']");
  ASSERT_TRUE(plays("/audio/2.mp3", 0.2)) << state().dump();
  // The address no longer asks for a start.
  EXPECT_EQ(address(), std::string(vt::host::APP_URL_PREFIX) + "surah/2");
  click("[data-player-bar] button[aria-label='Close audio player']");
  ASSERT_TRUE(
      until("return !document.querySelector('[data-player-bar]') && "
            "!document.querySelector('[data-reader] audio').getAttribute('src');"))
      << state().dump();

  load_again(GetParam());
  EXPECT_EQ(address(), std::string(vt::host::APP_URL_PREFIX) + "surah/2");
  // A start would have set the element's source by now: the page has its verses and no start
  // waits for anything but the local service.
  EXPECT_FALSE(pump_until(
      [&] {
        json s = state();
        const json src = s.value("src", json());
        return s.value("bar", false) || (src.is_string() && !src.get<std::string>().empty());
      },
      3s))
      << state().dump();
  EXPECT_FALSE(webkit_web_view_is_playing_audio(view_));
}

class ReadingPlaceTest : public ReaderReloadTest, public ::testing::WithParamInterface<Path> {};

TEST_P(ReadingPlaceTest, TheVerseInViewComesBack) {
  open("surah/2");
  ASSERT_TRUE(until("return !!document.getElementById('2:40');")) << state().dump();
  ASSERT_NO_FATAL_FAILURE(read_on_to("2:21"));

  load_again(GetParam());
  EXPECT_TRUE(until(in_view("2:21"), 20s)) << run_js(view_, "return scrollY;").value_or(json()).dump();
}

// The address still names the verse it was opened at; loaded again, the page comes back where
// the reader went on to.
TEST_P(ReadingPlaceTest, TheKeptPlaceWinsOverTheAddressVerse) {
  open("surah/2?verse=2:12");
  ASSERT_TRUE(until(in_view("2:12"), 20s)) << state().dump();
  ASSERT_NO_FATAL_FAILURE(read_on_to("2:30"));

  load_again(GetParam());
  EXPECT_EQ(address(), std::string(vt::host::APP_URL_PREFIX) + "surah/2?verse=2:12");
  EXPECT_TRUE(until(in_view("2:30"), 20s)) << run_js(view_, "return scrollY;").value_or(json()).dump();
  EXPECT_EQ(run_js(view_, in_view("2:12")).value_or(json()), false);
}

// Where a change of route lands when the host makes it in a fresh web process (a renewal, due
// at every change of route after the first with a bound of a hundredth of the process's level):
// at the verse of verse=, else at the top, and not at the place an earlier visit of the route
// left, which goes with the session storage the fresh document takes up.
struct Arrival {
  const char* name;
  const char* route;
  const char* verse;  // the verse in view, or none: the top
};

void PrintTo(const Arrival& a, std::ostream* os) { *os << a.name; }

class RenewedNavigationTest : public ReaderReloadTest, public ::testing::WithParamInterface<Arrival> {
 protected:
  RenewedNavigationTest() { renew_over_ = 0.01; }
};

TEST_P(RenewedNavigationTest, LandsWhereItAsked) {
  const Arrival& a = GetParam();
  open("surah/2");
  ASSERT_TRUE(until("return !!document.getElementById('2:40');")) << state().dump();
  ASSERT_NO_FATAL_FAILURE(read_on_to("2:30"));

  // The first change of route gives the process's level; the next finds the renewal due and
  // starts a spare view; the one after it is made in the spare.
  push("/surah/1");
  push("/surah/3");
  ASSERT_TRUE(pump_until([&] { return win_->spare_ready(); }, 60s)) << "no spare view";
  WebKitWebView* old = view_;
  ASSERT_TRUE(run_js(view_, "window.next.router.push(" + json(a.route).dump() + "); return null;").has_value());
  ASSERT_TRUE(pump_until([&] { return win_->web_view() != old; }, 60s)) << "not renewed";
  view_ = win_->web_view();
  ASSERT_TRUE(until("return !!document.getElementById('2:40');")) << state().dump();
  EXPECT_EQ(address(), std::string("vantorelle://app") + a.route);

  if (a.verse) {
    EXPECT_TRUE(until(in_view(a.verse), 20s)) << run_js(view_, "return scrollY;").value_or(json()).dump();
    EXPECT_EQ(run_js(view_, in_view("2:30")).value_or(json()), false);
  } else {
    // A restored place would have been scrolled to at once, when the verses showed.
    EXPECT_FALSE(pump_until([&] { return run_js(view_, "return scrollY > 0;").value_or(json()) == true; }, 3s))
        << run_js(view_, "return scrollY;").value_or(json()).dump();
  }
  // The route's kept place is the fresh page's own from now on.
  EXPECT_FALSE(until("return (sessionStorage.getItem('surah_reading_place') || '').includes('\"2:30\"');", 1s));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, RenewedNavigationTest,
                         ::testing::Values(Arrival{"Verse", "/surah/2?verse=2:12", "2:12"},
                                           Arrival{"Top", "/surah/2", nullptr}),
                         [](const ::testing::TestParamInfo<Arrival>& i) { return std::string(i.param.name); });

// How the page comes to a chapter with play=true: loaded at its address, or chained to at the
// end of the chapter before it while the window is hidden.
enum class Into { Load, Chain };

class FailedVersesTest : public ReaderReloadTest, public ::testing::WithParamInterface<Into> {};

TEST_P(FailedVersesTest, AStartOnArrivalThatCannotGoOnLetsTheHiddenWindowGo) {
  // Chapter 2's recording is stored, but its verses cannot be read: no audio element comes.
  std::ofstream(root_ / "data" / "com.vantorelle.app" / "audio" / "002_7.mp3", std::ios::binary)
      << test_media("silence-30s.mp3");
  failing_verses = 2;
  if (GetParam() == Into::Load) {
    open("surah/2?play=true");
    mark();
  } else {
    open("surah/1?play=true");
    mark();
    ASSERT_TRUE(plays("001_7.mp3", 0.0)) << state().dump();
    ASSERT_NO_FATAL_FAILURE(play_out_hidden());
  }
  const std::string error_view =
      "location.pathname === '/surah/2' && !document.querySelector('[data-reader]') &&"
      " [...document.querySelectorAll('h1')].some((h) => h.textContent === 'Could not load surah')";
  ASSERT_TRUE(until("return " + error_view + ";")) << state().dump();
  EXPECT_TRUE(until("return !document.documentElement.hasAttribute('data-keep-alive');", 20s)) << state().dump();

  // Hidden past the discard period, the window is released: its process ended by the host, the
  // page loaded again.
  if (GetParam() == Into::Load) ASSERT_TRUE(win_->hide().has_value());
  ASSERT_TRUE(pump_until([&] { return !ends_.empty(); }, 60s)) << state().dump();
  EXPECT_EQ(ends_.front(), WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
  EXPECT_TRUE(until("return window.__earlier === undefined && " + error_view + ";", 60s)) << state().dump();
}

std::string path_name(const ::testing::TestParamInfo<Path>& i) { return i.param == Path::Crash ? "Crash" : "Release"; }

INSTANTIATE_TEST_SUITE_P(Paths, ClosedPlayerTest, ::testing::Values(Path::Crash, Path::Release), path_name);
INSTANTIATE_TEST_SUITE_P(Paths, ReadingPlaceTest, ::testing::Values(Path::Crash, Path::Release), path_name);
INSTANTIATE_TEST_SUITE_P(Ways, FailedVersesTest, ::testing::Values(Into::Load, Into::Chain),
                         [](const ::testing::TestParamInfo<Into>& i) {
                           return i.param == Into::Load ? "Load" : "Chain";
                         });

}  // namespace
