// The real front end (the embedded export) in the real host: the landing page
// loads from the app scheme, client navigation moves between routes without a
// document load, and the shell's title bar reaches the window through the bridge.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/window.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::run_js;

namespace {

int g_document_loads = 0;

class FrontEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vt::testing::isolate_user_dirs("host-frontend");
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    auto app = vt::testing::start_frontend_app(vt::testing::closed_endpoints());
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = *app;
    auto win = app_->window("main");
    ASSERT_TRUE(win);
    g_signal_connect(win->web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                       if (e == WEBKIT_LOAD_FINISHED) ++g_document_loads;
                     }),
                     nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(app_);
    win_ = app_->window("main");
    ASSERT_TRUE(win_);
    view_ = win_->web_view();
    // The first document of the real front end takes long on a busy machine.
    ASSERT_TRUE(vt::testing::wait_loaded(view_, 60s));
  }

  // Waits until the page's main area shows a heading with this text and no
  // transition spinner stands.
  bool shows_heading(const std::string& text) {
    std::string expr =
        "return !document.querySelector('[data-page-loading]') && [...document.querySelectorAll('main "
        "h1')].some(h => h.textContent.trim() === " +
        json(text).dump() + ");";
    return vt::testing::pump_until(
        [&] {
          auto r = run_js(view_, expr);
          return r.has_value() && *r == true;
        },
        45s);
  }

  // Waits until React has taken over the prerendered document and its first
  // render's page transition has come and gone, so every mount effect (the
  // router's set-up among them) has run. Before that a click on a link is a
  // plain document load, or reaches a router that is not ready.
  bool started() {
    bool seen = false;
    return vt::testing::pump_until(
        [&] {
          auto r = run_js(view_,
                          "const m = document.querySelector('main');"
                          "return {spinner: !!document.querySelector('[data-page-loading]'),"
                          " hydrated: !!m && Object.keys(m).some(k => k.startsWith('__reactFiber')),"
                          " age: performance.now()};");
          if (!r.has_value()) return false;
          const bool spinner = (*r)["spinner"] == true;
          seen = seen || spinner;
          // A transition already over before the first look counts once the page is old enough.
          return (*r)["hydrated"] == true && !spinner && (seen || (*r)["age"].get<double>() > 3000);
        },
        45s);
  }

  // Waits until the chapter grid stands in the page area and no transition spinner stands.
  bool shows_grid() {
    return vt::testing::pump_until(
        [&] {
          auto r = run_js(
              view_,
              "return !document.querySelector('[data-page-loading]') && !!document.querySelector('main [data-chapter-grid]');");
          return r.has_value() && *r == true;
        },
        45s);
  }

  std::string path() {
    auto r = run_js(view_, "return location.pathname;");
    return r.has_value() && r->is_string() ? r->get<std::string>() : "";
  }

  static inline vt::host::Application* app_ = nullptr;  // lives for the whole process
  std::shared_ptr<vt::host::HostWindow> win_;
  WebKitWebView* view_ = nullptr;
};

// Runs first: the window as it starts.
TEST_F(FrontEndTest, StartsOnTheLandingPageRoute) {
  EXPECT_STREQ(webkit_web_view_get_uri(view_), "vantorelle://app/");
  ASSERT_TRUE(started());
  EXPECT_EQ(path(), "/");
  // The home button stands on every page but the landing page; a hydration
  // mismatch would render the root again from the client's route.
  auto logo = run_js(view_, "return document.querySelectorAll('[data-floating-logo]').length;");
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(*logo, 0);
}

