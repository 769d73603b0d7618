// The scheduler's checks with a clock set by the test, the prayer-times
// service and the recordings on loopback, and the app recording notifications.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

#include "fake_server.hpp"
#include "prayer/scheduler.hpp"
#include "shell/headless_app.hpp"
#include "temp_env.hpp"

namespace vt::prayer {
namespace {

using test::FakeServer;
using test::Request;
using test::Response;
using Notes = std::vector<std::pair<std::string, std::string>>;

// Wraps a timings object in the envelope the scheduler reads. Both dates are the fixed letters G
// and H, so a test that expects a new day can only get it from the clock reading.
std::string answer(const std::string& timings) {
  return R"({"data":{"timings":)" + timings + R"(,"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}})";
}

// Fajr carries a zone suffix and the other times do not, so the tests that fire at 05:12 also show
// that the suffix is ignored. With a 10 minute reminder, Fajr is announced at 05:02 and Dhuhr at
// 12:12.
const std::string kDay = answer(
    R"J({"Fajr":"05:12 (+04)","Sunrise":"06:28","Dhuhr":"12:22","Asr":"15:47","Maghrib":"18:16","Isha":"19:31"})J");

// Members are built in the order they are declared, and that order matters: the app needs the
// server's address, and the scheduler needs the app. Tests set a time with at(), call check() and
// then look at what the app and the server recorded.
struct Rig {
  FakeServer server;
  shell::HeadlessApp app;
  AudioReceiver rx;
  ClockReading now{"2026-03-14", "00:00"};
  // How many notifications had been shown when each recording was requested.
  std::vector<std::size_t> shown_at_azan;
  // The server's handler writes shown_at_azan while holding this, so a test takes it too before
  // reading the list.
  std::mutex shown_m;
  PrayerScheduler scheduler;

  // The channel is made here so that the private constructor can split it: the receiver stays in
  // rx and the sender goes to the app.
  explicit Rig(config::Config cfg, std::string day = kDay) : Rig(std::move(cfg), std::move(day), audio_channel()) {}

  // The scheduler's clock callback reads this field on each call, so a new time counts from the
  // next check on.
  void at(std::string date, std::string hm) { now = {std::move(date), std::move(hm)}; }
  bool check() { return scheduler.check(); }

  // Anything not under /v1/ counts as a recording, which fits the handler: it answers other
  // targets with a recording.
  std::vector<std::string> azan_requests() const {
    std::vector<std::string> out;
    for (const auto& t : server.targets())
      if (t.rfind("/v1/", 0) != 0) out.push_back(t);
    return out;
  }
  std::size_t prayer_requests() const { return server.request_count() - azan_requests().size(); }
  // Empties the channel without waiting, so it returns what was queued since the last call.
  // Commands other than PlayCommand are dropped.
  std::vector<PlayCommand> plays() {
    std::vector<PlayCommand> out;
    while (auto c = rx.recv_for(std::chrono::milliseconds(0)))
      if (auto* p = std::get_if<PlayCommand>(&*c)) out.push_back(std::move(*p));
    return out;
  }

 private:
  Rig(config::Config cfg, std::string day, std::pair<AudioSender, AudioReceiver> ch)
      : server([this, day = std::move(day)](const Request& r) {
          // Returning here keeps timings requests out of shown_at_azan, which gets one entry for
          // each recording asked for.
          if (r.target.rfind("/v1/timingsByCity?", 0) == 0) return Response::json(day);
          {
            std::lock_guard<std::mutex> l(shown_m);
            shown_at_azan.push_back(app.notifications().size());
          }
          Response rec;
          rec.body = "ID3 recording of " + r.target;
          return rec;
        }),
        app(endpoints(server)),
        rx(std::move(ch.second)),
        scheduler(app, [this] { return now; }) {
    // The settings and the sender reach the app after the scheduler has been constructed, so no
    // check may run before this line.
    app.manage_default_state(std::move(cfg), std::move(ch.first));
  }
  // Static because it runs in the initializer list, before the app exists. One server plays both
  // services and tells them apart by path.
  static Endpoints endpoints(const FakeServer& s) {
    Endpoints e;
    e.prayer = s.base_url();
    e.azan = s.base_url();
    return e;
  }
};

// The blanks around the city are deliberate: the alert text must show the city exactly as set,
// hence the double space in "in  Dubai .". The volume 0.25 has an exact float value, so it can be
// compared with ==.
config::Config both_on() {
  config::Config c;
  c.city = " Dubai ";
  c.prayer_notifications_enabled = true;
  c.reminders_enabled = true;
  c.reminder_minutes = 10;
  c.selected_azan = "Madinah";
  c.azan_volume = 0.25f;
  return c;
}

