// The real host under the pages' ordinary use, counting the web process's crashes: rounds
// of navigations over every route with the actions a user takes on the way (the landing
// page's palette opened and closed, a word clicked, the theme key, the tajweed switch, the
// reader's back button, a chapter scrolled to its end, the window resized to 640 x 480 and
// back), each page until it has settled, then a short dwell. When the web process ends the
// loop notes it (the navigation it came at, the action before it, the kernel's lines for
// the process's threads), waits for the page to be loaded again (by the host, or by the loop
// once the host's reload budget is spent) and goes on.
//
//   crash_loop [--navigations N] [--dwell-ms M] [--compositing 0|1] [--without action]...
//              [--prelude FILE]... [--max-crashes K] [--routes /a,/b] [--sweep 0|1]
//
// --compositing 1 composites also on a software GL renderer, 0 never (unset: the host's own
// choice); --without leaves an action out (palette, word, theme, tajweed, back, scroll, resize); a
// prelude is a script run in the page after every load (an experiment's style sheet);
// --max-crashes stops after K crashes (0: never); --routes replaces the round with navigations
// over the routes alone, each chapter page scrolled to its end (--sweep 1: half a screen a
// frame from where it stands, not in one jump). Prints a line per crash and at the end
//   crash_loop: N navigations, C crashes, navigations per crash X
// Exit status 0 without a crash, 3 with one or more, 1 when the loop itself failed.
#include <dirent.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "fake_server.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/window.hpp"
#include "host_start.hpp"
#include "scripture_fake.hpp"
#include "shell/dispatch.hpp"
#include "support/files.hpp"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct Crash {
  long navigation;
  double seconds;
  std::string after;  // the step that was running or had just run
  std::string reason;
};

int g_ended = 0;
const char* g_reason = "";

void on_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  ++g_ended;
  g_reason = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
             : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                  : "was terminated";
}

// The thread ids of the live web processes, gathered so that the kernel's lines about them
// can be told from other processes' lines afterwards.
void note_threads(std::set<std::string>& tids) {
  for (int pid : vt::testing::web_process_pids()) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] >= '1' && e->d_name[0] <= '9') tids.insert(e->d_name);
      closedir(d);
    }
  }
}

// The kernel log's lines naming one of the threads ("name[tid]: ..."); empty when the log
// cannot be read.
std::vector<std::string> kernel_lines(const std::set<std::string>& tids) {
  std::vector<std::string> out;
  FILE* p = popen("dmesg 2>/dev/null", "r");
  if (!p) return out;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    const auto open = l.find('['), close = open == std::string::npos ? open : l.find("]: ", open + 1);
    // The first bracket is the time stamp; the thread's comes after it.
    const auto tid_open = close == std::string::npos ? close : l.rfind('[', close);
    if (tid_open == std::string::npos || tid_open == open) continue;
    if (tids.count(l.substr(tid_open + 1, close - tid_open - 1))) out.push_back(l);
  }
  pclose(p);
  return out;
}

constexpr char kSettle[] = R"JS(
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const path = (p) => p.replace(/\/+$/, '') || '/';
const settled = (route) => {
  const main = document.querySelector('main');
  return path(location.pathname) === path(route) && !document.querySelector('[data-page-loading]') && !!main &&
    main.innerText.trim() !== '' && (!route.startsWith('/surah/') || !!main.querySelector('[data-reader] [data-verse]'));
};
const until = async (pred, ms) => {
  const t = performance.now();
  while (!pred() && performance.now() - t < ms) await sleep(25);
  return pred();
};
)JS";

}  // namespace

