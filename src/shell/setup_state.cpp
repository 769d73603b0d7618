#include "shell/setup_state.hpp"

#include "config/config_store.hpp"
#include "prayer/audio_thread.hpp"

namespace vt::shell {

void register_app_state(App& app, prayer::AudioSender sender, config::Config settings) {
  app.manage(std::make_unique<config::Settings>(std::move(settings)));
  app.manage(std::make_unique<prayer::AudioSender>(std::move(sender)));
}

void init_app_state(App& app) {
  config::Config settings = config::load_config(app);
  prayer::AudioSender sender = prayer::spawn_audio_thread(app);
  register_app_state(app, std::move(sender), std::move(settings));
}

}  // namespace vt::shell
