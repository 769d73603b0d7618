// The bridge's message format and origin rule, the main queue's ordering and
// the emblem's pixels; no display needed.
#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "host/bridge.hpp"
#include "manifest/icon.hpp"
#include "host/main_queue.hpp"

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
}

TEST(MainQueue, RunsEveryThreadsPostsInOrderOnTheLoop) {
  vt::host::MainQueue q;
  std::vector<std::pair<int, int>> ran;
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) q.post([&ran, t, i] { ran.emplace_back(t, i); });
    });
  bool posted_inside_ran = false;
  q.post([&] { q.post([&] { posted_inside_ran = true; }); });
  for (auto& t : ts) t.join();
  auto end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while ((ran.size() < kThreads * kEach || !posted_inside_ran) && g_get_monotonic_time() < end)
    g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_TRUE(posted_inside_ran);
  // Per poster, in posting order.
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
}

TEST(MainQueue, NeverRunsInsideThePostingCall) {
  vt::host::MainQueue q;
  bool ran = false;
  q.post([&] { ran = true; });
  EXPECT_FALSE(ran);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(ran);
}

TEST(Emblem, CornersAreTransparentAndTheDiscIsOpaque) {
  auto alpha = [](int x, int y) { return vt::manifest::TRAY_ICON_PIXELS[(y * 32 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {2, 2}, {29, 29}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  for (int y = 6; y < 26; ++y) EXPECT_EQ(alpha(16, y), 255) << y;
  // The ring is gold (red and green well above blue), the disc dark.
  const unsigned char* ring = &vt::manifest::TRAY_ICON_PIXELS[(16 * 32 + 1) * 4];
  EXPECT_GT(ring[0], ring[2] + 80);
  EXPECT_GT(ring[1], ring[2] + 60);
  const unsigned char* disc = &vt::manifest::TRAY_ICON_PIXELS[(22 * 32 + 7) * 4];
  EXPECT_LT(disc[0] + disc[1] + disc[2], 200);
}

}  // namespace
