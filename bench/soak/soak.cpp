// A soak of the real host under a virtual display: the real front end fires
// thousands of mixed commands (synchronous and asynchronous, some refused)
// through the bridge while chapter downloads stream their progress events
// from a loopback server and the router moves between pages.
//
//   soak_host [--calls N] [--downloads D] [--nav-ms M] [--seconds T] [--routes /a,/b] [--nav-how push|replace]
//             [--without command]... [--rss-growth-pct P] [--rss-slack-mib S] [--ui-slack-mib U]
//             [--rss-per-navigation-mib V]
//
// --downloads 0 runs no download, --nav-ms 0 no navigation; --seconds keeps
// navigations and downloads going for at least T seconds.
//
// Checks, each failing the run (exit 1): every call reaches the page exactly
// once and with the expected answer or refusal; synchronous calls made in one
// burst resolve in the order they were made; every download's events run
// "starting", "downloading"..., "complete" with growing byte counts, the
// answer after its "complete"; the page receives exactly the progress events
// the back end sent, in order; after the warm-up, the UI process's resident
// memory grows by at most P percent plus U MiB, the web process's by at most
// P percent plus S MiB plus V MiB per navigation. Prints "key value" lines:
// calls, seconds, the figures and every memory sample.
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "fake_server.hpp"
#include "gtk_support.hpp"
#include "platform/desktop.hpp"
#include "host/application.hpp"
#include "host/window.hpp"
#include "manifest/context.hpp"
#include "recitation/progress.hpp"
#include "core/invoke.hpp"
#include "shell/app_run.hpp"
#include "shell/dispatch.hpp"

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
const N = @CALLS@, D = @DOWNLOADS@, NAV_MS = @NAV_MS@, FETCH = @FETCH@, SIZE = @SIZE@, MIN_MS = @MIN_MS@, NAV_HOW = @NAV_HOW@, WITHOUT = @WITHOUT@;
const t0 = performance.now();
const api = window.__vantorelle;
const st = (window.__soak = { done: false, issued: 0, settled: 0, ok: 0, rejected: 0, wrong: [], wrongCount: 0,
                              orderBad: 0, bursts: 0, downloads: 0, downloadBad: [], navs: 0,
                              eventCount: 0, eventHash: 2166136261 });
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
const visited = new Set();
const nav = NAV_MS > 0 && setInterval(() => {
  visited.add(location.pathname);
  try { window.next.router[NAV_HOW](routes[st.navs % routes.length]); st.navs++; } catch (e) { bad(`navigation: ${e}`); }
}, NAV_MS);
const dl = downloads();
const workers = [];
for (let w = 0; w < 32; w++) workers.push(worker());
await Promise.all(workers);
while (performance.now() - t0 < MIN_MS) await new Promise((r) => setTimeout(r, 100));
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
};

// The whole of a small file, empty when it cannot be read (a process may end meanwhile).
std::string read_small(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "re")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

long status_kb(const std::string& status, const char* field) {
  const auto at = status.find(field);
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(field));
}

