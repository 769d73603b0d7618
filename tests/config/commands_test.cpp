#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

#include "config/config_store.hpp"
#include "shell/headless_app.hpp"
#include "test_env.hpp"

namespace vt::config {
namespace {

using nlohmann::json;
using vt::testing::read_file;
using vt::testing::wait_for;
using vt::testing::write_file;

const std::string kDefaultsAnswer =
    R"({"city":"Dubai","country":"UAE","method":2,"theme":"dark","reminders_enabled":false,)"
    R"("reminder_minutes":10,"last_surah":1,"reciter_id":7,"tajweed_enabled":false,)"
    R"("translations_enabled":true,"prayer_notifications_enabled":false,"selected_azan":"Makkah",)"
    R"("azan_volume":0.5})";

class SettingsCommandsTest : public vt::testing::TempDirsTest {
 protected:
  void SetUp() override {
    TempDirsTest::SetUp();
    app.manage_default_state();
  }
  Config held() { return **app.state<vt::config::Settings>()->lock(); }
  std::string ok(std::string_view command, std::string args = "{}") {
    Reply r = app.invoke(command, std::move(args));
    EXPECT_TRUE(r) << command << ": " << (r ? "" : r.error());
    return r ? *r : std::string();
  }

  shell::HeadlessApp app;
};

TEST_F(SettingsCommandsTest, GetSettingsAnswersTheDefaults) { EXPECT_EQ(ok("get_settings"), kDefaultsAnswer); }

TEST_F(SettingsCommandsTest, ResetSettingsWritesAndAnswersTheDefaults) {
  ok("save_settings", R"({"settings":{"city":"Cairo","azanVolume":0.25}})");
  EXPECT_EQ(ok("reset_settings"), kDefaultsAnswer);
  EXPECT_EQ(held(), default_config());
  EXPECT_EQ(ok("get_settings"), kDefaultsAnswer);
  EXPECT_EQ(read_file(config_file()),
            "{\n  \"city\": \"Dubai\",\n  \"country\": \"UAE\",\n  \"method\": 2,\n  \"theme\": \"dark\",\n"
            "  \"reminders_enabled\": false,\n  \"reminder_minutes\": 10,\n  \"last_surah\": 1,\n"
            "  \"reciter_id\": 7,\n  \"tajweed_enabled\": false,\n  \"translations_enabled\": true,\n"
            "  \"prayer_notifications_enabled\": false,\n  \"selected_azan\": \"Makkah\",\n"
            "  \"azan_volume\": 0.5\n}");
}

TEST_F(SettingsCommandsTest, SaveSettingsMergesByTheRulesOfEachKey) {
  const std::string arabic = "\xD8\xA7\xD9\x84\xD9\x82\xD8\xA7\xD9\x87\xD8\xB1\xD8\xA9";  // Cairo in Arabic
  struct Case {
    std::string settings;  // the settings member
    std::string field;     // the file key expected to change, or "" for none
    json expected;         // its value afterwards
  };
  const std::vector<Case> cases = {
      {R"({"city":"Cairo"})", "city", "Cairo"},
      {R"({"city":""})", "city", ""},
      {R"({"city":"say \"hi\" \\ now"})", "city", "say \"hi\" \\ now"},
      {"{\"city\":\"" + arabic + "\"}", "city", arabic},
      {R"({"city":5})", "", nullptr},
      {R"({"city":null})", "", nullptr},
      {R"({"country":"Egypt"})", "country", "Egypt"},
      {R"({"method":3})", "method", 3},
      {R"({"method":"3"})", "", nullptr},
      {R"({"method":3.0})", "", nullptr},
      {R"({"method":-1})", "", nullptr},
      {R"({"method":-0})", "", nullptr},
      {R"({"method":4294967298})", "method", 2},
      {R"({"method":4294967296})", "method", 0},
      {R"({"method":18446744073709551615})", "method", 4294967295u},
      {R"({"method":18446744073709551616})", "", nullptr},
      {R"({"theme":"light"})", "theme", "light"},
      {R"({"remindersEnabled":true})", "reminders_enabled", true},
      {R"({"remindersEnabled":1})", "", nullptr},
      {R"({"remindersEnabled":"true"})", "", nullptr},
      {R"({"reminders_enabled":true})", "", nullptr},
      {R"({"reminderMinutes":4294967311})", "reminder_minutes", 15},
      {R"({"lastSurah":114})", "last_surah", 114},
      {R"({"reciterId":7001})", "reciter_id", 7001},
      {R"({"tajweedEnabled":true})", "tajweed_enabled", true},
      {R"({"translationsEnabled":false})", "translations_enabled", false},
      {R"({"prayerNotificationsEnabled":true})", "prayer_notifications_enabled", true},
      {R"({"selectedAzan":"Egypt"})", "selected_azan", "Egypt"},
      {R"({"azanVolume":1})", "azan_volume", 1.0},
      {R"({"azanVolume":2.5})", "azan_volume", 2.5},
      {R"({"azanVolume":-1})", "azan_volume", -1.0},
      {R"({"azanVolume":35e-2})", "azan_volume", 0.35f},
      {R"({"azanVolume":1e39})", "", nullptr},
      {R"({"azanVolume":-1e39})", "", nullptr},
      {R"({"azanVolume":"0.5"})", "", nullptr},
      {R"({"City":"Cairo","CITY":"Cairo"})", "", nullptr},
      {R"({"city":"First","city":"Last"})", "city", "Last"},
      {"null", "", nullptr},
      {"[1,2]", "", nullptr},
      {R"("city")", "", nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(app.invoke("reset_settings"));
    Reply r = app.invoke("save_settings", R"({"settings":)" + c.settings + "}");
    ASSERT_TRUE(r) << c.settings << ": " << r.error();
    EXPECT_EQ(*r, "null") << c.settings;

    json expected = json::parse(kDefaultsAnswer);
    if (!c.field.empty()) expected[c.field] = c.expected;
    json now = json::parse(ok("get_settings"));
    if (c.field == "azan_volume") {
      EXPECT_EQ(static_cast<float>(now["azan_volume"].get<double>()), c.expected.get<float>()) << c.settings;
      now["azan_volume"] = c.expected;
    }
    EXPECT_EQ(now, expected) << c.settings;
    // The file holds the whole merged record.
    EXPECT_EQ(read_file(config_file()), config_to_pretty_json(held())) << c.settings;
  }
}

TEST_F(SettingsCommandsTest, MergedVolumeIsAnsweredAndWrittenInItsTextForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1", "1.0"}, {"100000", "100000.0"}, {"1e7", "10000000.0"}, {"-0", "-0.0"},
      {"0", "0.0"}, {"-0.0", "-0.0"},       {"0.35", "0.35"},      {"1e-7", "1e-7"},
  };
  for (const auto& [given, text] : cases) {
    ok("save_settings", R"({"settings":{"azanVolume":)" + given + "}}");
    EXPECT_NE(ok("get_settings").find(R"("azan_volume":)" + text + "}"), std::string::npos) << given;
    EXPECT_NE(read_file(config_file()).find("\"azan_volume\": " + text + "\n}"), std::string::npos) << given;
  }
}