// 05:12 less 10 minutes is 05:02, where the reminder fires without any sound. The alert at 05:12
// adds a second notification, one recording and one play command with the configured volume.
TEST(PrayerScheduler, ReminderThenPrayerAlert) {
  Rig rig(both_on());
  rig.at("2026-03-14", "05:02");
  ASSERT_TRUE(rig.check());
  EXPECT_EQ(rig.app.notifications(), (Notes{{"Fajr prayer soon", "Fajr will begin in 10 minute(s)."}}));
  EXPECT_TRUE(rig.plays().empty());

  rig.at("2026-03-14", "05:12");
  ASSERT_TRUE(rig.check());
  EXPECT_EQ(rig.app.notifications(), (Notes{{"Fajr prayer soon", "Fajr will begin in 10 minute(s)."},
                                            {"Time for Fajr", "It is now time for Fajr prayer in  Dubai ."}}));
  EXPECT_EQ(rig.azan_requests(), std::vector<std::string>{"/Madinah.mp3"});
  auto plays = rig.plays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(std::string(plays[0].data.begin(), plays[0].data.end()), "ID3 recording of /Madinah.mp3");
  EXPECT_EQ(plays[0].volume, 0.25f);
  rig.app.pump(std::chrono::milliseconds(100));
  EXPECT_EQ(rig.app.events(), (Notes{{"azan-started", "null"}}));
  // One timings request for each of the two checks: the answer of the first is not reused.
  EXPECT_EQ(rig.prayer_requests(), 2u);
}

// Minutes are repeated to show that a notification is remembered once shown. The first four checks
// give one reminder and one alert, and the next day gives one of each again, so the date is part
// of what is remembered.
TEST(PrayerScheduler, OnceAMinuteAndAgainTheNextDay) {
  Rig rig(both_on());
  for (const char* hm : {"05:02", "05:02", "05:12", "05:12"}) {
    rig.at("2026-03-14", hm);
    ASSERT_TRUE(rig.check());
  }
  EXPECT_EQ(rig.app.notifications().size(), 2u);
  EXPECT_EQ(rig.azan_requests().size(), 1u);

  for (const char* hm : {"05:02", "05:12", "05:12"}) {
    rig.at("2026-03-15", hm);
    ASSERT_TRUE(rig.check());
  }
  auto notes = rig.app.notifications();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[2].first, "Fajr prayer soon");
  EXPECT_EQ(notes[3].first, "Time for Fajr");
  EXPECT_EQ(rig.azan_requests().size(), 2u);
  EXPECT_EQ(rig.prayer_requests(), 7u);  // every check asks again
}

// With nothing to announce, a check still succeeds but does not even ask for the times.
TEST(PrayerScheduler, BothSwitchesOffMakesNoRequest) {
  config::Config cfg = both_on();
  cfg.prayer_notifications_enabled = false;
  cfg.reminders_enabled = false;
  Rig rig(cfg);
  for (const char* hm : {"05:02", "05:12", "05:12"}) {
    rig.at("2026-03-14", hm);
    ASSERT_TRUE(rig.check());
  }
  EXPECT_EQ(rig.server.request_count(), 0u);
  EXPECT_TRUE(rig.app.notifications().empty());
}

// Two prayers share 18:16, one written with a suffix. What is remembered must name the prayer, or
// the second would be taken for a repeat of the first. Three checks still give two alerts and two
// recordings.
TEST(PrayerScheduler, TwoPrayersInOneMinuteFireOnceEach) {
  Rig rig(both_on(), answer(R"J({"Maghrib":"18:16","Isha":"18:16 (+04)"})J"));
  for (int i = 0; i < 3; ++i) {
    rig.at("2026-03-14", "18:16");
    ASSERT_TRUE(rig.check());
  }
  EXPECT_EQ(rig.app.notifications(), (Notes{{"Time for Maghrib", "It is now time for Maghrib prayer in  Dubai ."},
                                            {"Time for Isha", "It is now time for Isha prayer in  Dubai ."}}));
  EXPECT_EQ(rig.azan_requests().size(), 2u);
}

