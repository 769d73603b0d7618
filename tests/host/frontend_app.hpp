// The application's host around the embedded front end, for the tests that drive the real pages:
// the shell and notification plugins, the command dispatcher, the back end's activity, the given
// service addresses (and discard period), and the start windows created. The application lives
// until the process ends.
#pragma once

#include <chrono>

#include "app_fixture.hpp"
#include "core/invoke.hpp"
#include "host/application.hpp"
#include "manifest/assets.hpp"
#include "manifest/context.hpp"
#include "shell/activity.hpp"

namespace vt::testing {

inline Result<host::Application*> start_frontend_app(Endpoints endpoints,
                                                     std::chrono::seconds discard_hidden_after = {}) {
  auto ctx = manifest::build_context(manifest::embedded_assets());
  if (!ctx) return fail(ctx.error());
  host::HostOptions opts = test_host_options();
  opts.plugins = {host::Plugin::Shell, host::Plugin::Notification};
  opts.endpoints = std::move(endpoints);
  opts.discard_hidden_after = discard_hidden_after;
  auto app = start_test_app(shell::app_host_context(std::move(*ctx)), std::move(opts));
  if (!app) return fail(app.error());
  return std::move(*app).release();
}

}  // namespace vt::testing
