// The prayer-times page's clock tick and the settings page's entry in WebKitGTK, served from the
// embedded asset table, with a bridge stub answering the pages' commands.
// Usage: bench_web_pages <rounds>
// Prints "name value" lines (ms, the page's clock), per round:
//   tick_latency     one clock tick: from the tick's timer callback to the countdown's commit
//   tick_script      the script time of that tick: the callback and the render tasks until the commit
//   settings_enter   from the push to /settings to every control showing the stored values
//   settings_after   from the last of the entry answers to every control showing them
//   settings_script  the script time of the render tasks in that span
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.hpp"
#include "manifest/assets.hpp"

namespace {

namespace manifest = vt::manifest;

// The wrappers catch only code that looks up setInterval or MessageChannel after they are
// installed, so this script has to run before the page's own. A tick opens in the interval
// wrapper, which stamps tickStart and zeroes work, and closes in the first observer. Observers run
// as microtasks once the running callback has returned, so the render's time is already in work: a
// 0.4 ms callback and a 2.1 ms render give 2.5. The settings observer stays idle while enter is
// undefined or -1. Both measurements share work, so each must reset it. Unknown commands resolve
// to null and leave lastAnswer alone.
constexpr const char* kPageScript = R"JS(
(() => {
  const now = () => performance.now();
  const config = { city: "Bench City", country: "Benchland", method: 3, theme: "dark", reminders_enabled: true,
    reminder_minutes: 12, last_surah: 1, reciter_id: 7, tajweed_enabled: true, translations_enabled: true,
    prayer_notifications_enabled: true, selected_azan: "Madinah", azan_volume: 0.55 };
  const answers = {
    get_prayer_times: { city: "Bench City", country: "Benchland", method: 3, date: "14-03-2026", hijri_date: "24-09-1447",
      timings: [["Fajr", "04:30"], ["Dhuhr", "12:10"], ["Asr", "15:40 (+03)"], ["Maghrib", "18:05"], ["Isha", "23:59"]]
        .map(([name, time]) => ({ name, time })) },
    get_settings: config,
    get_azan_list: ["Makkah", "Madinah", "Al-Aqsa"],
    get_config_path: "/home/bench/.local/share/vantorelle/config.json",
    get_startup_setting: { enabled: true, supported: true },
  };
  const b = window.__bench = { lastAnswer: -1 };
  // Answers come in a later task, as the host's do.
  const invoke = (cmd) => new Promise((resolve) => setTimeout(() => {
    if (cmd in answers) b.lastAnswer = now();
    resolve(cmd in answers ? JSON.parse(JSON.stringify(answers[cmd])) : null);
  }, 1));
  const ok = () => Promise.resolve(null);
  Object.defineProperty(window, "__vantorelle", { value: Object.freeze({
    invoke, listen: () => Promise.resolve(() => {}), convertFileSrc: (p) => p, openUrl: ok,
    window: Object.freeze({ minimize: ok, toggleMaximize: ok, close: ok, startDragging: ok,
      isMaximized: () => Promise.resolve(false), innerSize: () => Promise.resolve({ width: 1280, height: 800 }),
      onResized: () => Promise.resolve(() => {}) }),
  }) });

  // Script time of the page's own tasks: React renders in the tasks of a message channel.
  b.work = 0;
  const MC = window.MessageChannel;
  const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, "onmessage");
  const timed = (port) => Object.defineProperty(port, "onmessage", { configurable: true,
    get() { return onmessage.get.call(this); },
    set(f) { onmessage.set.call(this, typeof f !== "function" ? f : function (e) {
      const t = now(); try { return f.call(this, e); } finally { b.work += now() - t; } }); } });
  window.MessageChannel = function () { const ch = new MC(); timed(ch.port1); timed(ch.port2); return ch; };

  // Ticks: the start of every one-second interval callback, and the commit of the countdown text;
  // the script time is the callback's own plus the render tasks' until the commit.
  b.ticks = [];
  b.tickWork = [];
  const setInterval0 = window.setInterval;
  window.setInterval = function (fn, ms, ...rest) {
    if (ms !== 1000 || typeof fn !== "function") return setInterval0.call(this, fn, ms, ...rest);
    return setInterval0.call(this, (...a) => {
      b.tickStart = now();
      b.work = 0;
      fn(...a);
      b.tickOwn = now() - b.tickStart;
    }, ms, ...rest);
  };
  new MutationObserver(() => {
    if (b.tickStart >= 0 && document.querySelector("[data-countdown]")) {
      b.ticks.push(now() - b.tickStart);
      b.tickWork.push(b.tickOwn + b.work);
      b.tickStart = -1;
    }
  }).observe(document, { subtree: true, characterData: true, childList: true });

  // Settings: every control shows the stored values.
  b.shown = () => {
    const v = (id) => document.getElementById(id)?.value;
    const t = (sel) => document.querySelector(sel)?.textContent;
    return v("settings-city") === "Bench City" && v("settings-country") === "Benchland" &&
      v("settings-minutes") === "12" && t("[data-testid=volume-label]") === "55%" &&
      t("[data-testid=config-path]") === answers.get_config_path &&
      (document.querySelector("main")?.textContent ?? "").includes("Launch at Startup") &&
      t('[aria-label="Azan Style"]')?.trim() === "Madinah" &&
      t('[aria-label="Calculation Method"]')?.trim() === "Muslim World League (MWL)";
  };
  new MutationObserver(() => {
    if (b.enter >= 0 && b.shownAt < 0 && b.shown()) {
      b.shownAt = now();
      b.shownWork = b.work;
    }
  }).observe(document, { subtree: true, characterData: true, childList: true, attributes: true });
})();
)JS";

