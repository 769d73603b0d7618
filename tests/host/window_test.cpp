// The real host under a virtual display: the window from the manifest, the
// application scheme, the page bridge, plugin operations, events and the tray.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "app_fixture.hpp"
#include "core/glib_owned.hpp"
#include "files.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/bridge.hpp"
#include "host/gl_renderer.hpp"
#include "host/tray.hpp"
#include "host/window.hpp"
#include "manifest/context.hpp"
#include "manifest/icon.hpp"
#include "shell/app_run.hpp"
#include "shell/dispatch.hpp"
#include "shell/setup_state.hpp"
#include "shell/tray.hpp"
#include "temp_env.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::run_js;
using vt::testing::StderrToFile;

namespace {

// The assets the host serves in these tests. The route page is what WebProcessEndTest loads in its
// own window, and the frame page posts the type of its own bridge object to its parent for the
// frame test. /home is deliberately not listed, because the scheme test needs a path without a
// file.
const std::map<std::string, std::string> kPages = {
    {"/index.html",
     "<!doctype html><html><head><meta charset=\"utf-8\"><title>fixture</title></head>"
     "<body style=\"margin:0\"><div id=\"bar\" data-drag-region style=\"height:40px\">"
     "<button id=\"btn\">x</button></div><p>hello</p></body></html>"},
    {"/data.json", "{\"a\":1}"},
    {"/style.css", "p{color:red}"},
    {"/route/index.html",
     "<!doctype html><html><head><meta charset=\"utf-8\"><title>route</title></head><body></body></html>"},
    {"/frame.html",
     "<!doctype html><script>parent.postMessage({frame: 'app', bridge: typeof window.__vantorelle}, '*')</script>"},
};

// Holds the arguments of the test_record calls that reached the handler. The tests that use it
// expect it to stay empty, since they send only calls that must be refused before any handler sees
// them.
struct Recorded {
  std::mutex m;
  std::vector<std::string> calls;
};
// Built at its first use and kept until the process ends, so the handler and the tests see the
// same list.
Recorded& recorded() {
  static Recorded r;
  return r;
}

// Test commands beside the real table: an answer preceded by events from a
// task, and a call recorder.
bool test_handler(vt::App& app, vt::Call call) {
  // The call moves into the task, because this handler returns before the task has finished. The
  // 50 events are emitted first and the answer is posted afterwards, which is the order
  // EventsReachListenersInOrderAndBeforeTheAnswer checks in the page.
  if (call.command == "test_progress") {
    app.spawn([&app, c = std::move(call)]() mutable {
      for (int i = 0; i < 50; ++i) app.emit("progress", "{\"n\":" + std::to_string(i) + "}");
      // The responder is copied out of the call, because the posted function may run after the
      // task and its copy of the call are gone.
      app.post_main([respond = c.respond] { respond(std::string("\"done\"")); });
    });
    return true;
  }
  if (call.command == "test_record") {
    {
      // The inner block gives the lock back before respond runs, so whatever the answer sets off
      // can take it again.
      std::lock_guard<std::mutex> l(recorded().m);
      recorded().calls.push_back(call.args->dump());
    }
    call.respond(std::string("null"));
    return true;
  }
  // Any other command goes to the real table, so the tests see its own answers, including its text
  // for unknown commands.
  return vt::shell::invoke_handler(app, std::move(call));
}

// The application's activity as a test sets it: the state "standing" reports now, if any.
struct TestActivity final : vt::host::Activity {
  // Answered for the event named "standing" alone. A test that sets it has to reset it, since the
  // host and this object are shared by the tests that follow.
  std::optional<std::string> standing;
  bool keeps_pages(vt::App&) const override { return false; }
  std::optional<std::string> standing_event(vt::App&, std::string_view event) const override {
    return event == "standing" ? standing : std::nullopt;
  }
};

// Adds a way to reach the activity after the application has taken ownership of it.
struct Host : vt::testing::PagesApp {
  TestActivity* activity = nullptr;  // the context's
};

// Starts the application on first use and never deletes it. The tests of this program therefore
// share one main window, one page and one set of registered states, and each has to leave the
// window at 1280 x 800 with its page at the root.
Host& host() {
  static Host* h = [] {
    auto* h = new Host;
    auto activity = std::make_unique<TestActivity>();
    // Taken before the move below empties the unique_ptr. The pointer does not own the object.
    h->activity = activity.get();
    vt::host::HostOptions opts = vt::testing::test_host_options();
    opts.plugins = {vt::host::Plugin::Shell, vt::host::Plugin::Notification};
    opts.invoke_handler = test_handler;
    // Assigns only the base part of the new object, so the activity pointer set above is kept.
    static_cast<vt::testing::PagesApp&>(*h) =
        vt::testing::start_pages_app("host-window", kPages, std::move(opts), std::move(activity));
    return h;
  }();
  return *h;
}

// Hands each test the shared main window. Its page is not reloaded between tests, so globals and
// listeners left there by one test are still present in the next, and scripts use names of their
// own.
class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host().app);
    win = host().app->window("main");
    ASSERT_TRUE(win);
    // Scripts can reach the bridge only once the document stands. This matters for the first test,
    // which also starts the host.
    ASSERT_TRUE(vt::testing::wait_loaded(win->web_view()));
    // Each test starts with the window shown.
    if (!gtk_widget_get_visible(GTK_WIDGET(win->gtk_window()))) gtk_widget_show(GTK_WIDGET(win->gtk_window()));
  }

  // Calls the bridge from the page; answers {"ok": value} or {"err": text}.
  json page_invoke(const std::string& cmd, const json& args = nullptr) {
    // Without arguments the page passes undefined, which differs from an empty object. For "x" the
    // script is in effect: return {ok: await invoke("x", undefined)}. A rejected promise is caught
    // and becomes a value, so a refusal by the host can be told from a script that failed to run.
    std::string body = "try { return {ok: await window.__vantorelle.invoke(" + json(cmd).dump() + ", " +
                       (args.is_null() ? std::string("undefined") : args.dump()) +
                       ")}; } catch (e) { return {err: e}; }";
    auto r = run_js(win->web_view(), body);
    EXPECT_TRUE(r.has_value()) << (r.has_value() ? "" : r.error());
    // A failed script gives a null value, which equals neither an ok nor an err object, so the
    // caller's comparison fails as well.
    return r.has_value() ? *r : json();
  }

  std::shared_ptr<vt::host::HostWindow> win;
};

