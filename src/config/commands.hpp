// Command bodies of this subsystem, as the command table calls them.
#pragma once

#include "config/config.hpp"
#include "core/invoke.hpp"

namespace vt::config {

Reply cmd_get_settings(Invocation& inv, Settings& settings);
Reply cmd_save_settings(Invocation& inv, Settings& settings);
Reply cmd_reset_settings(Invocation& inv, Settings& settings);
Reply cmd_get_config_path(Invocation& inv);
Reply cmd_open_config_folder(Invocation& inv);

}  // namespace vt::config
