// Chapter 1 as the scripture service sends it, in the real front end and host on a machine
// whose only fonts are DejaVu: the shipped Arabic face draws the verses with tajweed off and
// on, and a verse copied with tajweed on gives its letters without the joiners that keep the
// coloured words joined; each verse-end ornament stands on the line of its verse's last word.
// With VT_PAGES_SHOTS=<dir> it writes reader-plain.png and
// reader-tajweed.png there.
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
using vt::testing::pump_until;
using vt::testing::run_js;

namespace {

const json& recorded() { return vt::testing::recorded_chapter(); }

// The service's answers for chapter 1, its chapter list and empty word and reciter lists.
vt::test::Response scripture(const vt::test::Request& r) { return vt::testing::recorded_scripture(r, true); }

class ReaderFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::testing::isolate_user_dirs("host-reader-font");
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    scripture_.set_handler(scripture);
    vt::Endpoints endpoints = vt::testing::closed_endpoints();
    endpoints.scripture = scripture_.base_url();
    auto app = vt::testing::start_frontend_app(std::move(endpoints));
    ASSERT_TRUE(app.has_value()) << app.error();
    auto win = (*app)->window("main");
    ASSERT_TRUE(win);
    view_ = win->web_view();
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
    g_object_set(webkit_web_view_get_settings(view_), "enable-write-console-messages-to-stdout", TRUE, nullptr);
  }

  bool until(const std::string& expr, std::chrono::milliseconds limit = 60s) {
    return vt::testing::js_until(view_, expr, limit);
  }

  // The seven verses shown (with tajweed elements when asked) and the face loaded.
  bool verses_drawn(bool tajweed) {
    return until(std::string("const texts = document.querySelectorAll('[data-verse-text]');"
                             "if (texts.length !== 7) return false;") +
                 (tajweed ? "if (!texts[0].querySelector('tajweed')) return false;"
                          : "if (document.querySelector('[data-verse-text] tajweed')) return false;") +
                 "return [...document.fonts].some(f => f.family.replace(/\"/g, '') === 'Scheherazade New' && "
                 "f.status === 'loaded');");
  }

  void shot(const std::string& name) {
    const char* dir = std::getenv("VT_PAGES_SHOTS");
    if (!dir || !*dir) return;
    vt::testing::pump_for(1200ms);  // the entrance animations end
    ASSERT_TRUE(vt::testing::write_snapshot(view_, std::filesystem::path(dir) / (name + ".png")));
  }

  // Selects the text of verse `index` and copies it; what the clipboard then holds. Selected and
  // copied again until the clipboard has it (a render of the page may drop the selection).
  std::string copy_verse(int index) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "", 0);
    const std::string select = "const t = document.querySelectorAll('[data-verse-text]')[" + std::to_string(index) +
                               "]; const range = document.createRange(); range.selectNodeContents(t);"
                               "const s = getSelection(); s.removeAllRanges(); s.addRange(range); return null;";
    std::string text;
    pump_until(
        [&] {
          if (!run_js(view_, select).has_value()) return false;
          webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY);
          return pump_until(
              [&] {
                gchar* got = gtk_clipboard_wait_for_text(clipboard);
                text = got ? got : "";
                g_free(got);
                return !text.empty();
              },
              1s);
        },
        30s);
    return text;
  }

  // The verses whose end ornament stands on another line than their last word.
  json ornaments_apart() {
    auto r = run_js(view_, R"JS(
      return [...document.querySelectorAll('[data-verse-text]')].filter((text) => {
        const words = text.querySelectorAll(':scope > [data-word-position]:not(:has(> span.end))');
        const word = words[words.length - 1].getBoundingClientRect();
        const end = text.querySelector('span.end').getBoundingClientRect();
        return Math.abs((end.top + end.bottom) / 2 - (word.top + word.bottom) / 2) > word.height / 2;
      }).map((text) => text.dataset.verseText);)JS");
    return r.has_value() ? *r : json(r.error());
  }

  vt::test::FakeServer scripture_;
  WebKitWebView* view_ = nullptr;
};

TEST_F(ReaderFontTest, ChapterOneInTheShippedFaceWithAndWithoutTajweed) {
  webkit_web_view_load_uri(view_, "vantorelle://app/surah/1");
  ASSERT_TRUE(verses_drawn(false)) << "chapter 1 not shown in the face";
  shot("reader-plain");
  // What a copy of the plain first verse gives: the verse and its number.
  EXPECT_EQ(copy_verse(0), recorded()["verses"][0]["arabic"].get<std::string>() + " ١");
  // At the start width 1:7 wrapped just before its ornament; the join holds it to the last word
  // and a copy does not see it.
  EXPECT_EQ(ornaments_apart(), json::array());
  EXPECT_EQ(copy_verse(6), recorded()["verses"][6]["arabic"].get<std::string>() + " ٧");

  ASSERT_TRUE(until("const s = document.querySelector('[role=switch]'); if (s) s.click(); return !!s;"));
  ASSERT_TRUE(verses_drawn(true)) << "the tajweed text not shown in the face";
  shot("reader-tajweed");
  EXPECT_EQ(ornaments_apart(), json::array());
  // The page joins the coloured pieces with U+200D; a copy leaves them out.
  auto html = run_js(view_, "return document.querySelector('[data-verse-text]').innerHTML.includes('\\u200d');");
  ASSERT_TRUE(html.has_value()) << html.error();
  EXPECT_EQ(*html, true);
  const std::string copied = copy_verse(0);
  EXPECT_EQ(copied.find("\u200d"), std::string::npos) << copied;
  EXPECT_EQ(copied, recorded()["verses"][0]["arabic"].get<std::string>() + " ١");
}

}  // namespace
