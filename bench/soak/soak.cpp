// A soak of the real host under a virtual display: the real front end fires
// thousands of mixed commands (synchronous and asynchronous, some refused)
// through the bridge while chapter downloads stream their progress events
// from a loopback server and the router moves between pages.
//
//   soak_host [--calls N] [--downloads D] [--nav-ms M] [--seconds T] [--routes /a,/b] [--nav-how push|replace|load]
//             [--without command]... [--navigations K] [--idle S] [--idle-hidden 0|1]
//             [--rss-growth-pct P] [--ui-slack-mib U] [--web-ratio R] [--compositing 0|1]
//             [--prelude FILE] [--discard-after S] [--renew-over R]
//
// --downloads 0 runs no download, --nav-ms 0 no navigation; --seconds keeps
// navigations and downloads going for at least T seconds. --navigations K
// navigates K times, one page after another: each until its page has settled
// (chapter pages scrolled to their end), then M ms on it; --idle S then
// samples S seconds more, with the window hidden unless --idle-hidden 0.
// --compositing 0 runs the web view without accelerated compositing (the host's
// accelerated_compositing option), --compositing 1 with it also on a software GL renderer
// (composite_on_software_gl), for comparison. --prelude FILE runs the
// script in FILE in the page before the soak starts (an experiment's style
// sheet or stub); given again, each file in turn. A prelude that defines
// window.__preludeReport has what that function returns (or resolves to) printed
// at the end ("prelude_report"), and one that fills window.__preludeNotes has it printed
// ("prelude_notes"). --discard-after S sets the host's discard_hidden_after option:
// the hidden idle part (which must outlast S by 15 s) then ends the web process
// after S seconds and loads its page again; "web pids" names the web processes
// before and after the idle part. --renew-over R sets the host's renew_web_process_over
// option (a change of route in a fresh web process once the old one is over R times its level
// after start-up; "product": the application's own ratio); --nav-how load navigates by document loads instead of the
// router. Both need --calls 0 --downloads 0: the soak's script then keeps its state in session storage and is started
// again in each new document, and takes up the navigation that was under way (its time from the moment it was asked
// for, "settle_ms_new_document").
//
// Checks, each failing the run (exit 1): every call reaches the page exactly
// once and with the expected answer or refusal; synchronous calls made in one
// burst resolve in the order they were made; every download's events run
// "starting", "downloading"..., "complete" with growing byte counts, the
// answer after its "complete"; the page receives exactly the progress events
// the back end sent, in order; after the warm-up, the UI process's resident
// memory grows by at most P percent plus U MiB, and the web process's later
// level is at most R times its warm-up level; with --renew-over over 1, in place
// of that ratio (a saw-tooth's, which tells its phase), the web processes' highest
// sample after the warm-up and the largest one's later level stay under the host's
// renewal bound (renewed_memory.hpp). Prints "key value" lines: calls, seconds, the
// figures, every memory sample and the line
// "web process: warm-up W MiB, after K navigations L MiB, ratio R, after idle I MiB",
// renewed also "web process renewal: baseline B MiB, bound X MiB, top after warm-up
// T MiB (N processes, the largest S MiB), limit Y MiB; the largest process at most P MiB,
// after K navigations M MiB, limit Z MiB".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/invoke.hpp"
#include "fake_server.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/renewal.hpp"
#include "host/window.hpp"
#include "host_start.hpp"
#include "recitation/progress.hpp"
#include "renewed_memory.hpp"
#include "scripture_fake.hpp"
#include "shell/app_run.hpp"
#include "shell/dispatch.hpp"
#include "support/files.hpp"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// FNV-1a over the "chapter:status:downloaded;" form of each progress event,
// computed the same way by the page.
struct EventDigest {
  std::uint32_t hash = 2166136261u;
  std::uint64_t count = 0;
  void add(const json& p) {
    const std::string s = std::to_string(p.value("chapter_id", 0u)) + ":" + p.value("status", std::string()) + ":" +
                          std::to_string(p.value("downloaded", 0ull)) + ";";
    for (unsigned char c : s) hash = (hash ^ c) * 16777619u;
    ++count;
  }
};

// The application as the command bodies see it, counting what they send.
class CountingApp final : public vt::App {
 public:
  explicit CountingApp(vt::App& real) : real_(real) {}
  void* find_state(std::type_index type) override { return real_.find_state(type); }
  void register_state(std::type_index type, std::shared_ptr<void> s) override {
    real_.register_state(type, std::move(s));
  }
  void exit(int code) override { real_.exit(code); }
  void emit(std::string_view event, std::string payload) override {
    if (event == vt::recitation::kProgressEvent) {
      std::lock_guard<std::mutex> l(mu_);
      digest_.add(json::parse(payload, nullptr, false));
    }
    real_.emit(event, std::move(payload));
  }
  std::shared_ptr<vt::WindowHandle> get_window(std::string_view label) override { return real_.get_window(label); }
  void spawn(std::function<void()> fn) override { real_.spawn(std::move(fn)); }
  void post_main(std::function<void()> fn) override { real_.post_main(std::move(fn)); }
  void notify(std::string title, std::string body) override { real_.notify(std::move(title), std::move(body)); }
  vt::Opener& opener() override { return real_.opener(); }
  std::optional<std::filesystem::path> data_dir() override { return real_.data_dir(); }
  const vt::Endpoints& endpoints() override { return real_.endpoints(); }

  EventDigest digest() {
    std::lock_guard<std::mutex> l(mu_);
    return digest_;
  }

