#include "prayer/scheduler.hpp"

#include <cstdio>
#include <ctime>
#include <thread>

#include "core/app.hpp"
#include "core/log.hpp"
#include "core/text_util.hpp"
#include "core/white_space.hpp"
#include "prayer/azan.hpp"
#include "prayer/prayer_times.hpp"

namespace vt::prayer {

namespace {

std::string two_digits(std::uint32_t a, std::uint32_t b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u", a, b);
  return buf;
}

}  // namespace

ClockReading read_local_clock() {
  // localtime_r does not look at the zone again by itself.
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[32];
  if (std::strftime(day, sizeof day, "%Y-%m-%d", &local) == 0) day[0] = '\0';
  return {day, two_digits(static_cast<std::uint32_t>(local.tm_hour), static_cast<std::uint32_t>(local.tm_min))};
}

std::optional<std::string> reminder_time(std::string_view time, std::uint32_t minutes) {
  std::string_view word = first_word(time);
  std::size_t colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = word.substr(colon + 1);
  auto hour = parse_u32(word.substr(0, colon));
  auto minute = parse_u32(rest.substr(0, rest.find(':')));
  if (!hour || !minute) return std::nullopt;
  std::uint32_t total = *hour * 60u + *minute;  // wraps like unsigned 32-bit arithmetic
  std::uint32_t at = total >= minutes ? total - minutes : 0;
  return two_digits(at / 60, at % 60);
}

PrayerScheduler::PrayerScheduler(App& app, Clock clock) : app_(app), clock_(std::move(clock)) {}

bool PrayerScheduler::check() {
  const ClockReading now = clock_();
  config::Settings* settings = app_.state<config::Settings>();
  AudioSender* audio = app_.state<AudioSender>();
  if (!settings || !audio) return true;

  bool notifications = false, reminders = false;
  std::uint32_t reminder_minutes = 0;
  std::string selected_azan, city;
  float volume = 0;
  {
    auto g = settings->lock();
    if (!g) {
      log::error("prayer scheduler stopped: the settings lock is poisoned");
      return false;
    }
    notifications = (*g)->prayer_notifications_enabled;
    reminders = (*g)->reminders_enabled;
    reminder_minutes = (*g)->reminder_minutes;
    selected_azan = (*g)->selected_azan;
    volume = (*g)->azan_volume;
    city = (*g)->city;
  }
  if (!notifications && !reminders) return true;

  auto times = fetch_prayer_times(app_, *settings);
  if (!times) return true;

  for (const PrayerEntry& entry : times->timings) {
    std::string_view token = first_word(entry.time);

    if (notifications && token == now.now_hm && fired_.emplace(now.today, entry.name).second) {
      app_.notify("Time for " + entry.name, "It is now time for " + entry.name + " prayer in " + city + ".");
      const AzanSource& source = azan_or_fallback(selected_azan);
      (void)play_azan(app_, azan_address(app_, source), *audio, volume);
    }

    if (reminders && reminder_minutes != 0) {
      auto at = reminder_time(token, reminder_minutes);
      if (!at || *at != now.now_hm) continue;
      std::string key = now.today + "-" + entry.name + "-" + std::to_string(reminder_minutes);
      if (sent_reminders_.insert(std::move(key)).second)
        app_.notify(entry.name + " prayer soon",
                    entry.name + " will begin in " + std::to_string(reminder_minutes) + " minute(s).");
    }
  }
  return true;
}

void run_scheduler_loop(PrayerScheduler& scheduler, const std::function<bool(std::chrono::seconds)>& pause) {
  while (scheduler.check())
    if (!pause(kCheckPause)) return;
}

void run_prayer_scheduler(App& app) {
  PrayerScheduler scheduler(app);
  run_scheduler_loop(scheduler, [](std::chrono::seconds d) {
    std::this_thread::sleep_for(d);
    return true;
  });
}

}  // namespace vt::prayer