TEST_F(HostWindowTest, WindowFollowsTheManifestEntry) {
  GtkWindow* w = win->gtk_window();
  EXPECT_STREQ(gtk_window_get_title(w), "vantorelle");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(w)));
  EXPECT_TRUE(gtk_window_get_resizable(w));
  EXPECT_STREQ(webkit_web_view_get_uri(win->web_view()), "vantorelle://app/");

  // No native frame: the window manager is told to draw no decorations.
  ASSERT_TRUE(vt::testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)); }, 30s));
  // A widget has no GdkWindow before it is realized, hence the wait for mapping above.
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  GdkWMDecoration deco{};
  // The call answers false when no decorations were ever set, so true together with zero proves
  // that the window explicitly asked for none.
  ASSERT_TRUE(gdk_window_get_decorations(gw, &deco));
  EXPECT_EQ(deco, 0);

  // 1280 x 800 logical pixels of page.
  auto size = win->inner_size();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, std::make_pair(1280, 800));
  // The page is asked too: its viewport has to fill the whole inner size, which shows that nothing
  // else in the window takes space from it.
  auto page = run_js(win->web_view(), "return [document.title, innerWidth, innerHeight, location.origin];");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(*page, json::parse(R"(["fixture",1280,800,"vantorelle://app"])"));

  // The web view: scripts on; developer tools, swipe navigation and
  // script-opened windows off.
  WebKitSettings* ws = webkit_web_view_get_settings(win->web_view());
  EXPECT_TRUE(webkit_settings_get_enable_javascript(ws));
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(ws));
  EXPECT_FALSE(webkit_settings_get_enable_back_forward_navigation_gestures(ws));
  EXPECT_FALSE(webkit_settings_get_javascript_can_open_windows_automatically(ws));
  // A view that is not ephemeral keeps its website data on disk, so the page's local storage can
  // outlast the run.
  EXPECT_FALSE(webkit_web_view_is_ephemeral(win->web_view()));

  // The emblem is every window's default icon.
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_NE(icons, nullptr);
  GdkPixbuf* pb = GDK_PIXBUF(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(pb), 32);
  // 4096 bytes are 32 rows of 32 pixels with 4 bytes each, so this compares the complete image.
  EXPECT_EQ(0, memcmp(gdk_pixbuf_get_pixels(pb), vt::manifest::TRAY_ICON_PIXELS, 4096));
  // Only the list belongs to the caller; the pixbufs in it stay with GTK and must not be released
  // here.
  g_list_free(icons);
}

TEST_F(HostWindowTest, SchemeAnswersWithTypeStatusAndOriginHeaders) {
  // What the page's own fetch sees (the page framework's client navigation
  // needs the type).
  auto r = run_js(win->web_view(), R"(
    const out = [];
    for (const p of ['/data.json', '/style.css', '/home', '/nowhere/at/all']) {
      const res = await fetch(p);
      out.push([p, res.status, res.headers.get('content-type'), (await res.text()).slice(0, 15)]);
    }
    return out;)");
  ASSERT_TRUE(r.has_value()) << r.error();
  // The last two paths have no file in kPages and still answer 200 with a document, so a client
  // route can be loaded directly. The script cuts each body to 15 characters, exactly the length
  // of the doctype, which makes the comparison independent of the rest of the page.
  json want = json::array({
      {"/data.json", 200, "application/json", "{\"a\":1}"},
      {"/style.css", 200, "text/css", "p{color:red}"},
      {"/home", 200, "text/html", "<!doctype html>"},
      {"/nowhere/at/all", 200, "text/html", "<!doctype html>"},
  });
  EXPECT_EQ(*r, want);

  // The page's own requests are same-origin.
  auto type = run_js(win->web_view(), "return (await fetch('/data.json')).type;");
  ASSERT_TRUE(type.has_value()) << type.error();
  // Fetch reports "basic" for a same-origin response; one from another origin would be "cors" or
  // "opaque".
  EXPECT_EQ(*type, "basic");

  // Client navigation moves between paths of the app origin with the history
  // API; an origin that keeps paths apart refuses this and the page framework
  // then fails on its first navigation.
  auto nav = run_js(win->web_view(), R"(
    history.pushState({}, '', '/home');
    history.replaceState({}, '', '/surah/2?verse=2:255');
    const at = location.pathname + location.search;
    history.replaceState({}, '', '/');
    return at;)");
  ASSERT_TRUE(nav.has_value()) << nav.error();
  // The address was read between the two replaceState calls. The second one puts the page back at
  // the root, where later tests expect it.
  EXPECT_EQ(*nav, "/surah/2?verse=2:255");
}

TEST_F(HostWindowTest, BridgeCarriesCallsAndTheirAnswers) {
  // The commands below read this state, so it has to be registered before the first call. The
  // audio sender is empty, and the default configuration is where the city Dubai in the settings
  // comes from.
  vt::shell::register_app_state(*host().app, vt::prayer::AudioSender{}, vt::config::Config{});
  // want holds a single key, ok or err, in the form page_invoke answers.
  struct Case {
    std::string cmd;
    json args;
    json want;  // {"ok": ...} or {"err": ...}
  };
  // The table separates several refusals: an unknown command, which is matched by case, an
  // operation that is not allowed, one that is allowed but not available, and a missing key. In
  // these initializers a list of pairs that start with a string becomes an object, while a list
  // such as 1 and "two" becomes an array.
  const std::vector<Case> cases = {
      {"on_app_opening", nullptr, {{"ok", nullptr}}},
      {"get_azan_list", nullptr, {{"ok", {"Makkah", "Madinah", "Egypt"}}}},
      {"update_reminder_schedule", {{"data", {1, "two"}}}, {{"ok", nullptr}}},
      {"Get_azan_list", nullptr, {{"err", "Command Get_azan_list not found"}}},
      {"x", nullptr, {{"err", "Command x not found"}}},
      {"update_reminder_schedule",
       json::object(),
       {{"err", "command update_reminder_schedule missing required key data"}}},
      {"plugin:window|maximize", nullptr, {{"err", "plugin:window|maximize not allowed"}}},
      {"plugin:window|hide", nullptr, {{"err", "plugin:window|hide not allowed"}}},
      {"plugin:shell|execute", nullptr, {{"err", "plugin:shell|execute not allowed"}}},
      {"plugin:log|log", nullptr, {{"err", "plugin:log|log not allowed"}}},
      {"plugin:window", nullptr, {{"err", "plugin:window not allowed"}}},
      {"plugin:window|theme", nullptr, {{"err", "plugin operation window|theme is not available"}}},
      {"plugin:notification|notify", nullptr, {{"err", "plugin operation notification|notify is not available"}}},
      {"plugin:window|is_maximized", nullptr, {{"ok", false}}},
      {"plugin:window|inner_size", nullptr, {{"ok", {{"width", 1280}, {"height", 800}}}}},
      {"plugin:event|listen", json::object(), {{"err", "command listen missing required key event"}}},
      {"plugin:shell|open", {{"path", "file:///etc/passwd"}}, {{"err", "not allowed to open \"file:///etc/passwd\""}}},
      {"plugin:shell|open",
       {{"path", "https://example.com"}, {"with", "firefox"}},
       {{"err", "not allowed to open \"https://example.com\""}}},
  };
  // The comparison does not stop the loop, and the command name tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(page_invoke(c.cmd, c.args), c.want) << c.cmd;

  // The settings come from the registered state.
  json s = page_invoke("get_settings");
  EXPECT_EQ(s["ok"]["city"], "Dubai");
  // listen answers a fresh number each time.
  json a = page_invoke("plugin:event|listen", {{"event", "x"}});
  json b = page_invoke("plugin:event|listen", {{"event", "x"}});
  // An error answer has no ok value, so the types are checked before the two numbers are compared.
  ASSERT_TRUE(a["ok"].is_number_unsigned() && b["ok"].is_number_unsigned());
  EXPECT_NE(a["ok"], b["ok"]);
}