TEST_F(FrontEndTest, ClientNavigationBetweenRoutes) {
  EXPECT_STREQ(webkit_web_view_get_uri(view_), "vantorelle://app/");
  auto button = vt::testing::pump_until(
      [&] {
        auto r = run_js(
            view_,
            "return [...document.querySelectorAll('main button')].some(b => b.textContent.trim() === 'Get Started');");
        return r.has_value() && *r == true;
      },
      45s);
  ASSERT_TRUE(button);
  ASSERT_TRUE(started());
  const int loads = g_document_loads;

  // The landing page's palette, as a user opens it and chooses "Read" (on a busy
  // machine the first render's transition may still swap the page area in after
  // started(), so the button is pressed again until the palette shows).
  ASSERT_TRUE(vt::testing::pump_until(
      [&] {
        auto r = run_js(
            view_,
            "const o = [...document.querySelectorAll('[cmdk-item]')].find(i => i.textContent.trim() === 'Read');"
            "if (o) { o.click(); return true; }"
            "const b = [...document.querySelectorAll('main button')].find(b => b.textContent.trim() === 'Get Started');"
            "if (b) b.click(); return false;");
        return r.has_value() && *r == true;
      },
      45s));
  ASSERT_TRUE(shows_grid()) << path();
  EXPECT_EQ(path(), "/home");

  // A chapter route through the router, with a query that must survive.
  ASSERT_TRUE(run_js(view_, "window.next.router.push('/surah/2?verse=2:255'); return null;").has_value());
  // The chapter reader stands (loading: the service is unreachable here).
  ASSERT_TRUE(vt::testing::pump_until(
      [&] {
        auto r = run_js(view_, "return !!document.querySelector('[data-reader-loading], [data-reader]');");
        return r.has_value() && *r == true;
      },
      45s))
      << path();
  auto at = run_js(view_, "return location.pathname + location.search;");
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, "/surah/2?verse=2:255");

  // Back in history is client navigation too.
  ASSERT_TRUE(run_js(view_, "history.back(); return null;").has_value());
  ASSERT_TRUE(shows_grid()) << path();

  EXPECT_EQ(g_document_loads, loads) << "a navigation reloaded the document";
  auto errors = run_js(view_, "return document.body.innerText.includes('Something went wrong');");
  ASSERT_TRUE(errors.has_value());
  EXPECT_EQ(*errors, false);
}

TEST_F(FrontEndTest, TitleBarAndCommandsReachTheHost) {
  // The shell's title bar shows its buttons only once the bridge has answered.
  EXPECT_TRUE(vt::testing::pump_until(
      [&] {
        auto r = run_js(view_,
                        "return [...document.querySelectorAll('header button')].map(b => b.getAttribute('aria-label'))"
                        ".join(',');");
        return r.has_value() && *r == "Minimize,Maximize,Close";
      },
      45s));
  auto r = run_js(view_, "return await window.__vantorelle.invoke('get_azan_list');");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, json::parse(R"(["Makkah","Madinah","Egypt"])"));
}

// Runs last (it reloads the page): the start page once more, with every page
// error recorded from the first script on.
TEST_F(FrontEndTest, StartPageLoadsWithoutPageErrors) {
  ASSERT_TRUE(run_js(view_, "window.next.router.push('/'); return null;").has_value());
  ASSERT_TRUE(vt::testing::pump_until([&] { return path() == "/"; }, 45s));
  WebKitUserScript* recorder = webkit_user_script_new(
      "window.__pageErrors = [];"
      "addEventListener('error', (e) => __pageErrors.push(String(e.message || e.error)));"
      "addEventListener('unhandledrejection', (e) => __pageErrors.push('rejection: ' + String(e.reason)));"
      "const consoleError = console.error;"
      "console.error = (...a) => { __pageErrors.push(a.map(String).join(' ')); consoleError.apply(console, a); };",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), recorder);
  webkit_user_script_unref(recorder);
  webkit_web_view_reload(view_);
  ASSERT_TRUE(vt::testing::pump_until(
      [&] {
        auto r = run_js(view_, "return Array.isArray(window.__pageErrors);");
        return r.has_value() && *r == true;
      },
      45s));
  ASSERT_TRUE(started());
  EXPECT_EQ(path(), "/");
  auto errors = run_js(view_, "return window.__pageErrors;");
  ASSERT_TRUE(errors.has_value());
  EXPECT_EQ(*errors, json::array()) << errors->dump();
  auto logo = run_js(view_, "return document.querySelectorAll('[data-floating-logo]').length;");
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(*logo, 0);
}

}  // namespace
