// The user's settings record and its file.
#pragma once

#include <cstdint>
#include <string>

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
};

// The settings the application holds, behind the one lock of its own code.
using Settings = Poisonable<Config>;

}  // namespace vt::config
