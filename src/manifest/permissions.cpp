/*
 * Decides which commands a page may call and which addresses the shell may open. The grant is
 * spelled out as fixed lists of command names, which are expanded into a map from keys such as
 * "plugin:window|close" to entries that carry an origin and window label patterns. A plugin call
 * is admitted when its name is in that map and at least one entry fits both the origin and the
 * label of the calling window. The address check stands apart: it uses no table and reads only the
 * start of the address.
 */
#include "manifest/permissions.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <initializer_list>
#include <span>

namespace vt::manifest {

namespace {

// Glob match over bytes: '*' any run, '?' one byte, '[abc]' / '[!a-z]' a class.
bool glob_match(std::string_view p, std::string_view s) {
  // star_p is the position of the latest '*' and star_s the place in s where the text after its
  // run is tried. On a mismatch the run grows by one byte and matching resumes behind the star.
  // For "*ab" against "aab", 'b' fails at the second 'a', the star takes the first 'a', and "ab"
  // then matches. Only the latest star needs remembering, since an earlier one could gain nothing
  // by taking more.
  std::size_t pi = 0, si = 0, star_p = std::string_view::npos, star_s = 0;
  // Tests c against the class that opens at p[at] and sets end just past its closing bracket. A
  // ']' in first place is a member, and a '-' right before the closing bracket stands for itself.
  // For "[!a-c]" and 'b', the range hits, the negation turns that into a miss, and end is 6.
  auto class_match = [&](std::size_t at, char c, std::size_t& end) -> bool {
    std::size_t i = at + 1;
    bool negate = false;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) negate = true, ++i;
    bool hit = false, first = true;
    for (; i < p.size() && (first || p[i] != ']'); ++i, first = false) {
      if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
        if (p[i] <= c && c <= p[i + 2]) hit = true;
        i += 2;
      } else if (p[i] == c) {
        hit = true;
      }
    }
    end = i + 1;
    return hit != negate;
  };
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star_p = pi++;
      star_s = si;
      continue;
    }
    if (pi < p.size()) {
      std::size_t next = pi + 1;
      bool ok = false;
      if (p[pi] == '?') ok = true;
      else if (p[pi] == '[' && p.find(']', pi + 2) != std::string_view::npos) ok = class_match(pi, s[si], next);
      else ok = p[pi] == s[si];
      if (ok) {
        pi = next;
        ++si;
        continue;
      }
    }
    // Without a star to fall back on, the first mismatch is final; this also covers text left over
    // after the pattern has run out.
    if (star_p == std::string_view::npos) return false;
    pi = star_p + 1;
    si = ++star_s;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// The sets the grant names, as plugin name -> commands.
