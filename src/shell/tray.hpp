// The tray's handlers: its menu and its icon, and showing or hiding the main window.
#pragma once

#include "core/app.hpp"
#include "host/application.hpp"
#include "host/tray.hpp"

namespace vt::shell {

// Shows the window "main" and gives it the focus, or hides it when it is
// visible (a minimised window counts as visible). Without it: nothing.
void toggle_main_window(App& app);

// "quit": ends the application with exit code 0; "show": toggle_main_window.
void on_tray_menu_event(App& app, const host::MenuEvent& event);

// The release of the left button toggles the main window; nothing else does.
void on_tray_icon_event(host::TrayIcon& tray, const host::TrayIconEvent& event);

}  // namespace vt::shell
