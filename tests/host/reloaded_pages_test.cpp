// Pages of the real front end that the host loads again, after a web-process crash or the
// release of a hidden window, learn what the back end did meanwhile: a chapter download that
// finishes later marks its card, an azan that sounds opens the azan panel with Stop in sight.
// While either runs, the hidden window keeps its page.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "config/config_store.hpp"
#include "fake_server.hpp"
#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/window.hpp"
#include "prayer/audio_thread.hpp"
#include "shell/setup_state.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::pump_for;
using vt::testing::pump_until;
using vt::testing::run_js;

namespace {

// Silence as 8 kHz mono 16-bit PCM in a RIFF/WAVE container.
std::string silent_wav(int seconds) {
  const std::uint32_t data = 8000u * 2u * static_cast<std::uint32_t>(seconds);
  std::string b = "RIFF";
  auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  u32(36 + data);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  b += "data";
  u32(data);
  b.append(data, '\0');
  return b;
}

// Holds the answers of a fake service until opened.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> l(m_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait(l, [&] { return open_; });
  }
  bool reached() {
    std::lock_guard<std::mutex> l(m_);
    return reached_;
  }
  void open() {
    std::lock_guard<std::mutex> l(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool open_ = false;
};

// The application with the real front end and back end, its azan played on a sink of the
// test's own, a window hidden for a second released.
class ReloadedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = vt::testing::isolate_user_dirs("host-reloaded");
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    scripture_.set_handler(vt::testing::scripture_catalogue);
    reciters_.set_handler([this](const vt::test::Request& r) {
      if (r.target != "/7001/002.mp3") return vt::test::Response::not_found();
      download_gate_.wait();
      vt::test::Response res;
      res.headers = {{"Content-Type", "audio/mpeg"}};
      res.body = std::string(64 * 1024, 'x');
      return res;
    });
    azan_.set_handler([](const vt::test::Request& r) {
      if (r.target != "/Makkah.mp3") return vt::test::Response::not_found();
      vt::test::Response res;
      res.headers = {{"Content-Type", "audio/wav"}};
      res.body = silent_wav(300);
      return res;
    });

    vt::Endpoints endpoints = vt::testing::closed_endpoints();
    endpoints.scripture = scripture_.base_url();
    endpoints.reciters = reciters_.base_url();
    endpoints.azan = azan_.base_url();
    auto app = vt::testing::start_frontend_app(std::move(endpoints), 1s);
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = *app;
    vt::prayer::AudioOutput out;
    out.make_sink = [] {
      GstElement* e = gst_element_factory_make("fakesink", nullptr);
      if (e) g_object_set(e, "sync", TRUE, nullptr);
      return e;
    };
    vt::shell::register_app_state(*app_, vt::prayer::spawn_audio_thread(*app_, std::move(out)),
                                  vt::config::load_config(*app_));
    win_ = app_->window("main");
    ASSERT_TRUE(win_);
    view_ = win_->web_view();
    vt::testing::watch_first_transition(view_);
    vt::testing::record_process_ends(view_, &ends_);
    g_object_set(webkit_web_view_get_settings(view_), "enable-write-console-messages-to-stdout", TRUE, nullptr);
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
  }
  void TearDown() override {
    download_gate_.open();
    if (view_) g_signal_handlers_disconnect_by_data(view_, &ends_);
  }

  bool until(const std::string& expr, std::chrono::milliseconds limit = 45s) {
    return vt::testing::js_until(view_, expr, limit);
  }
  json eval(const std::string& expr) {
    auto r = run_js(view_, expr);
    return r.has_value() ? *r : json(r.error());
  }

  // Loads the route as a document and waits for the page that stays.
  bool open(const std::string& route) {
    webkit_web_view_load_uri(view_, ("vantorelle://app" + route).c_str());
    return vt::testing::wait_loaded(view_) && settled(route);
  }
  bool settled(const std::string& route) {
    return pump_until(
               [&] {
                 const char* uri = webkit_web_view_get_uri(view_);
                 return !webkit_web_view_is_loading(view_) && uri && std::string_view(uri).ends_with(route);
               },
               60s) &&
           vt::testing::first_render_settled(view_);
  }

  // Kills the window's web process; true once the window heard of it.
  bool crash() {
    auto pids = vt::testing::web_process_pids();
    if (pids.size() != 1) {
      ADD_FAILURE() << pids.size() << " web processes";
      return false;
    }
    const std::size_t before = ends_.size();
    kill(pids[0], SIGKILL);
    return pump_until([&] { return ends_.size() > before; }, 60s) && ends_.back() == WEBKIT_WEB_PROCESS_CRASHED;
  }

  // Hides the window for three discard periods: its page stays in the same process.
  void hidden_window_keeps_its_page() {
    ASSERT_TRUE(run_js(view_, "window.__kept = true; return null;").has_value());
    const std::size_t before = ends_.size();
    ASSERT_TRUE(win_->hide().has_value());
    pump_for(3500ms);
    EXPECT_EQ(ends_.size(), before);
    EXPECT_EQ(eval("return window.__kept === true;"), true);
  }
  // Waits for the hidden window's release: its process ended by the host and the page loaded again.
  bool released(const std::string& route) {
    return pump_until([&] { return !ends_.empty() && ends_.back() == WEBKIT_WEB_PROCESS_TERMINATED_BY_API; }, 60s) &&
           settled(route) && eval("return typeof window.__kept;") == "undefined";
  }

  bool azan_sounding() {
    auto* audio = app_->state<vt::prayer::AudioSender>();
    return audio && audio->sounding();
  }
  // Opens the prayer page's azan panel; the label of its preview button.
  std::string preview_label() {
    return eval(
               "if (!document.querySelector('[aria-label=\"Azan & Notifications\"]'))"
               "  document.querySelector('button[aria-label=\"Notification settings\"]')?.click();"
               "const b = [...document.querySelectorAll('[aria-label=\"Azan & Notifications\"] button')]"
               "  .find((x) => ['Stop', 'Preview'].includes(x.textContent.trim()));"
               "return b ? b.textContent.trim() : '';")
        .get<std::string>();
  }
  bool preview_reads(const std::string& label) {
    return pump_until([&] { return preview_label() == label; }, 45s);
  }
  // The prayer page's azan panel open of itself (nothing here clicks), its Stop button in sight.
  bool stop_in_sight() {
    return until(
        "const r = document.querySelector('[aria-label=\"Azan & Notifications\"]');"
        "const b = r && [...r.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Stop');"
        "if (!b || getComputedStyle(r).opacity !== '1') return false;"
        "const e = b.getBoundingClientRect();"
        "const hit = document.elementFromPoint(e.left + e.width / 2, e.top + e.height / 2);"
        "return !!hit && b.contains(hit);");
  }
  // Whether the azan panel is open once what a new listener of "azan-started" hears at once
  // has reached the page: the host answers the page's own, earlier subscription first.
  json panel_open_after_standing_events() {
    return eval(
        "const stop = await window.__vantorelle.listen('azan-started', () => {});"
        "stop();"
        "await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));"
        "return !!document.querySelector('[aria-label=\"Azan & Notifications\"]');");
  }
  bool press_preview() {
    return until(
        "const b = [...document.querySelectorAll('[aria-label=\"Azan & Notifications\"] button')]"
        "  .find((x) => ['Stop', 'Preview'].includes(x.textContent.trim()));"
        "if (b) b.click(); return !!b;");
  }

  static constexpr const char* kCardTwoMarked =
      "const c = document.querySelectorAll('[data-chapter]');"
      "return c.length === 114 && !!document.querySelector('[data-chapter=\"2\"] [data-mark]');";

  std::filesystem::path root_;
  Gate download_gate_;
  vt::test::FakeServer scripture_;
  vt::test::FakeServer reciters_;
  vt::test::FakeServer azan_;
  vt::host::Application* app_ = nullptr;  // lives until the process ends, as in the application
  std::shared_ptr<vt::host::HostWindow> win_;
  WebKitWebView* view_ = nullptr;
  std::vector<int> ends_;
};