TEST_F(HostWindowTest, ShellOpenHandsTheAddressToTheDesktopOpener) {
  auto bin = vt::testing::make_temp_dir("fake-open");
  // The opener's output file. It does not exist until the fake opener below has run.
  auto log = bin / "opened";
  {
    std::ofstream f(bin / "xdg-open");
    // The fake opener prints one argument per line into a temporary file and then renames it. The
    // final name therefore appears only with the complete text, and the test can take its
    // existence as the sign to read.
    f << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << log.string() << ".tmp && mv " << log.string() << ".tmp "
      << log.string() << "\n";
  }
  // The file has to be executable, or a search through PATH would pass over it.
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  json r;
  {
    // The fake directory goes in front, so its xdg-open is found first, while the rest of PATH
    // stays for the mv the script needs. The old value returns at the end of the block, so only
    // this call sees the change.
    vt::test::ScopedEnv path("PATH", bin.string() + ":" + getenv("PATH"));
    r = page_invoke("plugin:shell|open", {{"path", "https://example.com/a b?c=$(id)"}});
  }
  EXPECT_EQ(r, json({{"ok", nullptr}}));
  // The answer may arrive before the opener has written anything, so the file has to be waited
  // for.
  ASSERT_TRUE(vt::testing::pump_until([&] { return std::filesystem::exists(log); }, 30s));
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  // The address must arrive as one unexpanded argument. Had it been split at the space, the first
  // line would end after "/a"; had a shell read it, the part in $() would have been replaced.
  EXPECT_EQ(line, "https://example.com/a b?c=$(id)");
}

TEST_F(HostWindowTest, EventsReachListenersInOrderAndBeforeTheAnswer) {
  auto r = run_js(win->web_view(), R"(
    const seen = [];
    const off = await window.__vantorelle.listen('progress', (p) => seen.push(p.n));
    const answer = await window.__vantorelle.invoke('test_progress');
    const before = seen.length;
    off();
    await window.__vantorelle.invoke('test_progress');
    await new Promise((r) => setTimeout(r, 50));
    return [answer, before, seen.length, seen.every((n, i) => n === i)];)");
  ASSERT_TRUE(r.has_value()) << r.error();
  // The second value shows that all 50 events came before the answer. The third is still 50 after
  // another full run, so the removed listener heard nothing more, even with 50 ms left for late
  // events. The last confirms the order by comparing each number with its position.
  EXPECT_EQ(*r, json::parse(R"(["done",50,50,true])"));
}

TEST_F(HostWindowTest, ANewListenerAloneHearsTheStandingStateAfterItsAnswer) {
  WebKitWebView* view = win->web_view();
  // Reads one of the lists kept on the page's window object. If the script fails, its error text
  // is returned, so that the failing check can print it.
  auto heard = [&](const std::string& who) {
    auto r = run_js(view, "return window.__heard." + who + ";");
    return r.has_value() ? *r : json(r.error());
  };
  // Has to be set before the page listens, because the state is asked for when a listener is
  // added.
  host().activity->standing = R"({"n":7})";
  // The listener for another event is added first, so it is already in place when the standing
  // state is sent and would show a delivery to the wrong event.
  ASSERT_TRUE(run_js(view, R"(
    window.__heard = {first: [], second: [], other: [], later: []};
    const on = (event, who) => window.__vantorelle.listen(event, (p) => window.__heard[who].push(p));
    await on('other', 'other');
    await on('standing', 'first');
    return null;)")
                  .has_value());
  // The state is sent after the answer to listen, so it may not have arrived when the script above
  // returns.
  ASSERT_TRUE(vt::testing::pump_until([&] { return heard("first").size() == 1; }, 30s)) << heard("first");
  EXPECT_EQ(heard("first"), json::parse(R"([{"n":7}])"));

  // A second listener hears it once; the first, and a listener of another event, do not hear it again.
  ASSERT_TRUE(run_js(view,
                     "await window.__vantorelle.listen('standing', (p) => window.__heard.second.push(p));"
                     " return null;")
                  .has_value());
  ASSERT_TRUE(vt::testing::pump_until([&] { return heard("second").size() == 1; }, 30s)) << heard("second");
  // The first list still has its single entry, so adding the second listener did not send the
  // state to everyone.
  EXPECT_EQ(heard("first").size(), 1u);
  EXPECT_EQ(heard("other"), json::array());

  // With nothing standing, a new listener hears only what is sent later.
  host().activity->standing.reset();
  ASSERT_TRUE(run_js(view,
                     "await window.__vantorelle.listen('standing', (p) => window.__heard.later.push(p));"
                     " return null;")
                  .has_value());
  // An ordinary event goes to all listeners of its name, unlike the standing state, which goes to
  // the new listener alone.
  host().app->emit("standing", R"({"n":8})");
  ASSERT_TRUE(vt::testing::pump_until([&] { return !heard("later").empty(); }, 30s));
  EXPECT_EQ(heard("later"), json::parse(R"([{"n":8}])"));
  // The 7 came as the standing state and the 8 from the emit, because the first listener was never
  // removed.
  EXPECT_EQ(heard("first"), json::parse(R"([{"n":7},{"n":8}])"));
}

TEST_F(HostWindowTest, CallsWithoutThisRunsSecretAreRefused) {
  // The messages go straight to the native handler, past the bridge script: one with a made-up
  // token, one without a token, one that is an object where a string is expected, and one that is
  // not JSON.
  auto r = run_js(win->web_view(), R"(
    const h = window.webkit.messageHandlers.vantorelle;
    const out = [];
    out.push(await h.postMessage(JSON.stringify({t: '0'.repeat(64), cmd: 'test_record', args: {}})));
    out.push(await h.postMessage(JSON.stringify({cmd: 'test_record', args: {}})));
    out.push(await h.postMessage({t: 'x', cmd: 'test_record'}));
    out.push(await h.postMessage('not json'));
    return out;)");
  ASSERT_TRUE(r.has_value()) << r.error();
  // A reply starts with one character for its outcome, and a refusal is 1 followed by the text.
  std::string refused = "1" + std::string(vt::host::UNTRUSTED_CALL);
  EXPECT_EQ(*r, json::array({refused, refused, refused, refused}));
  // The reply alone would not prove that nothing ran, so the recorder is checked too. This works
  // because no test sends test_record in a way that is meant to succeed.
  std::lock_guard<std::mutex> l(recorded().m);
  EXPECT_TRUE(recorded().calls.empty());
}

TEST_F(HostWindowTest, FramesCannotReachTheBridge) {
  // The first frame is sandboxed without allow-same-origin, which gives it an opaque origin, so
  // reading a property of its parent throws. The second comes from the application's own origin.
  // Each posts one message, and the wait ends after two messages or 5 seconds.
  auto r = run_js(win->web_view(), R"(
    const results = [];
    const got = new Promise((resolve) => {
      addEventListener('message', (e) => { results.push(e.data); if (results.length === 2) resolve(); });
    });
    const foreign = document.createElement('iframe');
    foreign.sandbox = 'allow-scripts';
    foreign.srcdoc = `<script>
      const out = {frame: 'foreign', own: typeof window.__vantorelle};
      try { out.parent = typeof parent.__vantorelle; } catch (e) { out.parent = 'blocked'; }
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantorelle;
      const done = (reply) => { out.reply = reply; parent.postMessage(out, '*'); };
      if (h) h.postMessage(JSON.stringify({t: '0'.repeat(64), cmd: 'test_record', args: {}})).then(done, (e) => done('error'));
      else done('no handler');
    <\/script>`;
    document.body.appendChild(foreign);
    const own = document.createElement('iframe');
    own.src = '/frame.html';
    document.body.appendChild(own);
    await Promise.race([got, new Promise((r) => setTimeout(r, 5000))]);
    foreign.remove();
    own.remove();
    return results.sort((a, b) => a.frame.localeCompare(b.frame));)");
  ASSERT_TRUE(r.has_value()) << r.error();
  // A frame that stayed silent shows here as a missing entry, before the elements are read.
  ASSERT_EQ(r->size(), 2u) << r->dump();
  // The script sorts the results by frame name, so "app" comes first whichever frame finished
  // first.
  EXPECT_EQ((*r)[0], json({{"frame", "app"}, {"bridge", "undefined"}}));
  const json& foreign = (*r)[1];
  EXPECT_EQ(foreign["own"], "undefined");
  EXPECT_EQ(foreign["parent"], "blocked");
  // A missing handler, a failed post and a refusal are all acceptable here. Only a reply starting
  // with 0, the mark of success, would mean that the call went through.
  EXPECT_NE(foreign["reply"].get<std::string>().substr(0, 1), "0");
  std::lock_guard<std::mutex> l(recorded().m);
  EXPECT_TRUE(recorded().calls.empty());
}

