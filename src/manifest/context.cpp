/*
 * Assembles the start-up context from fixed values and then hands the host the parts it uses. The
 * development address and the version are kept as text and go through the parsers here, so a bad
 * constant shows up as an error from the build step. The context is then consumed: its windows,
 * asset table and permission table move into the host's structure, the last two behind small
 * adapters that implement the host's interfaces. The asset storage itself is not copied and must
 * outlive both.
 */
#include "manifest/context.hpp"

#include <charconv>

namespace vt::manifest {

namespace {

bool parse_number(std::string_view s, std::uint64_t& out) {
  // A leading zero is refused unless the number is just "0", so "10" passes and "01" does not. The
  // end pointer check refuses trailing characters as in "3x", where out has already been set to 3;
  // callers must not use it after a failure.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ident_chars(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final identifier is closed like one
  // followed by a dot. "rc.1" passes, while "rc." and "a..b" fail on an empty piece.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '.') {
      if (i == start) return false;  // empty identifier
      start = i + 1;
      continue;
    }
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata is split off before the pre-release because it may contain hyphens itself.
  // "1.2.3-rc.1+b-7" gives build "b-7", then pre-release "rc.1", and leaves "1.2.3".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!ident_chars(v.build)) return fail("invalid build metadata in version \"" + std::string(text) + "\"");
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!ident_chars(v.pre)) return fail("invalid pre-release in version \"" + std::string(text) + "\"");
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.');
    const std::string_view piece = i < 2 ? core.substr(0, dot) : core;
    if ((i < 2 && dot == std::string_view::npos) || !parse_number(piece, *parts[i]))
      return fail("invalid version \"" + std::string(text) + "\"");
    if (i < 2) core = core.substr(dot + 1);
  }
  return v;
}

Result<Url> parse_url(std::string_view text) {
  Url u;
  u.text = std::string(text);
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return fail("invalid address \"" + std::string(text) + "\"");
  u.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 3);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  u.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (const std::size_t pc = authority.rfind(':'); pc != std::string_view::npos) {
    std::uint64_t port;
    // The range is checked on the 64-bit value, before the cast to 16 bits could cut it down:
    // 65536 would otherwise become port 0. An empty port, as in "host:", is refused too.
    if (!parse_number(authority.substr(pc + 1), port) || port > 65535)
      return fail("invalid port in address \"" + std::string(text) + "\"");
    u.port = static_cast<std::uint16_t>(port);
    authority = authority.substr(0, pc);
  } else {
    u.port = u.scheme == "https" ? 443 : 80;
  }
  if (authority.empty()) return fail("empty host in address \"" + std::string(text) + "\"");
  u.host = std::string(authority);
  return u;
}

Result<AppContext> build_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.manifest.windows.push_back(WindowSettings{});

  auto dev = parse_url("http://localhost:3000/");
  if (!dev) return std::unexpected(dev.error());
  ctx.manifest.build.dev_url = std::move(*dev);

  auto version = parse_semver(ctx.manifest.version);
  if (!version) return std::unexpected(version.error());
  ctx.package_info.version = std::move(*version);

  ctx.default_window_icon = Icon{TRAY_ICON_PIXELS, 32, 32};
  ctx.permissions = build_permission_table();
  // Copies only the view: the new table refers to the same entries and blob as the argument.
  ctx.assets = std::make_unique<AssetTable>(assets);
  return ctx;
}

Result<AppContext> context_wrapper(const AssetTable& assets) { return build_context(assets); }

namespace {

class TableAssets final : public host::AssetSource {
 public:
  explicit TableAssets(std::unique_ptr<AssetTable> table) : table_(std::move(table)) {}
  host::SchemeResponse serve(std::string_view uri) const override { return serve_app_request(*table_, uri); }

 private:
  std::unique_ptr<AssetTable> table_;
};

// Calls reach the host only from the app's own page (local content).
class TablePermissions final : public host::Permissions {
 public:
  explicit TablePermissions(PermissionTable table) : table_(std::move(table)) {}
  bool admit(std::string_view name, std::string_view window_label) const override {
    // The qualification is needed because the member function of the same name hides the free one.
    return manifest::admit(table_, name, window_label, true);
  }
  bool open_allowed(std::string_view path, bool has_with) const override { return shell_open_allowed(path, has_with); }

 private:
  PermissionTable table_;
};

}  // namespace

host::HostContext host_context(AppContext context) {
  host::HostContext h;
  h.windows = std::move(context.manifest.windows);
  h.default_window_icon = context.default_window_icon;
  // The adapter dereferences its table without a check, so it is created only when there is one.
  if (context.assets) h.assets = std::make_unique<TableAssets>(std::move(context.assets));
  h.permissions = std::make_unique<TablePermissions>(std::move(context.permissions));
  return h;
}

}  // namespace vt::manifest