// Set once in main; run_js reads it, so neither run_js nor go may be called before that.
WebKitWebView* g_view = nullptr;
// Raised by the load-changed handler and never lowered, so it can only mark the first load. Later
// page changes go through the client router and are awaited in script instead.
bool g_loaded = false;

using bench::spin_until;

// The body may use await and must return its result. The default limit sits above the page-side
// waits, the longest being 1200 + 15000 ms for ticks and 10000 + 10000 ms for settings, so a wait
// that fails in the page throws its own message before this limit is reached.
std::string run_js(const std::string& body, double limit_ms = 30000) {
  return bench::run_page_js(g_view, body, limit_ms);
}

// Prepended to a script body to give it until(), which tests the condition first and then every 5
// ms, sleeping through setTimeout so the page's own tasks can run between tests. The polling does
// not blur the results, because the observers take the timestamps themselves.
constexpr const char* kUntil =
    "const until = async (f, ms, what) => { const end = performance.now() + ms;\n"
    "  while (!f()) { if (performance.now() > end) throw new Error(what); await new Promise((r) => setTimeout(r, 5)); } };\n";

// Client navigation to a route until its heading shows and the spinner is gone.
void go(const std::string& route, const std::string& heading) {
  // Route and heading are pasted into single-quoted script strings, so neither may hold a quote or
  // a backslash. Path, spinner and heading are all tested because the path alone does not prove
  // that the new page's content is there. The heading must equal the whole trimmed text of an h1
  // inside main.
  run_js(std::string(kUntil) + "window.next.router.push('" + route + "');\n" +
         "await until(() => location.pathname === '" + route +
         "' && !document.querySelector('[data-page-loading]') && [...document.querySelectorAll('main h1')]"
         ".some((h) => h.textContent.trim() === '" +
         heading + "'), 10000, '" + route + " never shown');\nreturn true;");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <rounds>\n", argv[0]);
    return 2;
  }
  // Text that is not a number yields 0; with zero or a negative count the warm-up still runs but
  // no round does.
  const int rounds = std::atoi(argv[1]);
  gtk_init(&argc, &argv);

  g_view = bench::make_app_view("bench-web-pages", kPageScript);
  // Connected before the load starts so that the finished event cannot be missed. The unary plus
  // turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  g_signal_connect(g_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED) g_loaded = true;
                   }),
                   nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The same size the stub's innerSize reports, so the page gets one consistent answer.
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 800);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(g_view));
  gtk_widget_show_all(win);

  webkit_web_view_load_uri(g_view, "vantorelle://app/home");
  spin_until(g_loaded, 15000, "the first load");
  // A finished load does not mean the client router exists yet, and go() needs it. The clock test
  // also holds the start back until at least 1.5 s into the page's life.
  run_js(std::string(kUntil) +
         "await until(() => window.next && window.next.router && !document.querySelector('[data-page-loading]') &&"
         " performance.now() > 1500, 15000, 'never hydrated');\nreturn true;");
  // Warm-up: both pages once.
  go("/ptimes", "Prayer Times");
  // Ending on settings makes the first round like the later ones: each reaches the prayer page
  // from settings, then enters settings from the prayer page.
  go("/settings", "Settings");

  for (int i = 0; i < rounds; ++i) {
    // Five ticks of the prayer page's clock, after its rows have entered.
    go("/ptimes", "Prayer Times");
    // Clearing the arrays and setting tickStart to -1 discards ticks from the settling time,
    // including one still waiting for its commit, so the five kept are whole. At one tick a second
    // this takes about five seconds.
    std::string ticks = run_js(std::string(kUntil) +
                               "await new Promise((r) => setTimeout(r, 1200));\n"
                               "const b = window.__bench; b.ticks = []; b.tickWork = []; b.tickStart = -1;\n"
                               "await until(() => b.ticks.length >= 5, 15000, 'no ticks');\n"
                               "return b.ticks.slice(0, 5).map((t, i) => 'tick_latency ' + t.toFixed(1) +"
                               " '\\ntick_script ' + b.tickWork[i].toFixed(1)).join('\\n');");
    std::printf("%s\n", ticks.c_str());
    // Entering the settings page.
    std::string enter =
        run_js(std::string(kUntil) +
               "const b = window.__bench; b.shownAt = -1; b.lastAnswer = -1;\n"
               "b.enter = performance.now(); window.next.router.push('/settings');\n"
               "await until(() => b.lastAnswer >= 0, 10000, 'settings never asked');\n"
               "b.work = 0;\n"
               "await until(() => b.shownAt >= 0, 10000, 'settings never shown');\n"
               "const r = 'settings_enter ' + (b.shownAt - b.enter).toFixed(1) + '\\nsettings_after ' +"
               " (b.shownAt - b.lastAnswer).toFixed(1) + '\\nsettings_script ' + b.shownWork.toFixed(1);\n"
               "b.enter = -1; return r;");
    // Three lines from one entry: with the push at 5000, the last answer at 5040 and the controls
    // complete at 5065, settings_enter is 65.0 and settings_after 25.0. The script clears shownAt
    // before setting enter, which arms the observer, and puts enter back to -1 so later page
    // changes are not recorded.
    std::printf("%s\n", enter.c_str());
    // Flushed each round so that finished rounds reach a pipe or file even if a later one ends the
    // program.
    std::fflush(stdout);
  }
  return 0;
}
