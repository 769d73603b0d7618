// The prayer-times and settings pages of the real front end in the real host,
// with the real back end: prayer times from a loopback fake of the service,
// settings written to config.json, and the reset's message box.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/config_store.hpp"
#include "core/invoke.hpp"
#include "fake_server.hpp"
#include "files.hpp"
#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/window.hpp"
#include "manifest/assets.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "shell/dispatch.hpp"
#include "shell/setup_state.hpp"
#include "temp_env.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::run_js;

namespace {

// The answer holds more than the page shows: Sunrise and Sunset have no row, and "15:31 (EET)" has
// to appear as 15:31. The hijri date comes back in the location line as "24-09-1447 AH".
constexpr const char* kAnswer =
    R"J({"code":200,"status":"OK","data":{"timings":{"Fajr":"04:58","Sunrise":"06:20","Dhuhr":"12:07","Asr":"15:31 (EET)","Sunset":"17:55","Maghrib":"17:55","Isha":"19:13"},)J"
    R"J("date":{"readable":"14 Mar 2026","hijri":{"date":"24-09-1447"},"gregorian":{"date":"14-03-2026"}},"meta":{"method":{"id":5}}}})J";

// Records the page's errors and unhandled rejections from the first script on.
constexpr const char* kErrorWatch = R"JS(
  window.__pageErrors = [];
  const error0 = console.error.bind(console);
  console.error = (...a) => { window.__pageErrors.push('console.error: ' + a.map(String).join(' ')); error0(...a); };
  addEventListener('error', (e) => window.__pageErrors.push(location.pathname + ' error: ' + e.message));
  addEventListener('unhandledrejection', (e) => window.__pageErrors.push('unhandled: ' + String(e.reason)));
)JS";

using vt::test::read_file;

