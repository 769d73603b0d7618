// The start-at-login commands against the entry in a private config home.
#include <gtest/gtest.h>
#include <unistd.h>

#include "config/test_env.hpp"
#include "platform/autostart.hpp"
#include "platform/exec_argv.hpp"
#include "shell/headless_app.hpp"

namespace vt::shell {
namespace {

using platform::autostart_dir;
using platform::desktop_entry_text;
using vt::testing::exec_argv;
using vt::testing::read_file;
using vt::testing::write_file;

// The link in /proc leads to the running test binary, which is the program the entry names as long
// as no override is set.
std::string self_exe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Each test gets its own app and goes through invoke with JSON text, then looks at the files under
// config_home to see what the command really did.
class StartupTest : public vt::testing::TempDirsTest {
 protected:
  // Runs a command that should succeed and returns its answer. A failure is reported with the
  // error text and gives an empty string, so the caller's comparison fails as well. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  std::string ok(std::string_view command, std::string args = "{}") {
    Reply r = app.invoke(command, std::move(args));
    EXPECT_TRUE(r) << command << ": " << (r ? "" : r.error());
    return r ? *r : std::string();
  }
  HeadlessApp app;
};

// Answers are compared as text, so the order of the keys and the lack of spaces are part of what
// is checked.
const char* const kOff = R"({"enabled":false,"supported":true})";
const char* const kOn = R"({"enabled":true,"supported":true})";

TEST_F(StartupTest, RoundTrip) {
  EXPECT_EQ(ok("get_startup_setting"), kOff);
  // This holds after the query alone, before anything has been enabled.
  EXPECT_TRUE(std::filesystem::is_directory(config_home / "autostart"));

  const std::string expected = *desktop_entry_text(self_exe());
  // The second pass enables what is already enabled: the answer and the text must be the same, and
  // the directory must still hold one file, with no temporary file left beside it.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ok("set_startup_setting", R"({"enabled":true})"), kOn);
    EXPECT_EQ(read_file(autostart_entry()), expected);
    EXPECT_EQ(names_in(config_home / "autostart"), std::vector<std::string>{"vantorelle.desktop"});
    EXPECT_EQ(ok("get_startup_setting"), kOn);
  }

  EXPECT_EQ(ok("set_startup_setting", R"({"enabled":false})"), kOff);
  EXPECT_FALSE(std::filesystem::exists(autostart_entry()));
  EXPECT_EQ(ok("get_startup_setting"), kOff);

  // Disabling is not idempotent: with the entry already gone, the removal reports error 2 (ENOENT)
  // instead of answering off, while the query still works.
  Reply again = app.invoke("set_startup_setting", R"({"enabled":false})");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Failed to delete registry: No such file or directory (os error 2)");
  EXPECT_EQ(ok("get_startup_setting"), kOff);
}

TEST_F(StartupTest, EntryStartsTheApplicationPathGiven) {
  // The harness stands in for the application: the entry names the application.
  app.application_path_override = "/opt/vantorelle tree/bin/vantorelle";
  EXPECT_EQ(ok("set_startup_setting", R"({"enabled":true})"), kOn);
  EXPECT_EQ(read_file(autostart_entry()), *desktop_entry_text("/opt/vantorelle tree/bin/vantorelle"));
  // Reading the Exec line back must give one argument. Without quoting or escaping, the space in
  // the path would split it in two.
  EXPECT_EQ(exec_argv(read_file(autostart_entry())), std::vector<std::string>{"/opt/vantorelle tree/bin/vantorelle"});

  // A path that cannot stand in an entry leaves the entry as it was.
  app.application_path_override = "/opt/a\nExec=/bin/sh";
  // Written as it is, the line break would end the Exec line and begin a second one. The path has
  // to be refused before the file is touched, which the unchanged text below confirms.
  Reply r = app.invoke("set_startup_setting", R"({"enabled":true})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to get exe path: the path contains a line break");
  EXPECT_EQ(read_file(autostart_entry()), *desktop_entry_text("/opt/vantorelle tree/bin/vantorelle"));
}

TEST_F(StartupTest, WrongArgumentChangesNothing) {
  // Both starting states are tried, since a bad argument could wrongly create an entry as well as
  // remove one. The setup call's result is dropped because in the first pass there is no entry
  // yet, so disabling fails.
  for (bool present : {false, true}) {
    (void)app.invoke("set_startup_setting", present ? R"({"enabled":true})" : R"({"enabled":false})");
    ASSERT_EQ(std::filesystem::exists(autostart_entry()), present);
    // The cases are a number, a string that spells a boolean, an explicit null and a missing key;
    // none of them may be converted to a boolean.
    for (const char* args : {R"({"enabled":1})", R"({"enabled":"true"})", R"({"enabled":null})", "{}"}) {
      Reply r = app.invoke("set_startup_setting", args);
      ASSERT_FALSE(r) << args;
      // Errors from working on the entry begin with "Failed" in these tests, so its absence shows
      // that the argument itself was refused.
      EXPECT_EQ(r.error().rfind("Failed", 0), std::string::npos) << r.error();
      EXPECT_EQ(std::filesystem::exists(autostart_entry()), present) << args;
    }
  }
  // A value of the wrong type and a missing key have different messages, and both are fixed word
  // for word.
  EXPECT_EQ(app.invoke("set_startup_setting", R"({"enabled":1})").error(),
            "invalid args `enabled` for command `set_startup_setting`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(app.invoke("set_startup_setting", "{}").error(),
            "command set_startup_setting missing required key enabled");
}

