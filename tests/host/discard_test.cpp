// A window hidden for the application's discard period (here 1 s) gets a fresh web process
// with its page loaded again at its address, unless it is shown first, plays audio or its
// page marks its root element data-keep-alive, or the application keeps its pages; the
// crash-reload budget stays untouched.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app_fixture.hpp"
#include "core/glib_owned.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/window.hpp"
#include "test_media.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::pump_for;
using vt::testing::pump_until;
using vt::testing::run_js;

namespace {

constexpr const char* kPage = "vantorelle://app/route/?n=2#v3";

// The application keeps its pages while keep is set.
struct TestActivity final : vt::host::Activity {
  bool keep = false;
  bool keeps_pages(vt::App&) const override { return keep; }
  std::optional<std::string> standing_event(vt::App&, std::string_view) const override { return std::nullopt; }
};

struct Host : vt::testing::PagesApp {
  TestActivity* activity = nullptr;  // the context's
};

Host& host() {
  static Host* h = [] {
    auto* h = new Host;
    auto activity = std::make_unique<TestActivity>();
    h->activity = activity.get();
    vt::host::HostOptions opts = vt::testing::test_host_options();
    opts.discard_hidden_after = 1s;
    static_cast<vt::testing::PagesApp&>(*h) = vt::testing::start_pages_app(
        "host-discard",
        {{"/index.html", "<!doctype html><p>fixture</p>"},
         {"/route/index.html",
          "<!doctype html><html><head><meta charset=\"utf-8\"><title>route</title></head><body>"
          "<audio id=\"a\" loop></audio></body></html>"}},
        std::move(opts), std::move(activity));
    return h;
  }();
  return *h;
}

class DiscardTest : public vt::testing::MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(find_main_window(host()));
    // Each test starts with the window shown.
    ASSERT_TRUE(win->show().has_value());
    ASSERT_TRUE(vt::testing::wait_loaded(view));
    webkit_web_view_load_uri(view, kPage);
    ASSERT_TRUE(loaded_afresh());
    vt::testing::record_process_ends(view, &ends);
    mark();
  }
  void TearDown() override {
    host().activity->keep = false;
    if (view) g_signal_handlers_disconnect_by_data(view, &ends);
  }

  // The page has loaded (again) at its address, in a document the test has not marked.
  bool loaded_afresh(std::chrono::milliseconds within = 60s) {
    return vt::testing::loaded_unmarked(view, kPage, "route", within);
  }
  // Marks the document and notes its web process.
  void mark() { ASSERT_TRUE(vt::testing::mark_page(view, &pids)); }
  bool marked() {
    auto r = run_js(view, "return window.__marked === true;");
    return r.has_value() && *r == true;
  }
  bool visible() { return gtk_widget_get_visible(GTK_WIDGET(win->gtk_window())); }

  // Hides the window and waits for its discard: the process ended by the host, the page
  // loaded again in a new one, the window still hidden.
  void hide_until_discarded() {
    const std::size_t before = ends.size();
    ASSERT_TRUE(win->hide().has_value());
    ASSERT_TRUE(pump_until([&] { return ends.size() > before; }, 60s));
    EXPECT_EQ(ends.back(), WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
    ASSERT_TRUE(loaded_afresh());
    EXPECT_FALSE(visible());
    ASSERT_TRUE(vt::testing::web_process_replaced(pids, 30s)) << "the old web process lives on";
    mark();
  }

  std::vector<int> ends;
  std::vector<int> pids;
};

TEST_F(DiscardTest, AHiddenWindowGetsAFreshProcessAtTheSameAddress) {
  vt::testing::StderrToFile err;
  hide_until_discarded();
  EXPECT_NE(err.text().find("vantorelle: window 'main' was hidden for 1 s; ending its web process and loading " +
                            std::string(kPage) + " again\n"),
            std::string::npos)
      << err.text();
  // Once per hiding: the fresh page stays while the window stays hidden.
  pump_for(3s);
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_TRUE(marked());
  ASSERT_TRUE(win->show().has_value());
  auto r = run_js(view, "return document.title;");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "route");
}