// With alerts off, 05:12 passes silently and 12:12, ten minutes before Dhuhr, brings a reminder
// without a recording.
TEST(PrayerScheduler, OnlyTheSwitchedOnKindFires) {
  config::Config reminders_only = both_on();
  reminders_only.prayer_notifications_enabled = false;
  Rig a(reminders_only);
  a.at("2026-03-14", "05:12");
  ASSERT_TRUE(a.check());
  a.at("2026-03-14", "12:12");
  ASSERT_TRUE(a.check());
  EXPECT_EQ(a.app.notifications(), (Notes{{"Dhuhr prayer soon", "Dhuhr will begin in 10 minute(s)."}}));
  EXPECT_TRUE(a.azan_requests().empty());

  // A reminder of 0 minutes would fall on the prayer time itself. None is shown at 05:12, so zero
  // means no reminder, although the times are still fetched on each of the three checks.
  config::Config zero_minutes = both_on();
  zero_minutes.reminder_minutes = 0;
  zero_minutes.prayer_notifications_enabled = false;
  Rig b(zero_minutes);
  for (const char* hm : {"05:12", "05:02", "00:00"}) {
    b.at("2026-03-14", hm);
    ASSERT_TRUE(b.check());
  }
  EXPECT_TRUE(b.app.notifications().empty());
  EXPECT_EQ(b.server.request_count(), 3u);
}

// 05:02 and 12:12 would be reminder minutes and stay silent here. Only 12:22, the time of Dhuhr
// itself, brings an alert.
TEST(PrayerScheduler, PrayerAlertsOnlyWithRemindersOff) {
  config::Config cfg = both_on();
  cfg.reminders_enabled = false;
  Rig rig(cfg);
  for (const char* hm : {"05:02", "12:12", "12:22"}) {
    rig.at("2026-03-14", hm);
    ASSERT_TRUE(rig.check());
  }
  EXPECT_EQ(rig.app.notifications(), (Notes{{"Time for Dhuhr", "It is now time for Dhuhr prayer in  Dubai ."}}));
  EXPECT_EQ(rig.azan_requests(), std::vector<std::string>{"/Madinah.mp3"});
  {
    std::lock_guard<std::mutex> l(rig.shown_m);
    EXPECT_EQ(rig.shown_at_azan, std::vector<std::size_t>{1});  // the alert is up before the download starts
  }                                                             // the alert is up before the download starts
  EXPECT_EQ(rig.plays().size(), 1u);
}

// 00:05 less 10 minutes would be 23:55 of the day before. The subtraction stops at 00:00 instead,
// so 23:55 is silent and the first check at midnight fires.
TEST(PrayerScheduler, ReminderJustAfterMidnightComesAtMidnight) {
  config::Config cfg = both_on();
  cfg.prayer_notifications_enabled = false;
  Rig rig(cfg, answer(R"({"Isha":"00:05"})"));
  for (const char* hm : {"23:55", "00:00", "00:00"}) {
    rig.at("2026-03-14", hm);
    ASSERT_TRUE(rig.check());
  }
  EXPECT_EQ(rig.app.notifications(), (Notes{{"Isha prayer soon", "Isha will begin in 10 minute(s)."}}));
}

TEST(PrayerScheduler, ReminderKeyHoldsTheMinutes) {
  config::Config cfg = both_on();
  cfg.prayer_notifications_enabled = false;
  cfg.reminder_minutes = 1440;  // every reminder of the day at 00:00, one per prayer
  Rig rig(cfg);
  rig.at("2026-03-14", "00:00");
  ASSERT_TRUE(rig.check());
  ASSERT_TRUE(rig.check());
  auto notes = rig.app.notifications();
  // The day's answer has six times but gives five reminders: Sunrise is not a prayer and gets
  // none.
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[4], (std::pair<std::string, std::string>{"Isha prayer soon", "Isha will begin in 1440 minute(s)."}));

  {
    // The inner block releases the settings before the next check, which needs them too.
    auto g = rig.app.state<vt::config::Settings>()->lock();
    (*g)->reminder_minutes = 1439;  // a new value may remind again the same day
  }
  rig.at("2026-03-14", "00:00");
  ASSERT_TRUE(rig.check());
  // 1439 minutes also takes each of the five times down to 00:00, since the latest, 19:31, is only
  // minute 1171. Five more reminders appear because the changed minutes make them new.
  EXPECT_EQ(rig.app.notifications().size(), 10u);
}

// A chosen name that matches no recording must not leave the alert silent.
TEST(PrayerScheduler, UnknownAzanFallsBackToTheFirstRecording) {
  config::Config cfg = both_on();
  cfg.selected_azan = "";
  Rig rig(cfg);
  rig.at("2026-03-14", "12:22");
  ASSERT_TRUE(rig.check());
  EXPECT_EQ(rig.azan_requests(), std::vector<std::string>{"/Makkah.mp3"});
}

// Midnight would match if unreadable text were taken as zero, and 23:50 would match if ten minutes
// were then subtracted with a wrap. Maghrib and Isha are absent from the answer and must not match
// either.
TEST(PrayerScheduler, UnreadableTimesNeverMatch) {
  Rig rig(both_on(), answer(R"({"Fajr":"","Dhuhr":"--:--","Asr":"xx"})"));
  for (const char* hm : {"00:00", "23:50"}) {
    rig.at("2026-03-14", hm);
    ASSERT_TRUE(rig.check());
  }
  EXPECT_TRUE(rig.app.notifications().empty());
}