TEST_F(SettingsCommandsTest, SaveSettingsWithoutTheKeyIsRejected) {
  Reply r = app.invoke("save_settings", "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "command save_settings missing required key settings");
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(SettingsCommandsTest, SaveSettingsWithNothingToMergeStillWritesTheFile) {
  EXPECT_EQ(ok("save_settings", R"({"settings":null})"), "null");
  EXPECT_EQ(read_file(config_file()), config_to_pretty_json(default_config()));
}

TEST_F(SettingsCommandsTest, FailedSaveKeepsTheMergeInMemory) {
  std::filesystem::create_directories(config_file() / "inner");
  Reply r = app.invoke("save_settings", R"({"settings":{"city":"Cairo","method":4}})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  json now = json::parse(ok("get_settings"));
  EXPECT_EQ(now["city"], "Cairo");
  EXPECT_EQ(now["method"], 4);

  // Once the file can be written again, the next save carries everything.
  std::filesystem::remove_all(config_file());
  ok("save_settings", R"({"settings":{}})");
  EXPECT_EQ(*parse_config(read_file(config_file())), held());
  EXPECT_EQ(held().city, "Cairo");
}

TEST_F(SettingsCommandsTest, FailedResetLeavesMemoryUnchanged) {
  ok("save_settings", R"({"settings":{"city":"Cairo"}})");
  std::filesystem::remove(config_file());
  std::filesystem::create_directories(config_file() / "inner");
  Reply r = app.invoke("reset_settings");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(json::parse(ok("get_settings"))["city"], "Cairo");
}

TEST_F(SettingsCommandsTest, GetConfigPathAnswersTheFileInTheDataDirectory) {
  EXPECT_EQ(ok("get_config_path"), json(config_file().string()).dump());
  EXPECT_TRUE(std::filesystem::is_directory(app_dir()));

  // Bytes of the path that are not UTF-8 come out as U+FFFD.
  std::filesystem::path odd = root / "d\xFF";
  setenv("XDG_DATA_HOME", odd.c_str(), 1);
  EXPECT_EQ(ok("get_config_path"),
            json((root / "d\xEF\xBF\xBD" / "com.vantorelle.app" / "config.json").string()).dump());
  EXPECT_TRUE(std::filesystem::is_directory(odd / "com.vantorelle.app"));
}

TEST_F(SettingsCommandsTest, PoisonedSettingsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  app.state<vt::config::Settings>()->lock()->poison();
  for (const char* command : {"get_settings", "save_settings", "reset_settings"}) {
    EXPECT_DEATH(
        {
          vt::testing::no_core();
          (void)app.invoke(command, R"({"settings":{"city":"x"}})");
        },
        "settings lock is poisoned")
        << command;
  }
  // The paths that do not touch the settings still work.
  EXPECT_TRUE(app.invoke("get_config_path"));
}

TEST_F(SettingsCommandsTest, PathCommandsStopTheProcessWithoutADataDirectory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  for (const char* command : {"get_config_path", "open_config_folder", "save_settings", "reset_settings"}) {
    EXPECT_DEATH(
        {
          vt::testing::no_core();
          (void)app.invoke(command, R"({"settings":{}})");
        },
        "failed to resolve app data dir")
        << command;
  }
  EXPECT_EQ(ok("get_settings"), kDefaultsAnswer);
}

// A stand-in for xdg-open on PATH: records its arguments, one per line, then
// stays (at most 20 s) until the test releases it, and exits with success.
class OpenFolderTest : public SettingsCommandsTest {
 protected:
  void SetUp() override {
    SettingsCommandsTest::SetUp();
    bin = root / "bin";
    std::filesystem::create_directories(bin);
    record = root / "args";
    release = root / "release";
    done = root / "done";
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
    write_file(bin / "xdg-open",
               "#!/bin/bash\n"
               "printf '%s\\n' \"$#\" \"$@\" > '" +
                   record.string() +
                   ".tmp'\n"
                   "mv '" +
                   record.string() + ".tmp' '" + record.string() +
                   "'\n"
                   "exec 3<>'" +
                   release.string() +
                   "'\n"
                   "read -t 20 -u 3 _\n"
                   "touch '" +
                   done.string() + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  // Retries until the stand-in has opened its end of the pipe.
  void release_stand_in() {
    EXPECT_TRUE(wait_for([&] {
      int fd = ::open(release.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) return false;
      bool sent = ::write(fd, "\n", 1) == 1;
      ::close(fd);
      return sent;
    }));
  }
  std::filesystem::path bin, record, release, done;
};

// A handler that stays (xdg-open running the file manager in the foreground)
// has opened the folder: answered long before the window closes.
TEST_F(OpenFolderTest, AnswersWhileTheHandlerStays) {
  std::future<Reply> answer = std::async(std::launch::async, [&] { return app.invoke("open_config_folder"); });
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(record); }));
  EXPECT_EQ(read_file(record), "1\n" + app_dir().string() + "\n");
  const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_FALSE(std::filesystem::exists(done));
  release_stand_in();
  ASSERT_TRUE(answered);
  Reply r = answer.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "null");
  EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(done); }));
}