TEST_F(StartupTest, EntryThatIsNotTextCountsAsOffAndIsReplaced) {
  std::filesystem::create_directories(config_home / "autostart");
  // The bytes FF and FE cannot occur in UTF-8, so the file exists but cannot be read as text.
  write_file(autostart_entry(), "\xFF\xFE binary");
  EXPECT_EQ(ok("get_startup_setting"), kOff);
  EXPECT_EQ(ok("set_startup_setting", R"({"enabled":true})"), kOn);
  EXPECT_EQ(read_file(autostart_entry()), *desktop_entry_text(self_exe()));

  // An entry naming another program still counts.
  write_file(autostart_entry(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
  EXPECT_EQ(ok("get_startup_setting"), kOn);
}

// An entry linked from elsewhere keeps its link; the file it leads to is written.
TEST_F(StartupTest, EntryThatIsASymlinkKeepsTheLink) {
  // The link below is relative to the autostart directory: two steps up from config_home /
  // "autostart" is root, where dotfiles lies.
  const std::filesystem::path real = root / "dotfiles" / "vantorelle.desktop";
  write_file(real, "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
  std::filesystem::create_directories(config_home / "autostart");
  std::filesystem::create_symlink("../../dotfiles/vantorelle.desktop", autostart_entry());
  EXPECT_EQ(ok("set_startup_setting", R"({"enabled":true})"), kOn);
  // Renaming a new file over the entry would put a regular file where the link was, so the write
  // has to go through to the target.
  EXPECT_TRUE(std::filesystem::is_symlink(autostart_entry()));
  EXPECT_EQ(read_file(real), *desktop_entry_text(self_exe()));
  // Both directories are listed, because a leftover temporary file could lie beside the link or
  // beside the file it leads to.
  EXPECT_EQ(names_in(config_home / "autostart"), std::vector<std::string>{"vantorelle.desktop"});
  EXPECT_EQ(names_in(root / "dotfiles"), std::vector<std::string>{"vantorelle.desktop"});
  EXPECT_EQ(ok("get_startup_setting"), kOn);
}

TEST_F(StartupTest, DirectoryInPlaceOfTheEntry) {
  // The inner directory keeps the outer one from being empty, so a plain remove could not delete
  // it, and its survival is checked at the end.
  std::filesystem::create_directories(autostart_entry() / "inner");
  EXPECT_EQ(ok("get_startup_setting"), kOff);
  Reply r = app.invoke("set_startup_setting", R"({"enabled":true})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to set registry: Is a directory (os error 21)");
  EXPECT_EQ(names_in(config_home / "autostart"), std::vector<std::string>{"vantorelle.desktop"});
  r = app.invoke("set_startup_setting", R"({"enabled":false})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to delete registry: Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(autostart_entry() / "inner"));
}

TEST_F(StartupTest, AutostartDirectoryThatCannotBeOpened) {
  std::filesystem::create_directories(config_home);
  write_file(config_home / "autostart", "a file");
  // A plain file where the directory should be makes the setting unsupported, not just off, and
  // the query still answers without an error.
  EXPECT_EQ(ok("get_startup_setting"), R"({"enabled":false,"supported":false})");
  // Enabling and disabling both stop at opening the directory, so they share one message, with
  // error 20 (ENOTDIR).
  for (const char* args : {R"({"enabled":true})", R"({"enabled":false})"}) {
    Reply r = app.invoke("set_startup_setting", args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to open registry: Not a directory (os error 20)") << args;
  }
  EXPECT_EQ(read_file(config_home / "autostart"), "a file");
}

TEST_F(StartupTest, DirectoryFollowsTheConfigHome) {
  EXPECT_EQ(autostart_dir(), config_home / "autostart");
  // The XDG base directory rules say a relative path is to be ignored, so the default .config
  // under the home directory applies, just as when the variable is unset.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(autostart_dir(), root / "home" / ".config" / "autostart");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ok("set_startup_setting", R"({"enabled":true})"), kOn);
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "home" / ".config" / "autostart" / "vantorelle.desktop"));
}

}  // namespace
}  // namespace vt::shell