TEST_F(ReloadedPagesTest, TheGridMarksADownloadThatFinishesAfterItWasLoadedAgain) {
  ASSERT_TRUE(open("/home"));
  ASSERT_TRUE(until("return document.querySelectorAll('[data-chapter]').length === 114;"));
  // Card 2, "Download": the back end's download waits at the service.
  ASSERT_TRUE(until(
      "const b = [...document.querySelectorAll('[role=dialog] button')].find(x => x.textContent.trim() === 'Download');"
      "if (b && !b.disabled) { b.click(); return true; }"
      "const c = document.querySelector('[data-chapter=\"2\"]');"
      "if (c && !document.querySelector('[role=dialog]') && !document.querySelector('[data-page-loading]')) c.click();"
      "return false;"));
  ASSERT_TRUE(pump_until([&] { return download_gate_.reached(); }, 30s));

  // The page loaded again after a crash knows of no download: the chapter is not stored yet.
  ASSERT_TRUE(crash());
  ASSERT_TRUE(settled("/home"));
  ASSERT_TRUE(until("return document.querySelectorAll('[data-chapter]').length === 114;"));
  EXPECT_EQ(eval("return await window.__vantorelle.invoke('get_bulk_chapter_audio_status', {reciterId: 7001});"),
            json::array());
  EXPECT_EQ(eval("return !!document.querySelector('[data-chapter=\"2\"] [data-mark]');"), false);

  // Hidden while the back end still downloads: the page stays.
  ASSERT_NO_FATAL_FAILURE(hidden_window_keeps_its_page());

  // The download ends: the grid marks the chapter, and the page, released, marks it again.
  download_gate_.open();
  EXPECT_TRUE(until(kCardTwoMarked)) << eval("return document.body.innerText.slice(0, 200);");
  ASSERT_TRUE(released("/home"));
  ASSERT_TRUE(win_->show().has_value());
  EXPECT_TRUE(until(kCardTwoMarked));
  EXPECT_TRUE(std::filesystem::exists(root_ / "data" / "com.vantorelle.app" / "audio" / "002_7001.mp3"));
}

