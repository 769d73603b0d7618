// Client navigation times of the front end in WebKitGTK, served from the embedded asset table
// through the application scheme with the application's own lookup, and the table's size.
// Usage: bench_web_nav <rounds>
//   BENCH_WEB_NAV_MARKS=1 also writes each navigation's raw marks to stderr.
// Prints "name value" lines: the table's figures once, then per round and route the figures of
// one client navigation, in ms from its start (the page's clock, performance.now()).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "bench_support.hpp"
#include "manifest/assets.hpp"

namespace {

namespace manifest = vt::manifest;

// A bridge stub so the title bar behaves as in the app (every command is refused), and the
// marks of one navigation: set up by the driver in __nav, filled in by the observers below.
constexpr const char* kPageScript = R"JS(
(() => {
  const reject = (cmd) => Promise.reject(`Command ${cmd} not found`);
  const ok = () => Promise.resolve(null);
  Object.defineProperty(window, "__vantorelle", { value: Object.freeze({
    invoke: (cmd) => cmd.startsWith("plugin:") ? ok() : reject(cmd),
    listen: () => Promise.resolve(() => {}),
    convertFileSrc: (p) => p,
    openUrl: ok,
    window: Object.freeze({ minimize: ok, toggleMaximize: ok, close: ok, startDragging: ok,
      isMaximized: () => Promise.resolve(false), innerSize: () => Promise.resolve({ width: 1280, height: 800 }),
      onResized: () => Promise.resolve(() => {}) }),
  }) });

  const now = () => performance.now();
  // t0 < 0: no navigation under way. Every other mark is -1 until it happens.
  const n = { t0: -1, route: "", marker: "", requests: [] };
  window.__nav = n;

  // Every fetch with the time its body was complete (read from a clone; the page reads its own).
  // The scheme's loads leave no resource timing entries, hence these records.
  const fetch0 = window.fetch;
  window.fetch = function (input, init) {
    const url = new URL(typeof input === "string" || input instanceof URL ? input : input.url, location.href);
    const rec = { path: url.pathname, start: now(), headers: -1, body: -1 };
    n.requests.push(rec);
    const p = fetch0.call(this, input, init);
    p.then((r) => {
      rec.headers = now();
      r.clone().arrayBuffer().then(() => { rec.body = now(); }, () => {});
    }, () => {});
    return p;
  };

  // Scripts the page adds (the bundler's chunks), from insertion to their load event.
  document.addEventListener("load", (e) => {
    const el = e.target;
    if (el.tagName !== "SCRIPT" || !el.src) return;
    n.requests.push({ path: new URL(el.src).pathname, script: true, start: el.__added ?? -1, headers: -1, body: now() });
  }, true);

  // The router commits the new route together with its address.
  const push0 = history.pushState;
  history.pushState = function (state, title, url) {
    if (n.t0 >= 0 && n.commit < 0 && url != null && new URL(url, location.href).pathname === n.route) n.commit = now();
    try {
      return push0.apply(this, arguments);
    } catch (e) {
      if (n.t0 >= 0 && n.fail) n.fail(new Error("client navigation refused: " + e.message));
      throw e;
    }
  };

  // The route spinner ([data-page-loading]) replaces the page area while it stands; the route's
  // content is in the document once an h1 in the page area shows the route's marker text.
  const check = (records) => {
    const t = now();
    for (const r of records) for (const a of r.addedNodes) if (a.tagName === "SCRIPT") a.__added = t;
    const spinning = !!document.querySelector("[data-page-loading]");
    // settled: the document's first spinner (hydration's) has come and gone.
    if (spinning) n.spun = true;
    else if (n.spun) n.settled = true;
    if (n.t0 < 0) return;
    if (spinning && n.spinOn < 0) n.spinOn = t;
    if (!spinning && n.spinOn >= 0 && n.spinOff < 0) n.spinOff = t;
    if (n.content < 0 && location.pathname === n.route &&
        [...document.querySelectorAll("main h1")].some((h) => h.textContent.trim() === n.marker)) {
      n.content = t;
      if (n.done) n.done();
    }
  };
  new MutationObserver(check).observe(document, { childList: true, subtree: true, characterData: true });
})();
)JS";