// One application, window and config.json serve all the tests here, so what one test changes is
// what the next one finds. The prayer tests count on the Cairo settings and the light theme, while
// the settings test ends with a reset to Dubai and the dark theme; keep that order in mind when
// adding or moving tests.
class PagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GLib reads the user directories once and caches them, so they have to be redirected before
    // GTK starts.
    vt::testing::isolate_user_dirs("host-pages");
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    // Matches the start of the target, so any query gets the same times; whether the query was
    // right is checked later against the recorded requests.
    server_ = new vt::test::FakeServer([](const vt::test::Request& r) {
      if (r.target.rfind("/v1/timingsByCity?", 0) == 0) return vt::test::Response::json(kAnswer);
      return vt::test::Response::not_found();
    });
    vt::Endpoints endpoints;
    // Of the services set here, just the prayer times have a server behind them; the others point
    // at a loopback port, which keeps their requests on this machine.
    endpoints.scripture = endpoints.word_audio = "http://127.0.0.1:9";
    endpoints.prayer = server_->base_url();
    endpoints.reciters = endpoints.azan = "http://127.0.0.1:9";
    auto app = vt::testing::create_frontend_host(std::move(endpoints));
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = *app;

    // A user who configured Cairo earlier.
    config_ = vt::config::config_path(*app_);
    // Built on the defaults so that three fields differ and the rest are known: Tajweed starts
    // off, which is why a single click in the settings test has to store true.
    vt::config::Config earlier = vt::config::default_config();
    earlier.city = "Cairo";
    earlier.country = "Egypt";
    earlier.method = 5;
    // The file has to be in place before the state is set up and the windows open, or the pages
    // would start without Cairo.
    ASSERT_TRUE(vt::config::save_config(*app_, earlier).has_value());
    vt::shell::init_app_state(*app_);

    ASSERT_TRUE(app_->create_start_windows().has_value());
    auto win = app_->window("main");
    ASSERT_TRUE(win);
    // Injected at document start, ahead of the page's own scripts, so that errors raised while it
    // loads are caught too. The two null lists put no limit on the addresses.
    WebKitUserScript* watch = webkit_user_script_new(kErrorWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(win->web_view()), watch);
    // The content manager holds its own reference, so the one from the constructor is given back.
    webkit_user_script_unref(watch);
    vt::testing::watch_first_transition(win->web_view());
    ASSERT_TRUE(vt::testing::wait_loaded(win->web_view()));
    // A user script takes effect in documents loaded after it was added, and the window may
    // already have begun its first. That load is waited out and the page loaded again, so that
    // window.__pageErrors exists.
    webkit_web_view_reload(win->web_view());
    // The page's console goes to the standard output, which the test run shows when it fails.
    g_object_set(webkit_web_view_get_settings(win->web_view()), "enable-write-console-messages-to-stdout", TRUE,
                 nullptr);
  }

  void SetUp() override {
    // The pointer is still null when an assertion ended the suite's set-up early.
    ASSERT_TRUE(app_);
    win_ = app_->window("main");
    ASSERT_TRUE(win_);
    view_ = win_->web_view();
    // For the first test this waits out the reload that the suite's set-up started without waiting
    // for it.
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
    ASSERT_TRUE(started());
    // Only what these pages do counts (the start page's own hydration is not theirs).
    ASSERT_TRUE(run_js(view_, "window.__pageErrors.length = 0; return null;").has_value());
  }

  // Any error recorded during the test fails it, even when its own checks passed. The list lives
  // in the document, so a test that loaded a new one would lose the entries made before.
  void TearDown() override {
    auto errors = run_js(view_, "return window.__pageErrors;");
    ASSERT_TRUE(errors.has_value()) << errors.error();
    EXPECT_EQ(*errors, json::array());
  }

  // expr is a function body, not a bare expression: it has to return its condition.
  bool until(const std::string& expr, std::chrono::milliseconds timeout = 45s) {
    return vt::testing::js_until(view_, expr, timeout);
  }

  bool started() { return vt::testing::first_render_settled(view_); }

  // Changes the route through the front end's router, within the same document, so the error list
  // survives. The address can change before the content does, hence the wait for the loading
  // placeholder to go and the heading to appear. route is compared with the whole pathname, so one
  // carrying a query would time out.
  bool go(const std::string& route, const std::string& heading) {
    if (!run_js(view_, "window.next.router.push(" + json(route).dump() + "); return null;").has_value()) return false;
    return until("return location.pathname === " + json(route).dump() +
                 " && !document.querySelector('[data-page-loading]') && [...document.querySelectorAll('main h1')]"
                 ".some(h => h.textContent.trim() === " +
                 json(heading).dump() + ");");
  }

  // Reads the disk at each call, so a check sees what the back end has written and not what the
  // page believes.
  json stored() { return json::parse(read_file(config_)); }

  // With VT_PAGES_SHOTS set to a folder, writes what the window shows there as name.png.
  void shot(const std::string& name) {
    // Unset and empty both mean no pictures, and the wait for the animations is then skipped as
    // well.
    const char* dir = std::getenv("VT_PAGES_SHOTS");
    if (!dir || !*dir) return;
    vt::testing::pump_for(800ms);  // the entrance animations end
    // A fatal assertion leaves this helper alone; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(vt::testing::write_snapshot(view_, std::filesystem::path(dir) / (name + ".png")));
  }

  // Context for failure messages: the first 300 characters of the page's main text, or the
  // script's error if that could not be read.
  std::string main_text() {
    auto r = run_js(view_, "return document.querySelector('main').innerText.slice(0, 300);");
    return r.has_value() ? r->dump() : r.error();
  }

  static inline vt::host::Application* app_ = nullptr;  // lives for the whole process
  static inline vt::test::FakeServer* server_ = nullptr;
  static inline std::filesystem::path config_;
  // Fetched again for each test; view_ is a plain pointer borrowed from this window.
  std::shared_ptr<vt::host::HostWindow> win_;
  WebKitWebView* view_ = nullptr;
};

