// The start-at-login commands.
#include "shell/startup_commands.hpp"

#include "platform/autostart.hpp"

namespace vt::shell {

Reply cmd_get_startup_setting(Invocation& inv) {
  return platform::startup_status_to_json(platform::get_startup_setting());
}

Reply cmd_set_startup_setting(Invocation& inv) {
  auto enabled = inv.boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto status = platform::set_startup_setting(*enabled, [&] { return inv.app().application_path(); });
  if (!status) return std::unexpected(status.error());
  return platform::startup_status_to_json(*status);
}

}  // namespace vt::shell