// One navigation: `how` is "click" (a click on the page's link to the route) or "push" (the
// app router's push, the call a link makes). Answers the marks as JSON.
std::string navigate_js(const std::string& route, const std::string& marker, const std::string& how) {
  const std::string go = how == "click" ? "link.click();" : "window.next.router.push('" + route + "');";
  return "const n = window.__nav;\n"
         "Object.assign(n, {route: '" + route + "', marker: '" + marker + "', requests: [], commit: -1,"
         " spinOn: -1, spinOff: -1, content: -1});\n"
         "const link = document.querySelector('main a[href=\"" + route + "\"]');\n"
         "if ('" + how + "' === 'click' && !link) throw new Error('no link to " + route + "');\n"
         "if ('" + how + "' === 'push' && !(window.next && window.next.router)) throw new Error('no router');\n"
         "const shown = new Promise((res, rej) => {\n"
         "  n.done = res; n.fail = rej;\n"
         "  setTimeout(() => rej(new Error('" + route + " never shown; at ' + location.pathname)), 10000);\n"
         "});\n"
         "n.t0 = performance.now();\n" + go + "\n"
         "const t0 = n.t0;\n"
         "try { await shown; } finally { n.t0 = -1; n.done = n.fail = null; }\n"
         "return JSON.stringify({t0, commit: n.commit, spinOn: n.spinOn, spinOff: n.spinOff,"
         " content: n.content, path: location.pathname, requests: n.requests});";
}

WebKitWebView* g_view = nullptr;

using bench::spin_until;

// Runs an async function body in the page; its value as a string (a JSON text, or "true").
std::string run_js(const std::string& body, double limit_ms = 15000) { return bench::run_page_js(g_view, body, limit_ms); }

bool g_loaded = false;
int g_document_loads = 0;

// A document load of the landing page until its link to /home shows, then until the link's
// prefetch (if the router makes one) has settled.
void load_landing() {
  g_loaded = false;
  webkit_web_view_load_uri(g_view, "vantorelle://app/");
  spin_until(g_loaded, 15000, "the landing page's load");
  run_js(
      "const n = window.__nav;\n"
      "const until = async (f, ms, what) => { const end = performance.now() + ms;\n"
      "  while (!f()) { if (performance.now() > end) throw new Error(what); await new Promise((r) => setTimeout(r, 5)); } };\n"
      "await until(() => n.settled && document.querySelector('main a[href=\"/home\"]'), 10000, 'landing never shown');\n"
      "await new Promise((r) => setTimeout(r, 300));\n"
      "await until(() => n.requests.every((f) => f.body >= 0), 3000, 'a fetch never ended');\n"
      "return true;");
}

