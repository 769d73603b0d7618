// The application as it starts (the builder, the plugins, the set-up hook, the
// dispatcher, the embedded front end), reporting when its landing page has
// loaded and settled.
// bench_host_app <t0 ns> <calls>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.hpp"
#include "core/invoke.hpp"
#include "host/application.hpp"
#include "host/window.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "shell/app_run.hpp"
#include "shell/dispatch.hpp"

namespace {
std::int64_t g_t0;
int g_calls;
}  // namespace

int main(int argc, char** argv) {
  g_t0 = argc > 1 ? std::atoll(argv[1]) : bench::now_ns();
  g_calls = argc > 2 ? std::atoi(argv[2]) : 2000;

  vt::host::Builder builder;

  builder.desktop(vt::platform::desktop_services());
  // BENCH_COMPOSITING=0 or 1: the web view without or with accelerated compositing (1 also on a
  // software GL renderer), for comparison; unset, the host's own choice.
  if (const char* c = std::getenv("BENCH_COMPOSITING")) {
    builder.accelerated_compositing(std::string(c) == "1");
    builder.composite_on_software_gl(std::string(c) == "1");
  }
  builder.plugin(vt::host::Plugin::Shell).plugin(vt::host::Plugin::Notification);
  builder.setup([](vt::host::Application& app) -> vt::Result<void> {
    auto w = app.window("main");
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(w->web_view());
    bench::stamp_messages(ucm);
    bench::measure_landing(w->web_view(), ucm, g_t0, g_calls, "(c) => window.__vantorelle.invoke(c)", "get_azan_list");
    return vt::shell::setup_hook(app);
  });
  builder.invoke_handler([](vt::App& app, vt::Call call) { return vt::shell::invoke_handler(app, std::move(call)); });
  auto ctx = vt::manifest::context_wrapper(vt::manifest::embedded_assets());
  if (!ctx) return 2;
  vt::Err e = builder.run(vt::manifest::host_context(std::move(*ctx)));
  std::fprintf(stderr, "error while running application: %s\n", e.error().c_str());
  return 101;
}
