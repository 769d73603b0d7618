/*
 * Measures a web view's start-up and its script round trips, and supplies page content and helpers
 * for driving a view. measure_landing injects a script that reports when the page has settled; one
 * second later run_round_trips prints the memory, runs the calls inside the page and ends the
 * process. Its figures come from g_stamps, filled by the hook that stamp_messages installs, so
 * stamp_messages has to be called first. Requests for the app scheme go to serve_embedded_assets,
 * which looks in g_documents before the embedded table. Callbacks run from the main loop, which
 * the caller must keep running.
 */
#include "bench_support.hpp"

#include <dirent.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <strings.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "core/glib_owned.hpp"
#include "manifest/assets.hpp"

namespace bench {

namespace {

// Arrival times in order, appended by the emission hook and read from the end by run_round_trips.
// Calls made by the page itself are stamped here as well.
std::vector<std::int64_t> g_stamps;

// Monotonic, so a change of the system clock cannot distort an interval. now_ns() uses the
// real-time clock instead because it is compared with a start time that another process may have
// taken.
std::int64_t mono_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The field is passed with its colon and must start the line. atol skips the blanks after it and
// stops before the unit. A process that has ended, or one without the field, counts as 0.
long status_field_kb(int pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return 0;
}

// Takes a copy because it sorts. The rank is rounded to the nearest index: 2000 values and p =
// 0.99 give 0.99 * 1999 + 0.5 = 1979.51, so index 1979.
double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  std::size_t i = static_cast<std::size_t>(p * (v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

std::int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

// Sum of one /proc status field over this process and every descendant.
long tree_field_kb(const char* field) {
  // Maps each process id to its parent's id, taken in one pass over /proc before any summing. The
  // tree is then walked from this copy.
  std::map<int, int> parent;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      int pid = std::atoi(e->d_name);
      // /proc also holds entries that are not processes; atoi turns their names into 0.
      if (pid <= 0) continue;
      std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
      // getline, not a stream-buffer iterator: a process that ends meanwhile fails the read
      // (the iterator would throw).
      std::string s;
      std::getline(in, s);
      // The process name stands in parentheses and may itself contain blanks or parentheses, so
      // parsing starts after the last one: "12 (a) b) S 7" leaves "S 7", the state and the parent
      // id.
      auto close = s.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(s.substr(close + 2));
      char state;
      int ppid;
      rest >> state >> ppid;
      parent[pid] = ppid;
    }
    closedir(d);
  }
  const int self = getpid();
  long total = 0;
  for (auto [pid, pp] : parent) {
    // Climbs from each process towards the root and counts it if the climb meets this process,
    // which also counts itself. The count() test stops at a parent not in the map and keeps
    // operator[] from inserting while the outer loop iterates.
    for (int p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == self) {
        total += status_field_kb(pid, field);
        break;
      }
    }
  }
  return total;
}

}  // namespace

long tree_peak_rss_kb() { return tree_field_kb("VmHWM:"); }
long tree_rss_kb() { return tree_field_kb("VmRSS:"); }

// The hook is tied to the signal, not to ucm, so it fires for every content manager in the
// process; a second call would stamp each message twice. The benchSettled message arrives through
// a different signal and leaves no stamp.
void stamp_messages(WebKitUserContentManager* ucm) {
  // Room for the 200 warm-up calls, the default 2001 measured ones and the page's own, so the
  // vector does not reallocate in the middle of a measurement.
  g_stamps.reserve(8192);
  guint id = g_signal_lookup("script-message-with-reply-received", G_OBJECT_TYPE(ucm));
  g_signal_add_emission_hook(
      id, 0,
      [](GSignalInvocationHint*, guint, const GValue*, gpointer) -> gboolean {
        g_stamps.push_back(mono_ns());
        // Returning TRUE keeps the hook installed; FALSE would remove it after the first message.
        return TRUE;
      },
      nullptr, nullptr);
}

namespace {

// Posts to "benchSettled" once the landing page has settled (see the header).
constexpr const char* kSettledScript = R"JS(
(() => {
  let seen = false, done = false;
  const hydrated = () => {
    const m = document.querySelector('main');
    return !!m && Object.keys(m).some((k) => k.startsWith('__reactFiber'));
  };
  const finite = (a) => {
    const end = a.effect && a.effect.getComputedTiming().endTime;
    return end !== Infinity;
  };
  const report = () => {
    if (document.getAnimations().some((a) => a.playState === 'running' && finite(a))) {
      requestAnimationFrame(report);
      return;
    }
    requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.benchSettled.postMessage(0)));
  };
  const check = () => {
    if (done) return;
    if (document.querySelector('[data-page-loading]')) {
      seen = true;
      return;
    }
    if (!seen || !hydrated()) return;
    done = true;
    observer.disconnect();
    report();
  };
  const observer = new MutationObserver(check);
  observer.observe(document, {childList: true, subtree: true});
})();)JS";