constexpr std::string_view kWindowDefault[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title",
};
constexpr std::string_view kAppDefault[] = {
    "bundle_type",
    "host_version",
    "identifier",
    "name",
    "register_listener",
    "remove_listener",
    "supports_multiple_windows",
    "version",
};
constexpr std::string_view kEventDefault[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kImageDefault[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenuDefault[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
constexpr std::string_view kPathDefault[] = {"basename", "dirname",   "extname", "is_absolute",
                                             "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view kResourcesDefault[] = {"close"};
constexpr std::string_view kTrayDefault[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
constexpr std::string_view kWebviewDefault[] = {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                                                "webview_size"};
constexpr std::string_view kNotificationDefault[] = {
    "batch",
    "cancel",
    "check_permissions",
    "create_channel",
    "delete_channel",
    "get_active",
    "get_pending",
    "is_permission_granted",
    "list_channels",
    "notify",
    "permission_state",
    "register_action_types",
    "register_listener",
    "remove_active",
    "request_permission",
    "show",
};

struct Set {
  std::string_view plugin;
  std::span<const std::string_view> commands;
};

// None of these four is in the window default set, so each adds a new key.
constexpr std::string_view kWindowOne[] = {"close", "minimize", "start_dragging", "toggle_maximize"};
constexpr std::string_view kInnerSize[] = {"inner_size"};
constexpr std::string_view kShellOpen[] = {"open"};

}  // namespace

std::optional<LabelPattern> LabelPattern::compile(std::string_view glob) {
  // An unterminated class does not compile.
  for (std::size_t i = 0; i < glob.size(); ++i) {
    if (glob[i] != '[') continue;
    std::size_t j = i + 1;
    if (j < glob.size() && (glob[j] == '!' || glob[j] == '^')) ++j;
    if (j < glob.size()) ++j;  // a leading ']' is a member
    // The search starts after the first member, so "[]" finds no end and is refused, while "[]]"
    // compiles. Continuing from the closing bracket keeps a '[' inside a class from being taken
    // for the start of another.
    const std::size_t close = glob.find(']', j);
    if (close == std::string_view::npos) return std::nullopt;
    i = close;
  }
  LabelPattern p;
  p.text_ = std::string(glob);
  return p;
}

bool LabelPattern::matches(std::string_view label) const { return glob_match(text_, label); }

PermissionTable build_permission_table() {
  // The main window's grant, in order: the core default set (its nine member
  // sets), the window default set again, inner_size again, four window
  // operations one by one, the notification default set, shell open twice.
  const Set grant[] = {
      {"path", kPathDefault},
      {"event", kEventDefault},
      {"window", kWindowDefault},
      {"webview", kWebviewDefault},
      {"app", kAppDefault},
      {"image", kImageDefault},
      {"resources", kResourcesDefault},
      {"menu", kMenuDefault},
      {"tray", kTrayDefault},
      {"window", kWindowDefault},
      {"window", kInnerSize},
      {"window", kWindowOne},
      {"notification", kNotificationDefault},
      {"shell", kShellOpen},
      {"shell", kShellOpen},
  };
  PermissionTable t;
  for (const Set& set : grant) {
    for (std::string_view cmd : set.commands) {
      GrantEntry e;
      e.origin = OriginKind::Local;
      // The dereference relies on "main" containing no '[', the one character that can make
      // compile fail.
      e.windows.push_back(*LabelPattern::compile("main"));
      std::string key = "plugin:";
      key += set.plugin;
      key += '|';
      key += cmd;
      // Repeated commands append to the key's list instead of replacing it.
      // "plugin:window|inner_size" ends up with three entries: from the core set, from the
      // repeated window set and from its own line.
      t.allowed[key].push_back(std::move(e));
    }
  }
  return t;
}

const PermissionTable& permission_table() {
  // Built on the first call, once even when threads race for it, and unchanged afterwards, so
  // entry pointers taken from it stay usable while the program runs.
  static const PermissionTable table = build_permission_table();
  return table;
}

std::vector<const GrantEntry*> access_check(const PermissionTable& table, std::string_view name,
                                            std::string_view window_label, std::string_view webview_label,
                                            bool local_origin) {
  std::vector<const GrantEntry*> out;
  // A denial is looked up by name alone and wins over every allowed entry, whatever the window or
  // origin.
  if (table.denied.find(name) != table.denied.end()) return out;
  auto it = table.allowed.find(name);
  if (it == table.allowed.end()) return out;
  const OriginKind origin = local_origin ? OriginKind::Local : OriginKind::Remote;
  for (const GrantEntry& e : it->second) {
    // Remote grants would also match the page's address; none are made.
    if (e.origin != origin || origin == OriginKind::Remote) continue;
    // One matching pattern in either list is enough, and an entry with both lists empty matches
    // nothing. The returned pointers refer into the table, so they last only as long as its
    // entries do.
    bool hit = false;
    for (const auto& p : e.windows) hit = hit || p.matches(window_label);
    for (const auto& p : e.webviews) hit = hit || p.matches(webview_label);
    if (hit) out.push_back(&e);
  }
  return out;
}

bool admit(const PermissionTable& table, std::string_view name, std::string_view window_label, bool local_origin) {
  const bool plugin = name.substr(0, 7) == "plugin:";
  // Bare names from local content pass here without a look at the table, including its denials.
  // Other calls need an entry: "plugin:window|close" from "main" has one, but the same call from a
  // window labelled "other" does not. The built table holds only "plugin:" keys, so a bare name
  // that gets past this line finds nothing there.
  if (!plugin && local_origin && !table.has_app_manifest) return true;
  return !access_check(table, name, window_label, window_label, local_origin).empty();
}

namespace {

// Decodes one UTF-8 code point at s[i]; returns its length (0 when malformed).
std::size_t utf8_next(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length; a continuation byte in first place gives 0.
  // For C3 A9 the length is 2, the first byte contributes 3, and 3 * 64 + 41 makes 233. When 0 is
  // returned cp may be unset or half built, so callers test the length first.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

bool is_word(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_';
  // A locale of its own keeps the answer independent of the one the process has set. It is created
  // on the first non-ASCII character and kept; if that fails, no character outside ASCII counts as
  // a word character from then on.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return false;
  return iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
}

}  // namespace

bool shell_open_allowed(std::string_view path, bool has_with) {
  if (has_with) return false;
  std::size_t at;
  if (path.starts_with("mailto:")) at = 7;
  else if (path.starts_with("tel:")) at = 4;
  else if (path.starts_with("http://")) at = 7;
  else if (path.starts_with("https://")) at = 8;
  else return false;
  // A word character, then at least one more character other than a line feed.
  if (at >= path.size()) return false;
  char32_t cp;
  const std::size_t len = utf8_next(path, at, cp);
  // "tel:+49" stops here because '+' is not a word character, whereas "tel:49" goes on.
  if (len == 0 || !is_word(cp)) return false;
  at += len;
  if (at >= path.size()) return false;
  const std::size_t len2 = utf8_next(path, at, cp);
  // The second character may be anything well formed except a line feed, so "tel:4" is too short
  // and "tel:4-" is accepted.
  return len2 != 0 && cp != U'\n';
}

}  // namespace vt::manifest
