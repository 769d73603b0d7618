#include <gtest/gtest.h>

#include <set>

#include "manifest/permissions.hpp"

using vt::manifest::admit;
using vt::manifest::permission_table;
using vt::manifest::shell_open_allowed;

namespace {

TEST(Admission, MainWindowLocalPages) {
  const struct {
    const char* name;
    bool admitted;
  } cases[] = {
      {"plugin:window|minimize", true},
      {"plugin:window|toggle_maximize", true},
      {"plugin:window|close", true},
      {"plugin:window|is_maximized", true},
      {"plugin:window|start_dragging", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:window|inner_size", true},
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:shell|open", true},
      {"plugin:notification|notify", true},
      {"plugin:window|maximize", false},
      {"plugin:window|unmaximize", false},
      {"plugin:window|hide", false},
      {"plugin:window|show", false},
      {"plugin:window|set_title", false},
      {"plugin:window|destroy", false},
      {"plugin:shell|execute", false},
      {"plugin:shell|kill", false},
      {"plugin:log|log", false},
      {"plugin:core:window|minimize", false},  // keys carry the plugin name without "core:"
      {"plugin:window|Minimize", false},
      {"plugin:window|minimize ", false},
      {"plugin:", false},
      // Own commands need no entry; unknown bare names are left to the dispatcher.
      {"get_settings", true},
      {"download_chapter_audio", true},
      {"no_such_command", true},
  };
  for (const auto& c : cases) EXPECT_EQ(admit(c.name, "main", true), c.admitted) << c.name;
}

TEST(Admission, OtherWindowMayCallOwnCommandsOnly) {
  for (const char* label : {"other", "main2", "Main", ""}) {
    EXPECT_FALSE(admit("plugin:window|minimize", label, true)) << label;
    EXPECT_FALSE(admit("plugin:event|listen", label, true)) << label;
    EXPECT_TRUE(admit("get_settings", label, true)) << label;
  }
}

TEST(Admission, RemoteOriginIsRefusedEverything) {
  for (const char* name : {"get_settings", "quit_app", "plugin:window|minimize", "plugin:shell|open",
                           "plugin:event|listen", "no_such_command"})
    EXPECT_FALSE(admit(name, "main", false)) << name;
}

TEST(PermissionTable, KeysAndEntries) {
  const auto& t = permission_table();
  std::size_t entries = 0;
  std::map<std::string, std::size_t> per_plugin;
  for (const auto& [key, list] : t.allowed) {
    entries += list.size();
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    per_plugin[key.substr(7, key.find('|') - 7)]++;
    for (const auto& e : list) {
      EXPECT_EQ(e.origin, vt::manifest::OriginKind::Local);
      ASSERT_EQ(e.windows.size(), 1u);
      EXPECT_EQ(e.windows[0].text(), "main");
      EXPECT_TRUE(e.webviews.empty());
      EXPECT_FALSE(e.scope);
    }
  }
  EXPECT_EQ(t.allowed.size(), 113u);
  EXPECT_EQ(entries, 143u);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_FALSE(t.has_app_manifest);
  const std::map<std::string, std::size_t> expected = {
      {"app", 8},       {"event", 4}, {"image", 5}, {"menu", 22},   {"notification", 16}, {"path", 8},
      {"resources", 1}, {"shell", 1}, {"tray", 12}, {"webview", 4}, {"window", 32},
  };
  EXPECT_EQ(per_plugin, expected);
  EXPECT_EQ(t.allowed.at("plugin:window|inner_size").size(), 3u);
  EXPECT_EQ(t.allowed.at("plugin:window|is_maximized").size(), 2u);
  EXPECT_EQ(t.allowed.at("plugin:window|minimize").size(), 1u);
  EXPECT_EQ(t.allowed.at("plugin:shell|open").size(), 2u);
  EXPECT_EQ(t.allowed.at("plugin:event|listen").size(), 1u);
}

TEST(PermissionTable, DeniedEntryOverridesAllowed) {
  auto t = vt::manifest::build_permission_table();
  t.denied["plugin:window|close"];
  EXPECT_FALSE(admit(t, "plugin:window|close", "main", true));
  EXPECT_TRUE(admit(t, "plugin:window|minimize", "main", true));
}

TEST(LabelPattern, Globs) {
  const struct {
    const char* glob;
    const char* label;
    bool hit;
  } cases[] = {
      {"main", "main", true},  {"main", "main2", false},  {"main", "mai", false},     {"main", "", false},
      {"*", "anything", true}, {"m*", "main", true},      {"m*n", "main", true},      {"m?in", "main", true},
      {"m?in", "mn", false},   {"[lm]ain", "main", true}, {"[!m]ain", "main", false}, {"*-[0-9]", "w-7", true},
  };
  for (const auto& c : cases) {
    auto p = vt::manifest::LabelPattern::compile(c.glob);
    ASSERT_TRUE(p) << c.glob;
    EXPECT_EQ(p->matches(c.label), c.hit) << c.glob << " " << c.label;
  }
  EXPECT_FALSE(vt::manifest::LabelPattern::compile("[main"));
}

TEST(ShellOpen, AddressesAsTheShellChecksThem) {
  const struct {
    std::string path;
    bool ok;
  } cases[] = {
      {"https://example.org", true},
      {"http://ex", true},
      {"https://ab", true},
      {"https://_a", true},
      {"https://9.", true},
      {"https://a", false},  // one character after the slashes
      {"https://", false},
      {"https://.example.org", false},
      {"https:///etc/passwd", false},
      {"http:/example.org", false},
      {"HTTPS://example.org", false},
      {"ftp://example.org", false},
      {"file:///home/user/x", false},
      {"/usr/bin/xterm", false},
      {"example.org", false},
      {" https://example.org", false},
      {"mailto:someone@example.org", true},
      {"mailto:ab", true},
      {"mailto:a", false},
      {"mailto:@x", false},
      {"tel:12", true},
      {"tel:1", false},
      {"tel:+123", false},
      {"https://a\n", false},
      {"https://ab\ncd", true},
      {"https://\xC3\xA9t\xC3\xA9.example", true},  // a letter outside ASCII is a word character
      {"-https://example.org", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_open_allowed(c.path, false), c.ok) << c.path;
  EXPECT_FALSE(shell_open_allowed("https://example.org", true));
}

}  // namespace
