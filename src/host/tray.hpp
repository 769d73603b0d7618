// The tray: menu items, a menu and a status-notifier icon (AppIndicator).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/content_type.hpp"
#include "core/glib_owned.hpp"
#include "core/result.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _AppIndicator AppIndicator;

namespace vt::host {

class Application;

// A chosen menu item, by its id.
struct MenuEvent {
  std::string id;
};

// An event on the icon itself, as the shell's handler receives it. The indicator speaks the
// status-notifier protocol, which reports no clicks, moves or hovers on the icon: nothing in the
// desktop's session reaches this path, only deliver() (the tests') does. A middle click arrives as
// the menu item named by Builder::secondary_activate instead.
enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };
struct TrayRect {
  double x = 0, y = 0, width = 0, height = 0;
};
struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
  double x = 0, y = 0;  // cursor position
  TrayRect rect;        // the icon's rectangle
};

class MenuItem {
 public:
  static Result<MenuItem> create(std::string id, std::string label, bool enabled);
  const std::string& id() const { return id_; }
  GtkWidget* widget() const { return widget_.get(); }

 private:
  std::string id_;
  std::shared_ptr<GtkWidget> widget_;  // one sunk reference on the GtkMenuItem, shared by the copies
};

class Menu {
 public:
  static Result<Menu> create(std::vector<MenuItem> items);
  const std::vector<MenuItem>& items() const { return items_; }
  GtkWidget* widget() const { return widget_.get(); }

 private:
  std::vector<MenuItem> items_;
  std::shared_ptr<GtkWidget> widget_;
};

class TrayIcon {
 public:
  using MenuHandler = std::function<void(Application&, const MenuEvent&)>;
  using IconHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

  struct Builder {
    std::string id = "vantorelle";
    // The icon's theme name; the built-in pixels are written under it.
    std::string icon_name{APP_ID};
    const unsigned char* rgba = nullptr;  // width * height * 4 bytes
    int width = 0, height = 0;
    std::string tooltip;
    std::optional<Menu> menu;
    MenuHandler on_menu_event;
    // Never called from the desktop: status-notifier hosts report no icon events (see TrayIconEvent).
    IconHandler on_icon_event;
    // The menu item a middle click on the icon activates.
    std::optional<std::string> secondary_activate;

    Result<std::shared_ptr<TrayIcon>> build(Application& app);
  };

  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  Application& app() { return app_; }
  const std::optional<Menu>& menu() const { return menu_; }
  AppIndicator* indicator() const { return indicator_.get(); }
  // The image file the indicator names.
  const std::string& icon_path() const { return icon_path_; }
  // Delivers an icon event to the handler; the only way one arrives (status-notifier hosts report none).
  void deliver(const TrayIconEvent& event);

 private:
  TrayIcon(Application& app, std::string id) : app_(app), id_(std::move(id)) {}
  Application& app_;
  std::string id_;
  std::optional<Menu> menu_;
  MenuHandler on_menu_;
  IconHandler on_icon_;
  GObjectPtr<AppIndicator> indicator_;
  std::string icon_path_;
  std::vector<unsigned long> handlers_;
};

// Writes rgba as a PNG named <name>.png in the user's private runtime
// directory (or the cache directory) and returns the directory.
Result<std::string> write_icon_file(const unsigned char* rgba, int width, int height, const std::string& name);

}  // namespace vt::host
