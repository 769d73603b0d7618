// The application with the real front end and the scripture service refusing connections: the
// chapter grid still shows from the command cache an earlier visit left (its entry expired), a
// chapter downloaded from it through the real back end opens in the reader, and the reader
// plays that download from the audio cache, without asking the reciters' host for a stream. A
// hostile verse text in that cache shows as plain words.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>

#include "fake_server.hpp"
#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/window.hpp"
#include "test_media.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::pump_until;
using vt::testing::run_js;
using vt::testing::test_media;

namespace {

json chapter(int id) {
  return {{"id", id},
          {"name_simple", "Chapter " + std::to_string(id)},
          {"name_arabic", "سورة"},
          {"verses_count", 3},
          {"revelation_place", "makkah"},
          {"translated_name", {{"name", "Meaning " + std::to_string(id)}}}};
}

TEST(OfflineTest, AChapterDownloadedFromTheGridPlaysInTheReaderWithTheServiceGone) {
  const auto root = vt::testing::isolate_user_dirs("host-offline");
  ASSERT_TRUE(vt::host::init_gtk().has_value());
  const std::string body = test_media("silence-30s.mp3");
  vt::test::FakeServer reciters([&](const vt::test::Request& r) {
    if (r.target != "/7001/002.mp3") return vt::test::Response::not_found();
    vt::test::Response res;
    res.headers = {{"Content-Type", "audio/mpeg"}};
    res.body = body;
    return res;
  });
  vt::Endpoints endpoints = vt::testing::closed_endpoints();  // the scripture service among them
  endpoints.reciters = reciters.base_url();
  auto app = vt::testing::start_frontend_app(std::move(endpoints));
  ASSERT_TRUE(app.has_value()) << app.error();
  auto win = (*app)->window("main");
  ASSERT_TRUE(win);
  WebKitWebView* view = win->web_view();
  ASSERT_TRUE(vt::testing::wait_loaded(view));
  g_object_set(webkit_web_view_get_settings(view), "enable-write-console-messages-to-stdout", TRUE, nullptr);
  vt::testing::watch_first_transition(view);
  auto until = [&](const std::string& expr, std::chrono::milliseconds limit = 45s) {
    return pump_until(
        [&] {
          auto r = run_js(view, expr);
          return r.has_value() && *r == true;
        },
        limit);
  };

  // What an earlier visit left in the command cache, an hour ago: the chapter list (expired for
  // the grid's five minutes), and chapter 2's verses and details (kept for ever).
  json chapters = json::array();
  for (int i = 1; i <= 114; ++i) chapters.push_back(chapter(i));
  json verses = json::array();
  for (int v = 1; v <= 3; ++v)
    verses.push_back({{"verse_key", "2:" + std::to_string(v)}, {"arabic", "بِسْمِ ٱللَّهِ"}, {"translation", "In the name"}});
  // Verse 2 as a hostile service could have left it before the service mark-up was cut down to
  // its own elements: a layer over the window, loads of outside addresses, a verse's id.
  const std::string probe = reciters.base_url() + "/probe";
  verses[1]["arabic"] = "<a style=\"position:fixed;inset:0;z-index:99999\" href=\"" + probe + "\">بِسْمِ</a> <img src=\"" +
                        probe + ".png\"><span id=\"2:3\">ٱللَّهِ</span>";
  verses[1]["translation"] =
      "<span class=\"fixed inset-0 z-50\">In</span> <audio autoplay src=\"" + probe + ".mp3\"></audio>the name";
  webkit_web_view_load_uri(view, "vantorelle://app/");
  ASSERT_TRUE(vt::testing::wait_loaded(view));
  const std::string seed =
      "const hour = Date.now() - 3600000;"
      "const put = (k, data) => localStorage.setItem('vanto_cache_' + k, JSON.stringify({data, storedAt: hour}));";
  auto put = [](const std::string& key, const json& data) { return "put('" + key + "', " + data.dump() + ");"; };
  ASSERT_TRUE(run_js(view, seed + put("get_chapters::", chapters) +
                               put("get_verses_by_chapter::{\"chapterId\":2}", verses) +
                               put("get_chapter::{\"id\":2}", chapter(2)) + "return null;")
                  .has_value());

  webkit_web_view_load_uri(view, "vantorelle://app/home");
  ASSERT_TRUE(vt::testing::wait_loaded(view));
  // The grid the first render's transition mounts again is the one that stays: a download
  // started from the grid before it would open nothing when it ends.
  ASSERT_TRUE(vt::testing::first_render_settled(view));
  ASSERT_TRUE(
      run_js(view,
             "window.__errs = [];"
             "addEventListener('error', (e) => __errs.push(String(e.message)));"
             "addEventListener('unhandledrejection', (e) => __errs.push('rejection: ' + String(e.reason)));"
             "const ce = console.error; console.error = (...a) => { __errs.push(a.map(String).join(' ')); ce(...a); };"
             "return null;")
          .has_value());
  ASSERT_TRUE(until("return document.querySelectorAll('[data-chapter]').length === 114;"))
      << run_js(view, "return document.body.innerText.slice(0, 300);")->dump();

  // Card 2, "Download": the real download, then the reader of chapter 2 for the grid's reciter.
  // The card is clicked until the dialog offers "Download", which is pressed in the same step.
  ASSERT_TRUE(until(
      "const b = [...document.querySelectorAll('[role=dialog] button')].find(x => x.textContent.trim() === 'Download');"
      "if (b && !b.disabled) { b.click(); return true; }"
      "const c = document.querySelector('[data-chapter=\"2\"]');"
      "if (c && !document.querySelector('[role=dialog]') && !document.querySelector('[data-page-loading]')) c.click();"
      "return false;"))
      << run_js(view, "return document.body.innerText.slice(0, 300);")->dump();
  ASSERT_TRUE(until("return location.pathname === '/surah/2';", 60s))
      << run_js(view, "return document.querySelector('[data-download-error]')?.textContent ?? location.pathname;")
             ->dump();
  EXPECT_TRUE(std::filesystem::exists(root / "data" / "com.vantorelle.app" / "audio" / "002_7001.mp3"));
  EXPECT_EQ(run_js(view, "return sessionStorage.getItem('surah_reciter_id');").value_or(json()), "7001");

  // The hostile verse is plain words in WebKitGTK: no layer, no load, no stolen verse id.
  ASSERT_TRUE(until("return document.querySelectorAll('[data-verse]').length === 3;"));
  EXPECT_EQ(run_js(view,
                   "const inVerses = [...document.querySelectorAll('[data-verse-text] *, [data-translation] *')];"
                   "return {layers: inVerses.filter((e) => ['fixed', 'absolute'].includes(getComputedStyle(e).position)"
                   "          && !e.matches('span.end')).length,"
                   " foreign: inVerses.filter((e) => e.matches('a, img, audio, [style], [href], [src]')).length,"
                   " target: document.getElementById('2:3')?.dataset.verse ?? null};")
                .value_or(json()),
            (json{{"layers", 0}, {"foreign", 0}, {"target", "2:3"}}));

  // Play in the reader's heading: the stored file plays through the asset address.
  ASSERT_TRUE(
      until("const b = document.querySelector('[data-reader] button[aria-label=\"Play\"]');"
            "if (b && !b.disabled) b.click(); return !!b && !b.disabled;"))
      << run_js(view, "return document.body.innerText.slice(0, 300);")->dump();
  const std::string state =
      "const a = document.querySelector('[data-reader] audio');"
      "return a ? {src: a.currentSrc, time: a.currentTime, paused: a.paused, error: a.error ? a.error.code : null} : null;";
  EXPECT_TRUE(until(
      "const a = document.querySelector('[data-reader] audio'); return !!a && !a.paused && a.currentTime > 0.5;", 60s))
      << run_js(view, state)->dump();
  const auto src = run_js(view, state).value_or(json())["src"].get<std::string>();
  EXPECT_EQ(src.rfind("http://127.0.0.1:", 0), 0u) << src;
  EXPECT_NE(src.find("002_7001.mp3"), std::string::npos) << src;
  EXPECT_EQ(reciters.request_count(), 1u) << "only the download reached the reciters' host, no stream and no probe";

  auto errs = run_js(view, "return __errs;");
  ASSERT_TRUE(errs.has_value());
  EXPECT_EQ(*errs, json::array()) << errs->dump();
}

}  // namespace
