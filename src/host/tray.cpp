/*
 * Builds a tray icon with its menu and carries a chosen item back to the application. Items are
 * made first, then a menu from them, and build() ties both to an indicator. The icon's pixels go
 * to disk before the indicator is made, since it finds its image by directory and name. An
 * activated item reaches the menu handler through the id stored on its widget.
 */
#include "host/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/glib_owned.hpp"
#include "host/application.hpp"

namespace vt::host {

namespace {

// A new widget is floating: the holder sinks that reference and owns it.
std::shared_ptr<GtkWidget> hold(GtkWidget* w) {
  return GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(w))).share();
}

constexpr const char* ITEM_ID = "vantorelle-menu-id";

}  // namespace

Result<MenuItem> MenuItem::create(std::string id, std::string label, bool enabled) {
  if (id.empty()) return fail("a menu item needs an id");
  GtkWidget* w = gtk_menu_item_new_with_label(label.c_str());
  if (!w) return fail("the menu item `" + id + "` could not be created");
  gtk_widget_set_sensitive(w, enabled);
  // The widget carries its own copy of the id, freed with it, so the activate callback needs no
  // MenuItem. The copy is taken before id is moved from below.
  g_object_set_data_full(G_OBJECT(w), ITEM_ID, g_strdup(id.c_str()), g_free);
  MenuItem item;
  item.id_ = std::move(id);
  item.widget_ = hold(w);
  return item;
}

Result<Menu> Menu::create(std::vector<MenuItem> items) {
  GtkWidget* m = gtk_menu_new();
  if (!m) return fail("the menu could not be created");
  for (const auto& it : items) gtk_menu_shell_append(GTK_MENU_SHELL(m), it.widget());
  gtk_widget_show_all(m);
  Menu menu;
  menu.items_ = std::move(items);
  menu.widget_ = hold(m);
  return menu;
}

Result<std::string> write_icon_file(const unsigned char* rgba, int width, int height, const std::string& name) {
  if (!rgba || width <= 0 || height <= 0) return fail("the tray icon has no image");
  std::string dir = std::string(g_get_user_runtime_dir()) + "/com.vantorelle.app";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return fail("cannot create " + dir);
  // The pixbuf borrows rgba and frees nothing, so the pixels must stay valid until the save is
  // done. Rows are packed: a width of 32 gives a stride of 128 bytes.
  GObjectPtr<GdkPixbuf> pb(
      gdk_pixbuf_new_from_data(rgba, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4, nullptr, nullptr));
  std::string final_path = dir + "/" + name + ".png";
  // The PNG is written beside its target and then renamed over it, so a reader of the final path
  // never meets a half-written image.
  std::string tmp = final_path + "." + std::to_string(getpid()) + ".tmp";
  GErrorPtr err;
  gboolean ok = gdk_pixbuf_save(pb.get(), tmp.c_str(), "png", err.out(), nullptr);
  pb.reset();
  if (!ok) {
    std::string text = err ? err->message : "cannot write the tray icon";
    std::remove(tmp.c_str());
    return fail(text);
  }
  if (std::rename(tmp.c_str(), final_path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return fail("cannot write " + final_path);
  }
  return dir;
}

Result<std::shared_ptr<TrayIcon>> TrayIcon::Builder::build(Application& app) {
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<TrayIcon> tray(new TrayIcon(app, id));
  auto dir = write_icon_file(rgba, width, height, icon_name);
  if (!dir) return std::unexpected(dir.error());
  tray->icon_path_ = *dir + "/" + icon_name + ".png";

  tray->indicator_.reset(app_indicator_new_with_path(id.c_str(), icon_name.c_str(),
                                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir->c_str()));
  AppIndicator* indicator = tray->indicator_.get();
  if (!indicator) return fail("the tray icon could not be created");
  app_indicator_set_title(indicator, tooltip.c_str());
  tray->on_menu_ = on_menu_event;
  tray->on_icon_ = on_icon_event;
  if (menu) {
    tray->menu_ = *menu;
    TrayIcon* self = tray.get();
    // One handler id is stored per item, in menu order; the destructor pairs them by index.
    for (const auto& it : menu->items()) {
      tray->handlers_.push_back(
          g_signal_connect(it.widget(), "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer data) {
                             auto* t = static_cast<TrayIcon*>(data);
                             const char* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(w), ITEM_ID));
                             if (t->on_menu_ && item_id) t->on_menu_(t->app_, MenuEvent{item_id});
                           }),
                           self));
      if (secondary_activate && it.id() == *secondary_activate)
        app_indicator_set_secondary_activate_target(indicator, it.widget());
    }
    app_indicator_set_menu(indicator, GTK_MENU(menu->widget()));
  }
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

// Copies of the menu share its widgets and may outlive the tray. The callbacks hold a raw pointer
// to it, so they are disconnected here.
TrayIcon::~TrayIcon() {
  if (menu_) {
    std::size_t i = 0;
    for (const auto& it : menu_->items())
      if (i < handlers_.size()) g_signal_handler_disconnect(it.widget(), handlers_[i++]);
  }
}

void TrayIcon::deliver(const TrayIconEvent& event) {
  // Calling an empty std::function would throw, so an event without a handler is dropped.
  if (on_icon_) on_icon_(*this, event);
}

}  // namespace vt::host