// Shared by the callbacks as a raw pointer. It is allocated once and never freed, so a timer or
// signal that fires late still finds it valid.
struct Job {
  WebKitWebView* view;
  std::int64_t t0;
  int calls;
  std::string invoke_expr, command;
  bool settled = false;
};

// Prints the memory before the loops so that their own allocations stay out of it. The script then
// makes 200 warm-up calls, pauses for 100 ms and runs the measured loop, one call at a time. The
// extra call is there because n intervals need n + 1 arrivals.
void run_round_trips(Job* job) {
  std::printf("rss_kb %ld\n", tree_peak_rss_kb());
  std::fflush(stdout);
  // The command is put between single quotes without escaping, so it must not contain a quote or a
  // backslash.
  std::string body = "const call = " + job->invoke_expr +
                     ";\n"
                     "for (let i = 0; i < 200; i++) await call('" +
                     job->command +
                     "');\n"
                     "await new Promise((r) => setTimeout(r, 100));\n"
                     "for (let i = 0; i < " +
                     std::to_string(job->calls + 1) + "; i++) await call('" + job->command +
                     "');\n"
                     "return true;";
  webkit_web_view_call_async_javascript_function(
      job->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* job = static_cast<Job*>(data);
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (!v) {
          std::fprintf(stderr, "round trips failed: %s\n", err ? err->message : "?");
          std::fflush(nullptr);
          _exit(1);
        }
        // The last calls+1 messages are the measured loop: the time from one
        // message's arrival to the next is one full round trip.
        const int calls = job->calls;
        std::vector<double> rt;
        const std::size_t n = g_stamps.size();
        // With 10 stamps and calls = 3, i runs from 7 to 9 and uses stamps 6 to 9. This holds only
        // if no other message with a reply arrives during or after the measured loop, as it would
        // shift the window. Nanoseconds become microseconds.
        for (std::size_t i = n - calls; i < n; ++i) rt.push_back((g_stamps[i] - g_stamps[i - 1]) / 1e3);
        std::printf("rt_median_us %.1f\nrt_p99_us %.1f\nrt_calls %d\n", pct(rt, 0.5), pct(rt, 0.99), calls);
        // _exit does not flush stdio buffers, so the output has to be flushed first or it could be
        // lost.
        std::fflush(nullptr);
        _exit(0);
      },
      job);
}

}  // namespace

// Call it before the page starts loading. The injected script waits until an element marked
// data-page-loading has been seen and is gone again and main carries a React key, then lets finite
// animations end.
void measure_landing(WebKitWebView* view, WebKitUserContentManager* ucm, std::int64_t t0_ns, int calls,
                     const std::string& invoke_expr, const std::string& command) {
  auto* job = new Job{view, t0_ns, calls, invoke_expr, command};
  WebKitUserScript* us = webkit_user_script_new(kSettledScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler(ucm, "benchSettled");
  g_signal_connect(ucm, "script-message-received::benchSettled",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
                     auto* job = static_cast<Job*>(data);
                     // The script runs again in each new document of the view, so a second report
                     // is possible; only the first one starts the measurement.
                     if (job->settled) return;
                     job->settled = true;
                     std::printf("settled_ms %.1f\n", (now_ns() - job->t0) / 1e6);
                     std::fflush(stdout);
                     // Memory and round trips one second after the page settled.
                     g_timeout_add(
                         1000,
                         [](gpointer d) -> gboolean {
                           run_round_trips(static_cast<Job*>(d));
                           return G_SOURCE_REMOVE;
                         },
                         data);
                   }),
                   job);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer data) {
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     std::printf("load_ms %.1f\n", (now_ns() - static_cast<Job*>(data)->t0) / 1e6);
                     std::fflush(stdout);
                   }),
                   job);
  // Checks only whether the page settled. Once it has, the round trips may run past this limit.
  g_timeout_add(
      60000,
      [](gpointer d) -> gboolean {
        if (!static_cast<Job*>(d)->settled) {
          std::fprintf(stderr, "the landing page did not settle within 60 s\n");
          std::fflush(nullptr);
          _exit(1);
        }
        return G_SOURCE_REMOVE;
      },
      job);
}

namespace {
std::map<std::string, std::string> g_documents;  // path of the app origin -> HTML
}  // namespace

// The path starts with a slash and has no query, as in "/test.html", because that is what remains
// of the request after the origin is cut off. A second call for the same path replaces the
// document.
void serve_document(const std::string& path, std::string html) { g_documents[path] = std::move(html); }