TEST_F(HostWindowTest, MainFrameStaysOnTheAppOrigin) {
  // Tries three ways out: a script-opened window, a link that asks for a new window, and a plain
  // change of location. The first must give null at once.
  auto r = run_js(win->web_view(), R"(
    const opened = window.open('vantorelle://app/data.json');
    const a = document.createElement('a');
    a.href = 'http://127.0.0.1:9/elsewhere';
    a.target = '_blank';
    document.body.appendChild(a);
    a.click();
    a.remove();
    location.href = 'http://127.0.0.1:9/elsewhere';
    return opened === null;)");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, true);
  // Navigation is decided asynchronously, so a wrong one needs time to happen before the address
  // is checked.
  vt::testing::pump_for(500ms);
  EXPECT_STREQ(webkit_web_view_get_uri(win->web_view()), "vantorelle://app/");
  // Also depends on earlier tests having destroyed the windows they created.
  EXPECT_EQ(host().app->windows().size(), 1u);
  // An unchanged address is not enough; the document with its bridge must still be alive.
  auto still = run_js(win->web_view(), "return typeof window.__vantorelle.invoke;");
  ASSERT_TRUE(still.has_value());
  EXPECT_EQ(*still, "function");
}

TEST_F(HostWindowTest, CachedAudioReachesThePageThroughItsFileAddress) {
  auto dir = host().root / "data" / "com.vantorelle.app";
  std::filesystem::create_directories(dir / "audio");
  // The length is given because the literal contains zero bytes, at which a plain conversion would
  // stop: 10 bytes of header and 3 of content make 13. The literal is split before "abc" because
  // those letters are hexadecimal digits and would be read as part of the last escape.
  std::ofstream(dir / "audio" / "001_7.mp3", std::ios::binary) << std::string(
      "ID3\x03\x00\x00\x00\x00\x00\x00"
      "abc",
      13);
  // Lies beside the audio folder, in the same data directory, so the 403 below shows that access
  // is limited to less than that whole directory.
  std::ofstream(dir / "config.json") << "{}";
  auto r = run_js(win->web_view(),
                  "const get = async (p) => {"
                  "  const res = await fetch(window.__vantorelle.convertFileSrc(p));"
                  "  return [res.status, res.headers.get('content-type'), (await res.arrayBuffer()).byteLength];"
                  "};"
                  "return [await get(" +
                      json((dir / "audio" / "001_7.mp3").string()).dump() +
                      "),"
                      "        (await get(" +
                      json((dir / "config.json").string()).dump() +
                      "))[0],"
                      "        window.__vantorelle.convertFileSrc('/a b').endsWith('/%2Fa%20b')];");
  ASSERT_TRUE(r.has_value()) << r.error();
  // The audio file arrives whole with its type. The last value shows that a path is encoded as a
  // single segment, with its slashes escaped as well: "/a b" ends in /%2Fa%20b.
  EXPECT_EQ(*r, json::parse(R"([[200,"audio/mpeg",13],403,true])"));
}

TEST_F(HostWindowTest, PageStorageWorksAndZoomStaysAtOne) {
  auto r = run_js(win->web_view(), R"(
    localStorage.setItem('k', 'v1');
    sessionStorage.setItem('s', 'v2');
    return [localStorage.getItem('k'), sessionStorage.getItem('s')];)");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, json::parse(R"(["v1","v2"])"));
  webkit_web_view_set_zoom_level(win->web_view(), 2.0);
  // The main loop does not run between the two calls, so the level has to be put back while it is
  // being set.
  EXPECT_EQ(webkit_web_view_get_zoom_level(win->web_view()), 1.0);
}

// A touchpad pinch over the page, as the window system delivers it.
void pinch(GtkWidget* view, double scale) {
  // The view must be realized, otherwise there is no GdkWindow to address the events to; the
  // caller waits for it to be mapped.
  GdkWindow* gw = gtk_widget_get_window(view);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // The scale is relative to the start of the gesture. For 2.5 the steps carry 1.0, 1.75, 2.5 and
  // 2.5, so the pinch grows as a real one does and does not jump.
  const struct {
    GdkTouchpadGesturePhase phase;
    double scale;
  } steps[] = {{GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1.0},
               {GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, (1.0 + scale) / 2},
               {GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, scale},
               {GDK_TOUCHPAD_GESTURE_PHASE_END, scale}};
  for (const auto& s : steps) {
    vt::Owned<GdkEvent, gdk_event_free> event(gdk_event_new(GDK_TOUCHPAD_PINCH));
    GdkEvent* e = event.get();
    // Freeing the event also releases its window, so the event needs a reference of its own.
    e->touchpad_pinch.window = GDK_WINDOW(g_object_ref(gw));
    e->touchpad_pinch.send_event = TRUE;
    e->touchpad_pinch.phase = s.phase;
    e->touchpad_pinch.n_fingers = 2;
    e->touchpad_pinch.time = GDK_CURRENT_TIME;
    e->touchpad_pinch.scale = s.scale;
    e->touchpad_pinch.x = 200;
    e->touchpad_pinch.y = 200;
    // An event made by hand has no device, so the seat's pointer is entered as its source.
    gdk_event_set_device(e, gdk_seat_get_pointer(seat));
    // Goes directly to the widget and not through the display's event queue, so the pointer need
    // not be over the window.
    gtk_widget_event(view, e);
    // Lets the view handle one phase before the next arrives.
    vt::testing::pump_for(50ms);
  }
}

TEST_F(HostWindowTest, PinchingDoesNotScaleThePage) {
  ASSERT_TRUE(vt::testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(win->web_view())); }, 30s));
  pinch(GTK_WIDGET(win->web_view()), 2.5);
  vt::testing::pump_for(200ms);
  // A pinch changes the visual viewport's scale and not the zoom level, so both are checked.
  auto r = run_js(win->web_view(), "return [visualViewport.scale, innerWidth];");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, json::parse("[1,1280]"));
  EXPECT_EQ(webkit_web_view_get_zoom_level(win->web_view()), 1.0);
}

// Also used with a short timeout to show that no box is open, in which case it answers null after
// that time.
GtkWidget* wait_for_question(std::chrono::milliseconds timeout = 30s) {
  return vt::testing::wait_for_message_dialog(timeout);
}