TEST_F(PagesTest, PrayerPageShowsTheServicesTimesForTheConfiguredCity) {
  ASSERT_TRUE(go("/ptimes", "Prayer Times"));
  // Waits for the rows and the place together, since either may be drawn first.
  ASSERT_TRUE(
      until("return document.querySelectorAll('[data-prayer]').length === 5 && "
            "document.querySelector('[data-testid=location]').textContent.includes('Cairo, Egypt');"));
  auto rows = run_js(view_,
                     "return [...document.querySelectorAll('[data-prayer]')].map(e => "
                     "[e.dataset.prayer, e.querySelector('.tabular-nums').textContent]);");
  ASSERT_TRUE(rows.has_value()) << rows.error();
  EXPECT_EQ(*rows, json::parse(
                       R"([["Fajr","04:58"],["Dhuhr","12:07"],["Asr","15:31"],["Maghrib","17:55"],["Isha","19:13"]])"));
  auto line = run_js(view_,
                     "return [document.querySelector('[data-testid=location]').textContent,"
                     " document.querySelectorAll('[data-current]').length,"
                     " document.querySelector('[data-current] [data-countdown]').textContent];");
  ASSERT_TRUE(line.has_value()) << line.error();
  EXPECT_NE((*line)[0].get<std::string>().find("24-09-1447 AH"), std::string::npos) << *line;
  // Exactly one row is current, whatever the time of day when the test runs.
  EXPECT_EQ((*line)[1], 1);
  // The countdown depends on the clock, so just its fixed middle part is compared.
  EXPECT_NE((*line)[2].get<std::string>().find(" till "), std::string::npos) << *line;

  // The request named the configured city, country and method; the page kept its copy.
  bool asked = false;
  // Looks through all the requests, since the page may ask more than once; the order of the
  // parameters is part of the match.
  for (const auto& r : server_->requests())
    if (r.target == "/v1/timingsByCity?city=Cairo&country=Egypt&method=5") asked = true;
  EXPECT_TRUE(asked);
  shot("prayer-times");
  auto opened = run_js(view_, "document.querySelector('[aria-label=\"Notification settings\"]').click(); return null;");
  ASSERT_TRUE(opened.has_value()) << opened.error();
  ASSERT_TRUE(until("return !!document.querySelector('[aria-label=\"Azan & Notifications\"]');"));
  shot("prayer-times-panel");
  // The copy is read from localStorage, where it outlives the document.
  auto copy = run_js(view_, "return JSON.parse(localStorage.getItem('vantorelle_prayer_times')).city;");
  ASSERT_TRUE(copy.has_value()) << copy.error();
  EXPECT_EQ(*copy, "Cairo");
}

// The accessible name of every switch of the page, from its aria-label or the elements it names.
constexpr const char* kSwitchNames =
    "return [...document.querySelectorAll('[role=switch]')].map(s => s.getAttribute('aria-label') ||"
    " (s.getAttribute('aria-labelledby') || '').split(/\\s+/).filter(Boolean)"
    ".map(id => document.getElementById(id)?.textContent.trim() ?? '').join(' '));";

// The gear's background once its transition has ended (two equal readings 300 ms apart), or null.
constexpr const char* kGearBackground =
    "const g = document.querySelector('[aria-label=\"Notification settings\"]');"
    "const a = getComputedStyle(g).backgroundColor; await new Promise(r => setTimeout(r, 300));"
    "const b = getComputedStyle(g).backgroundColor; return a === b ? b : null;";

// The pointer moved to (x, y) of the view, as the window system delivers it.
void pointer_at(WebKitWebView* view, double x, double y) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // The event is built by hand and given straight to the widget, so the real pointer stays where
  // it is and the test needs no input device of its own.
  vt::Owned<GdkEvent, gdk_event_free> event(gdk_event_new(GDK_MOTION_NOTIFY));
  GdkEvent* e = event.get();
  // Freeing the event drops a reference to its window, so the event has to own one.
  e->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  e->motion.send_event = TRUE;
  e->motion.time = GDK_CURRENT_TIME;
  e->motion.x = x;
  e->motion.y = y;
  gdk_event_set_device(e, gdk_seat_get_pointer(seat));
  gtk_widget_event(widget, e);
}