int main(int argc, char** argv) {
  long navigations = 300, dwell_ms = 300, max_crashes = 0;
  bool sweep = false;
  int compositing = -1;  // the host's own choice
  std::set<std::string> without;
  std::vector<std::string> preludes, routes;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--navigations") navigations = std::atol(argv[i + 1]);
    else if (a == "--dwell-ms") dwell_ms = std::atol(argv[i + 1]);
    else if (a == "--compositing") compositing = std::atoi(argv[i + 1]);
    else if (a == "--without") without.insert(argv[i + 1]);
    else if (a == "--prelude") preludes.push_back(vt::test::read_file(argv[i + 1]));
    else if (a == "--max-crashes") max_crashes = std::atol(argv[i + 1]);
    else if (a == "--sweep") sweep = std::atoi(argv[i + 1]) != 0;
    else if (a == "--routes") {
      std::stringstream list(argv[i + 1]);
      for (std::string r; std::getline(list, r, ',');) routes.push_back(r);
    } else return std::fprintf(stderr, "crash_loop: unknown option %s\n", argv[i]), 2;
  }
  for (const std::string& p : preludes)
    if (p.empty()) return std::fprintf(stderr, "crash_loop: a prelude file is empty or unreadable\n"), 2;

  vt::testing::isolate_user_dirs("crash-loop");
  if (!vt::host::init_gtk().has_value()) return std::fprintf(stderr, "crash_loop: no display\n"), 2;
  vt::test::FakeServer server([](const vt::test::Request& r) {
    if (auto answer = bench::scripture_answer(r.target)) return *answer;
    return vt::test::Response::not_found();
  });
  vt::host::HostOptions opts;
  opts.invoke_handler = vt::shell::invoke_handler;
  if (compositing >= 0) opts.accelerated_compositing = opts.composite_on_software_gl = compositing != 0;
  vt::host::Application* app = bench::start_host("crash_loop", server.base_url(), std::move(opts));
  if (!app) return 2;
  auto window = app->window("main");
  WebKitWebView* view = window->web_view();
  GtkWindow* gtk = window->gtk_window();
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_ended), nullptr);

  std::set<std::string> tids;
  std::vector<Crash> crashes;
  long navs = 0, unsettled = 0, failed_steps = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  int seen_ended = 0;
  std::string step = "start";

  // Waits for a page whose router is up, then runs the preludes; false when none came.
  const auto page_ready = [&](std::chrono::seconds limit) {
    if (!bench::wait_router(view, limit)) return false;
    for (const std::string& p : preludes)
      if (!vt::testing::run_js(view, p + "\nreturn true;").has_value()) return false;
    note_threads(tids);
    return true;
  };
  // After the web process ended: note it, then wait for the page again.
  const auto recover = [&] {
    crashes.push_back({navs, since(), step, g_reason});
    seen_ended = g_ended;
    vt::testing::pump_for(300ms);  // the kernel's line may come a moment later
    std::printf("crash %zu: the web process %s at navigation %ld, %.0f s, during or after %s\n", crashes.size(),
                g_reason, navs, since(), step.c_str());
    for (const std::string& l : kernel_lines(tids)) std::printf("  kernel: %s\n", l.c_str());
    std::fflush(stdout);
    if (page_ready(30s)) return true;
    // The host's reload budget is spent: load the page the way a user's restart would.
    std::printf("  the host did not load the page again; loading it\n");
    webkit_web_view_load_uri(view, "vantorelle://app/index.html");
    return page_ready(120s);
  };

  if (!page_ready(180s)) return std::fprintf(stderr, "crash_loop: the page did not get ready\n"), 1;
  // A web process that ended on its own time gets noticed by each step's check.
  const auto ended = [&] { return g_ended != seen_ended; };

  const auto js = [&](const std::string& body, std::chrono::milliseconds limit = 25s) {
    auto r = vt::testing::run_js(view, std::string(kSettle) + body, limit);
    return r.has_value() && *r == true;
  };
  const auto navigate = [&](const std::string& route) {
    step = "navigation to " + route;
    ++navs;
    const json r = route;
    if (!js("window.next.router.push(" + r.dump() + "); return await until(() => settled(" + r.dump() + "), 20000);"))
      ++unsettled;
  };
  // One action on the page; false when the page did not offer it.
  const auto act = [&](const std::string& name, const std::string& what, const std::string& body) {
    if (without.count(name)) return;
    step = what;
    if (!js(body)) {
      ++failed_steps;
      std::printf("action failed: %s at navigation %ld\n", what.c_str(), navs);
    }
  };
  const auto dwell = [&] { vt::testing::pump_for(std::chrono::milliseconds(dwell_ms)); };
  const auto resize = [&](int w, int h) {
    step = "resize to " + std::to_string(w) + "x" + std::to_string(h);
    gtk_window_resize(gtk, w, h);
    if (!js("return await until(() => window.innerWidth === " + std::to_string(w) + ", 5000);")) ++failed_steps;
  };

  // One round: 9 navigations and the actions between them; with --routes, those routes in turn,
  // a chapter page scrolled to its end.
  std::vector<std::function<void()>> round = {
      [&] { navigate("/"); },
      [&] {
        act("palette", "the palette opened and closed",
            "const b = [...document.querySelectorAll('main button')].find((e) => e.textContent.includes('Get "
            "Started'));"
            "if (!b) return false; b.click();"
            "if (!await until(() => !!document.querySelector('[cmdk-list]'), 5000)) return false;"
            "await sleep(400);"
            "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
            "return await until(() => !document.querySelector('[cmdk-list]'), 5000);");
      },
      [&] { navigate("/home"); },
      [&] { navigate("/surah/1"); },
      [&] {
        act("word", "a word click",
            "const w = document.querySelector('main [data-reader] span[data-word-position]');"
            "if (!w) return false; w.click(); return true;");
      },
      [&] {
        act("theme", "the theme key",
            "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'd', bubbles: true})); return true;");
      },
      [&] {
        act("tajweed", "the tajweed switch",
            "const s = document.querySelector('main [data-reader] button[role=switch]');"
            "if (!s) return false; s.click(); await sleep(600); return true;");
      },
      [&] {
        if (without.count("back")) return navigate("/home");
        step = "the reader's back button";
        ++navs;
        if (!js("const b = document.querySelector('main [data-reader] button[aria-label=Back]');"
                "if (!b) return false; b.click(); return await until(() => settled('/home'), 20000);"))
          ++unsettled;
      },
      [&] { navigate("/surah/2"); },
      [&] {
        act("scroll", "a chapter scrolled to its end",
            "window.scrollTo(0, document.documentElement.scrollHeight); await sleep(200); return true;");
      },
      [&] { navigate("/ptimes"); },
      [&] {
        if (without.count("resize")) return;
        resize(640, 480);
        dwell();
        resize(1280, 800);
      },
      [&] { navigate("/settings"); },
      [&] {
        act("theme", "the theme key",
            "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'd', bubbles: true})); return true;");
      },
      [&] { navigate("/surah/36"); },
      [&] { navigate("/"); },
  };

  if (!routes.empty()) {
    round.clear();
    for (const std::string& r : routes) {
      round.push_back([&, r] { navigate(r); });
      if (r.rfind("/surah/", 0) == 0)
        round.push_back([&] {
          act("scroll", "a chapter scrolled to its end",
              sweep ? "const step = Math.max(200, innerHeight / 2);"
                      "while (scrollY + innerHeight < document.documentElement.scrollHeight - 2) {"
                      "  scrollBy(0, step); await new Promise((r) => requestAnimationFrame(r)); }"
                      "await sleep(200); return true;"
                    : "window.scrollTo(0, document.documentElement.scrollHeight); await sleep(200); return true;");
        });
    }
  }
  long reported = 0;
  for (std::size_t i = 0; navs < navigations; ++i) {
    round[i % round.size()]();
    if (!ended()) dwell();
    if (ended()) {
      if (!recover()) {
        std::fprintf(stderr, "crash_loop: the page did not come back after crash %zu\n", crashes.size());
        break;
      }
      if (max_crashes > 0 && static_cast<long>(crashes.size()) >= max_crashes) break;
    } else if (i % 4 == 0) {
      note_threads(tids);
    }
    if (navs / 100 > reported) {
      reported = navs / 100;
      std::printf("progress: %ld navigations, %zu crashes, %.0f s\n", navs, crashes.size(), since());
    }
    std::fflush(stdout);
  }
  vt::testing::pump_for(300ms);

  std::printf("unsettled_navigations %ld\nfailed_actions %ld\nseconds %.0f\n", unsettled, failed_steps, since());
  std::printf("crashes_at");
  for (const Crash& c : crashes) std::printf(" %ld", c.navigation);
  std::printf("\n");
  const std::vector<std::string> lines = kernel_lines(tids);
  std::printf("kernel_lines %zu\n", lines.size());
  for (const std::string& l : lines) std::printf("  %s\n", l.c_str());
  if (crashes.empty()) std::printf("crash_loop: %ld navigations, 0 crashes\n", navs);
  else
    std::printf("crash_loop: %ld navigations, %zu crashes, navigations per crash %.0f\n", navs, crashes.size(),
                static_cast<double>(navs) / static_cast<double>(crashes.size()));
  std::fflush(stdout);
  vt::host::end_process(crashes.empty() ? 0 : 3);
}
