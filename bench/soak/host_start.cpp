/*
 * Brings up the real application for a soak and tells when its page can be driven. Starting goes
 * in a fixed order, from context and options to the application, its windows and the shell's hook,
 * and the first step to fail prints its reason and yields nullptr. Waiting comes afterwards, on a
 * view of the started application: first for the load, then by polling the page with a script.
 */
#include "host_start.hpp"

#include <cstdio>
#include <utility>

#include "gtk_support.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "shell/app_run.hpp"

namespace bench {

vt::host::Application* start_host(const char* who, const std::string& base_url, vt::host::HostOptions opts) {
  const auto failed = [who](const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", who, what.c_str());
    return nullptr;
  };
  vt::Endpoints ep;
  ep.scripture = ep.word_audio = ep.prayer = base_url;
  ep.reciters = base_url + "/r";
  ep.azan = base_url + "/azan";

  auto ctx = vt::manifest::build_context(vt::manifest::embedded_assets());
  if (!ctx) return failed(ctx.error());
  opts.desktop = vt::platform::desktop_services();
  opts.plugins = {vt::host::Plugin::Shell, vt::host::Plugin::Notification};
  opts.endpoints = ep;
  auto made = vt::host::Application::create(vt::manifest::host_context(std::move(*ctx)), std::move(opts));
  if (!made) return failed(made.error());
  // Ownership is given up here, so nothing in this function destroys the application, even when a
  // later step fails.
  vt::host::Application* app = made->release();
  if (!app->create_start_windows().has_value()) return failed("no window");
  if (auto s = vt::shell::setup_hook(*app); !s) return failed(s.error());
  return app;
}

bool wait_router(WebKitWebView* view, std::chrono::seconds limit) {
  using namespace std::chrono_literals;
  if (!vt::testing::wait_loaded(view, limit)) return false;
  return vt::testing::pump_until(
      [&] {
        // A script that fails or times out counts as not ready yet, and the polling goes on.
        auto r = vt::testing::run_js(view, "return !!(window.next && window.next.router && window.__vantorelle);", 5s);
        return r.has_value() && *r == true;
      },
      limit);
}

}  // namespace bench