// Prints the marks of one navigation; `name` prefixes every figure.
void report(const std::string& name, const std::string& json) {
  if (std::getenv("BENCH_WEB_NAV_MARKS")) std::fprintf(stderr, "%s %s\n", name.c_str(), json.c_str());
  JSCContext* ctx = jsc_context_new();
  JSCValue* v = jsc_value_new_from_json(ctx, json.c_str());
  auto num = [&](const char* k) {
    JSCValue* f = jsc_value_object_get_property(v, k);
    double d = jsc_value_to_double(f);
    g_object_unref(f);
    return d;
  };
  const double t0 = num("t0"), commit = num("commit"), on = num("spinOn"), off = num("spinOff"),
               content = num("content");
  // The route's payload: the router's fetch of <route>.txt (possibly a prefetch made before t0).
  JSCValue* path = jsc_value_object_get_property(v, "path");
  char* p = jsc_value_to_string(path);
  const std::string payload_path = std::string(p) + ".txt";  // the export's payload of a route
  g_free(p);
  g_object_unref(path);
  JSCValue* requests = jsc_value_object_get_property(v, "requests");
  JSCValue* len = jsc_value_object_get_property(requests, "length");
  const int count = jsc_value_to_int32(len);
  g_object_unref(len);
  double payload = -1, last_script = -1;
  bool prefetched = true;
  for (int i = 0; i < count; ++i) {
    JSCValue* f = jsc_value_object_get_property_at_index(requests, i);
    JSCValue* fp = jsc_value_object_get_property(f, "path");
    char* s = jsc_value_to_string(fp);
    JSCValue* sc = jsc_value_object_get_property(f, "script");
    if (jsc_value_to_boolean(sc)) {
      JSCValue* b = jsc_value_object_get_property(f, "body");
      last_script = std::max(last_script, jsc_value_to_double(b));
      g_object_unref(b);
    }
    g_object_unref(sc);
    if (payload_path == s) {
      JSCValue* b = jsc_value_object_get_property(f, "body");
      payload = jsc_value_to_double(b);
      prefetched = false;
      g_object_unref(b);
    }
    g_free(s);
    g_object_unref(fp);
    g_object_unref(f);
  }
  g_object_unref(requests);
  g_object_unref(v);
  g_object_unref(ctx);
  if (commit < 0 || on < 0 || off < 0 || content < 0) {
    std::fprintf(stderr, "%s: a mark is missing: %s\n", name.c_str(), json.c_str());
    std::exit(1);
  }
  // Without a fetch of its own in this navigation, the payload came from the router's cache.
  std::printf("%s_payload %.1f\n", name.c_str(), prefetched ? 0.0 : payload - t0);
  std::printf("%s_prefetched %d\n", name.c_str(), prefetched ? 1 : 0);
  std::printf("%s_commit %.1f\n", name.c_str(), commit - t0);
  std::printf("%s_spinner_on %.1f\n", name.c_str(), on - t0);
  std::printf("%s_spinner %.1f\n", name.c_str(), off - on);
  std::printf("%s_after_spinner %.1f\n", name.c_str(), content - off);
  std::printf("%s_content_total %.1f\n", name.c_str(), content - t0);
  std::printf("%s_content %.1f\n", name.c_str(), (content - t0) - (off - on));
  // The last script chunk the navigation loaded, the spinner left out when it came after it.
  if (last_script >= 0)
    std::printf("%s_chunks %.1f\n", name.c_str(), last_script - t0 - (last_script >= off ? off - on : 0.0));
  std::fflush(stdout);
}

void report_table() {
  const manifest::AssetTable& t = manifest::embedded_assets();
  std::set<std::uint32_t> seen;
  std::uint64_t keys_raw = 0, raw = 0, packed = 0;
  for (const manifest::AssetEntry& e : t.entries()) {
    keys_raw += e.raw_size;
    if (seen.insert(e.stream).second) {
      raw += e.raw_size;
      packed += e.compressed_size;
    }
  }
  std::printf("table_entries %zu\ntable_streams %zu\ntable_keys_raw_bytes %llu\n", t.size(), t.stream_count(),
              static_cast<unsigned long long>(keys_raw));
  std::printf("table_streams_raw_bytes %llu\ntable_streams_packed_bytes %llu\n", static_cast<unsigned long long>(raw),
              static_cast<unsigned long long>(packed));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <rounds>\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  gtk_init(&argc, &argv);
  report_table();

  g_view = bench::make_app_view("bench-web-nav", kPageScript);
  g_signal_connect(g_view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
                     std::fprintf(stderr, "the web process ended\n");
                     std::exit(1);
                   }),
                   nullptr);
  g_signal_connect(g_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_STARTED) ++g_document_loads;
                     if (e == WEBKIT_LOAD_FINISHED) g_loaded = true;
                   }),
                   nullptr);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 800);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(g_view));
  gtk_widget_show_all(win);

  // Warm-up: the web process starts and the shared scripts are compiled once.
  load_landing();
  for (int i = 0; i < rounds; ++i) {
    // Each round in a fresh document: no route is in the router's cache, no chunk is loaded
    // beyond the landing page's own (and the prefetch of its visible link).
    load_landing();
    const int loads = g_document_loads;
    report("home", run_js(navigate_js("/home", "Chapters", "click")));
    report("surah_2", run_js(navigate_js("/surah/2", "Surah 2", "push")));
    if (g_document_loads != loads) {
      std::fprintf(stderr, "a navigation loaded a document instead of a client navigation\n");
      return 1;
    }
  }
  return 0;
}
