// What the page may call: the resolved grant of the main window and the
// admission check run before a call reaches a plugin or the dispatcher.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::manifest {

// A window or webview label pattern: '*' any run, '?' one character,
// '[...]' a class; compiled once.
class LabelPattern {
 public:
  static std::optional<LabelPattern> compile(std::string_view glob);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

enum class OriginKind { Local, Remote };

struct GrantEntry {
  OriginKind origin = OriginKind::Local;
  std::vector<std::string> remote_urls;  // address patterns of a remote grant
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::string> scope;
};

// key "plugin:<plugin>|<command>" -> one entry per way the grant reaches it.
using GrantMap = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

struct PermissionTable {
  GrantMap allowed;
  GrantMap denied;
  bool has_app_manifest = false;  // the application declares no permissions for its own commands
};

// The table of the main window's grant: 113 keys, 143 entries, all for local
// content of the window "main".
const PermissionTable& permission_table();
// Builds it afresh (what permission_table() holds).
PermissionTable build_permission_table();

// The allowed entries for a call, or none: a denied key yields none.
std::vector<const GrantEntry*> access_check(const PermissionTable& table, std::string_view name,
                                            std::string_view window_label, std::string_view webview_label,
                                            bool local_origin);

// Whether a call of `name` from a page in the window `window_label` may run.
// "plugin:" names need an allowed entry; bare names are admitted from local
// content only.
bool admit(const PermissionTable& table, std::string_view name, std::string_view window_label, bool local_origin);
inline bool admit(std::string_view name, std::string_view window_label, bool local_origin) {
  return admit(permission_table(), name, window_label, local_origin);
}

// The shell's own check of an address to open: mailto:, tel:, http:// or
// https:// followed by a word character and at least one more character.
// A `with` program is never accepted.
bool shell_open_allowed(std::string_view path, bool has_with);

}  // namespace vt::manifest
