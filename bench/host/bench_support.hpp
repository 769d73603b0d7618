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

// Reports the start (t0_ns) to the main document's load-finished, then to the
// settled landing page: hydrated, its first page transition shown and gone,
// no finite animation running, two frames drawn. After that: memory, then
// `calls` sequential calls through `invoke_expr` (a JS function expression
// taking the command name), the round trips, and the process ends. A page
// that does not settle within 60 s ends the process with status 1.
void measure_landing(WebKitWebView* view, WebKitUserContentManager* ucm, std::int64_t t0_ns, int calls,
                     const std::string& invoke_expr, const std::string& command);

}  // namespace bench
