// Start at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/vantorelle.desktop.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vt::platform {

struct StartupStatus {
  bool enabled = false;    // the entry exists (get), or the state just set (set)
  bool supported = false;  // the autostart directory could be opened
};

std::string startup_status_to_json(const StartupStatus& s);

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when XDG_CONFIG_HOME is
// unset or not absolute; nothing when no home directory is known.
std::optional<std::filesystem::path> autostart_dir();
inline constexpr std::string_view kEntryName = "vantorelle.desktop";

// The entry that starts exe_path (UTF-8) with no arguments, with the
// application's icon; the error names why the path cannot be written into an entry.
Result<std::string> desktop_entry_text(std::string_view exe_path);

StartupStatus get_startup_setting();
// application_path: the executable the entry starts (App::application_path).
Result<StartupStatus> set_startup_setting(bool enabled, const std::function<Result<std::string>()>& application_path);

}  // namespace vt::platform
