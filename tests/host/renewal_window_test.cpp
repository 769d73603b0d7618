// A shown window's change of route (the page's own history.pushState) is made in a fresh
// web process once the old one is over the renewal bound (here a hundredth of its level
// after start-up: every change after the first), unless the page plays audio, marks its
// root element data-keep-alive, changes only its query, or the window is hidden.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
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
    ASSERT_TRUE(win->show().has_value());
    ASSERT_TRUE(vt::testing::wait_loaded(view));
    webkit_web_view_load_uri(view, "vantorelle://app/a/");
    ASSERT_TRUE(loaded_afresh("vantorelle://app/a/", "a"));
    vt::testing::record_process_ends(view, &ends);
    ASSERT_TRUE(vt::testing::mark_page(view, &pids));
  }
  void TearDown() override {
    if (view) g_signal_handlers_disconnect_by_data(view, &ends);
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
  // Kept: after the host's question to the page has had its answer, the same document in the
  // same process at the pushed address.
  void expect_kept(const std::string& uri) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(run_js(view, "return true;").has_value());
    pump_for(1s);
    EXPECT_TRUE(ends.empty());
    auto r = run_js(view, "return [location.href, window.__marked === true];");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, json({uri, true}));
    EXPECT_EQ(vt::testing::web_process_pids(), pids);
  }
  // Renewed: the old process ended by the host, the pushed address loaded in a new one.
  void expect_renewed(const std::string& uri, const char* title) {
    ASSERT_TRUE(pump_until([&] { return !ends.empty(); }, 60s));
    EXPECT_EQ(ends, std::vector<int>{WEBKIT_WEB_PROCESS_TERMINATED_BY_API});
    ASSERT_TRUE(loaded_afresh(uri, title));
    EXPECT_TRUE(vt::testing::web_process_replaced(pids, 30s)) << "the old web process lives on";
  }

  std::vector<int> ends;
  std::vector<int> pids;
};

TEST_F(RenewalTest, AChangeOfRouteOverTheBoundLoadsTheNewAddressInAFreshProcess) {
  vt::testing::StderrToFile err;
  push("/b/?play=true#v3");
  expect_renewed("vantorelle://app/b/?play=true#v3", "b");
  EXPECT_NE(err.text().find("vantorelle: the web process of window 'main' holds "), std::string::npos) << err.text();
  EXPECT_NE(err.text().find("; loading vantorelle://app/b/?play=true#v3 in a fresh one\n"), std::string::npos)
      << err.text();
}

TEST_F(RenewalTest, TheSameRouteWithAnotherQueryKeepsItsProcess) {
  push("/a/?verse=1:3");
  expect_kept("vantorelle://app/a/?verse=1:3");
}

TEST_F(RenewalTest, AHiddenWindowKeepsItsProcess) {
  ASSERT_TRUE(win->hide().has_value());
  push("/b/");
  expect_kept("vantorelle://app/b/");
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

  push("/b/");
  expect_kept("vantorelle://app/b/");
  push("/a/");
  expect_kept("vantorelle://app/a/");

  auto released = run_js(view, std::string(h.release) + " return true;");
  ASSERT_TRUE(released.has_value()) << released.error();
  if (h.playing) {
    ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_playing_audio(view); }, 45s));
  }
  push("/b/");
  expect_renewed("vantorelle://app/b/", "b");
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldPageTest, ::testing::ValuesIn(vt::testing::page_holds()),
                         vt::testing::page_hold_name);

}  // namespace
