// Start-up of the desktop application and its set-up hook (app_run.cpp), and the
// executable's entry around the embedded front end (main.cpp).
//
//   vt::shell::app_run({&assets, endpoints});   // a test's front end and services
//   vt::shell::bin_main();                       // the product: embedded front end, built-in addresses
#pragma once

#include <optional>

#include "core/endpoints.hpp"
#include "core/result.hpp"
#include "host/application.hpp"
#include "manifest/assets.hpp"

namespace vt::shell {

// Runs once when the loop starts, after the window "main" exists: the
// settings, the audio thread, their registration, the prayer scheduler, the tray.
Result<void> setup_hook(host::Application& app);

// A shown window's web process is renewed at a change of route once it holds this many
// times its level after start-up (host::HostOptions; bench/soak/RESULTS.md).
inline constexpr double RENEW_WEB_PROCESS_OVER = 2.25;

struct RunOptions {
  const manifest::AssetTable* assets = nullptr;  // the front end to serve
  std::optional<Endpoints> endpoints;            // none: the built-in addresses
};
// The builder, the application context built on a thread with an 8 MiB
// stack, then the event loop; the process ends with the loop.
void app_run(const RunOptions& options);

// The same around the embedded front end (defined with the executable).
void app_run();

// The executable's entry.
void bin_main();

}  // namespace vt::shell