TEST_F(HostWindowTest, MicrophoneNeedsTheUsersConsent) {
  // Each window asks once; the answer holds for the run. The camera is
  // refused without a question; device names follow the microphone's answer.
  struct Case {
    std::string label;
    int response;
    json want;
  };
  // The wanted values are, in order: the first request for the microphone, the one for the camera,
  // a second one for the microphone, and whether any device shows its name.
  const Case cases[] = {
      {"blocked", GTK_RESPONSE_REJECT, json::parse(R"(["NotAllowedError","NotAllowedError","NotAllowedError",false])")},
      {"allowed", GTK_RESPONSE_ACCEPT, json::parse(R"(["granted","NotAllowedError","granted",true])")},
  };
  for (const auto& c : cases) {
    // Each case needs a window of its own, because the answer given in one window is kept for its
    // later requests.
    vt::manifest::WindowSettings s;
    s.label = c.label;
    s.width = 400;
    s.height = 300;
    auto w = host().app->create_window(s);
    ASSERT_TRUE(w.has_value()) << w.error();
    WebKitWebView* view = (*w)->web_view();
    ASSERT_TRUE(vt::testing::wait_loaded(view));
    // Simulated devices let the requests succeed on a machine without a microphone or camera. They
    // must be on before the page asks.
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
    // The script stores the promises and returns without awaiting them. Waiting here would never
    // end, since the answer comes from the dialog that the test handles next.
    auto pending = run_js(view, R"(
      const ask = (c) => navigator.mediaDevices.getUserMedia(c).then((s) => {
        s.getTracks().forEach((t) => t.stop());
        return 'granted';
      }, (e) => e.name);
      window.answers = [ask({audio: true}), ask({video: true})];
      return true;)");
    ASSERT_TRUE(pending.has_value()) << pending.error();
    GtkWidget* dialog = wait_for_question();
    ASSERT_NE(dialog, nullptr) << c.label;
    // Stands for the user's click; the promises kept in the page settle after it.
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    // Only now are the first two answers awaited. The microphone is then asked for again, without
    // a dialog being answered, so the result must come from the remembered choice.
    auto r = run_js(view, R"(
      const out = [await window.answers[0], await window.answers[1]];
      out.push(await navigator.mediaDevices.getUserMedia({audio: true}).then((s) => {
        s.getTracks().forEach((t) => t.stop());
        return 'granted';
      }, (e) => e.name));
      const devices = await navigator.mediaDevices.enumerateDevices();
      out.push(devices.some((d) => d.label !== ''));
      return out;)");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, c.want) << c.label;
    // The short wait is enough to notice a second box without slowing each case by the full
    // timeout.
    EXPECT_EQ(wait_for_question(200ms), nullptr) << "asked twice";
    (*w)->destroy();
  }
}

TEST_F(HostWindowTest, ScriptDialogsAreMessageBoxesThePageWaitsFor) {
  // Each call runs from a timer; the page blocks in it while the test answers the box.
  struct Case {
    std::string label;
    std::string call;
    int response;
    std::string entry;  // typed into a prompt's field before answering
    std::string text;   // the box's message
    int buttons;
    json answer;
  };
  // Closing the box counts as cancelling. A cancelled prompt gives null even though text was
  // typed, and an alert's undefined is turned into null by the script so that it can be compared.
  // The last row makes sure that angle brackets and ampersands are shown as written and not read
  // as markup.
  const Case cases[] = {
      {"alert", "alert('Settings have been reset to default.')", GTK_RESPONSE_OK, "",
       "Settings have been reset to default.", 1, nullptr},
      {"confirm ok", "confirm('Reset everything?')", GTK_RESPONSE_OK, "", "Reset everything?", 2, true},
      {"confirm cancel", "confirm('Reset everything?')", GTK_RESPONSE_CANCEL, "", "Reset everything?", 2, false},
      {"confirm closed", "confirm('Reset everything?')", GTK_RESPONSE_DELETE_EVENT, "", "Reset everything?", 2, false},
      {"prompt ok", "prompt('Your city?', 'Dubai')", GTK_RESPONSE_OK, "Cairo", "Your city?", 2, "Cairo"},
      {"prompt cancel", "prompt('Your city?', 'Dubai')", GTK_RESPONSE_CANCEL, "Cairo", "Your city?", 2, nullptr},
      {"markup stays text", "alert('<b>bold</b> & co')", GTK_RESPONSE_OK, "", "<b>bold</b> & co", 1, nullptr},
  };
  for (const auto& c : cases) {
    // Started without waiting for the script's answer: the box may block the page before it is sent.
    win->run_page_script("window.__dialog = {done: false}; setTimeout(() => { const a = " + c.call +
                         "; window.__dialog = {done: true, answer: a === undefined ? null : a}; }, 0);");
    // Waiting runs the main loop, which is what lets the page's timer fire and the box appear.
    GtkWidget* dialog = wait_for_question();
    ASSERT_NE(dialog, nullptr) << c.label;
    EXPECT_EQ(vt::testing::message_dialog_text(dialog), c.text) << c.label;
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), win->gtk_window()) << c.label;
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog))) << c.label;
    // Counts which of the two standard responses have a button: an alert has only OK, the other
    // two kinds have both.
    int buttons = 0;
    for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL})
      if (gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)) ++buttons;
    EXPECT_EQ(buttons, c.buttons) << c.label;
    if (!c.entry.empty()) {
      // The prompt's field sits in the message area beside the labels, so the children are
      // searched for an entry.
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
      GList* kids = gtk_container_get_children(GTK_CONTAINER(area));
      for (GList* l = kids; l; l = l->next)
        if (GTK_IS_ENTRY(l->data)) {
          // The field must start with the default the page passed, and only then is it
          // overwritten.
          EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(l->data)), "Dubai") << c.label;
          gtk_entry_set_text(GTK_ENTRY(l->data), c.entry.c_str());
        }
      // Frees only the list; the widgets belong to the dialog.
      g_list_free(kids);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    // Polls for up to 200 times 10 ms, about 2 seconds, because the timer's script continues only
    // after the box is answered.
    auto r = run_js(win->web_view(), R"(
      for (let i = 0; i < 200 && !window.__dialog.done; i++) await new Promise((r) => setTimeout(r, 10));
      return window.__dialog;)");
    ASSERT_TRUE(r.has_value()) << r.error();
    // Checks the value that the blocking call returned to the page, not only that it returned.
    EXPECT_EQ(*r, (json{{"done", true}, {"answer", c.answer}})) << c.label;
    EXPECT_EQ(wait_for_question(100ms), nullptr) << c.label << ": the box stayed";
  }
}

TEST_F(HostWindowTest, ScriptDialogGoesWithItsWindow) {
  // A separate window is used because it is destroyed with the box still open; the main window has
  // to survive for the other tests.
  vt::manifest::WindowSettings s;
  s.label = "dialog-closing";
  s.width = 400;
  s.height = 300;
  auto w = host().app->create_window(s);
  ASSERT_TRUE(w.has_value()) << w.error();
  ASSERT_TRUE(vt::testing::wait_loaded((*w)->web_view()));
  (*w)->run_page_script("setTimeout(() => confirm('Still there?'), 0);");
  // The box must really be open before the window is destroyed, or the check after it would prove
  // nothing.
  ASSERT_NE(wait_for_question(), nullptr);
  (*w)->destroy();
  // The box goes with its window, and nothing is left waiting.
  EXPECT_EQ(wait_for_question(300ms), nullptr);
  // The main page can answer only if the destroyed window's dialog no longer holds up the main
  // loop.
  auto r = run_js(win->web_view(), "return 1 + 1;");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 2);
}

