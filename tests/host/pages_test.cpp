// The application with the real front end against loopback fakes of the scripture
// and reciter hosts: from the landing page's palette to the chapter grid, one
// chapter downloaded through the real back end with its real progress events,
// its mark on the grid, the chapter opened, and the file in the audio cache.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fake_server.hpp"
#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/window.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::run_js;

namespace {

std::string recording() {
  std::string body(192 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) % 251);
  return body;
}

// With VT_PAGES_SHOTS=<dir> the walk also writes pictures of the window there, the download
// runs slowly enough to be seen.
const char* shots_dir() { return std::getenv("VT_PAGES_SHOTS"); }

// A picture of the whole virtual display, as the user sees it.
void shot(WebKitWebView*, const std::string& name) {
  if (!shots_dir()) return;
  vt::testing::pump_for(100ms);
  const std::string cmd = "import -window root '" + std::string(shots_dir()) + "/" + name + ".png'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "no picture: " << cmd;
}

// A picture of what the web view draws, once its animations have ended.
void view_shot(WebKitWebView* view, const std::string& name) {
  if (!shots_dir()) return;
  vt::testing::pump_for(800ms);
  if (!vt::testing::write_snapshot(view, std::filesystem::path(shots_dir()) / (name + ".png")))
    ADD_FAILURE() << "no picture: " << name;
}

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = vt::testing::isolate_user_dirs("host-pages");
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    scripture_.set_handler(vt::testing::scripture_catalogue);
    reciters_.set_handler([this](const vt::test::Request& r) {
      if (r.target != "/7001/002.mp3") return vt::test::Response::not_found();
      vt::test::Response res;
      res.headers = {{"Content-Type", "audio/mpeg"}};
      res.body = body_;
      res.piece_size = 16 * 1024;
      res.piece_delay = shots_dir() ? 250ms : 15ms;
      return res;
    });

    vt::Endpoints endpoints = vt::testing::closed_endpoints();
    endpoints.scripture = scripture_.base_url();
    endpoints.reciters = reciters_.base_url();
    auto app = vt::testing::start_frontend_app(std::move(endpoints));
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = *app;
    auto win = app_->window("main");
    ASSERT_TRUE(win);
    view_ = win->web_view();
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
    // The page's console goes to the standard output, which the test run shows when it fails.
    g_object_set(webkit_web_view_get_settings(view_), "enable-write-console-messages-to-stdout", TRUE, nullptr);
    // The landing page's own route "/" (the start document is served under "/index.html",
    // where the shell's floating button would not match the prerendered page).
    webkit_web_view_load_uri(view_, "vantorelle://app/");
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
  }

  // Polls a script until it answers true.
  bool until(const std::string& expr, std::chrono::milliseconds limit = 45s) {
    return vt::testing::js_until(view_, expr, limit);
  }

  // Clicks the first element matching the selector whose text is `text`; true when found.
  bool click(const std::string& selector, const std::string& text) {
    return until("const e = [...document.querySelectorAll(" + json(selector).dump() +
                 ")].find(x => x.textContent.trim() === " + json(text).dump() + "); if (e) e.click(); return !!e;");
  }

  std::filesystem::path root_;
  vt::test::FakeServer scripture_;
  vt::test::FakeServer reciters_;
  std::string body_ = recording();
  vt::host::Application* app_ = nullptr;  // lives until the process ends, as in the application
  WebKitWebView* view_ = nullptr;
};