TEST_F(DiscardTest, AWindowShownWithinThePeriodKeepsItsProcess) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(win->hide().has_value());
    pump_for(300ms);
    ASSERT_TRUE(win->show().has_value());
    pump_for(300ms);
  }
  pump_for(2500ms);
  EXPECT_TRUE(ends.empty());
  EXPECT_TRUE(marked());
  EXPECT_EQ(vt::testing::web_process_pids(), pids);
}

// A page that holds on (its root marked, or a recording playing) keeps its process while it
// does, however long the window stays hidden; once it lets go, the next check discards it.
class KeptPageTest : public DiscardTest, public ::testing::WithParamInterface<vt::testing::PageHold> {};

TEST_P(KeptPageTest, KeepsItsProcessUntilItLetsGo) {
  const vt::testing::PageHold& h = GetParam();
  const auto file = vt::testing::cache_test_media(host().root, "silence-30s.mp3", "001_7001.mp3");
  auto held = run_js(view, vt::testing::page_hold_script(file, h));
  ASSERT_TRUE(held.has_value()) << held.error();
  if (h.playing) {
    ASSERT_TRUE(pump_until([&] { return webkit_web_view_is_playing_audio(view); }, 45s));
  }

  ASSERT_TRUE(win->hide().has_value());
  pump_for(3500ms);
  EXPECT_TRUE(ends.empty());
  EXPECT_TRUE(marked());
  EXPECT_EQ(vt::testing::web_process_pids(), pids);

  auto released = run_js(view, std::string(h.release) + " return true;");
  ASSERT_TRUE(released.has_value()) << released.error();
  ASSERT_TRUE(pump_until([&] { return !ends.empty(); }, 60s));
  EXPECT_EQ(ends, std::vector<int>{WEBKIT_WEB_PROCESS_TERMINATED_BY_API});
  EXPECT_TRUE(loaded_afresh());
}

INSTANTIATE_TEST_SUITE_P(Holds, KeptPageTest, ::testing::ValuesIn(vt::testing::page_holds()),
                         vt::testing::page_hold_name);

TEST_F(DiscardTest, TheApplicationKeepsThePageWhileItIsBusy) {
  host().activity->keep = true;
  ASSERT_TRUE(win->hide().has_value());
  pump_for(3500ms);
  EXPECT_TRUE(ends.empty());
  EXPECT_TRUE(marked());
  EXPECT_EQ(vt::testing::web_process_pids(), pids);

  host().activity->keep = false;
  ASSERT_TRUE(pump_until([&] { return !ends.empty(); }, 60s));
  EXPECT_EQ(ends, std::vector<int>{WEBKIT_WEB_PROCESS_TERMINATED_BY_API});
  EXPECT_TRUE(loaded_afresh());
}

TEST_F(DiscardTest, DiscardsLeaveTheCrashReloadBudget) {
  vt::testing::StderrToFile err;
  for (int i = 0; i < vt::host::ReloadBudget::LIMIT + 1; ++i) {
    ASSERT_NO_FATAL_FAILURE(hide_until_discarded()) << i;
    ASSERT_TRUE(win->show().has_value());
  }
  ASSERT_EQ(pids.size(), 1u);
  const std::size_t before = ends.size();
  kill(pids[0], SIGKILL);
  ASSERT_TRUE(pump_until([&] { return ends.size() > before; }, 60s));
  EXPECT_EQ(ends.back(), WEBKIT_WEB_PROCESS_CRASHED);
  EXPECT_TRUE(loaded_afresh());
  EXPECT_NE(err.text().find("vantorelle: the web process of window 'main' crashed; loading " + std::string(kPage) +
                            " again\n"),
            std::string::npos)
      << err.text();
}

}  // namespace
