// A shown window's change of route (the page's own history.pushState) is made in a fresh
// web process once the old one is over the renewal bound (here a hundredth of its level
// after start-up: every change after the first), unless the page plays audio, marks its
// root element data-keep-alive, changes only its query, or the window is hidden. The change
// that finds it due starts a spare view; the next one loads its address there, and the spare
// takes the old view's place once its page has loaded.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "app_fixture.hpp"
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

std::string page(const char* name) {
  return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>") + name +
         "</title></head><body><audio id=\"a\" loop></audio></body></html>";
}

vt::testing::PagesApp& host() {
  static vt::testing::PagesApp* h = [] {
    vt::host::HostOptions opts = vt::testing::test_host_options();
    opts.renew_web_process_over = 0.01;
    auto* h = new vt::testing::PagesApp(vt::testing::start_pages_app(
        "host-renewal", {{"/index.html", page("start")}, {"/a/index.html", page("a")}, {"/b/index.html", page("b")}},
        std::move(opts)));
    if (!h->app) return h;
    // The first change of route gives the level after start-up.
    WebKitWebView* view = h->app->window("main")->web_view();
    if (!vt::testing::wait_loaded(view) || !run_js(view, "history.pushState(null, '', '/b/'); return true;"))
      ADD_FAILURE() << "no first change of route";
    return h;
  }();
  return *h;
}

class RenewalTest : public vt::testing::MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(find_main_window(host()));
    // Hiding drops a spare an earlier test left.
    ASSERT_TRUE(win->hide().has_value());
    ASSERT_TRUE(win->show().has_value());
    view = win->web_view();
    ASSERT_TRUE(vt::testing::wait_loaded(view));
    webkit_web_view_load_uri(view, "vantorelle://app/a/");
    ASSERT_TRUE(loaded_afresh("vantorelle://app/a/", "a"));
    vt::testing::record_process_ends(view, &ends);
    ASSERT_TRUE(vt::testing::mark_page(view, &pids));
    // Due at this change: it is made in the same process, and a spare view starts.
    push("/b/");
    ASSERT_TRUE(pump_until([&] { return win->spare_ready(); }, 60s)) << "no spare view";
    expect_kept("vantorelle://app/b/");
  }
  void TearDown() override {
    if (view && view == win->web_view()) g_signal_handlers_disconnect_by_data(view, &ends);
    if (win) (void)win->show();
  }

  // The page's own change of address, within its document.
  void push(const std::string& to) {
    auto r = run_js(view, "history.pushState(null, '', " + json(to).dump() + "); return true;");
    ASSERT_TRUE(r.has_value()) << r.error();
  }
  // The view shows uri, loaded in a document the test has not marked.
  bool loaded_afresh(const std::string& uri, const char* title) {
    return vt::testing::loaded_unmarked(view, uri, title, 60s);
  }
  // Kept: after the host's question to the page has had its answer, the same view, document
  // and process at the pushed address.
  void expect_kept(const std::string& uri) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(run_js(view, "return true;").has_value());
    pump_for(1s);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(win->web_view(), view);
    auto r = run_js(view, "return [location.href, window.__marked === true];");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, json({uri, true}));
    EXPECT_EQ(live_pids_of(pids), pids);
  }
  // The process of the spare view: the one that is not the shown page's.
  int spare_pid() const {
    std::vector<int> spare;
    for (int pid : vt::testing::web_process_pids())
      if (std::find(pids.begin(), pids.end(), pid) == pids.end()) spare.push_back(pid);
    return spare.size() == 1 ? spare[0] : 0;
  }
  // Renewed: the window shows another view with the pushed address loaded in the spare's
  // process, started before the change, and the old process was ended by the host.
  void expect_renewed(const std::string& uri, const char* title, int spare) {
    ASSERT_TRUE(pump_until([&] { return win->web_view() != view; }, 60s)) << "the old view is still shown";
    EXPECT_EQ(ends, std::vector<int>{WEBKIT_WEB_PROCESS_TERMINATED_BY_API});
    view = win->web_view();
    ASSERT_TRUE(loaded_afresh(uri, title));
    EXPECT_TRUE(vt::testing::web_process_replaced(pids, 30s)) << "the old web process lives on";
    EXPECT_EQ(vt::testing::web_process_pids(), std::vector<int>{spare});
  }
  // Those of pids that still run.
  static std::vector<int> live_pids_of(const std::vector<int>& of) {
    std::vector<int> live, now = vt::testing::web_process_pids();
    for (int pid : of)
      if (std::find(now.begin(), now.end(), pid) != now.end()) live.push_back(pid);
    return live;
  }

  std::vector<int> ends;
  std::vector<int> pids;
};

