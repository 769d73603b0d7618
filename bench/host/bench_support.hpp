// What both benchmark programs share: timing, the process tree's memory,
// the round-trip loop and the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace bench {

std::int64_t now_ns();  // CLOCK_REALTIME, comparable across processes

// Sum over this process and every descendant of the peak resident set (VmHWM), in KiB.
long tree_peak_rss_kb();
// The same sum of the current resident set (VmRSS), in KiB.
long tree_rss_kb();

// Records when each script message of `handler` reaches the UI process.
void stamp_messages(WebKitUserContentManager* ucm);

// Answers an app-scheme request from the embedded table with the application's
// lookup, its type both as the response's type and in its headers.
void serve_embedded_assets(WebKitURISchemeRequest* req, void* unused);
// From now on serve_embedded_assets answers `path` of the app origin (any query ignored) with
// `html` as a text/html document, ahead of the embedded table.
void serve_document(const std::string& path, std::string html);

// Reports the start (t0_ns) to the main document's load-finished, then to the
// settled landing page: hydrated, its first page transition shown and gone,
// no finite animation running, two frames drawn. After that: memory, then
// `calls` sequential calls through `invoke_expr` (a JS function expression
// taking the command name), the round trips, and the process ends. A page
// that does not settle within 60 s ends the process with status 1.
void measure_landing(WebKitWebView* view, WebKitUserContentManager* ucm, std::int64_t t0_ns, int calls,
                     const std::string& invoke_expr, const std::string& command);

// A web view in a web context set up as the application's (persistent data, document-viewer
// cache, sandboxed web process, the app scheme from the embedded table, registered secure and
// CORS-enabled), with page_script injected at document start; data under data_name.
WebKitWebView* make_app_view(const char* data_name, const char* page_script);

// Runs the default main context until flag is set; after limit_ms ends the process, naming what.
void spin_until(const bool& flag, double limit_ms, const char* what);
// Runs an async function body in the view's page and answers its value as text; a failure
// ends the process.
std::string run_page_js(WebKitWebView* view, const std::string& body, double limit_ms);

}  // namespace bench
