// The shell's own small commands.
#pragma once

#include "core/invoke.hpp"

namespace vt::shell {

Reply cmd_quit_app(Invocation& inv);
Reply cmd_minimize_to_orb(Invocation& inv);
Reply cmd_on_app_opening(Invocation& inv);
Reply cmd_on_focus_quran_reader(Invocation& inv);
Reply cmd_update_reminder_schedule(Invocation& inv);

}  // namespace vt::shell
