// The user's settings record and its file.
#pragma once

#include <cstdint>
#include <string>

#include "core/json_reader.hpp"
#include "core/locked.hpp"

namespace vt {
class App;
}

namespace vt::config {

struct Config {
  std::string city = "Dubai";
  std::string country = "UAE";
  std::uint32_t method = 2;
  std::string theme = "dark";
  bool reminders_enabled = false;
  std::uint32_t reminder_minutes = 10;
  std::uint32_t last_surah = 1;
  std::uint32_t reciter_id = 7;
  bool tajweed_enabled = false;
  bool translations_enabled = true;
  bool prayer_notifications_enabled = false;
  std::string selected_azan = "Makkah";
  float azan_volume = 0.5f;

  bool operator==(const Config&) const = default;

  // The file's keys. Both the object and the array form are read; every
  // member is required.
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("city", &Config::city), req("country", &Config::country), req("method", &Config::method),
                  req("theme", &Config::theme), req("reminders_enabled", &Config::reminders_enabled),
                  req("reminder_minutes", &Config::reminder_minutes), req("last_surah", &Config::last_surah),
                  req("reciter_id", &Config::reciter_id), req("tajweed_enabled", &Config::tajweed_enabled),
                  req("translations_enabled", &Config::translations_enabled),
                  req("prayer_notifications_enabled", &Config::prayer_notifications_enabled),
                  req("selected_azan", &Config::selected_azan), req("azan_volume", &Config::azan_volume));
  }
};

// The settings the application holds, behind the one lock of its own code.
using Settings = Poisonable<Config>;

}  // namespace vt::config