 private:
  vt::App& real_;
  std::mutex mu_;
  EventDigest digest_;
};

std::atomic<std::uint64_t> g_taken{0}, g_answered{0}, g_answered_twice{0}, g_refused_by_host{0};
CountingApp* g_app = nullptr;

bool counting_handler(vt::App& app, vt::Call call) {
  if (!g_app) g_app = new CountingApp(app);  // lives as long as any task may
  auto once = std::make_shared<std::atomic<int>>(0);
  auto respond = std::move(call.respond);
  call.respond = [respond, once](vt::Reply r) {
    if (once->fetch_add(1) > 0) ++g_answered_twice;
    ++g_answered;
    respond(std::move(r));
  };
  const bool taken = vt::shell::invoke_handler(*g_app, std::move(call));
  if (taken) ++g_taken;
  else ++g_refused_by_host;
  return taken;
}

constexpr char kSoakScript[] = R"JS(
const N = @CALLS@, D = @DOWNLOADS@, NAV_MS = @NAV_MS@, NAVS = @NAVS@, FETCH = @FETCH@, SIZE = @SIZE@, MIN_MS = @MIN_MS@, NAV_HOW = @NAV_HOW@, WITHOUT = @WITHOUT@, ACROSS = @ACROSS@;
const t0 = performance.now();
const api = window.__vantorelle;
// Across document loads (ACROSS) the state lives in session storage: written before every
// navigation with the route and the moment it was asked for, taken up again by the next document.
const saved = ACROSS ? JSON.parse(sessionStorage.getItem('__soak') || 'null') : null;
const st = (window.__soak = saved ? saved.st : { done: false, issued: 0, settled: 0, ok: 0, rejected: 0, wrong: [], wrongCount: 0,
                              orderBad: 0, bursts: 0, downloads: 0, downloadBad: [], navs: 0, unsettled: 0, settleMs: {},
                              eventCount: 0, eventHash: 2166136261, documents: 0, newDocumentMs: {}, newDocumentBad: [],
                              newDocumentSpans: [] });