void serve_embedded_assets(WebKitURISchemeRequest* req, gpointer) {
  // With no documents registered, the request goes straight to the table, without the extra string
  // work.
  if (!g_documents.empty()) {
    std::string uri = webkit_uri_scheme_request_get_uri(req);
    const std::string origin(vt::manifest::APP_ORIGIN);
    if (uri.rfind(origin, 0) == 0) {
      std::string path = uri.substr(origin.size());
      // Cuts off the query and the fragment: "/a.html?x=1" becomes "/a.html". If neither is
      // present, npos keeps the whole path.
      path = path.substr(0, path.find_first_of("?#"));
      if (auto it = g_documents.find(path); it != g_documents.end()) {
        // g_bytes_new copies the text, so replacing the document later cannot disturb a stream
        // WebKit is still reading.
        vt::GBytesPtr body(g_bytes_new(it->second.data(), it->second.size()));
        vt::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
        vt::GObjectPtr<WebKitURISchemeResponse> resp(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(it->second.size())));
        webkit_uri_scheme_response_set_status(resp.get(), 200, nullptr);
        webkit_uri_scheme_response_set_content_type(resp.get(), "text/html; charset=utf-8");
        webkit_uri_scheme_request_finish_with_response(req, resp.get());
        return;
      }
    }
  }
  // Lives on the heap because WebKit reads the body after this function has returned. The GBytes
  // below points into it without copying and deletes it when the last reference goes; the local
  // body reference keeps r valid for the header loop.
  auto* r = new vt::manifest::AppResponse(
      vt::manifest::serve_app_request(vt::manifest::embedded_assets(), webkit_uri_scheme_request_get_uri(req)));
  vt::GBytesPtr body(g_bytes_new_with_free_func(
      r->body.data(), r->body.size(), [](gpointer p) { delete static_cast<vt::manifest::AppResponse*>(p); }, r));
  vt::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  vt::GObjectPtr<WebKitURISchemeResponse> resp(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(resp.get(), static_cast<guint>(r->status), nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : r->headers) {
    soup_message_headers_append(h, k.c_str(), v.c_str());
    if (strcasecmp(k.c_str(), "Content-Type") == 0) webkit_uri_scheme_response_set_content_type(resp.get(), v.c_str());
  }
  // The response takes ownership of h, so it is not freed here.
  webkit_uri_scheme_response_set_http_headers(resp.get(), h);
  webkit_uri_scheme_request_finish_with_response(req, resp.get());
}

// Callbacks run by the loop below are what set the flag. The iteration does not block, so the
// limit is still checked when no event arrives, and the 100 us sleep keeps an idle wait from using
// a full core.
void spin_until(const bool& flag, double limit_ms, const char* what) {
  const auto now_ms = [] { return g_get_monotonic_time() / 1000.0; };
  const double end = now_ms() + limit_ms;
  while (!flag && now_ms() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(100);
  if (!flag) {
    std::fprintf(stderr, "timed out: %s\n", what);
    std::exit(1);
  }
}

std::string run_page_js(WebKitWebView* view, const std::string& body, double limit_ms) {
  struct Call {
    bool done = false;
    std::string value, error;
  } call;
  // The callback writes to call on this stack frame. That works because spin_until returns only
  // once done is set and otherwise ends the process, so the frame is still there when the callback
  // runs.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* obj, GAsyncResult* res, gpointer data) {
        auto* c = static_cast<Call*>(data);
        GError* err = nullptr;
        vt::GObjectPtr<JSCValue> v(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(obj), res, &err));
        if (v) {
          // Converts as JavaScript's String() does: a plain object becomes "[object Object]", so a
          // body that returns structured data should stringify it itself.
          vt::GCharPtr s(jsc_value_to_string(v.get()));
          c->value = s ? s.get() : "";
        } else {
          c->error = err ? err->message : "unknown error";
          g_clear_error(&err);
        }
        c->done = true;
      },
      &call);
  spin_until(call.done, limit_ms, "a page script");
  if (!call.error.empty()) {
    // A full document load in place of a client navigation ends the script's context too.
    std::fprintf(stderr, "page script failed: %s\n", call.error.c_str());
    std::exit(1);
  }
  return call.value;
}

// The view is returned with a floating reference, which the container it is added to takes over.
// Nothing is loaded yet, so the caller can still add handlers or call measure_landing first.
WebKitWebView* make_app_view(const char* data_name, const char* page_script) {
  // The application's web context: persistent data, document-viewer cache, sandboxed web
  // process, and the scheme registered secure and CORS-enabled, as the application does.
  std::string base = std::string(g_get_user_data_dir()) + "/" + data_name;
  vt::GObjectPtr<WebKitWebsiteDataManager> dm(webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", (base + "-cache").c_str(), nullptr));
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm.get());
  dm.reset();
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  // Passed on as a C string, so APP_SCHEME must be backed by zero-terminated characters.
  const char* scheme = vt::manifest::APP_SCHEME.data();
  webkit_web_context_register_uri_scheme(ctx, scheme, serve_embedded_assets, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, scheme);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(page_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
}

}  // namespace bench
