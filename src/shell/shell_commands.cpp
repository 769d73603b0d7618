#include "shell/shell_commands.hpp"

#include "core/log.hpp"

namespace vt::shell {

Reply cmd_quit_app(Invocation& inv) {
  inv.app().exit(0);
  return std::string("null");
}

Reply cmd_minimize_to_orb(Invocation& inv) {
  auto w = inv.window();
  if (!w) return std::unexpected(w.error());
  auto r = (*w)->hide();
  if (!r) return std::unexpected(r.error());
  return std::string("null");
}

Reply cmd_on_app_opening(Invocation&) {
  log::info("app_lib", "App opening animation triggered");
  return std::string("null");
}

Reply cmd_on_focus_quran_reader(Invocation&) {
  log::info("app_lib", "Quran reader focus requested");
  return std::string("null");
}

Reply cmd_update_reminder_schedule(Invocation& inv) {
  auto data = inv.any("data");
  if (!data) return std::unexpected(data.error());
  if (log::max_level() >= log::Level::Info) log::info("app_lib", "Reminder schedule update: " + data->dump());
  return std::string("null");
}

}  // namespace vt::shell