st.documents++;
const keep = (pending) => {
  if (!ACROSS) return;
  st.seen = [...visited];
  sessionStorage.setItem('__soak', JSON.stringify({ st, pending }));
};
const bad = (s) => { st.wrongCount++; if (st.wrong.length < 20) st.wrong.push(s); };
let current = null;  // events of the running download
await api.listen('chapter-audio-download-progress', (p) => {
  const s = `${p.chapter_id}:${p.status}:${p.downloaded};`;
  let h = st.eventHash;
  for (const b of new TextEncoder().encode(s)) h = Math.imul(h ^ b, 16777619) >>> 0;
  st.eventHash = h;
  st.eventCount++;
  if (current && p.chapter_id === current.chapter) current.events.push(p);
});
const azan = JSON.stringify(['Makkah', 'Madinah', 'Egypt']);
// [command, arguments, check of the answer (null: must be refused)]
const kinds = [
  ['get_azan_list', {}, (r) => JSON.stringify(r) === azan],
  ['get_bulk_chapter_audio_status', { reciterId: 7001 }, (r) => Array.isArray(r)],
  ['get_config_path', {}, (r) => typeof r === 'string' && r.endsWith('config.json')],
  ['get_chapter_audio_path', { chapterId: 200, reciterId: 9 }, (r) => r === null],
  ['save_settings', {}, null],
  ['get_settings', {}, (r) => r !== null && typeof r.city === 'string'],
  ['get_chapter_audio_path', { chapterId: 'x', reciterId: 9 }, null],
  ['fetch_json', { url: FETCH }, (r) => r !== null && r.soak === 1],
  ['no_such_command', {}, null],
  ['get_downloaded_chapter_reciters', { chapterId: 1 }, (r) => Array.isArray(r)],
];
for (let k = kinds.length - 1; k >= 0; k--) if (WITHOUT.includes(kinds[k][0])) kinds.splice(k, 1);
const call = (cmd, args, check) => {
  st.issued++;
  return api.invoke(cmd, args).then(
    (r) => { st.ok++; if (!check || !check(r)) bad(`${cmd} answered ${JSON.stringify(r).slice(0, 80)}`); },
    (e) => { st.rejected++; if (check) bad(`${cmd} refused: ${String(e).slice(0, 80)}`); })
    .finally(() => { st.settled++; });
};
// Synchronous calls made together resolve in the order they were made.
const burst = () => {
  st.bursts++;
  const seen = [];
  const all = [];
  for (let k = 0; k < 16; k++) {
    const [cmd, args, check] = k % 2 ? kinds[0] : kinds[2];
    all.push(call(cmd, args, check).then(() => seen.push(k)));
  }
  return Promise.all(all).then(() => { for (let k = 0; k < seen.length; k++) if (seen[k] !== k) { st.orderBad++; break; } });
};
let next = 0;
const worker = async () => {
  while (next < N) {
    const i = next++;
    if (i % 200 === 0) await burst();
    else { const [cmd, args, check] = kinds[(i * 7) % kinds.length]; await call(cmd, args, check); }
  }
};
const pad = (n) => String(n).padStart(3, '0');
let callsDone = false;
const downloads = async () => {
  for (let d = 0; D > 0 && (d < D || !callsDone); d++) {
    const chapter = (d % 114) + 1;
    current = { chapter, events: [] };
    let path = null;
    try {
      path = await api.invoke('download_chapter_audio', { chapterId: chapter, reciterId: 7001 });
    } catch (e) {
      st.downloadBad.push(`${chapter}: refused ${String(e).slice(0, 120)}`);
      continue;
    }
    st.downloads++;
    const ev = current.events;
    current = null;
    const why = [];
    if (typeof path !== 'string' || !path.endsWith(`/${pad(chapter)}_7001.mp3`)) why.push(`path ${path}`);
    if (ev.length < 3) why.push(`only ${ev.length} events`);
    else {
      if (ev[0].status !== 'starting' || ev[0].downloaded !== 0) why.push('no starting first');
      if (ev[ev.length - 1].status !== 'complete') why.push('answer before complete');
      for (let k = 1; k + 1 < ev.length; k++) {
        if (ev[k].status !== 'downloading') why.push(`event ${k} ${ev[k].status}`);
        if (ev[k].downloaded <= ev[k - 1].downloaded && k > 1) why.push(`bytes not growing at ${k}`);
      }
      if (ev[ev.length - 1].downloaded !== SIZE) why.push(`ended at ${ev[ev.length - 1].downloaded}`);
    }
    if (why.length && st.downloadBad.length < 20) st.downloadBad.push(`${chapter}: ${why.slice(0, 3).join(', ')}`);
  }
};
// Pages that leave: how many of their root nodes the collector has freed since.
st.pagesLeft = 0; st.pagesFreed = 0;
const freed = new FinalizationRegistry(() => { st.pagesFreed++; });
new MutationObserver((records) => {
  for (const r of records) for (const n of r.removedNodes) if (n.nodeType === 1) { st.pagesLeft++; freed.register(n, 0); }
}).observe(document.querySelector('main'), { childList: true, subtree: true });
const routes = @ROUTES@;
const visited = new Set(st.seen || []);
const nav = NAV_MS > 0 && NAVS === 0 && setInterval(() => {
  visited.add(location.pathname);
  try { window.next.router[NAV_HOW](routes[st.navs % routes.length]); st.navs++; } catch (e) { bad(`navigation: ${e}`); }
}, NAV_MS);
// NAVS navigations one after another, each until its page has settled (the address is the
// route's, no route spinner, text in main, a chapter's verse list standing), a chapter page then
// scrolled to its end; NAV_MS on each.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const path = (p) => p.replace(/\/+$/, '') || '/';
const settled = (route) => {
  const main = document.querySelector('main');
  return path(location.pathname) === path(route) && !document.querySelector('[data-page-loading]') && !!main &&
    main.innerText.trim() !== '' && (!route.startsWith('/surah/') || !!main.querySelector('[data-reader]'));
};
const onPage = async (route) => {
    visited.add(path(location.pathname));
    if (route.startsWith('/surah/')) {
      await new Promise((r) => requestAnimationFrame(r));
      st.wordSpans = Math.max(st.wordSpans || 0, document.querySelectorAll('main [data-word-position]').length);
      st.verses = Math.max(st.verses || 0, document.querySelectorAll('main [data-verse]').length);
      window.scrollTo(0, document.documentElement.scrollHeight);
    }
    await sleep(NAV_MS);
};
const navigations = async () => {
  // A navigation that ended in a new document: its page, from the moment it was asked for.
  if (saved && saved.pending) {
    const { route, at } = saved.pending;
    while (!settled(route) && Date.now() - at < 20000) await sleep(25);
    if (!settled(route)) {
      st.unsettled++;
      if (st.newDocumentBad.length < 20) st.newDocumentBad.push(`${route}: ${location.pathname}`);
    } else {
      (st.newDocumentMs[route] = st.newDocumentMs[route] || []).push(Date.now() - at);
      (st.newDocumentSpans = st.newDocumentSpans || []).push([at, Date.now()]);
    }
    keep(null);
    await onPage(route);
  }
  while (st.navs < NAVS) {
    const route = routes[st.navs % routes.length];
    st.navs++;
    keep({ route, at: Date.now() });
    const t = performance.now();
    try {
      if (NAV_HOW === 'load') location.assign(route);
      else window.next.router[NAV_HOW](route);
    } catch (e) { bad(`navigation: ${e}`); }
    while (!settled(route) && performance.now() - t < 20000) await sleep(25);
    if (!settled(route)) st.unsettled++;
    else (st.settleMs[route] = st.settleMs[route] || []).push(Math.round(performance.now() - t));
    keep(null);
    await onPage(route);
  }
};
const navDone = NAVS > 0 ? navigations() : null;
const dl = downloads();
const workers = [];
for (let w = 0; w < 32; w++) workers.push(worker());
await Promise.all(workers);
while (performance.now() - t0 < MIN_MS) await new Promise((r) => setTimeout(r, 100));
await navDone;
callsDone = true;
await dl;
if (nav) clearInterval(nav);
await new Promise((r) => setTimeout(r, 300));
visited.add(location.pathname);
st.visited = visited.size;
st.done = true;
)JS";

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Resident and anonymous resident KiB of the web processes under this one.
struct WebRss {
  long rss = 0, anon = 0;
  long largest = 0;  // the resident KiB of the largest one
  int count = 0;     // those with a resident size
  std::string pids;  // the same, comma-separated
};

long status_kb(const std::string& status, const char* field) {
  const auto at = status.find(field);
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(field));
}

