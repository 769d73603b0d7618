// One application window: a GTK toplevel holding a web view of the app's origin.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app.hpp"
#include "core/glib_owned.hpp"
#include "host/context.hpp"
#include "host/page_keeper.hpp"

typedef union _GdkEvent GdkEvent;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebsitePolicies WebKitWebsitePolicies;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace vt::host {

class Application;

// gdk_event_free, for the owner of a copied event.
void free_gdk_event(GdkEvent* event);

// The address a window entry's page resolves to.
std::string window_start_url(const WindowSettings& settings);

class HostWindow final : public WindowHandle, public std::enable_shared_from_this<HostWindow>, private PageFrame {
 public:
  // Main thread. Builds the window and its web view and starts loading the page.
  static std::shared_ptr<HostWindow> create(Application& app, const WindowSettings& settings);
  ~HostWindow() override;

  // WindowHandle; main thread only (elsewhere they fail).
  std::string label() const override { return label_; }
  Result<bool> is_visible() override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;

  Result<void> minimize();
  Result<void> toggle_maximize();
  Result<bool> is_maximized();
  Result<void> close();
  Result<void> start_dragging();
  // The web view's size in logical pixels.
  Result<std::pair<int, int>> inner_size();

  // Runs script in the page's top frame when it shows the app's origin.
  void run_page_script(const std::string& script);

  GtkWindow* gtk_window() const { return window_; }
  // The view the window shows; another one after a renewal.
  WebKitWebView* web_view() const { return view_; }
  // Whether a spare view stands ready, its web process started, for the next renewal.
  bool spare_ready() const { return keeper_ && keeper_->spare_ready(); }
  // The web process's level at the first change of route, which the renewal's bound is set
  // from (KiB); 0 before that change.
  long renewal_baseline_kib() const { return keeper_ ? keeper_->renewal_baseline_kib() : 0; }
  bool destroyed() const { return window_ == nullptr; }
  // The clock the crash-reload budget reads (the steady clock unless replaced).
  void set_reload_clock(std::function<ReloadBudget::Clock::time_point()> now) {
    if (keeper_) keeper_->set_reload_clock(std::move(now));
  }
  // Tears the window down (the application does this when it goes).
  void destroy();

 private:
  HostWindow(Application& app, std::string label);
  void build(const WindowSettings& settings);
  // A web view of the window's kind (settings, policies, the bridge's content manager), its
  // signals connected; floating until a container takes it.
  WebKitWebView* make_view();
  void on_destroyed();
  void on_allocated(int width, int height);
  void remember_press(GdkEvent* event);
  void ask_microphone(WebKitPermissionRequest* request);
  // The page's alert, confirm, prompt and leave-page question as a modal message box.
  void show_script_dialog(WebKitScriptDialog* dialog);

  // PageFrame: what the page keeper changes in the window.
  WebKitWebView* shown_view() const override { return view_; }
  WebKitWebView* add_view() override;
  void replace_view(WebKitWebView* view) override;
  void remove_view(WebKitWebView* view) override;
  bool hidden() const override;
  // In place of the page whose reloads are spent: a notice with a way to load it again.
  void show_notice() override;
  void hide_notice() override;
  bool notice_shown() const override { return notice_ != nullptr; }

  enum class Consent { Unasked, Allowed, Denied };
  Consent microphone_ = Consent::Unasked;

  Application& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;    // borrowed: GTK keeps its toplevels until destroyed
  WebKitWebView* view_ = nullptr;  // borrowed: the window holds it
  GtkWidget* stack_ = nullptr;     // borrowed: the window holds it (the views, then the notice)
  GtkWidget* notice_ = nullptr;    // borrowed: the stack holds it while shown
  GObjectPtr<WebKitUserContentManager> content_;
  Owned<GdkEvent, free_gdk_event> last_press_;
  int last_width_ = -1, last_height_ = -1;
  unsigned long message_handler_ = 0;
  bool zoom_hotkeys_ = false;
  GObjectPtr<WebKitSettings> settings_;
  GObjectPtr<WebKitWebsitePolicies> policies_;
  // When the page is loaded again or moved to a fresh process.
  std::shared_ptr<PageKeeper> keeper_;

  friend struct WindowCallbacks;
};

}  // namespace vt::host