TEST_F(HostWindowTest, ResizeIsReportedToThePage) {
  // The list lives on the window object, since the listener goes on filling it after this script
  // has returned.
  auto listen = run_js(win->web_view(), R"(
    window.sizes = [];
    await window.__vantorelle.window.onResized((s) => window.sizes.push(s));
    return true;)");
  ASSERT_TRUE(listen.has_value()) << listen.error();
  gtk_window_resize(win->gtk_window(), 1000, 700);
  // Looks at the last report only, because a resize may pass through other sizes before it
  // settles.
  auto seen = [&] {
    auto s = run_js(win->web_view(), "return window.sizes.length ? window.sizes[window.sizes.length - 1] : null;");
    return s.has_value() && *s == json({{"width", 1000}, {"height", 700}});
  };
  EXPECT_TRUE(vt::testing::pump_until(seen, 30s));
  // Puts back the size other tests rely on, and waits until it has taken effect before the next
  // one starts.
  gtk_window_resize(win->gtk_window(), 1280, 800);
  EXPECT_TRUE(vt::testing::pump_until(
      [&] {
        auto s = win->inner_size();
        return s.has_value() && *s == std::make_pair(1280, 800);
      },
      30s));
}

TEST_F(HostWindowTest, ASoftwareGlRendererPaintsWithoutCompositing) {
  // Display tests run under Xvfb (with-display.sh), whose GL is Mesa's software renderer.
  ASSERT_TRUE(vt::host::software_gl_renderer()) << "the test display's GL renderer was not told to be a software one";
  // On such a renderer the running host has chosen not to composite, and the view's policy below
  // must agree with that choice.
  EXPECT_FALSE(host().app->accelerated_compositing());
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(win->web_view())),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // Asked to, it composites on any renderer; told not to, on none.
  for (const bool on : {true, false}) {
    // Another application is created only to read its decision. It uses the same assets as the
    // running host and opens no window.
    auto ctx = vt::manifest::build_context(host().assets->table());
    ASSERT_TRUE(ctx) << ctx.error();
    vt::host::HostOptions opts;
    opts.desktop = vt::platform::desktop_services();
    opts.accelerated_compositing = on;
    // Without this the software renderer could decide the outcome; with it the result has to
    // follow the switch above in both rounds.
    opts.composite_on_software_gl = true;
    auto app = vt::host::Application::create(vt::manifest::host_context(std::move(*ctx)), std::move(opts));
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ((*app)->accelerated_compositing(), on);
  }
}

TEST_F(HostWindowTest, OtherWindowsMayCallCommandsButNoPluginOperation) {
  // Any label but "main" would do, since permissions are what differs here.
  vt::manifest::WindowSettings s;
  s.label = "other";
  s.width = 400;
  s.height = 300;
  auto other = host().app->create_window(s);
  ASSERT_TRUE(other.has_value()) << other.error();
  ASSERT_TRUE(vt::testing::wait_loaded((*other)->web_view()));
  auto r = run_js((*other)->web_view(), R"(
    const call = (c) => window.__vantorelle.invoke(c).then((v) => ({ok: v}), (e) => ({err: e}));
    return [await call('on_app_opening'), await call('plugin:window|minimize')];)");
  ASSERT_TRUE(r.has_value()) << r.error();
  // The ordinary command goes through, while the plugin operation is refused by name before it can
  // change the window.
  EXPECT_EQ(*r, json::parse(R"([{"ok":null},{"err":"plugin:window|minimize not allowed"}])"));
  (*other)->destroy();
  // The window must be gone from the lookup as soon as destroy() returns, without the main loop
  // running in between.
  EXPECT_EQ(host().app->window("other"), nullptr);
  EXPECT_FALSE(host().app->exit_code().has_value());  // "main" is still open
}

// --- the web process ending under a window ------------------------------------

// A window of its own on a page with a query and a fragment; the test ends its
// web process, the main window's stays.
class WebProcessEndTest : public HostWindowTest {
 protected:
  // The address that the relative url in SetUp must resolve to. The query and the fragment are
  // there to show that a reload keeps both.
  static constexpr const char* kPage = "vantorelle://app/route/?n=2#v3";

  void SetUp() override {
    HostWindowTest::SetUp();
    // Taken before the new window exists, so that its web process can be recognised later as the
    // one not in this list.
    main_pids = vt::testing::web_process_pids();
    vt::manifest::WindowSettings s;
    s.label = "ends";
    s.url = "route/?n=2#v3";
    auto w = host().app->create_window(s);
    ASSERT_TRUE(w.has_value()) << w.error();
    other = *w;
    view = other->web_view();
    ASSERT_TRUE(loaded_at_page());
    // Runs after the window's own handler.
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, int reason, gpointer ends) {
                       static_cast<std::vector<int>*>(ends)->push_back(reason);
                     }),
                     &ends);
  }
  // Also runs when SetUp stopped early, hence the checks for null.
  void TearDown() override {
    if (other) {
      // The handler writes into a member of this object. It is removed before the window is
      // destroyed, so that an end reported during or after destruction cannot reach it.
      if (view) g_signal_handlers_disconnect_by_data(view, &ends);
      other->destroy();
    }
  }

  // The page has loaded (again) at its address, in a document the test has not marked.
  bool loaded_at_page() {
    return vt::testing::pump_until(
        [&] {
          const char* uri = webkit_web_view_get_uri(view);
          // While a page loads or after it is given up, the address may be missing, empty or not
          // yet final, so the script runs only once it matches exactly.
          if (webkit_web_view_is_loading(view) || !uri || std::string_view(uri) != kPage) return false;
          // The title identifies the document, the missing mark shows that it is a new one and not
          // the one before the kill, and the last value shows that the bridge was installed again.
          // typeof gives text even for a missing value, so it survives the conversion to JSON.
          auto r = run_js(view, "return [document.title, typeof window.__marked, typeof window.__vantorelle.invoke];");
          return r.has_value() && *r == json({"route", "undefined", "function"});
        },
        60s);
  }

  // Marks the document, then kills the window's web process; true once the window heard of its end.
  bool kill_web_process() {
    auto marked = run_js(view, "window.__marked = true; return true;");
    if (!marked.has_value()) return false;
    std::vector<int> mine;
    // Waits for exactly one new process, because one killed in an earlier round may still be
    // listed for a moment. With none or several the wrong process could be hit, so the function
    // gives up.
    vt::testing::pump_until(
        [&] {
          mine.clear();
          for (int pid : vt::testing::web_process_pids())
            if (std::find(main_pids.begin(), main_pids.end(), pid) == main_pids.end()) mine.push_back(pid);
          return mine.size() == 1;
        },
        30s);
    EXPECT_EQ(mine.size(), 1u);
    if (mine.size() != 1) return false;
    // Tests kill more than once, so it waits for the count to grow and not just for any entry.
    const std::size_t before = ends.size();
    // SIGKILL cannot be caught, so the process ends without cleaning up and WebKit reports it as
    // crashed.
    kill(mine[0], SIGKILL);
    return vt::testing::pump_until([&] { return ends.size() > before; }, 60s);
  }

  // Runs the main queue past everything posted so far (the window's reload among it).
  void settle() {
    bool done = false;
    // Posted functions run in order, so this one running means that those posted before it have
    // run too.
    host().app->post_main([&] { done = true; });
    ASSERT_TRUE(vt::testing::pump_until([&] { return done; }, 30s));
  }

  // Web processes that were there before this window, and so must not be killed.
  std::vector<int> main_pids;
  std::shared_ptr<vt::host::HostWindow> other;
  WebKitWebView* view = nullptr;
  // The reason for each end, in the order reported.
  std::vector<int> ends;
};

