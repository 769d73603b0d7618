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

#include "core/result.hpp"
#include "host/context.hpp"
#include "manifest/assets.hpp"
#include "manifest/icon.hpp"  // TRAY_ICON_PIXELS, the default window icon
#include "manifest/permissions.hpp"

namespace vt::manifest {

using host::Icon;
using host::WindowSettings;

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

struct AppContext {
  AppManifest manifest;
  PackageInfo package_info;
  std::optional<Icon> app_icon;   // none
  Icon default_window_icon;       // 32x32, the tray's pixels
  std::optional<Icon> tray_icon;  // none
  PermissionTable permissions;
  std::unique_ptr<AssetTable> assets;
  std::vector<std::string> plugin_scripts;  // none
};

// Builds the context around a copy of the asset table. Fails only if one of
// the fixed values does not parse.
Result<AppContext> build_context(const AssetTable& assets);
// What the context thread runs.
Result<AppContext> context_wrapper(const AssetTable& assets);

// What the host needs of the context: the windows, the default icon, the
// asset lookup of the application scheme and the permission check.
host::HostContext host_context(AppContext context);

}  // namespace vt::manifest