TEST_F(PagesTest, PrayerPanelGearSwitchAndPreviewInBothThemes) {
  ASSERT_TRUE(go("/ptimes", "Prayer Times"));
  ASSERT_TRUE(until("return document.querySelectorAll('[data-prayer]').length === 5;"));
  // Holds the last reading, so that a failed check prints the colour actually found.
  std::string seen;
  // Polls until the settled colour is the wanted one. A reading taken during the transition is
  // null, and one taken before it starts is the old colour; neither matches, so the polling goes
  // on.
  const auto gear = [&](const std::string& want) {
    return vt::testing::pump_until(
        [&] {
          auto r = run_js(view_, kGearBackground);
          seen = r.has_value() ? r->dump() : r.error();
          return r.has_value() && *r == want;
        },
        30s);
  };
  // The key pressed below switches the theme, so the test has to start from the light one.
  ASSERT_TRUE(until("return document.documentElement.classList.contains('light');"));
  EXPECT_TRUE(gear("rgb(255, 255, 255)")) << seen;
  ASSERT_TRUE(run_js(view_, "document.querySelector('[aria-label=\"Notification settings\"]').click(); return null;")
                  .has_value());
  ASSERT_TRUE(until("return !!document.querySelector('[aria-label=\"Azan & Notifications\"]');"));
  // The open panel turns the gear from white, 255, to a light grey, 245; in the dark theme the
  // same state gives 38.
  EXPECT_TRUE(gear("rgb(245, 245, 245)")) << seen;

  // The theme key: the dark theme with the panel still open.
  ASSERT_TRUE(
      run_js(view_, "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'd'})); return null;").has_value());
  ASSERT_TRUE(until("return document.documentElement.classList.contains('dark');"));
  shot("prayer-times-panel-dark");
  EXPECT_TRUE(gear("rgb(38, 38, 38)")) << seen;
  // With the pointer on it the gear keeps the open accent, not the outline button's hover fill.
  auto centre = run_js(view_,
                       "const r = document.querySelector('[aria-label=\"Notification settings\"]')"
                       ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];");
  ASSERT_TRUE(centre.has_value()) << centre.error();
  // The web process handles pointer events in its own time, so the move is sent again at each poll
  // until the page reports the hover.
  ASSERT_TRUE(vt::testing::pump_until(
      [&] {
        pointer_at(view_, (*centre)[0].get<double>(), (*centre)[1].get<double>());
        auto on =
            run_js(view_, "return document.querySelector('[aria-label=\"Notification settings\"]').matches(':hover');");
        return on.has_value() && *on == true;
      },
      30s));
  EXPECT_TRUE(gear("rgb(38, 38, 38)")) << seen;
  shot("prayer-times-panel-dark-gear-hover");
  // Moves the pointer off the gear before the panel closes; a hover fill would otherwise spoil the
  // check for a transparent background at the end.
  ASSERT_TRUE(vt::testing::pump_until(
      [&] {
        pointer_at(view_, 5, 300);
        auto on =
            run_js(view_, "return document.querySelector('[aria-label=\"Notification settings\"]').matches(':hover');");
        return on.has_value() && *on == false;
      },
      30s));

  // Compares the whole list, so an extra switch fails as well, and so does one without a name,
  // which would show up as an empty string.
  auto names = run_js(view_, kSwitchNames);
  ASSERT_TRUE(names.has_value()) << names.error();
  EXPECT_EQ(*names, json::parse(R"(["Prayer Notifications"])"));
  // One width for both labels, wide enough for the longer one.
  auto preview = run_js(view_,
                        "const b = [...document.querySelectorAll('button')].find(x => x.textContent === ' Preview');"
                        "return [Math.round(b.getBoundingClientRect().width), b.scrollWidth <= b.clientWidth];");
  ASSERT_TRUE(preview.has_value()) << preview.error();
  // 104 is the rounded width in CSS pixels; the second value is true when the label fits inside
  // the button without being clipped.
  EXPECT_EQ(*preview, json::parse("[104, true]"));

  // The same button closes the panel, and the gear loses its accent.
  ASSERT_TRUE(run_js(view_, "document.querySelector('[aria-label=\"Notification settings\"]').click(); return null;")
                  .has_value());
  EXPECT_TRUE(gear("rgba(0, 0, 0, 0)")) << seen;
}

