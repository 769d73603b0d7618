// Command bodies of this subsystem, as the command table calls them.
#pragma once

#include "config/config.hpp"
#include "core/invoke.hpp"
#include "prayer/audio_channel.hpp"

namespace vt::prayer {

Reply cmd_get_azan_list(Invocation& inv);
Reply cmd_stop_azan(Invocation& inv, AudioSender& audio);
Reply cmd_get_prayer_times(Invocation& inv, config::Settings& settings);
Reply cmd_preview_azan(Invocation& inv, config::Settings& settings, AudioSender& audio);
Reply cmd_trigger_test_notification(Invocation& inv, config::Settings& settings, AudioSender& audio);

}  // namespace vt::prayer
