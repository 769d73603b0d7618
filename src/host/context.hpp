// What the host needs of the application it runs, in the host's own terms:
// the windows to create, the default window icon, the lookup behind the
// application scheme, the check of every call's name and what the application
// is busy with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {
class App;
}  // namespace vt

namespace vt::host {

// One window of the manifest. The host honours label, create, url, title, width, height,
// position, center, min_size, max_size, resizable, closable, decorations, shadow, fullscreen,
// maximized, visible, focus, focusable, always_on_top, always_on_bottom and skip_taskbar for the
// window, and javascript, zoom_hotkeys, devtools and swipe_navigation for its web view. The others
// are the manifest's and are kept as given, without effect here: prevent_overflow, minimizable,
// maximizable, transparent, background_color, theme, content_protected, drag_drop_enabled,
// status_bar, autofill, incognito, browser_extensions, secure_scheme_variant.
struct WindowSettings {
  std::string label = "main";
  bool create = true;              // created when the event loop starts
  std::string url = "index.html";  // inside the application's own assets
  std::string title = "vantorelle";
  double width = 1280;  // logical pixels
  double height = 800;
  std::optional<std::pair<double, double>> position;  // none: the system places it
  bool center = false;
  std::optional<std::pair<double, double>> min_size, max_size;
  bool prevent_overflow = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool decorations = false;  // the page draws its own title bar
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

struct Icon {
  const unsigned char* rgba = nullptr;  // width * height * 4 bytes
  std::uint32_t width = 0, height = 0;
};

// One answer of the application scheme.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::vector<unsigned char> body;
};

// The pages of the application scheme; uri is the full address.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual SchemeResponse serve(std::string_view uri) const = 0;
};

// Which calls a page of a window may make.
class Permissions {
 public:
  virtual ~Permissions() = default;
  // A command or "plugin:" name called from the app's own page in the window.
  virtual bool admit(std::string_view name, std::string_view window_label) const = 0;
  // An address the shell plugin's "open" may start (`with`: a program was named).
  virtual bool open_allowed(std::string_view path, bool has_with) const = 0;
};

// What the application is doing now; asked on the main thread.
class Activity {
 public:
  virtual ~Activity() = default;
  // Whether the application wants its pages kept now: a hidden window's page is
  // not released (its web process ended, the page loaded again) meanwhile.
  virtual bool keeps_pages(App& app) const = 0;
  // The payload of event as it stands now, for a page that starts listening to
  // it; nothing when the event has no standing state to report.
  virtual std::optional<std::string> standing_event(App& app, std::string_view event) const = 0;
};

struct HostContext {
  std::vector<WindowSettings> windows;
  Icon default_window_icon;
  std::unique_ptr<AssetSource> assets;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<Activity> activity;  // none: nothing keeps pages, no standing events
};

}  // namespace vt::host