TEST_F(WebProcessEndTest, ACrashedPageLoadsAgainAtItsAddress) {
  // Created before the kill, so the message written when the process ends is caught.
  StderrToFile err;
  ASSERT_TRUE(kill_web_process());
  EXPECT_EQ(ends, std::vector<int>{WEBKIT_WEB_PROCESS_CRASHED});
  EXPECT_TRUE(loaded_at_page());
  // The message has to name the window and its full address, query and fragment included.
  EXPECT_NE(err.text().find("vantorelle: the web process of window 'ends' crashed; loading " + std::string(kPage) +
                            " again\n"),
            std::string::npos)
      << err.text();
  // The main window's page was not touched.
  auto r = run_js(win->web_view(), "return typeof window.__vantorelle.invoke;");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "function");
}

TEST_F(WebProcessEndTest, APageThatKeepsCrashingIsLoadedAFewTimesOnly) {
  StderrToFile err;
  // Each round uses up one permitted reload. The page must have loaded before the next kill,
  // because kill_web_process runs a script in it.
  for (int i = 0; i < vt::host::ReloadBudget::LIMIT; ++i) {
    ASSERT_TRUE(kill_web_process()) << i;
    ASSERT_TRUE(loaded_at_page()) << i;
  }
  ASSERT_TRUE(kill_web_process());
  // A reload would be posted to the main queue, so the queue is emptied before the test concludes
  // that there was none.
  settle();
  EXPECT_FALSE(webkit_web_view_is_loading(view));
  // After the budget is spent the view has no address, where a reload would have kept or restored
  // it.
  EXPECT_STREQ(webkit_web_view_get_uri(view), "");
  EXPECT_NE(err.text().find("vantorelle: the web process of window 'ends' crashed again; 3 reloads within 5 minutes, "
                            "not loading " +
                            std::string(kPage) + " again\n"),
            std::string::npos)
      << err.text();
  // With the limit of 3 named in the message, three ends were followed by a reload and the fourth
  // was not, which makes 4.
  EXPECT_EQ(ends.size(), static_cast<std::size_t>(vt::host::ReloadBudget::LIMIT) + 1);
}

// Every widget under root of the type that is drawn now.
std::vector<GtkWidget*> drawn(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> out;
  // Nothing below a widget that is not drawn can be visible, so the whole branch is skipped.
  if (!gtk_widget_is_drawable(root)) return out;
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(root);
  if (!GTK_IS_CONTAINER(root)) return out;
  // With the containers' own parts (a header bar's title).
  std::vector<GtkWidget*> kids;
  // forall also visits a container's internal children, which foreach leaves out. The callback
  // captures nothing and so converts to a C function pointer; the list travels through the user
  // data.
  gtk_container_forall(
      GTK_CONTAINER(root),
      +[](GtkWidget* w, gpointer list) { static_cast<std::vector<GtkWidget*>*>(list)->push_back(w); }, &kids);
  for (GtkWidget* k : kids) {
    auto more = drawn(k, type);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

TEST_F(WebProcessEndTest, SpentReloadsLeaveANoticeThatLoadsThePageAgain) {
  // The window keeps the clock function, so the time is shared and not a local it would refer to
  // after the test. It stands still until the test moves it, which makes the result independent of
  // how long the reloads take.
  auto now = std::make_shared<vt::host::ReloadBudget::Clock::time_point>(vt::host::ReloadBudget::Clock::now());
  other->set_reload_clock([now] { return *now; });
  GtkWidget* window = GTK_WIDGET(other->gtk_window());
  // Searches again each time, because the notice comes and goes and a kept pointer could refer to
  // a removed button. The underscore marks the shortcut key and is part of the raw label.
  auto button = [&]() -> GtkWidget* {
    for (GtkWidget* b : drawn(window, GTK_TYPE_BUTTON)) {
      const char* label = gtk_button_get_label(GTK_BUTTON(b));
      if (label && std::string_view(label) == "_Load again") return b;
    }
    return nullptr;
  };
  auto texts = [&] {
    std::vector<std::string> out;
    for (GtkWidget* l : drawn(window, GTK_TYPE_LABEL)) out.push_back(gtk_label_get_text(GTK_LABEL(l)));
    return out;
  };
  // Both conditions are needed: the notice has to replace the page, not appear beside it.
  auto notice_shown = [&] {
    return vt::testing::pump_until([&] { return button() && !gtk_widget_is_drawable(GTK_WIDGET(view)); }, 30s);
  };
  // The reverse of notice_shown: a fresh document at the address, the button gone and the view
  // drawn again.
  auto page_shown = [&] {
    return loaded_at_page() &&
           vt::testing::pump_until([&] { return !button() && gtk_widget_is_drawable(GTK_WIDGET(view)); }, 30s);
  };

  for (int i = 0; i < vt::host::ReloadBudget::LIMIT; ++i) {
    ASSERT_TRUE(kill_web_process()) << i;
    ASSERT_TRUE(loaded_at_page()) << i;
  }
  ASSERT_TRUE(kill_web_process());
  settle();
  // In the page's place: what happened, and the button; the window's title on a bar to move it by.
  ASSERT_TRUE(notice_shown());
  // The texts are collected once, while the notice is known to be visible.
  const auto shown = texts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "This page stopped working"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "vantorelle"), shown.end());
  EXPECT_FALSE(drawn(window, GTK_TYPE_HEADER_BAR).empty());

  // The button loads the page again.
  gtk_button_clicked(GTK_BUTTON(button()));
  ASSERT_TRUE(page_shown());

  // The budget is still spent: the next end brings the notice back, and a show within the span leaves it.
  ASSERT_TRUE(kill_web_process());
  settle();
  ASSERT_TRUE(notice_shown());
  // Hiding first makes the following show a real change from hidden to shown, which is the moment
  // the window may try again.
  ASSERT_TRUE(other->hide().has_value());
  ASSERT_TRUE(other->show().has_value());
  settle();
  EXPECT_TRUE(button());
  // The address is still empty, so the show did not start a load behind the notice.
  EXPECT_STREQ(webkit_web_view_get_uri(view), "");

  // Once the span has passed, showing the window tries the page again.
  *now += vt::host::ReloadBudget::SPAN;
  ASSERT_TRUE(other->hide().has_value());
  ASSERT_TRUE(other->show().has_value());
  ASSERT_TRUE(page_shown());
  // Three ends were followed by a reload, one brought the notice, and one followed the button's
  // load, which makes 5 with a limit of 3.
  EXPECT_EQ(ends.size(), static_cast<std::size_t>(vt::host::ReloadBudget::LIMIT) + 2);
}

TEST_F(WebProcessEndTest, AProcessTheHostEndsStaysEnded) {
  StderrToFile err;
  // Ends the process through WebKit's own call, which is reported with a different reason than a
  // crash.
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(vt::testing::pump_until([&] { return !ends.empty(); }, 60s));
  settle();
  EXPECT_EQ(ends, std::vector<int>{WEBKIT_WEB_PROCESS_TERMINATED_BY_API});
  EXPECT_FALSE(webkit_web_view_is_loading(view));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "");
  // An intended end must not be logged as a failure, so not even the start of the crash message
  // may appear.
  EXPECT_EQ(err.text().find("vantorelle: the web process"), std::string::npos) << err.text();
}

