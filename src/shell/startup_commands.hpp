// Command bodies of this subsystem, as the command table calls them.
#pragma once

#include "core/invoke.hpp"

namespace vt::shell {

Reply cmd_get_startup_setting(Invocation& inv);
Reply cmd_set_startup_setting(Invocation& inv);

}  // namespace vt::shell
