// Start-up of the desktop application, its set-up hook and the tray's handlers.
#pragma once

#include <optional>

#include "host/application.hpp"
#include "host/tray.hpp"
#include "manifest/assets.hpp"
#include "core/app.hpp"
#include "core/endpoints.hpp"

namespace vt::shell {

// Shows the window "main" and gives it the focus, or hides it when it is
// visible (a minimised window counts as visible). Without it: nothing.
void toggle_main_window(App& app);

// "quit": ends the application with exit code 0; "show": toggle_main_window.
void on_tray_menu_event(App& app, const host::MenuEvent& event);

// The release of the left button toggles the main window; nothing else does.
void on_tray_icon_event(host::TrayIcon& tray, const host::TrayIconEvent& event);

// Runs once when the loop starts, after the window "main" exists: the
// settings, the audio thread, their registration, the prayer scheduler, the tray.
Result<void> setup_hook(host::Application& app);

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