TEST_F(ReloadedPagesTest, ThePrayerPageLoadedAgainWhileTheAzanSoundsShowsStop) {
  ASSERT_TRUE(open("/ptimes"));
  ASSERT_TRUE(preview_reads("Preview"));
  ASSERT_TRUE(press_preview());
  ASSERT_TRUE(pump_until([&] { return azan_sounding(); }, 45s));
  ASSERT_TRUE(preview_reads("Stop"));

  // Loaded again after a crash while the azan sounds: the panel opens of itself, Stop in sight.
  ASSERT_TRUE(crash());
  ASSERT_TRUE(settled("/ptimes"));
  EXPECT_TRUE(stop_in_sight()) << eval("return document.body.innerText.slice(0, 300);");
  EXPECT_TRUE(preview_reads("Stop")) << preview_label();
  EXPECT_TRUE(azan_sounding());

  // Hidden while it sounds: the page stays. Stop stops it; the page is then released, and
  // loaded again it offers the preview.
  ASSERT_NO_FATAL_FAILURE(hidden_window_keeps_its_page());
  ASSERT_TRUE(press_preview());
  EXPECT_TRUE(pump_until([&] { return !azan_sounding(); }, 30s));
  ASSERT_TRUE(released("/ptimes"));
  ASSERT_TRUE(win_->show().has_value());
  EXPECT_EQ(panel_open_after_standing_events(), false);
  EXPECT_TRUE(preview_reads("Preview"));
  EXPECT_FALSE(azan_sounding());

  // Closed, the panel opens again for an azan the back end starts while the page is shown.
  ASSERT_TRUE(until("document.querySelector('button[aria-label=\"Notification settings\"]').click(); return true;"));
  ASSERT_TRUE(until("return !document.querySelector('[aria-label=\"Azan & Notifications\"]');"));
  EXPECT_EQ(eval("return await window.__vantorelle.invoke('preview_azan', {azanName: 'Makkah'});"), nullptr);
  EXPECT_TRUE(stop_in_sight());
  ASSERT_TRUE(press_preview());
  EXPECT_TRUE(pump_until([&] { return !azan_sounding(); }, 30s));
}

}  // namespace