TEST_F(RenewalTest, AChangeOfRouteOverTheBoundLoadsTheNewAddressInAFreshProcess) {
  vt::testing::StderrToFile err;
  // What the page keeps for the session goes with it, whatever its text.
  auto stored = run_js(view, R"JS(
    sessionStorage.setItem('place', '2:21');
    sessionStorage.setItem('q\u2028"</script>', '\u0000 \u0628\u0633\u0645 \ud83d\ude00');
    return sessionStorage.length;)JS");
  ASSERT_TRUE(stored.has_value()) << stored.error();
  const int spare = spare_pid();
  ASSERT_NE(spare, 0);
  push("/a/?play=true#v3");
  expect_renewed("vantorelle://app/a/?play=true#v3", "a", spare);
  auto carried = run_js(view, R"JS(
    return [sessionStorage.length, sessionStorage.getItem('place'),
            sessionStorage.getItem('q\u2028"</script>') === '\u0000 \u0628\u0633\u0645 \ud83d\ude00',
            typeof window.__vantorelle];)JS");
  ASSERT_TRUE(carried.has_value()) << carried.error();
  EXPECT_EQ(*carried, json({2, "2:21", true, "object"}));
  // Only the first document of the fresh view takes the old storage up.
  auto cleared = run_js(view, "sessionStorage.clear(); return true;");
  ASSERT_TRUE(cleared.has_value());
  webkit_web_view_reload(view);
  ASSERT_TRUE(vt::testing::wait_loaded(view));
  auto after = run_js(view, "return sessionStorage.length;");
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(*after, json(0));
  EXPECT_NE(err.text().find("vantorelle: the web process of window 'main' holds "), std::string::npos) << err.text();
  EXPECT_NE(err.text().find("; loading vantorelle://app/a/?play=true#v3 in a fresh one\n"), std::string::npos)
      << err.text();
}

TEST_F(RenewalTest, TheSameRouteWithAnotherQueryKeepsItsProcess) {
  push("/b/?verse=1:3");
  expect_kept("vantorelle://app/b/?verse=1:3");
  EXPECT_TRUE(win->spare_ready());
}

TEST_F(RenewalTest, AHiddenWindowKeepsItsProcessAndDropsItsSpare) {
  ASSERT_TRUE(win->hide().has_value());
  EXPECT_FALSE(win->spare_ready());
  push("/a/");
  expect_kept("vantorelle://app/a/");
  EXPECT_TRUE(vt::testing::web_process_replaced({}, 30s)) << "the spare's process lives on";
}

// A spare whose process ends is dropped; the shown page stays as it was, and the next change
// of route starts another spare.
TEST_F(RenewalTest, ASpareWhoseProcessEndsIsReplacedAndThePageKept) {
  const int spare = spare_pid();
  ASSERT_NE(spare, 0);
  ASSERT_EQ(kill(spare, SIGKILL), 0);
  ASSERT_TRUE(pump_until([&] { return !win->spare_ready(); }, 30s));
  push("/a/");
  expect_kept("vantorelle://app/a/");
  ASSERT_TRUE(pump_until([&] { return win->spare_ready(); }, 60s)) << "no new spare view";
  const int next = spare_pid();
  ASSERT_NE(next, 0);
  push("/b/");
  expect_renewed("vantorelle://app/b/", "b", next);
}

// A page that holds on keeps its process at every change of route while it does; the first
// change after it lets go renews.
class HeldPageTest : public RenewalTest, public ::testing::WithParamInterface<vt::testing::PageHold> {};

TEST_P(HeldPageTest, KeepsItsProcessUntilItLetsGo) {
  const vt::testing::PageHold& h = GetParam();
  const auto file = vt::testing::cache_test_media(host().root, "silence-30s.mp3", "001_7001.mp3");
  auto held = run_js(view, vt::testing::page_hold_script(file, h));
  ASSERT_TRUE(held.has_value()) << held.error();
  if (h.playing) {
    ASSERT_TRUE(pump_until([&] { return webkit_web_view_is_playing_audio(view); }, 45s));
  }

  push("/a/");
  expect_kept("vantorelle://app/a/");
  push("/b/");
  expect_kept("vantorelle://app/b/");

  auto released = run_js(view, std::string(h.release) + " return true;");
  ASSERT_TRUE(released.has_value()) << released.error();
  if (h.playing) {
    ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_playing_audio(view); }, 45s));
  }
  const int spare = spare_pid();
  ASSERT_NE(spare, 0);
  push("/a/");
  expect_renewed("vantorelle://app/a/", "a", spare);
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldPageTest, ::testing::ValuesIn(vt::testing::page_holds()),
                         vt::testing::page_hold_name);

}  // namespace
