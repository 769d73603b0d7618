#include <gtest/gtest.h>

#include "manifest/context.hpp"

using namespace vt::manifest;

const AssetTable& fixture_assets();

namespace {

TEST(Context, ManifestValues) {
  auto ctx = build_context(fixture_assets());
  ASSERT_TRUE(ctx.has_value()) << ctx.error();
  const AppManifest& m = ctx->manifest;
  EXPECT_EQ(m.product_name, "vantorelle");
  EXPECT_EQ(m.version, "0.1.0");
  EXPECT_EQ(m.identifier, "com.vantorelle.app");
  ASSERT_EQ(m.windows.size(), 1u);
  const WindowSettings& w = m.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "vantorelle");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 800);
  EXPECT_FALSE(w.position);
  EXPECT_TRUE(w.resizable);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.shadow);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_FALSE(w.devtools);
  EXPECT_FALSE(w.zoom_hotkeys);
  EXPECT_FALSE(m.security.csp);
  EXPECT_FALSE(m.security.dev_csp);
  EXPECT_FALSE(m.security.freeze_prototype);
  EXPECT_EQ(m.security.asset_protocol_allow, std::vector<std::string>{"$APPDATA/audio/**"});
  EXPECT_TRUE(m.security.asset_protocol_deny.empty());
  EXPECT_EQ(m.build.frontend_dist, "../out");
  EXPECT_EQ(m.build.dev_url.host, "localhost");
  EXPECT_EQ(m.build.dev_url.port, 3000);
  EXPECT_EQ(m.build.dev_url.path, "/");
  EXPECT_EQ(m.bundle_icons.size(), 5u);
  EXPECT_TRUE(m.plugins.empty());
}

TEST(Context, PackageIconsTablesAndAssets) {
  auto ctx = build_context(fixture_assets());
  ASSERT_TRUE(ctx.has_value());
  const PackageInfo& p = ctx->package_info;
  EXPECT_EQ(p.name, "vantorelle");
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 1u);
  EXPECT_EQ(p.version.patch, 0u);
  EXPECT_TRUE(p.version.pre.empty());
  EXPECT_TRUE(p.version.build.empty());
  EXPECT_EQ(p.authors, "you");
  EXPECT_EQ(p.crate_name, "app");
  EXPECT_FALSE(ctx->app_icon);
  EXPECT_FALSE(ctx->tray_icon);
  EXPECT_EQ(ctx->default_window_icon.rgba, vt::manifest::TRAY_ICON_PIXELS);
  EXPECT_EQ(ctx->default_window_icon.width, 32u);
  EXPECT_EQ(ctx->default_window_icon.height, 32u);
  EXPECT_EQ(ctx->permissions.allowed.size(), 113u);
  ASSERT_TRUE(ctx->assets);
  EXPECT_EQ(ctx->assets->size(), fixture_assets().size());
  EXPECT_TRUE(ctx->plugin_scripts.empty());
  auto wrapped = context_wrapper(fixture_assets());
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(wrapped->manifest.windows.size(), 1u);
}

TEST(Context, VersionAndAddressParsing) {
  const struct {
    const char* text;
    bool ok;
  } versions[] = {{"0.1.0", true},    {"1.2.3-rc.1+b5", true}, {"1.2", false},    {"01.2.3", false},
                  {"1.2.3.4", false}, {"a.b.c", false},        {"1.2.3-", false}, {"", false}};
  for (const auto& v : versions) EXPECT_EQ(parse_semver(v.text).has_value(), v.ok) << v.text;
  auto pre = parse_semver("1.2.3-rc.1+b5");
  ASSERT_TRUE(pre.has_value());
  EXPECT_EQ(pre->pre, "rc.1");
  EXPECT_EQ(pre->build, "b5");
  EXPECT_FALSE(parse_url("localhost:3000").has_value());
  EXPECT_FALSE(parse_url("http://:3000/").has_value());
  EXPECT_FALSE(parse_url("http://h:99999/").has_value());
  auto u = parse_url("https://example.org");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->port, 443);
  EXPECT_EQ(u->path, "/");
}

}  // namespace
