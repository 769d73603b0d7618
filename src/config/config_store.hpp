// The settings store: defaults, where config.json lives, reading it (never
// failing), writing it, and the JSON forms of the record.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "core/app.hpp"
#include "core/result.hpp"

namespace vt::config {

Config default_config();
Config clone_config(const Config& c);

// The full path of config.json; creates the application data directory (and
// its parents), ignoring a failure. Stops the process when the directory
// cannot be resolved.
std::filesystem::path config_path(App& app);

// The settings from config.json, or the defaults on any problem; never
// writes the file. Loading and saving remove the temporary files of saves
// that were cut off.
Config load_config(App& app);

// The record in text, or a reading error.
Result<Config> parse_config(std::string_view text);

// Replaces config.json by the pretty form of c; the error is the system's text.
Result<void> save_config(App& app, const Config& c);

// The file's form: two-space indent, LF, no final line break.
std::string config_to_pretty_json(const Config& c);
// The compact form answered to the page.
std::string config_to_json(const Config& c);

// Applies the page's camelCase members of settings (when it is an object) to c;
// members of a wrong type are skipped.
void merge_settings(Config& c, const nlohmann::json& settings);

// Writes message and a line break to the standard error stream and ends the
// process abnormally.
[[noreturn]] void stop_process(std::string_view message);

}  // namespace vt::config