// A body that cannot be parsed gives no notification and no second request, yet the check returns
// true so that the loop carries on.
TEST(PrayerScheduler, FailedFetchEndsOnlyTheCheck) {
  Rig rig(both_on(), "not json");
  rig.at("2026-03-14", "05:12");
  EXPECT_TRUE(rig.check());
  EXPECT_TRUE(rig.app.notifications().empty());
  EXPECT_EQ(rig.server.request_count(), 1u);
}

TEST(PrayerScheduler, LoopChecksAtOnceThenAfterEachPause) {
  Rig rig(both_on());
  std::vector<std::chrono::seconds> pauses;
  // The callback replaces the sleep and ends the loop by returning false at the third pause. Three
  // checks for three pauses show that a check comes before each pause and none follows the last.
  run_scheduler_loop(rig.scheduler, [&](std::chrono::seconds d) {
    pauses.push_back(d);
    return pauses.size() < 3;
  });
  EXPECT_EQ(pauses, std::vector<std::chrono::seconds>(3, std::chrono::seconds(30)));
  EXPECT_EQ(rig.prayer_requests(), 3u);
}

// The loop ends before its first pause, and nothing was requested, so the settings are read before
// the times are fetched. The limit of 5 only keeps a failing test from running forever.
TEST(PrayerScheduler, PoisonedSettingsEndTheTask) {
  Rig rig(both_on());
  {
    auto g = rig.app.state<vt::config::Settings>()->lock();
    g->poison();
  }
  int pauses = 0;
  run_scheduler_loop(rig.scheduler, [&](std::chrono::seconds) { return ++pauses < 5; });
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(rig.server.request_count(), 0u);
}

// Reading the clock twice in one process shows that a changed TZ is noticed without a restart.
// POSIX zone offsets count westward, so -5:30 lies east of UTC and runs 330 minutes ahead.
TEST(LocalClock, FollowsATimeZoneChange) {
  auto minutes = [](const ClockReading& r) {
    EXPECT_EQ(r.now_hm.size(), 5u);
    EXPECT_EQ(r.today.size(), 10u);
    return std::stoi(r.now_hm.substr(0, 2)) * 60 + std::stoi(r.now_hm.substr(3, 2));
  };
  int utc = 0, east = 0;
  {
    test::ScopedEnv tz("TZ", "UTC0");
    utc = minutes(read_local_clock());
  }
  {
    test::ScopedEnv tz("TZ", "<+0530>-5:30");
    east = minutes(read_local_clock());
  }
  // The two readings may fall on different days: 20:00 UTC is minute 1200 and 01:30 is minute 90,
  // so -1110 becomes 330 after adding 1440.
  int diff = ((east - utc) % 1440 + 1440) % 1440;
  EXPECT_TRUE(diff == 330 || diff == 331) << diff;  // a minute may turn between the readings
}

struct ReminderCase {
  const char* time;
  std::uint32_t minutes;
  std::optional<std::string> expected;
};

// Hours and minutes are not range checked, so 25:75 is minute 1575 and prints as 26:15. Text after
// the minutes is ignored and a leading plus is accepted. A part without digits, a minus or an hour
// count above 32 bits gives no time at all.
TEST(ReminderTime, Table) {
  const ReminderCase cases[] = {
      {"05:12", 10, "05:02"},
      {"13:05 (+04)", 15, "12:50"},
      {"00:05", 10, "00:00"},
      {"5:7", 0, "05:07"},
      {"05:12:30", 0, "05:12"},
      {"+05:+12", 12, "05:00"},
      {"25:75", 0, "26:15"},
      {"23:59", 1440, "00:00"},
      {"100:00", 0, "100:00"},
      {"05", 10, std::nullopt},
      {"05:ab", 10, std::nullopt},
      {"", 10, std::nullopt},
      {"--:--", 10, std::nullopt},
      {"-5:10", 0, std::nullopt},
      {"+:10", 0, std::nullopt},
      {"05:", 0, std::nullopt},
      {"4294967296:00", 0, std::nullopt},
      // unsigned 32-bit arithmetic: 71582789 * 60 wraps to 4294967340 - 2^32 = 44
      {"71582789:00", 4, "00:40"},
  };
  for (const auto& c : cases) EXPECT_EQ(reminder_time(c.time, c.minutes), c.expected) << c.time << " - " << c.minutes;
}

}  // namespace
}  // namespace vt::prayer