TEST_F(PagesTest, SettingsPageWritesTheFileAndResetAsksAndConfirms) {
  ASSERT_TRUE(go("/settings", "Settings"));
  // The heading can be there before the settings are, so the field is waited for until it holds
  // the saved city.
  ASSERT_TRUE(until("return document.getElementById('settings-city')?.value === 'Cairo';")) << main_text();

  shot("settings");
  auto names = run_js(view_, kSwitchNames);
  ASSERT_TRUE(names.has_value()) << names.error();
  // The names are in page order. The start-up switch comes last, so it can simply be appended when
  // it is present.
  json want = json::parse(R"(["Tajweed","Translations","Prayer Notifications","Pre-prayer Reminders"])");
  // The launch-at-startup row comes with its own answer.
  if (until("return !!document.querySelector('[aria-label=\"Advanced\"] [role=switch]');", 5s))
    want.push_back("Launch at Startup");
  // Read again, because the start-up row may have arrived after the first reading.
  names = run_js(view_, kSwitchNames);
  EXPECT_EQ(*names, want);
  // A city typed into the field and a switch: both reach config.json.
  ASSERT_TRUE(run_js(view_, R"(
    const el = document.getElementById('settings-city');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, 'Alexandria');
    el.dispatchEvent(new Event('input', {bubbles: true}));
    document.querySelector('[aria-label="Quran Reader"] [role=switch]').click();
    return null;)")
                  .has_value());
  // The script set the text through the prototype's setter because React tracks the value on the
  // element itself and would take a plain assignment followed by an event as no change. Saving
  // happens after the event, so the file is polled.
  EXPECT_TRUE(vt::testing::pump_until([&] { return stored().value("city", "") == "Alexandria"; }, 30s)) << stored();
  EXPECT_EQ(stored()["tajweed_enabled"], true);
  // The country was not touched: saving a new city must leave it as it was.
  EXPECT_EQ(stored()["country"], "Egypt");
  auto path = run_js(view_, "return document.querySelector('[data-testid=config-path]').textContent;");
  ASSERT_TRUE(path.has_value());
  // The page has to name the very file that these checks read.
  EXPECT_EQ(*path, config_.string());

  // Reset from the menu and its dialog; the message box follows and is accepted.
  ASSERT_TRUE(
      run_js(view_, "document.querySelector('[aria-label=\"More options\"]').click(); return null;").has_value());
  ASSERT_TRUE(until("return !!document.querySelector('[role=menuitem]');"));
  ASSERT_TRUE(run_js(view_, "document.querySelector('[role=menuitem]').click(); return null;").has_value());
  ASSERT_TRUE(
      until("return [...document.querySelectorAll('[role=dialog] button')].some(b => b.textContent === 'Reset');"));
  // Clicked from the loop, so the box may block the page before a script's answer.
  win_->run_page_script(
      "[...document.querySelectorAll('[role=dialog] button')].find(b => b.textContent === 'Reset').click();");
  // The box is a GTK dialog of the host and not part of the page, so it is looked for among the
  // toolkit's windows.
  GtkWidget* box = vt::testing::wait_for_message_dialog(30s);
  ASSERT_NE(box, nullptr);
  if (const char* dir = std::getenv("VT_PAGES_SHOTS"); dir && *dir) {
    vt::testing::pump_for(500ms);
    // The box is a window of its own: the whole screen is taken.
    std::string out = (std::filesystem::path(dir) / "settings-reset-box.png").string();
    const char* argv[] = {"import", "-window", "root", out.c_str(), nullptr};
    // No result or error is asked for, so a machine without the import tool yields no picture and
    // the test still goes on.
    g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
  }
  EXPECT_EQ(vt::testing::message_dialog_text(box), "Settings have been reset to default.");
  // Being transient for the main window ties the box to it, so the window manager can keep it in
  // front.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), win_->gtk_window());
  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // Null is the wanted answer: accepting the box closes it, and no second one follows within 300
  // ms.
  EXPECT_EQ(vt::testing::wait_for_message_dialog(300ms), nullptr);

  // Dubai is the default city. Waiting for it in the field shows that the open page took up the
  // reset without being loaded again.
  ASSERT_TRUE(until("return document.getElementById('settings-city')?.value === 'Dubai';"));
  EXPECT_EQ(stored()["city"], "Dubai");
  // Stored as true earlier in this test, so false here comes from the reset.
  EXPECT_EQ(stored()["tajweed_enabled"], false);
  auto theme = run_js(view_, "return document.documentElement.classList.contains('dark');");
  ASSERT_TRUE(theme.has_value());
  EXPECT_EQ(*theme, true);
}

// A desktop whose xdg-open finds no file manager (it says so and exits with
// status 3): Open Folder ends in the page's message box.
TEST_F(PagesTest, OpenFolderThatFailsShowsTheMessageBox) {
  vt::test::TempDir bin("opener");
  vt::test::write_file(bin.path() / "xdg-open", "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
  // Without the execute permission a search of PATH would pass over this script and could find the
  // system's own xdg-open.
  std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The folder goes in front so that its xdg-open is found first, and the old PATH stays behind it
  // for other programs. Declared after bin, this object is destroyed before the folder is.
  vt::test::ScopedEnv on_path("PATH", bin.path().string() + ":" + (path ? path : ""));

  ASSERT_TRUE(go("/settings", "Settings"));
  ASSERT_TRUE(until("return !!document.querySelector('[aria-label=\"Open Folder\"]');"));
  // Sent without waiting for an answer, as the message box may block the page before one could
  // come.
  win_->run_page_script("document.querySelector('[aria-label=\"Open Folder\"]').click();");
  GtkWidget* box = vt::testing::wait_for_message_dialog(30s);
  ASSERT_NE(box, nullptr);
  // The user sees the page's own wording; what xdg-open wrote to its error output does not appear
  // in the box.
  EXPECT_EQ(vt::testing::message_dialog_text(box), "Failed to open folder.");
  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  EXPECT_EQ(vt::testing::wait_for_message_dialog(300ms), nullptr);
}

}  // namespace
