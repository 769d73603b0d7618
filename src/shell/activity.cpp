#include "shell/activity.hpp"

#include "core/app.hpp"
#include "prayer/audio_channel.hpp"
#include "prayer/azan.hpp"
#include "recitation/download.hpp"

namespace vt::shell {

namespace {

bool azan_sounding(App& app) {
  const auto* audio = app.state<prayer::AudioSender>();
  return audio && audio->sounding();
}

class BackEndActivity final : public host::Activity {
 public:
  bool keeps_pages(App& app) const override { return azan_sounding(app) || recitation::chapter_downloads_running(); }
  std::optional<std::string> standing_event(App& app, std::string_view event) const override {
    if (event == prayer::kAzanStartedEvent && azan_sounding(app)) return "null";
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<host::Activity> back_end_activity() { return std::make_unique<BackEndActivity>(); }

host::HostContext app_host_context(manifest::AppContext context) {
  host::HostContext h = manifest::host_context(std::move(context));
  h.activity = back_end_activity();
  return h;
}

}  // namespace vt::shell