WebRss web_process_rss() {
  WebRss out;
  const std::string self = std::to_string(getpid());
  std::map<std::string, std::string> parent;
  std::vector<std::string> web;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
      const std::string dir = std::string("/proc/") + e->d_name;
      const std::string s = read_small(dir + "/stat");
      const auto close = s.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(s.substr(close + 2));
      std::string state, ppid;
      rest >> state >> ppid;
      parent[e->d_name] = ppid;
      if (s.find("(WebKitWebProces") != std::string::npos) web.push_back(e->d_name);
    }
    closedir(d);
  }
  for (const auto& pid : web) {
    std::string p = pid;
    for (int hops = 0; hops < 8 && p != self && parent.count(p); ++hops) p = parent[p];
    if (p != self) continue;
    const std::string status = read_small("/proc/" + pid + "/status");
    out.rss += status_kb(status, "\nVmRSS:");
    out.anon += status_kb(status, "\nRssAnon:");
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  long calls = 20000, downloads = 5, nav_ms = 700, min_seconds = 0;
  std::string routes = "/home,/settings,/surah/1,/ptimes,/surah/2,/", nav_how = "push";
  json without = json::array();  // commands left out of the mix
  double growth_pct = 10, slack_mib = 48, ui_slack_mib = 32, nav_mib = 3;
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
    else if (a == "--rss-slack-mib") slack_mib = std::atof(argv[i + 1]);
    else if (a == "--ui-slack-mib") ui_slack_mib = std::atof(argv[i + 1]);
    else if (a == "--rss-per-navigation-mib") nav_mib = std::atof(argv[i + 1]);
    else return std::fprintf(stderr, "soak_host: unknown option %s\n", argv[i]), 2;
  }

  vt::testing::isolate_user_dirs("soak");
  if (!vt::host::init_gtk().has_value()) return std::fprintf(stderr, "soak_host: no display\n"), 2;

  // Every service address is the loopback server: chapter recordings of
  // 192 KiB in 48 pieces 8 ms apart, one JSON document, 404 for the rest.
  const std::string kRecording = "ID3\x04" + std::string(192 * 1024 - 4, 'r');
  vt::test::FakeServer server([&](const vt::test::Request& r) {
    if (r.target == "/soak.json") return vt::test::Response::json(R"({"soak":1,"list":[1,2,3]})");
    if (r.target.rfind("/r/7001/", 0) == 0) {
      vt::test::Response res;
      res.body = kRecording;
      res.piece_size = 4096;
      res.piece_delay = 8ms;
      return res;
    }
    return vt::test::Response::not_found();
  });
  vt::Endpoints ep;
  ep.scripture = ep.word_audio = ep.prayer = server.base_url();
  ep.reciters = server.base_url() + "/r";
  ep.azan = server.base_url() + "/azan";

  auto ctx = vt::manifest::build_context(vt::manifest::embedded_assets());
  if (!ctx) return std::fprintf(stderr, "soak_host: %s\n", ctx.error().c_str()), 2;
  vt::host::HostOptions opts;
  opts.desktop = vt::platform::desktop_services();
  opts.plugins = {vt::host::Plugin::Shell, vt::host::Plugin::Notification};
  opts.invoke_handler = counting_handler;
  opts.endpoints = ep;
  auto made = vt::host::Application::create(vt::manifest::host_context(std::move(*ctx)), std::move(opts));
  if (!made) return std::fprintf(stderr, "soak_host: %s\n", made.error().c_str()), 2;
  vt::host::Application* app = made->release();  // lives for the whole process
  if (!app->create_start_windows().has_value()) return std::fprintf(stderr, "soak_host: no window\n"), 2;
  if (auto s = vt::shell::setup_hook(*app); !s) return std::fprintf(stderr, "soak_host: %s\n", s.error().c_str()), 2;
  WebKitWebView* view = app->window("main")->web_view();

  // The page is ready when its router is.
  if (!vt::testing::wait_loaded(view, 180s) ||
      !vt::testing::pump_until(
          [&] {
            auto r = vt::testing::run_js(view, "return !!(window.next && window.next.router && window.__vantorelle);");
            return r.has_value() && *r == true;
          },
          180s))  // a fresh web process on a loaded machine may take long to start
    return std::fprintf(stderr, "soak_host: the page did not get ready\n"), 1;
  vt::testing::pump_for(2s);

  std::string script = kSoakScript;
  script = replace_all(script, "@CALLS@", std::to_string(calls));
  script = replace_all(script, "@DOWNLOADS@", std::to_string(downloads));
  script = replace_all(script, "@NAV_MS@", std::to_string(nav_ms));
  script = replace_all(script, "@MIN_MS@", std::to_string(min_seconds * 1000));
  json route_list = json::array();
  for (std::size_t at = 0; at <= routes.size();) {
    const std::size_t comma = std::min(routes.find(',', at), routes.size());
    route_list.push_back(routes.substr(at, comma - at));
    at = comma + 1;
  }
  script = replace_all(script, "@ROUTES@", route_list.dump());
  script = replace_all(script, "@WITHOUT@", without.dump());
  script = replace_all(script, "@NAV_HOW@", json(nav_how == "replace" ? "replace" : "push").dump());
  script = replace_all(script, "@FETCH@", json(server.base_url() + "/soak.json").dump());
  script = replace_all(script, "@SIZE@", std::to_string(kRecording.size()));
  // Started, not awaited: the page keeps it running across client navigations.
  auto started = vt::testing::run_js(view, "(async () => {" + script + "})().catch((e) => { window.__soak_error = "
                                             "String(e && e.stack || e); }); return true;");
  if (!started.has_value()) return std::fprintf(stderr, "soak_host: %s\n", started.error().c_str()), 1;

  const auto t0 = std::chrono::steady_clock::now();
  struct Sample {
    double t;
    long tree, ui, web, web_anon, settled, navs;
  };
  std::vector<Sample> rss;
  json st;
  const auto limit = std::chrono::seconds(60 + calls / 50 + downloads * 5 + min_seconds * 2);
  while (true) {
    vt::testing::pump_for(500ms);
    const double t = seconds_since(t0);
    const long tree = bench::tree_rss_kb();
    const WebRss web = web_process_rss();
    const long ui = status_kb(read_small("/proc/self/status"), "\nVmRSS:");
    auto r = vt::testing::run_js(view, "return {st: window.__soak || null, err: window.__soak_error || null};");
    if (r.has_value() && (*r)["err"].is_string()) {
      std::fprintf(stderr, "soak_host: the soak script failed: %s\n", (*r)["err"].get<std::string>().c_str());
      return 1;
    }
    if (r.has_value() && (*r)["st"].is_object()) st = (*r)["st"];
    rss.push_back({t, tree, ui, web.rss, web.anon, st.value("settled", 0L), st.value("navs", 0L)});
    if (st.value("done", false)) break;
    if (rss.size() % 20 == 0) {
      std::printf("progress %.0f s: %ld calls settled, %ld navigations, %ld downloads, tree rss %ld KiB, ui %ld KiB, web %ld KiB, "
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
  // Calls the pages made themselves may still be on their way.
  vt::testing::pump_until([] { return g_answered.load() >= g_taken.load(); }, 10s);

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
  check(g_answered.load() == g_taken.load(),
        "every call taken answered once: taken " + std::to_string(g_taken) + ", answered " + std::to_string(g_answered));
  const EventDigest sent = g_app ? g_app->digest() : EventDigest{};
  check(sent.count == st.value("eventCount", 0ull) && sent.hash == st.value("eventHash", 0u),
        "the page got exactly the progress events sent: sent " + std::to_string(sent.count) + ", got " +
            std::to_string(st.value("eventCount", 0ull)));
  if (nav_ms > 0)
    check(st.value("navs", 0L) >= 3 && st.value("visited", 0L) >= 3,
          "navigations happened: " + std::to_string(st.value("visited", 0L)) + " routes seen");

  // Memory, judged apart for the UI process (the host's per-call work) and the web process
  // (whose own memory grows with navigations, see RESULTS.md). The warm-up lasts a third of
  // the run and at least two rounds of the routes (on a loaded machine a route's first load
  // may lag a round behind its navigation); the later level is the
  // median of the last quarter of the samples, so that no single spike decides.
  const std::size_t nroutes = static_cast<std::size_t>(std::count(routes.begin(), routes.end(), ',')) + 1;
  std::size_t warm_end = 0;
  while (warm_end < rss.size() &&
         (rss[warm_end].t <= seconds / 3 || (nav_ms > 0 && rss[warm_end].navs <= static_cast<long>(2 * nroutes))))
    ++warm_end;
  warm_end = std::min(warm_end, rss.size() * 2 / 3);
  const std::size_t tail = std::max<std::size_t>(rss.size() - std::max(rss.size() * 3 / 4, warm_end), 1);
  const long navs_after = rss.empty() ? 0 : rss.back().navs - (warm_end ? rss[warm_end - 1].navs : 0);
  struct Level {
    long warm = 0, later = 0;
  };
  auto level = [&](long Sample::*field) {
    Level l;
    for (std::size_t i = 0; i < warm_end; ++i) l.warm = std::max(l.warm, rss[i].*field);
    std::vector<long> last;
    for (std::size_t i = rss.size() - std::min(tail, rss.size()); i < rss.size(); ++i) last.push_back(rss[i].*field);
    std::sort(last.begin(), last.end());
    if (!last.empty()) l.later = last[last.size() / 2];
    return l;
  };
  auto judge = [&](const char* what, Level l, double slack_kib) {
    const double bound = l.warm * (1 + growth_pct / 100) + slack_kib;
    check(warm_end > 0 && rss.size() >= 6 && l.later <= bound,
          std::string(what) + " memory flat after warm-up: warm-up peak " + std::to_string(l.warm) +
              " KiB, later median " + std::to_string(l.later) + " KiB, bound " + std::to_string(static_cast<long>(bound)) +
              " KiB");
  };
  const Level ui = level(&Sample::ui), web = level(&Sample::web), tree = level(&Sample::tree);
  judge("UI process", ui, ui_slack_mib * 1024);
  judge("web process", web, (slack_mib + nav_mib * static_cast<double>(navs_after)) * 1024);
  const long warm = tree.warm, later = tree.later;

  std::printf("calls %ld\nhost_calls %llu\nrefused_by_host %llu\nsync_bursts %ld\ndownloads %ld\nprogress_events %llu\n"
              "navigations %ld\nroutes_seen %ld\nseconds %.1f\ncalls_per_second %.0f\nrss_warmup_peak_kib %ld\nrss_later_median_kib %ld\n"
              "rss_growth_pct %.1f\nui_warmup_peak_kib %ld\nui_later_median_kib %ld\nweb_warmup_peak_kib %ld\n"
              "web_later_median_kib %ld\nnavigations_after_warmup %ld\n",
              issued, static_cast<unsigned long long>(g_taken.load()),
              static_cast<unsigned long long>(g_refused_by_host.load()), st.value("bursts", 0L),
              st.value("downloads", 0L), static_cast<unsigned long long>(sent.count), st.value("navs", 0L), st.value("visited", 0L), seconds,
              issued / seconds, warm, later, warm ? 100.0 * (later - warm) / warm : 0.0, ui.warm, ui.later, web.warm,
              web.later, navs_after);
  // Least-squares slope of the web process's memory after the first third, against time,
  // calls and navigations (each alone).
  auto slope = [&](auto x) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& v : rss) {
      if (v.t <= seconds / 3) continue;
      const double a = x(v), b = static_cast<double>(v.web);
      n += 1, sx += a, sy += b, sxx += a * a, sxy += a * b;
    }
    const double d = n * sxx - sx * sx;
    return n >= 3 && d != 0 ? (n * sxy - sx * sy) / d : 0.0;
  };
  std::printf("removed_elements %ld\nremoved_elements_freed %ld\n", st.value("pagesLeft", 0L), st.value("pagesFreed", 0L));
  std::printf("web_kib_per_s %.1f\nweb_kib_per_call %.3f\nweb_kib_per_navigation %.1f\n",
              slope([](const Sample& v) { return v.t; }), slope([](const Sample& v) { return double(v.settled); }),
              slope([](const Sample& v) { return double(v.navs); }));
  std::printf("rss_samples t:tree:ui:web:web_anon:calls:navigations");
  for (const auto& v : rss)
    std::printf(" %.0f:%ld:%ld:%ld:%ld:%ld:%ld", v.t, v.tree, v.ui, v.web, v.web_anon, v.settled, v.navs);
  std::printf("\n");
  std::fflush(stdout);
  vt::host::end_process(failures ? 1 : 0);
}
