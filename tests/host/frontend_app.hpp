// The application's host around the embedded front end, for the tests that drive the real pages:
// the shell and notification plugins, the command dispatcher, the given service addresses, and
// the start windows created; a window hidden for discard_hidden_after (0: never) has its web process
// ended and its page loaded again. The application lives until the process ends.
#pragma once

#include <chrono>

#include "core/invoke.hpp"
#include "host/application.hpp"
#include "manifest/assets.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "shell/dispatch.hpp"

namespace vt::testing {

inline Result<host::Application*> start_frontend_app(Endpoints endpoints,
                                                     std::chrono::seconds discard_hidden_after = {}) {
  auto ctx = manifest::build_context(manifest::embedded_assets());
  if (!ctx) return fail(ctx.error());
  host::HostOptions opts;
  opts.desktop = platform::desktop_services();
  opts.plugins = {host::Plugin::Shell, host::Plugin::Notification};
  opts.invoke_handler = shell::invoke_handler;
  opts.endpoints = std::move(endpoints);
  opts.discard_hidden_after = discard_hidden_after;
  auto app = host::Application::create(vt::manifest::host_context(std::move(*ctx)), std::move(opts));
  if (!app) return fail(app.error());
  host::Application* raw = std::move(*app).release();
  if (auto r = raw->create_start_windows(); !r) return fail(r.error());
  return raw;
}

}  // namespace vt::testing