TEST_F(OpenFolderTest, FolderWithBlanksAndQuotesIsOneArgument) {
  std::filesystem::path odd = root / "my data; $(touch x) 'q'";
  setenv("XDG_DATA_HOME", odd.c_str(), 1);
  std::future<Reply> answer = std::async(std::launch::async, [&] { return app.invoke("open_config_folder"); });
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(record); }));
  EXPECT_EQ(read_file(record), "1\n" + (odd / "com.vantorelle.app").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(odd / "com.vantorelle.app" / "x"));
  release_stand_in();
  EXPECT_EQ(answer.get().value_or("<failed>"), "null");
}

// A handler that fails (xdg-open without a file manager: "no method
// available", status 3) is the command's failure.
TEST_F(OpenFolderTest, FailingHandlerIsTheAnswer) {
  const std::pair<std::string, std::string> cases[] = {
      {"echo 'xdg-open: no method available for opening' >&2; exit 3", "xdg-open exited with status 3"},
      {"exit 4", "xdg-open exited with status 4"},
      {"kill -TERM $$", "xdg-open was ended by signal 15"},
  };
  for (const auto& [body, expected] : cases) {
    write_file(bin / "xdg-open", "#!/bin/sh\n" + body + "\n");
    Reply r = app.invoke("open_config_folder");
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error(), expected);
  }
}

TEST_F(OpenFolderTest, MissingHandlerGivesTheSystemText) {
  setenv("PATH", (root / "empty").c_str(), 1);
  Reply r = app.invoke("open_config_folder");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vt::config
