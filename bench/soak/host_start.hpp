// The real host as the soaks start it: the embedded pages, the shell's hook and every
// service at the loopback server.
#pragma once

#include <chrono>
#include <string>

#include "host/application.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace bench {

// The application started with opts (its invoke handler and window choices) completed with the
// desktop's services, the shell and notification plugins and every service address at base_url
// (the recordings under /r, the azan under /azan), its start windows made and the shell's hook
// set up. It lives for the whole process; nullptr once a failure is printed as "who: what".
vt::host::Application* start_host(const char* who, const std::string& base_url, vt::host::HostOptions opts);

// Whether the view's page has loaded and its router and bridge are up within limit.
bool wait_router(WebKitWebView* view, std::chrono::seconds limit);

}  // namespace bench
