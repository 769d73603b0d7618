#include <gtest/gtest.h>

#include "platform/autostart.hpp"
#include "platform/exec_argv.hpp"

namespace vt::platform {
namespace {

using vt::testing::exec_argv;

TEST(DesktopEntry, ExecQuotesAndEscapesThePath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/vantorelle", R"("/usr/bin/vantorelle")"},
      {"/opt/my apps/vantorelle", R"("/opt/my apps/vantorelle")"},
      {"/opt/a\"b/v", R"("/opt/a\\"b/v")"},
      {"/opt/a`b/v", R"("/opt/a\\`b/v")"},
      {"/opt/$HOME/v", R"("/opt/\\$HOME/v")"},
      {"/opt/a\\b/v", R"("/opt/a\\\\b/v")"},
      {"/opt/100%/v %f", R"("/opt/100%%/v %%f")"},
      {"/opt/a\tb/v", R"("/opt/a\tb/v")"},
      {"/opt/a;b=c/v", R"("/opt/a;b=c/v")"},
      {"/opt/\xD8\xA7/v", "\"/opt/\xD8\xA7/v\""},
  };
  for (const auto& [path, exec] : cases) {
    auto text = desktop_entry_text(path);
    ASSERT_TRUE(text) << path;
    EXPECT_EQ(*text, "[Desktop Entry]\nType=Application\nName=vantorelle\nExec=" + exec + "\nIcon=com.vantorelle.app\n")
        << path;
  }
  for (std::string path : {"/opt/a\nExec=/bin/evil", "/opt/a\rb"}) {
    auto text = desktop_entry_text(path);
    ASSERT_FALSE(text) << path;
    EXPECT_EQ(text.error(), "the path contains a line break");
  }
}

TEST(DesktopEntry, ExecReadsBackAsTheOnePath) {
  for (std::string path : {"/usr/bin/vantorelle", "/opt/my apps/v", "/a\"b`c$d\\e%f%%g/v", "/t\tab/'q'/v",
                           "/opt/\xD8\xA7 \xD9\x84/v", "/x;y=z/#v"}) {
    auto text = desktop_entry_text(path);
    ASSERT_TRUE(text) << path;
    EXPECT_EQ(exec_argv(*text), std::vector<std::string>{path}) << *text;
  }
}

TEST(DesktopEntry, StatusJson) {
  EXPECT_EQ(startup_status_to_json({true, true}), R"({"enabled":true,"supported":true})");
  EXPECT_EQ(startup_status_to_json({false, false}), R"({"enabled":false,"supported":false})");
}

}  // namespace
}  // namespace vt::platform