TEST_F(PagesTest, DownloadsAChapterFromTheGridAndOpensIt) {
  // Errors and unhandled rejections of the page, and the progress events it receives.
  ASSERT_TRUE(until("return !!window.__vantorelle;"));
  ASSERT_TRUE(
      run_js(view_,
             "window.__errs = []; window.__events = [];"
             "addEventListener('error', (e) => __errs.push(String(e.message)));"
             "addEventListener('unhandledrejection', (e) => __errs.push('rejection: ' + String(e.reason)));"
             "const ce = console.error; console.error = (...a) => { __errs.push(a.map(String).join(' ')); ce(...a); };"
             "await window.__vantorelle.listen('chapter-audio-download-progress', (p) => __events.push(p));"
             "return null;")
          .has_value());

  // The landing page, its palette, "Read".
  // Until the page has hydrated, a click on the prerendered button does nothing, and the first
  // render's transition may mount the page again and close the palette: press the button until
  // the palette shows, and choose "Read" in the same step.
  // First "s": the group of the best entry comes first and that entry is highlighted.
  const std::string open_palette =
      "const b = [...document.querySelectorAll('main button')].find(x => x.textContent.trim() === 'Get Started');"
      "if (b && !document.querySelector('[data-page-loading]')) b.click();";
  const std::string type_in_palette =
      "const type = (el, text) => {"
      "  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, text);"
      "  el.dispatchEvent(new Event('input', {bubbles: true})); };";
  const std::string palette_view =
      "JSON.stringify([[...document.querySelectorAll('[cmdk-group]:not([hidden]) [cmdk-group-heading]')].map(e => e.textContent),"
      " document.querySelector('[cmdk-item][data-selected=true]')?.textContent.trim(),"
      " [...document.querySelectorAll('[cmdk-group-heading]')].map(e => getComputedStyle(e).paddingLeft + ' ' + getComputedStyle(e).paddingRight),"
      " document.querySelector('[cmdk-input]').selectionStart])";
  // The palette as drawn once it has come in (the first render's transition may still close it).
  for (int tries = 0; tries < 5; ++tries) {
    ASSERT_TRUE(
        until("if (document.querySelector('[cmdk-input]')) return true;" + open_palette + " return false;", 30s));
    if (!shots_dir()) break;
    vt::testing::pump_for(1000ms);
    if (run_js(view_, "return !!document.querySelector('[cmdk-input]');").value_or(false) == true) break;
  }
  view_shot(view_, "0-palette");
  // The palette's input as `input`, or the palette opened again and false.
  const std::string find_input = type_in_palette + "const input = document.querySelector('[cmdk-input]');" +
                                 "if (!input) { " + open_palette + " return false; }";
  const std::string ranked_view = json(R"([["Links","Navigation"],"Settings",["8px 8px","8px 8px"],1])").dump();
  const bool ranked = until(find_input + "if (input.value !== 's') { type(input, 's'); return false; }" + "return " +
                                palette_view + " === " + ranked_view + ";",
                            30s);
  view_shot(view_, "0-palette-typed-s");
  ASSERT_TRUE(ranked) << run_js(view_, "return " + palette_view + ";")->dump();
  // Then the empty text again, and "Read".
  ASSERT_TRUE(
      until(find_input +
                "if (input.value !== '') { type(input, ''); return false; }"
                "const read = [...document.querySelectorAll('[cmdk-item]')].find(i => i.textContent.trim() === 'Read');"
                "if (read) { read.click(); return true; }"
                "return false;",
            30s));
  shot(view_, "1-palette");
  ASSERT_TRUE(
      until("return location.pathname === '/home' && document.querySelectorAll('[data-chapter]').length === 114;"))
      << run_js(view_,
                "return [location.pathname, document.querySelectorAll('[data-chapter]').length,"
                " document.querySelector('main')?.innerText.slice(0, 400)];")
             ->dump();
  if (shots_dir()) vt::testing::pump_for(2500ms);
  shot(view_, "2-grid");

  // Card 2 opens the download dialog; "Download" runs the real download.
  ASSERT_TRUE(until("const c = document.querySelector('[data-chapter=\"2\"]'); if (c) c.click(); return !!c;"));
  if (shots_dir()) vt::testing::pump_for(600ms);
  shot(view_, "3-dialog");
  ASSERT_TRUE(click("[role=dialog] button", "Download"));
  if (shots_dir()) vt::testing::pump_for(1200ms);
  shot(view_, "4-downloading");
  if (shots_dir())
    std::printf(
        "panel: %s\n",
        run_js(view_,
               "const p = document.querySelector('[data-status-panel]');"
               "return p ? [getComputedStyle(p.parentElement).opacity, p.parentElement.getBoundingClientRect().height,"
               " p.textContent] : null;")
            ->dump()
            .c_str());
  ASSERT_TRUE(until("return location.pathname === '/surah/2';", 30s))
      << run_js(view_, "return document.querySelector('[data-download-error]')?.textContent ?? location.pathname;")
             ->dump();

  auto events = run_js(view_, "return __events;");
  ASSERT_TRUE(events.has_value()) << events.error();
  ASSERT_GE(events->size(), 3u) << events->dump();
  EXPECT_EQ((*events)[0]["status"], "starting");
  EXPECT_EQ(events->back()["status"], "complete");
  EXPECT_EQ(events->back()["downloaded"], body_.size());
  int downloading = 0;
  for (const auto& e : *events) {
    EXPECT_EQ(e["chapter_id"], 2);
    EXPECT_EQ(e["reciter_id"], 7001);
    if (e["status"] == "downloading") ++downloading;
  }
  EXPECT_GE(downloading, 2) << "the body came in pieces";

  // The file under its final name, byte for byte, and no ".part" left.
  const auto audio = root_ / "data" / "com.vantorelle.app" / "audio";
  std::ifstream in(audio / "002_7001.mp3", std::ios::binary);
  ASSERT_TRUE(in) << "no file in " << audio;
  std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored, body_);
  EXPECT_FALSE(std::filesystem::exists(audio / "002_7001.mp3.part"));

  // Back on the grid the card carries its mark, and a click opens the chapter at once. The grid
  // that led to the chapter may still stand in the document while it fades out (and the route's
  // change back is not taken at once), so its cards are tagged: only a card of the grid mounted
  // after the way back counts.
  ASSERT_TRUE(run_js(view_,
                     "document.querySelectorAll('[data-chapter]').forEach((c) => { c.dataset.before = ''; });"
                     "history.back(); return null;")
                  .has_value());
  const std::string fresh_card =
      "[...document.querySelectorAll('[data-chapter=\"2\"]')].find((c) => !('before' in c.dataset))";
  ASSERT_TRUE(until("const c = " + fresh_card +
                    "; return location.pathname === '/home' && !!c?.querySelector('[data-mark]');"));
  if (shots_dir()) {
    vt::testing::pump_for(2500ms);
    shot(view_, "5-marked");
    run_js(
        view_,
        "document.querySelector('[data-chapter=\"2\"]').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true})); return null;");
    vt::testing::pump_for(1500ms);
    shot(view_, "6-manage");
    run_js(view_, "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return null;");
    vt::testing::pump_for(600ms);
  }
  ASSERT_TRUE(until("const c = " + fresh_card + "; if (c) c.click(); return !!c;"));
  ASSERT_TRUE(until("return location.pathname === '/surah/2';"));
  EXPECT_EQ(reciters_.request_count(), 1u);

  auto errs = run_js(view_, "return __errs;");
  ASSERT_TRUE(errs.has_value());
  EXPECT_EQ(*errs, json::array()) << errs->dump();
}

}  // namespace