WebRss web_process_rss() {
  WebRss out;
  for (int pid : vt::testing::web_process_pids()) {
    const std::string status = vt::test::read_file("/proc/" + std::to_string(pid) + "/status");
    const long rss = status_kb(status, "\nVmRSS:");
    out.rss += rss;
    out.anon += status_kb(status, "\nRssAnon:");
    out.largest = std::max(out.largest, rss);
    if (rss > 0) ++out.count, out.pids += (out.pids.empty() ? "" : ",") + std::to_string(pid);
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  long calls = 20000, downloads = 5, nav_ms = 700, min_seconds = 0, navigations = 0, idle_seconds = 0,
       discard_after = 0;
  double renew_over = 0;
  bool idle_hidden = true, compositing = true, compositing_asked = false;
  std::string routes = "/home,/settings,/surah/1,/ptimes,/surah/2,/", nav_how = "push";
  std::vector<std::string> preludes;
  json without = json::array();  // commands left out of the mix
  double growth_pct = 10, ui_slack_mib = 32, web_ratio = 1.25;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--calls") calls = std::atol(argv[i + 1]);
    else if (a == "--downloads") downloads = std::atol(argv[i + 1]);
    else if (a == "--nav-ms") nav_ms = std::atol(argv[i + 1]);
    else if (a == "--seconds") min_seconds = std::atol(argv[i + 1]);
    else if (a == "--routes") routes = argv[i + 1];
    else if (a == "--nav-how") nav_how = argv[i + 1];
    else if (a == "--without") without.push_back(argv[i + 1]);
    else if (a == "--rss-growth-pct") growth_pct = std::atof(argv[i + 1]);
    else if (a == "--navigations") navigations = std::atol(argv[i + 1]);
    else if (a == "--idle") idle_seconds = std::atol(argv[i + 1]);
    else if (a == "--idle-hidden") idle_hidden = std::atol(argv[i + 1]) != 0;
    else if (a == "--ui-slack-mib") ui_slack_mib = std::atof(argv[i + 1]);
    else if (a == "--web-ratio") web_ratio = std::atof(argv[i + 1]);
    else if (a == "--compositing") compositing = compositing_asked = std::atol(argv[i + 1]) != 0;
    else if (a == "--prelude") preludes.push_back(argv[i + 1]);
    else if (a == "--discard-after") discard_after = std::atol(argv[i + 1]);
    else if (a == "--renew-over")
      renew_over =
          std::string_view(argv[i + 1]) == "product" ? vt::shell::RENEW_WEB_PROCESS_OVER : std::atof(argv[i + 1]);
    else return std::fprintf(stderr, "soak_host: unknown option %s\n", argv[i]), 2;
  }

  if (discard_after > 0 && (!idle_hidden || idle_seconds < discard_after + 15))
    return std::fprintf(stderr, "soak_host: --discard-after needs a hidden --idle at least 15 s longer\n"), 2;

  // A document load ends the soak's script; it takes its navigations up again, not calls in flight.
  const bool across = renew_over > 0 || nav_how == "load";
  if (across && (calls > 0 || downloads > 0))
    return std::fprintf(stderr, "soak_host: --renew-over and --nav-how load need --calls 0 --downloads 0\n"), 2;

  vt::testing::isolate_user_dirs("soak");
  if (!vt::host::init_gtk().has_value()) return std::fprintf(stderr, "soak_host: no display\n"), 2;

  // Every service address is the loopback server: chapter recordings of
  // 192 KiB in 48 pieces 8 ms apart, one JSON document, 404 for the rest.
  const std::string kRecording = "ID3\x04" + std::string(192 * 1024 - 4, 'r');
  vt::test::FakeServer server([&](const vt::test::Request& r) {
    if (r.target == "/soak.json") return vt::test::Response::json(R"({"soak":1,"list":[1,2,3]})");
    if (auto answer = bench::scripture_answer(r.target)) return *answer;
    if (r.target.rfind("/r/7001/", 0) == 0) {
      vt::test::Response res;
      res.body = kRecording;
      res.piece_size = 4096;
      res.piece_delay = 8ms;
      return res;
    }
    return vt::test::Response::not_found();
  });
  vt::host::HostOptions opts;
  opts.invoke_handler = counting_handler;
  opts.accelerated_compositing = compositing;
  opts.composite_on_software_gl = compositing_asked;
  opts.discard_hidden_after = std::chrono::seconds(discard_after);
  opts.renew_web_process_over = renew_over;
  // What the window's views went through (the shown one, and a spare that takes its place at
  // a renewal), on the page's clock (ms since the epoch): 'u' an address changed, 'e' a web
  // process ended, 'c' a load committed, 'f' a load finished.
  static std::vector<std::pair<char, double>> view_events;
  static double (*clock_ms)() = +[] { return g_get_real_time() / 1000.0; };
  opts.view_created = [](WebKitWebView* view) {
    g_signal_connect(view, "notify::uri",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { view_events.emplace_back('u', clock_ms()); }),
                     nullptr);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, int, gpointer) { view_events.emplace_back('e', clock_ms()); }),
                     nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
                       const char* uri = webkit_web_view_get_uri(v);
                       if (uri && std::string_view(uri) == "about:blank") return;  // a spare's start
                       if (e == WEBKIT_LOAD_COMMITTED) view_events.emplace_back('c', clock_ms());
                       if (e == WEBKIT_LOAD_FINISHED) view_events.emplace_back('f', clock_ms());
                     }),
                     nullptr);
  };
  vt::host::Application* app = bench::start_host("soak_host", server.base_url(), std::move(opts));
  if (!app) return 2;
  // The view the window shows now (another after a renewal).
  auto shown = [app] { return app->window("main")->web_view(); };
  WebKitWebView* view = shown();

  // The page is ready when its router is; a fresh web process on a loaded machine may take long to start.
  if (!bench::wait_router(view, 180s)) return std::fprintf(stderr, "soak_host: the page did not get ready\n"), 1;
  vt::testing::pump_for(2s);

  // An experiment's own scripts (a style sheet, a stub), run in the page in turn before the soak's.
  std::vector<std::string> prelude_texts;
  for (const std::string& prelude : preludes) {
    prelude_texts.push_back(vt::test::read_file(prelude));
    if (prelude_texts.back().empty()) return std::fprintf(stderr, "soak_host: cannot read %s\n", prelude.c_str()), 2;
  }
  for (std::size_t k = 0; k < preludes.size(); ++k) {
    auto ran = vt::testing::run_js(view, prelude_texts[k] + "\nreturn true;");
    if (!ran.has_value())
      return std::fprintf(stderr, "soak_host: prelude %s: %s\n", preludes[k].c_str(), ran.error().c_str()), 1;
  }

  std::string script = kSoakScript;
  script = replace_all(script, "@CALLS@", std::to_string(calls));
  script = replace_all(script, "@DOWNLOADS@", std::to_string(downloads));
  script = replace_all(script, "@NAV_MS@", std::to_string(nav_ms));
  script = replace_all(script, "@NAVS@", std::to_string(navigations));
  script = replace_all(script, "@MIN_MS@", std::to_string(min_seconds * 1000));
  json route_list = json::array();
  for (std::size_t at = 0; at <= routes.size();) {
    const std::size_t comma = std::min(routes.find(',', at), routes.size());
    route_list.push_back(routes.substr(at, comma - at));
    at = comma + 1;
  }
  script = replace_all(script, "@ROUTES@", route_list.dump());
  script = replace_all(script, "@WITHOUT@", without.dump());
  script = replace_all(script, "@NAV_HOW@", json(nav_how == "replace" || nav_how == "load" ? nav_how : "push").dump());
  script = replace_all(script, "@FETCH@", json(server.base_url() + "/soak.json").dump());
  script = replace_all(script, "@SIZE@", std::to_string(kRecording.size()));
  script = replace_all(script, "@ACROSS@", across ? "true" : "false");
  // Started, not awaited: the page keeps it running across client navigations.
  script = "(async () => {" + script + "})().catch((e) => { window.__soak_error = String(e && e.stack || e); });";
  auto started = vt::testing::run_js(view, script + " return true;");
  if (!started.has_value()) return std::fprintf(stderr, "soak_host: %s\n", started.error().c_str()), 1;

  const auto t0 = std::chrono::steady_clock::now();
  struct Sample {
    double t;
    long tree, ui, web, web_anon, settled, navs;
    bool idle = false;
    long web_largest = 0;  // the largest web process
    int web_count = 0;     // how many there were
  };
  std::vector<Sample> rss;
  json st = json::object();  // the last state read from the page
  const auto limit = std::chrono::seconds(60 + calls / 50 + downloads * 5 + min_seconds * 2 + navigations * 5);
  // A new document (the host's renewal, or a load): the preludes and the soak's script again as
  // soon as its router is ready, looked for every 25 ms between the samples (the time to its
  // settled page is then not that of the sampling).
  auto take_up_new_document = [&] {
    WebKitWebView* v = shown();
    auto fresh = vt::testing::run_js(v,
                                     "return !window.__soak && !window.__soak_error && "
                                     "!!(window.next && window.next.router && window.__vantorelle);");
    if (!fresh.has_value() || *fresh != true) return;
    for (const std::string& text : prelude_texts) (void)vt::testing::run_js(v, text + "\nreturn true;");
    (void)vt::testing::run_js(v, script + " return true;");
  };
  while (true) {
    if (across) {
      for (int k = 0; k < 20; ++k) {
        vt::testing::pump_for(25ms);
        take_up_new_document();
      }
    } else {
      vt::testing::pump_for(500ms);
    }
    const double t = seconds_since(t0);
    const long tree = bench::tree_rss_kb();
    const WebRss web = web_process_rss();
    const long ui = status_kb(vt::test::read_file("/proc/self/status"), "\nVmRSS:");
    view = shown();
    auto r = vt::testing::run_js(view, "return {st: window.__soak || null, err: window.__soak_error || null};");
    if (r.has_value() && (*r)["err"].is_string()) {
      std::fprintf(stderr, "soak_host: the soak script failed: %s\n", (*r)["err"].get<std::string>().c_str());
      return 1;
    }
    if (r.has_value() && (*r)["st"].is_object()) st = (*r)["st"];
    rss.push_back(
        {t, tree, ui, web.rss, web.anon, st.value("settled", 0L), st.value("navs", 0L), false, web.largest, web.count});
    if (st.value("done", false)) break;
    if (rss.size() % 20 == 0) {
      std::printf(
          "progress %.0f s: %ld calls settled, %ld navigations, %ld downloads, tree rss %ld KiB, ui %ld KiB, web %ld KiB, "
          "removed elements %ld (freed %ld)\n",
          t, rss.back().settled, rss.back().navs, st.value("downloads", 0L), tree, ui, web.rss,
          st.value("pagesLeft", 0L), st.value("pagesFreed", 0L));
      std::fflush(stdout);
    }
    if (std::chrono::steady_clock::now() - t0 > limit) {
      std::fprintf(stderr, "soak_host: not done after %lld s: %s\n", static_cast<long long>(limit.count()),
                   st.dump().c_str());
      return 1;
    }
  }
  const double seconds = seconds_since(t0);
  // What the preludes gathered, read when the navigations end.
  std::string prelude_out;
  if (auto r = vt::testing::run_js(shown(),
                                   "return {report: typeof window.__preludeReport === 'function' ? "
                                   "await window.__preludeReport() : null, notes: window.__preludeNotes || null};");
      r.has_value()) {
    if (!(*r)["report"].is_null()) prelude_out += "prelude_report " + (*r)["report"].dump(2) + "\n";
    if (!(*r)["notes"].is_null()) prelude_out += "prelude_notes " + (*r)["notes"].dump() + "\n";
  }
  // Calls the pages made themselves may still be on their way.
  vt::testing::pump_until([] { return g_answered.load() >= g_taken.load(); }, 10s);
  const std::size_t active = rss.size();  // samples before the idle part
  const std::string pids_before_idle = web_process_rss().pids;
  const long renewal_baseline_kib = app->window("main")->renewal_baseline_kib();
  if (idle_seconds > 0) {
    if (idle_hidden) (void)app->window("main")->hide();
    const auto idle_start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - idle_start < std::chrono::seconds(idle_seconds)) {
      vt::testing::pump_for(500ms);
      const WebRss web = web_process_rss();
      rss.push_back({seconds_since(t0), bench::tree_rss_kb(),
                     status_kb(vt::test::read_file("/proc/self/status"), "\nVmRSS:"), web.rss, web.anon,
                     rss.back().settled, rss.back().navs, true, web.largest, web.count});
    }
  }

  int failures = 0;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) {
      ++failures;
      std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
  };
  const long issued = st.value("issued", 0L);
  check(issued >= calls && st.value("settled", 0L) == issued, "every call of the soak settled: " + st.dump());
  check(st.value("wrongCount", 0L) == 0, "answers as expected: " + st["wrong"].dump());
  check(st.value("orderBad", 0L) == 0, "synchronous bursts resolve in order");
  check(st.value("downloads", 0L) >= downloads && st["downloadBad"].empty(),
        "downloads and their events: " + st["downloadBad"].dump());
  check(g_answered_twice.load() == 0, "no call answered twice");
  check(g_answered.load() == g_taken.load(), "every call taken answered once: taken " + std::to_string(g_taken) +
                                                 ", answered " + std::to_string(g_answered));
  const EventDigest sent = g_app ? g_app->digest() : EventDigest{};
  check(sent.count == st.value("eventCount", 0ull) && sent.hash == st.value("eventHash", 0u),
        "the page got exactly the progress events sent: sent " + std::to_string(sent.count) + ", got " +
            std::to_string(st.value("eventCount", 0ull)));
  // Renewed: at least one navigation ended in a fresh document, and every such page is its
  // route's, settled (no spinner, text in main, a chapter's verse list standing).
  if (renew_over > 0)
    check(st.value("documents", 0L) >= 2 && st.contains("newDocumentMs") && !st["newDocumentMs"].empty() &&
              st["newDocumentBad"].empty(),
          "navigations in a fresh web process reach their page: " + std::to_string(st.value("documents", 0L)) +
              " documents, " + st.value("newDocumentBad", json::array()).dump());
  if (nav_ms > 0)
    check(st.value("navs", 0L) >= 3 && st.value("visited", 0L) >= 3,
          "navigations happened: " + std::to_string(st.value("visited", 0L)) + " routes seen");

  // Memory, judged apart for the UI process (the host's per-call work) and the web process,
  // over the samples before the idle part. The UI process's warm-up lasts a third of the run
  // and at least two rounds of the routes (every route's code and data load on its first
  // visit, and on a loaded machine a first load may lag a round behind its navigation); its
  // later level is the median of the last quarter of the samples, so that no single spike
  // decides. The web process's warm-up level is the median of the third round of the routes
  // (each route seen twice before; without navigations, of the run's second sixth), its later
  // level the median of the last quarter, and its idle level the median of the last ten
  // seconds of the idle part. Renewed (a ratio over 1), the web processes are judged by their
  // highest sample after the third round (every web process under the host counted, a standing
  // spare among them) and the largest one's later level, against the host's bound
  // (renewed_memory.hpp); without the renewal, by their later level against their warm-up level.
  const long nroutes = static_cast<long>(std::count(routes.begin(), routes.end(), ',')) + 1;
  const long navs_done = active ? rss[active - 1].navs : 0;
  auto median = [](std::vector<long> v) {
    if (v.empty()) return 0L;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::size_t warm_end = 0;
  while (warm_end < active && (rss[warm_end].t <= seconds / 3 || (nav_ms > 0 && rss[warm_end].navs <= 2 * nroutes)))
    ++warm_end;
  warm_end = std::min(warm_end, active * 2 / 3);
  const std::size_t tail_start = std::max(active * 3 / 4, warm_end);
  std::vector<long> web_warm, web_later, web_idle, largest_later;
  const Sample* web_top = nullptr;  // the highest after the warm-up
  long largest_top = 0;             // the highest of the largest process alone, after the warm-up
  for (std::size_t i = 0; i < active; ++i) {
    const bool by_rounds = nav_ms > 0 && navs_done > 3 * nroutes;
    const bool third_round = by_rounds ? rss[i].navs > 2 * nroutes && rss[i].navs <= 3 * nroutes
                                       : rss[i].t > seconds / 3 && rss[i].t <= seconds / 2;
    const bool after_warm_up = by_rounds ? rss[i].navs > 3 * nroutes : rss[i].t > seconds / 2;
    if (third_round) web_warm.push_back(rss[i].web);
    if (after_warm_up && (!web_top || rss[i].web > web_top->web)) web_top = &rss[i];
    if (after_warm_up) largest_top = std::max(largest_top, rss[i].web_largest);
    if (i >= tail_start) web_later.push_back(rss[i].web), largest_later.push_back(rss[i].web_largest);
  }
  for (std::size_t i = active; i < rss.size(); ++i)
    if (rss[i].t > rss.back().t - 10) web_idle.push_back(rss[i].web);
  struct Level {
    long warm = 0, later = 0;
  };
  auto level = [&](long Sample::*field) {
    Level l;
    std::vector<long> last;
    for (std::size_t i = 0; i < active; ++i) {
      if (i < warm_end) l.warm = std::max(l.warm, rss[i].*field);
      if (i >= tail_start) last.push_back(rss[i].*field);
    }
    l.later = median(last);
    return l;
  };
  const Level ui = level(&Sample::ui), tree = level(&Sample::tree);
  const double ui_bound = ui.warm * (1 + growth_pct / 100) + ui_slack_mib * 1024;
  check(warm_end > 0 && active >= 6 && ui.later <= ui_bound,
        "UI process memory flat after warm-up: warm-up peak " + std::to_string(ui.warm) + " KiB, later median " +
            std::to_string(ui.later) + " KiB, bound " + std::to_string(static_cast<long>(ui_bound)) + " KiB");
  const long web_warm_kib = median(web_warm), web_later_kib = median(web_later), web_idle_kib = median(web_idle);
  const double web_growth = web_warm_kib ? static_cast<double>(web_later_kib) / web_warm_kib : 0;
  char ratio_text[32];
  std::snprintf(ratio_text, sizeof ratio_text, "%.3f", web_growth);
  const bool renewed = renew_over > 1;
  const long top_kib = web_top ? web_top->web : 0, largest_later_kib = median(largest_later);
  const soak::RenewalVerdict renewal =
      soak::judge_renewed({renew_over, renewal_baseline_kib, top_kib, largest_later_kib});
  if (renewed) {
    const std::string figures = "baseline " + std::to_string(renewal_baseline_kib) + " KiB, bound " +
                                std::to_string(renewal.bound_kib) + " KiB";
    check(web_top && renewal.top_ok,
          "web processes' top after the warm-up within the renewal's bound, the slack and a spare: " + figures +
              ", top " + std::to_string(top_kib) + " KiB, limit " + std::to_string(renewal.top_limit_kib) + " KiB");
    check(largest_later.size() >= 2 && renewal.later_ok,
          "the largest web process's later median within the renewal's bound and the slack: " + figures +
              ", later median " + std::to_string(largest_later_kib) + " KiB, limit " +
              std::to_string(renewal.later_limit_kib) + " KiB");
  } else {
    check(!web_warm.empty() && web_later.size() >= 2 && web_growth <= web_ratio,
          "web process memory within " + std::to_string(web_ratio) + " times its warm-up level: warm-up median " +
              std::to_string(web_warm_kib) + " KiB (" + std::to_string(web_warm.size()) + " samples), later median " +
              std::to_string(web_later_kib) + " KiB, ratio " + ratio_text);
  }
  const long warm = tree.warm, later = tree.later;

  std::printf(
      "calls %ld\nhost_calls %llu\nrefused_by_host %llu\nsync_bursts %ld\ndownloads %ld\nprogress_events %llu\n"
      "navigations %ld\nroutes_seen %ld\nunsettled_navigations %ld\nseconds %.1f\ncalls_per_second %.0f\n"
      "rss_warmup_peak_kib %ld\nrss_later_median_kib %ld\nrss_growth_pct %.1f\nui_warmup_peak_kib %ld\n"
      "ui_later_median_kib %ld\nweb_warmup_median_kib %ld\nweb_later_median_kib %ld\nweb_idle_median_kib %ld\n",
      issued, static_cast<unsigned long long>(g_taken.load()),
      static_cast<unsigned long long>(g_refused_by_host.load()), st.value("bursts", 0L), st.value("downloads", 0L),
      static_cast<unsigned long long>(sent.count), st.value("navs", 0L), st.value("visited", 0L),
      st.value("unsettled", 0L), seconds, issued / seconds, warm, later, warm ? 100.0 * (later - warm) / warm : 0.0,
      ui.warm, ui.later, web_warm_kib, web_later_kib, web_idle_kib);
  // Least-squares slope of the web process's memory after the first third, against time,
  // calls and navigations (each alone).
  auto slope = [&](auto x) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < active; ++i) {
      const Sample& v = rss[i];
      if (v.t <= seconds / 3) continue;
      const double a = x(v), b = static_cast<double>(v.web);
      n += 1, sx += a, sy += b, sxx += a * a, sxy += a * b;
    }
    const double d = n * sxx - sx * sx;
    return n >= 3 && d != 0 ? (n * sxy - sx * sy) / d : 0.0;
  };
  // Each route's time from the push to its settled page, early visits against late ones.
  if (st.contains("settleMs") && st["settleMs"].is_object())
    for (const auto& [route, times] : st["settleMs"].items()) {
      std::vector<long> v = times.get<std::vector<long>>();
      const std::size_t fifth = std::max<std::size_t>(v.size() / 5, 1);
      if (v.size() < 2 * fifth) continue;
      std::printf("settle_ms %s: first fifth %ld, last fifth %ld (median of %zu visits each)\n", route.c_str(),
                  median(std::vector<long>(v.begin(), v.begin() + fifth)),
                  median(std::vector<long>(v.end() - fifth, v.end())), fifth);
    }
  // Every visit, by route: same-document navigations, and those that ended in a new document.
  for (const char* kind : {"settleMs", "newDocumentMs"})
    if (st.contains(kind) && st[kind].is_object())
      for (const auto& [route, times] : st[kind].items()) {
        std::vector<long> v = times.get<std::vector<long>>();
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        std::printf("%s %s: median %ld, quartiles %ld-%ld, range %ld-%ld (%zu visits)\n",
                    std::string_view(kind) == "settleMs" ? "settle_ms_all" : "settle_ms_new_document", route.c_str(),
                    v[v.size() / 2], v[v.size() / 4], v[v.size() * 3 / 4], v.front(), v.back(), v.size());
      }
  std::printf("documents %ld\n", st.value("documents", 0L));
  // What the host's reading of its web process's memory at a change of route costs, on the
  // main thread: the first (a look through /proc) and the later ones (the process known), 41
  // readings of each; the median, the quartiles and the range.
  for (const bool known : {false, true}) {
    std::vector<double> us;
    vt::host::WebProcessMemory memory;
    if (known) (void)memory.rss_kib();
    for (int k = 0; k < 41; ++k) {
      vt::host::WebProcessMemory fresh;
      vt::host::WebProcessMemory& m = known ? memory : fresh;
      const auto a = std::chrono::steady_clock::now();
      (void)m.rss_kib();
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("web_process_reading_us %s: median %.0f, quartiles %.0f-%.0f, range %.0f-%.0f (41)\n",
                known ? "known" : "first", us[20], us[10], us[30], us.front(), us.back());
  }
  // Where a navigation that ended in a new document spent its time: from the push to the
  // address change, to the process's end (renewals only), to the new document's commit, to its
  // load's end, to the settled page.
  if (st.contains("newDocumentSpans") && st["newDocumentSpans"].is_array()) {
    std::map<std::string, std::vector<long>> parts;
    for (const auto& span : st["newDocumentSpans"]) {
      const double at = span[0].get<double>(), done = span[1].get<double>();
      double u = 0, e = 0, c = 0, f = 0;
      for (const auto& [kind, t] : view_events) {
        if (t < at || t > done) continue;
        if (kind == 'u' && !u) u = t;
        if (kind == 'e' && !e && !c) e = t;  // a spare's renewal ends the old process after its load
        if (kind == 'c' && !c) c = t;
        if (kind == 'f' && c && !f) f = t;
      }
      if (!u || !c || !f) continue;
      parts["1 push to address"].push_back(std::lround(u - at));
      if (e) parts["2 address to process end"].push_back(std::lround(e - u));
      parts["3 to commit"].push_back(std::lround(c - (e ? e : u)));
      parts["4 commit to load end"].push_back(std::lround(f - c));
      parts["5 load end to settled"].push_back(std::lround(done - f));
    }
    for (auto& [what, v] : parts) {
      std::sort(v.begin(), v.end());
      std::printf("new_document_ms %s: median %ld, quartiles %ld-%ld, range %ld-%ld (%zu)\n", what.c_str() + 2,
                  v[v.size() / 2], v[v.size() / 4], v[v.size() * 3 / 4], v.front(), v.back(), v.size());
    }
  }
  std::printf(
      "removed_elements %ld\nremoved_elements_freed %ld\nmost_verses_on_a_chapter_page %ld\n"
      "most_word_spans_on_a_chapter_page %ld\n",
      st.value("pagesLeft", 0L), st.value("pagesFreed", 0L), st.value("verses", 0L), st.value("wordSpans", 0L));
  std::printf("web_kib_per_s %.1f\nweb_kib_per_call %.3f\nweb_kib_per_navigation %.1f\n",
              slope([](const Sample& v) { return v.t; }), slope([](const Sample& v) { return double(v.settled); }),
              slope([](const Sample& v) { return double(v.navs); }));
  std::printf("rss_samples t:tree:ui:web:web_anon:calls:navigations (idle ones marked i)");
  for (const auto& v : rss)
    std::printf(" %s%.0f:%ld:%ld:%ld:%ld:%ld:%ld", v.idle ? "i" : "", v.t, v.tree, v.ui, v.web, v.web_anon, v.settled,
                v.navs);
  std::printf("\n");
  const auto mib = [](long kib) { return static_cast<long>(std::lround(kib / 1024.0)); };
  std::fputs(prelude_out.c_str(), stdout);
  std::printf("web pids before idle %s, after idle %s\n", pids_before_idle.c_str(), web_process_rss().pids.c_str());
  std::printf("web process: warm-up %ld MiB, after %ld navigations %ld MiB, ratio %.2f, after idle %s\n",
              mib(web_warm_kib), navs_done, mib(web_later_kib), web_growth,
              web_idle.empty() ? "- (no idle part)" : (std::to_string(mib(web_idle_kib)) + " MiB").c_str());
  if (renewed)
    std::printf(
        "web process renewal: baseline %ld MiB, bound %ld MiB, top after warm-up %ld MiB (%d processes, the largest "
        "%ld MiB), limit %ld MiB; the largest process at most %ld MiB, after %ld navigations %ld MiB, limit %ld "
        "MiB\n",
        mib(renewal_baseline_kib), mib(renewal.bound_kib), mib(top_kib), web_top ? web_top->web_count : 0,
        mib(web_top ? web_top->web_largest : 0), mib(renewal.top_limit_kib), mib(largest_top), navs_done,
        mib(largest_later_kib), mib(renewal.later_limit_kib));
  std::fflush(stdout);
  vt::host::end_process(failures ? 1 : 0);
}
