// One application window: a GTK toplevel holding a web view of the app's origin.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/glib_owned.hpp"
#include "host/context.hpp"
#include "host/renewal.hpp"

typedef union _GdkEvent GdkEvent;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebsitePolicies WebKitWebsitePolicies;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace vt::host {

class Application;

// gdk_event_free, for the owner of a copied event.
void free_gdk_event(GdkEvent* event);
// webkit_user_script_unref, for the owner of a user script.
void unref_user_script(WebKitUserScript* script);

inline constexpr std::string_view APP_URL_PREFIX = "vantorelle://app/";

// The address a window entry's page resolves to.
std::string window_start_url(const WindowSettings& settings);

// How often a page is loaded again after its web process ended on its own: at
// most LIMIT times within SPAN, so a page that takes its process down at once
// every time is not loaded for ever.
class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int LIMIT = 3;
  static constexpr std::chrono::minutes SPAN{5};
  // Spends a reload at now; false when LIMIT were spent within SPAN before it.
  bool spend(Clock::time_point now);

 private:
  std::vector<Clock::time_point> spent_;
};

// What decides whether a hidden window's page is released: its web process
// ended and the page loaded again in a fresh one.
struct ReleaseFacts {
  bool hidden_for_period = false;  // the window has stayed hidden for the whole discard period
  bool app_page = false;           // the main frame shows the app's origin
  bool playing_audio = false;
  bool app_keeps = false;          // the application wants its pages kept now
  std::optional<bool> page_keeps;  // the root element marks data-keep-alive; none: not asked yet
};
enum class ReleaseStep { Keep, AskPage, Release };
// Keep while anything holds the page; the page itself is asked last.
ReleaseStep release_step(const ReleaseFacts& facts);

class HostWindow final : public WindowHandle, public std::enable_shared_from_this<HostWindow> {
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
  bool spare_ready() const { return spare_ && spare_state_ == SpareState::Ready; }
  // The web process's level at the first change of route, which the renewal's bound is set
  // from (KiB); 0 before that change.
  long renewal_baseline_kib() const { return start_level_kib_; }
  bool destroyed() const { return window_ == nullptr; }
  // The clock the crash-reload budget reads (the steady clock unless replaced).
  void set_reload_clock(std::function<ReloadBudget::Clock::time_point()> now) { reload_clock_ = std::move(now); }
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
  // The web process ended on its own (why: what became of it): the page it
  // showed loads again while the budget lasts.
  void reload_after_end(const char* why);
  // Loads uri once the main loop has had its turn.
  void load_after_main_loop(const std::string& uri);
  // In place of the page whose reloads are spent: a notice with a way to load uri again.
  void show_reload_notice(const std::string& uri);
  // The page again, loading uri; from the notice's button, or a show once the budget allows.
  void load_again_from_notice();
  void on_shown();
  // A window hidden for the application's discard period gets a fresh web process
  // with its page loaded again, unless release_step keeps it.
  bool hidden() const;
  ReleaseFacts release_facts() const;
  // Whether the application keeps its pages now (its context's activity).
  bool app_keeps_pages() const;
  void arm_discard();
  void cancel_discard();
  void check_discard();
  void keep_or_discard(bool keep);
  // At a change of route, a web process grown over the application's renewal bound is
  // ended and the new address loaded in a fresh one (host/renewal.hpp).
  void renew_at_navigation();
  // What the renewal rule reads now (the resident memory read afresh).
  NavigationFacts navigation_facts(std::string_view from, std::string_view to, bool keep_alive);
  void renew_unless_kept(const std::string& from, const std::string& to, const RenewalAnswer& answer);
  // The spare view: started (a blank page, its process running) once a renewal is due, so the
  // renewal after it loads its address in a process already up, and shown in place of the
  // old view when that load has finished.
  void arm_spare();
  void start_spare();
  void on_spare_load();
  void swap_in_spare();
  void drop_spare(const char* why);
  void forget_carried_storage();
  void ask_microphone(WebKitPermissionRequest* request);
  // The page's alert, confirm, prompt and leave-page question as a modal message box.
  void show_script_dialog(WebKitScriptDialog* dialog);

  enum class Consent { Unasked, Allowed, Denied };
  Consent microphone_ = Consent::Unasked;

  Application& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;    // borrowed: GTK keeps its toplevels until destroyed
  WebKitWebView* view_ = nullptr;  // borrowed: the window holds it
  GtkWidget* stack_ = nullptr;     // borrowed: the window holds it (the view, then the notice)
  GtkWidget* notice_ = nullptr;    // borrowed: the stack holds it while shown
  std::string notice_uri_;         // the page the notice loads again
  GObjectPtr<WebKitUserContentManager> content_;
  Owned<GdkEvent, free_gdk_event> last_press_;
  int last_width_ = -1, last_height_ = -1;
  unsigned long message_handler_ = 0;
  ReloadBudget reloads_;
  std::function<ReloadBudget::Clock::time_point()> reload_clock_ = ReloadBudget::Clock::now;
  unsigned discard_timer_ = 0;
  unsigned discard_round_ = 0;  // bumped when the window shows or goes: a check in flight is void
  std::string shown_uri_;       // the address at the last change, for the renewal
  long start_level_kib_ = 0;    // the web process's level at the first change of route
  unsigned renew_round_ = 0;    // bumped at every change of address: an answer in flight is void
  WebProcessMemory web_memory_;
  enum class SpareState { Starting, Ready, Loading };
  WebKitWebView* spare_ = nullptr;  // borrowed: the stack holds it
  SpareState spare_state_ = SpareState::Starting;
  bool spare_failed_ = false;  // its load of the new address failed
  unsigned spare_timer_ = 0;
  bool zoom_hotkeys_ = false;
  GObjectPtr<WebKitSettings> settings_;
  GObjectPtr<WebKitWebsitePolicies> policies_;
  // The old page's session storage, restored at the start of the spare's document.
  Owned<WebKitUserScript, unref_user_script> carried_storage_;

  friend struct WindowCallbacks;
};

}  // namespace vt::host
