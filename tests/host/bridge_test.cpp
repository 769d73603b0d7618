// The bridge's message format, origin rule, replies and script; no display needed.
#include <gtest/gtest.h>

#include <set>

#include "host/bridge.hpp"

namespace {

using vt::host::parse_message;

const std::string kToken(64, 'a');

TEST(Bridge, MessagesNeedThisRunsTokenAndACommand) {
  struct Case {
    std::string text;
    bool ok;
    std::string cmd, args;
  };
  const std::string other(64, 'b');
  const Case cases[] = {
      {R"({"t":")" + kToken + R"(","cmd":"get_chapter","args":{"id":5}})", true, "get_chapter", R"({"id":5})"},
      {R"({"t":")" + kToken + R"(","cmd":"on_app_opening"})", true, "on_app_opening", "{}"},
      {R"({"t":")" + kToken + R"(","cmd":"on_app_opening","args":null})", true, "on_app_opening", "{}"},
      // Numbers keep their written kind for the argument checks.
      {R"({"t":")" + kToken + R"(","cmd":"get_chapter","args":{"id":5.0}})", true, "get_chapter", R"({"id":5.0})"},
      {R"({"t":")" + other + R"(","cmd":"x"})", false, "", ""},
      {R"({"t":")" + kToken.substr(1) + R"(","cmd":"x"})", false, "", ""},
      {R"({"t":")" + kToken + R"(a","cmd":"x"})", false, "", ""},
      {R"({"cmd":"x"})", false, "", ""},
      {R"({"t":1,"cmd":"x"})", false, "", ""},
      {R"({"t":")" + kToken + R"("})", false, "", ""},
      {R"({"t":")" + kToken + R"(","cmd":7})", false, "", ""},
      {R"([")" + kToken + R"(","x"])", false, "", ""},
      {"not json", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    auto m = parse_message(c.text, kToken);
    ASSERT_EQ(m.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(m->cmd, c.cmd);
    EXPECT_EQ(m->args.dump(), c.args);
  }
  EXPECT_EQ(parse_message(R"({"cmd":"x"})", kToken).error(), vt::host::UNTRUSTED_CALL);
}

TEST(Bridge, OnlyTheAppOriginIsTrusted) {
  const std::pair<const char*, bool> cases[] = {
      {"vantorelle://app/index.html", true},
      {"vantorelle://app/", true},
      {"vantorelle://app", true},
      {"vantorelle://app?x=1", true},
      {"vantorelle://app.evil/index.html", false},
      {"vantorelle://apps/", false},
      {"vantorelle://app:80/", false},
      {"vantorelle://app@evil/", false},
      {"vantorelle://other/", false},
      {"https://app/", false},
      {"about:blank", false},
      {"", false},
  };
  for (auto [uri, ok] : cases) EXPECT_EQ(vt::host::is_app_origin(uri), ok) << uri;
}

TEST(Bridge, RepliesAndPluginNames) {
  EXPECT_EQ(vt::host::encode_reply(std::string("[1,2]")), "0[1,2]");
  EXPECT_EQ(vt::host::encode_reply(vt::fail("Command x not found")), "1Command x not found");

  auto p = vt::host::split_plugin_name("plugin:window|start_dragging");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->plugin, "window");
  EXPECT_EQ(p->op, "start_dragging");
  EXPECT_FALSE(vt::host::split_plugin_name("plugin:window"));
  EXPECT_FALSE(vt::host::split_plugin_name("get_settings"));
  EXPECT_FALSE(vt::host::split_plugin_name("Plugin:window|close"));
}

TEST(Bridge, TokensAreFreshHexSecrets) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto t = vt::host::random_token();
    ASSERT_TRUE(t.has_value());
    ASSERT_EQ(t->size(), 64u);
    EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Bridge, ScriptCarriesTheSecretAndAssetBaseAsLiterals) {
  std::string s = vt::host::bridge_script(kToken, "http://127.0.0.1:5/s\"x/");
  EXPECT_NE(s.find("const TOKEN = \"" + kToken + "\";"), std::string::npos);
  EXPECT_NE(s.find(R"(const ASSET_BASE = "http://127.0.0.1:5/s\"x/";)"), std::string::npos);
  EXPECT_EQ(s.find('@'), std::string::npos);
  EXPECT_EQ(vt::host::event_script("azan-started", ""),
            R"(window.__vantorelle_event&&window.__vantorelle_event("azan-started",null);)");
  EXPECT_EQ(vt::host::listener_event_script(12, "azan-started", ""),
            R"(window.__vantorelle_event&&window.__vantorelle_event("azan-started",null,12);)");
}

}  // namespace
