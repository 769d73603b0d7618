// The set-up hook's first steps: loads the settings, starts the audio thread,
// then registers both as the application's states.
#pragma once

#include "config/config.hpp"
#include "core/app.hpp"
#include "prayer/audio_channel.hpp"

namespace vt::shell {

// Registers the settings and the audio thread's sender, which the command
// table hands to the bodies that need them.
void register_app_state(App& app, prayer::AudioSender sender, config::Config settings);

void init_app_state(App& app);

}  // namespace vt::shell