// --- the tray and the main window's toggle ----------------------------------

class TrayTest : public HostWindowTest {
 protected:
  void SetUp() override {
    HostWindowTest::SetUp();
    // The hook registers state and creates the tray in the shared application, so it runs only for
    // the first test that needs it.
    if (!host().app->tray_by_id("vantorelle")) {
      auto r = vt::shell::setup_hook(*host().app);
      ASSERT_TRUE(r.has_value()) << r.error();
    }
    tray = host().app->tray_by_id("vantorelle");
    ASSERT_TRUE(tray);
  }
  bool visible() { return gtk_widget_get_visible(GTK_WIDGET(win->gtk_window())); }
  // Finds an entry by its id and not by its label. Answers null if there is none.
  GtkWidget* item(const std::string& id) {
    for (const auto& it : tray->menu()->items())
      if (it.id() == id) return it.widget();
    return nullptr;
  }
  std::shared_ptr<vt::host::TrayIcon> tray;
};

TEST_F(TrayTest, IconMenuAndTitleAreBuilt) {
  ASSERT_TRUE(host().app->state<vt::config::Settings>());  // registered by the hook
  // Reads the labels from the GTK menu itself, so the order and texts are those the user sees. The
  // list is freed afterwards, while the items stay with the menu.
  GList* children = gtk_container_get_children(GTK_CONTAINER(tray->menu()->widget()));
  std::vector<std::string> labels;
  for (GList* l = children; l; l = l->next) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
  g_list_free(children);
  EXPECT_EQ(labels, (std::vector<std::string>{"Show/Hide", "Quit"}));

  AppIndicator* ind = tray->indicator();
  EXPECT_STREQ(app_indicator_get_title(ind), "vantorelle");
  // The tray names the same icon as the windows' class and the launcher entry.
  const std::string identifier = vt::manifest::AppManifest{}.identifier;
  EXPECT_EQ(identifier, vt::APP_ID);
  // A std::string must not be built from null, so a missing value becomes a text that fails the
  // comparison readably.
  auto text = [](const char* s) { return std::string(s ? s : "(none)"); };
  EXPECT_EQ(text(app_indicator_get_icon(ind)), identifier);
  EXPECT_EQ(std::filesystem::path(tray->icon_path()).filename().string(), identifier + ".png");
  // The indicator looks the icon up by name in its theme folder, so that folder has to be the one
  // the file was written to.
  EXPECT_EQ(std::filesystem::path(tray->icon_path()).parent_path().string(),
            text(app_indicator_get_icon_theme_path(ind)));
  EXPECT_EQ(text(g_get_prgname()), identifier);
  EXPECT_EQ(text(gdk_get_program_class()), identifier);
  EXPECT_EQ(app_indicator_get_status(ind), APP_INDICATOR_STATUS_ACTIVE);
  // The secondary target is what a middle click on the indicator activates, so that click does the
  // same as Show/Hide.
  EXPECT_EQ(app_indicator_get_secondary_activate_target(ind), item("show"));

  vt::GErrorPtr err;
  vt::GObjectPtr<GdkPixbuf> pb(gdk_pixbuf_new_from_file(tray->icon_path().c_str(), err.out()));
  ASSERT_NE(pb.get(), nullptr) << (err ? err->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(pb.get()), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(pb.get()), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pb.get()));
  // The file went through PNG, which is lossless, so all 32 x 32 x 4 bytes must equal the built-in
  // pixels. The size and alpha checks above make that byte count valid.
  EXPECT_EQ(0, memcmp(gdk_pixbuf_get_pixels(pb.get()), vt::manifest::TRAY_ICON_PIXELS, 4096));
}

TEST_F(TrayTest, ShowHideTogglesTheMainWindow) {
  // The handler runs within this call, so the visibility can be checked without pumping.
  gtk_menu_item_activate(GTK_MENU_ITEM(item("show")));
  EXPECT_FALSE(visible());
  gtk_menu_item_activate(GTK_MENU_ITEM(item("show")));
  EXPECT_TRUE(visible());
  // Focus is granted by the window system and arrives later, so this has to be waited for.
  EXPECT_TRUE(vt::testing::pump_until([&] { return gtk_window_is_active(win->gtk_window()); }, 30s));
  EXPECT_FALSE(host().app->exit_code().has_value());
}

TEST_F(TrayTest, OnlyTheLeftButtonsReleaseToggles) {
  using K = vt::host::TrayEventKind;
  using B = vt::host::MouseButton;
  using S = vt::host::MouseButtonState;
  // One event as the tray may report it, and whether it should change the window's visibility.
  struct Case {
    K kind;
    B button;
    S state;
    bool toggles;
  };
  const Case cases[] = {
      {K::Click, B::Left, S::Up, true},    {K::Click, B::Left, S::Down, false},     {K::Click, B::Right, S::Up, false},
      {K::Click, B::Middle, S::Up, false}, {K::DoubleClick, B::Left, S::Up, false}, {K::Enter, B::Left, S::Up, false},
      {K::Move, B::Left, S::Up, false},    {K::Leave, B::Left, S::Up, false},
  };
  for (const auto& c : cases) {
    // The result is compared with the state just before the event, so the check is about a change
    // and not about a fixed state.
    bool before = visible();
    vt::host::TrayIconEvent e;
    e.kind = c.kind;
    e.button = c.button;
    e.state = c.state;
    tray->deliver(e);
    EXPECT_EQ(visible() != before, c.toggles) << static_cast<int>(c.kind) << static_cast<int>(c.button);
    // Shows the window again after a toggle, so the next row starts from the same state.
    if (!visible()) gtk_widget_show(GTK_WIDGET(win->gtk_window()));
  }
}

TEST_F(TrayTest, MinimisedCountsAsVisible) {
  // Without a window manager nothing iconifies the window, so mark it the way
  // one would and check the toggle reads it as visible.
  ASSERT_TRUE(win->minimize().has_value());
  auto v = win->is_visible();
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(*v);
  // A minimised window counts as visible, so the first toggle hides it and the second brings it
  // back.
  vt::shell::toggle_main_window(*host().app);
  EXPECT_FALSE(visible());
  vt::shell::toggle_main_window(*host().app);
  EXPECT_TRUE(visible());
}

TEST_F(TrayTest, UnknownMenuIdsAndMissingWindowDoNothing) {
  // "Quit" is the entry's label and not its id, and "show " has a trailing space: ids are compared
  // exactly, so neither may do anything.
  vt::shell::on_tray_menu_event(*host().app, {"Quit"});
  vt::shell::on_tray_menu_event(*host().app, {"show "});
  EXPECT_TRUE(visible());
  // Gives a wrongly requested exit time to take effect before the exit code is read.
  vt::testing::pump_for(50ms);
  EXPECT_FALSE(host().app->exit_code().has_value());
}

TEST_F(TrayTest, MinimizeToOrbHidesTheCallingWindow) {
  // The page passes no window name, so the command has to hide the window the call came from, and
  // the answer must still reach the hidden page.
  auto r = page_invoke("minimize_to_orb");
  EXPECT_EQ(r, json({{"ok", nullptr}}));
  EXPECT_FALSE(visible());
  // The tray's toggle has to bring the window back, which also leaves it shown for later tests.
  vt::shell::toggle_main_window(*host().app);
  EXPECT_TRUE(visible());
}

}  // namespace
