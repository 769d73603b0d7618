// The compiled-in application context: identity, the one window, security
// settings, package information, the default window icon, the permission
// table and the asset table. Built once at start-up from constants.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/icon.hpp"  // TRAY_ICON_PIXELS, the default window icon
#include "manifest/assets.hpp"
#include "manifest/permissions.hpp"
#include "core/result.hpp"

namespace vt::manifest {

struct WindowSettings {
  std::string label = "main";
  bool create = true;             // created when the event loop starts
  std::string url = "index.html";  // inside the application's own assets
  std::string title = "vantorelle";
  double width = 1280;             // logical pixels
  double height = 800;
  std::optional<std::pair<double, double>> position;  // none: the system places it
  bool center = false;
  std::optional<std::pair<double, double>> min_size, max_size;
  bool prevent_overflow = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool decorations = false;        // the page draws its own title bar
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  std::optional<std::string> background_color;
  std::optional<std::string> theme;  // none: follow the system
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  // Web view.
  bool javascript = true;
  bool zoom_hotkeys = false;
  bool devtools = false;
  bool status_bar = false;
  bool autofill = true;
  bool swipe_navigation = false;
  bool incognito = false;
  bool browser_extensions = false;
  bool secure_scheme_variant = false;
};

struct SecuritySettings {
  std::optional<std::string> csp;      // none
  std::optional<std::string> dev_csp;  // none
  bool freeze_prototype = false;
  bool isolation = false;
  std::vector<std::string> capabilities;  // none: grants come from the permission table
  std::vector<std::string> asset_protocol_allow = {"$APPDATA/audio/**"};
  std::vector<std::string> asset_protocol_deny;
};

struct Url {
  std::string scheme, host;
  std::uint16_t port = 0;
  std::string path;
  std::string text;  // as parsed
};
Result<Url> parse_url(std::string_view text);

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};
Result<SemVer> parse_semver(std::string_view text);

struct BuildSettings {
  std::string frontend_dist = "../out";
  Url dev_url;  // http://localhost:3000/, development builds only
};

struct AppManifest {
  std::string product_name = "vantorelle";
  std::string version = "0.1.0";
  std::string identifier = "com.vantorelle.app";
  std::vector<WindowSettings> windows;  // exactly one, "main"
  SecuritySettings security;
  bool tray_icon = false;
  bool global_host_object = false;
  BuildSettings build;
  std::vector<std::string> bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                           "icons/icon.icns", "icons/icon.ico"};
  std::map<std::string, std::string> plugins;  // empty
};

struct PackageInfo {
  std::string name = "vantorelle";
  SemVer version;  // 0.1.0
  std::string authors = "you";
  std::string description = "A desktop companion for reading, listening and prayer times";
  std::string crate_name = "app";
};

struct Icon {
  const unsigned char* rgba = nullptr;  // width * height * 4 bytes
  std::uint32_t width = 0, height = 0;
};

struct AppContext {
  AppManifest manifest;
  PackageInfo package_info;
  std::optional<Icon> app_icon;  // none
  Icon default_window_icon;      // 32x32, the tray's pixels
  std::optional<Icon> tray_icon; // none
  PermissionTable permissions;
  std::unique_ptr<AssetTable> assets;
  std::vector<std::string> plugin_scripts;  // none
};

// Builds the context around a copy of the asset table. Fails only if one of
// the fixed values does not parse.
Result<AppContext> build_context(const AssetTable& assets);
// What the context thread runs.
Result<AppContext> context_wrapper(const AssetTable& assets);

}  // namespace vt::manifest
