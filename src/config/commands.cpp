// The settings commands: read, change, reset and locate the settings.
#include "config/commands.hpp"

#include "config/config_store.hpp"
#include "core/json_write.hpp"
#include "core/text_util.hpp"

namespace vt::config {

namespace {

// A holder of the settings lock failed: the settings can no longer be trusted.
[[noreturn]] void settings_unusable() { stop_process("the settings lock is poisoned: a previous holder failed"); }

using Guard = Settings::Guard;

Guard lock_settings(Settings& settings) {
  std::optional<Guard> g = settings.lock();
  if (!g) settings_unusable();
  return std::move(*g);
}

}  // namespace

Reply cmd_get_settings(Invocation&, Settings& settings) {
  Config copy;
  {
    Guard g = lock_settings(settings);
    copy = clone_config(*g);
  }
  return config_to_json(copy);
}

Reply cmd_save_settings(Invocation& inv, Settings& settings) {
  App& app = inv.app();
  auto changes = inv.any("settings");
  if (!changes) return std::unexpected(changes.error());

  // Held across the merge and the write; the merge stays even when the write fails.
  Guard g = lock_settings(settings);
  merge_settings(*g, *changes);
  Result<void> written = save_config(app, *g);
  if (!written) return std::unexpected(written.error());
  return std::string("null");
}

Reply cmd_reset_settings(Invocation& inv, Settings& settings) {
  App& app = inv.app();

  Config defaults = default_config();
  Result<void> written = save_config(app, defaults);
  if (!written) return std::unexpected(written.error());
  {
    Guard g = lock_settings(settings);
    *g = clone_config(defaults);
  }
  return config_to_json(defaults);
}

Reply cmd_get_config_path(Invocation& inv) {
  std::filesystem::path path = config_path(inv.app());
  return json::quote(lossy_utf8(path.native()));
}

Reply cmd_open_config_folder(Invocation& inv) {
  std::filesystem::path path = config_path(inv.app());
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return fail("No parent folder");
  // Runs as a task: answered once the handler has started or failed, within
  // the opener's short check.
  Result<void> opened = inv.app().opener().open_checked(folder.native());
  if (!opened) return std::unexpected(opened.error());
  return std::string("null");
}

}  // namespace vt::config
