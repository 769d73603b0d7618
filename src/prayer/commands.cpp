// The prayer-times and azan commands.
#include "prayer/commands.hpp"

#include <cstdio>

#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "prayer/azan.hpp"
#include "prayer/prayer_times.hpp"

namespace vt::prayer {

namespace {

Reply answer(const Result<void>& r) {
  if (!r) return std::unexpected(r.error());
  return std::string("null");
}

Err settings_unusable() {
  log::error(kSettingsUnusable);
  return fail(kSettingsUnusable);
}

}  // namespace

Reply cmd_get_azan_list(Invocation&) { return json::to_json(get_azan_list()); }

Reply cmd_stop_azan(Invocation&, AudioSender& audio) {
  stop_azan(audio);
  return std::string("null");
}

Reply cmd_get_prayer_times(Invocation& inv, config::Settings& settings) {
  auto times = fetch_prayer_times(inv.app(), settings);
  if (!times) return std::unexpected(times.error());
  return prayer_times_to_json(*times);
}

Reply cmd_preview_azan(Invocation& inv, config::Settings& settings, AudioSender& audio) {
  App& app = inv.app();
  auto name = inv.text("azanName");
  if (!name) return std::unexpected(name.error());

  const AzanSource* source = find_azan(*name);
  if (!source) return fail("Azan not found");
  float volume = 0;
  {
    auto g = settings.lock();
    if (!g) return settings_unusable();
    volume = (*g)->azan_volume;
  }
  return answer(play_azan(app, azan_address(app, *source), audio, volume));
}

Reply cmd_trigger_test_notification(Invocation& inv, config::Settings& settings, AudioSender& audio) {
  App& app = inv.app();

  std::string selected, city;
  float volume = 0;
  {
    auto g = settings.lock();
    if (!g) return settings_unusable();
    selected = (*g)->selected_azan;
    volume = (*g)->azan_volume;
    city = (*g)->city;
  }
  app.notify("Test Notification", "This is a test notification from Vantorelle for " + city + ".");
  const AzanSource& source = azan_or_fallback(selected);
  return answer(play_azan(app, azan_address(app, source), audio, volume));
}

}  // namespace vt::prayer
