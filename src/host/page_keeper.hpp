// The life of a window's page: when the host loads it again or moves it to a fresh web process,
// what the new document carries, and what keeps the page as it is. The window shows; the page
// keeper decides.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/glib_owned.hpp"
#include "host/renewal.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;

namespace vt::host {

class Application;

// webkit_user_script_unref, for the owner of a user script.
void unref_user_script(WebKitUserScript* script);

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

// Why the host loads an address in place of the page it showed: the same page again (its web
// process ended), or a navigation the host moved to a fresh web process.
enum class LoadReason { Reload, Navigation };

// One load the host makes in place of a page, and what its document carries.
struct PageLoad {
  std::string uri;
  LoadReason reason = LoadReason::Reload;
  // A script restoring the old page's session storage, for a view with a storage of its own.
  std::optional<std::string> storage;
};

// The script run at the start of that load's document, before the page's own: it restores the
// carried storage and defines window.__vantorelle_load, "reload" or "navigation".
std::string page_load_script(const PageLoad& load);

// A script run at the start of the app's own top-frame documents; the caller owns it.
WebKitUserScript* app_document_script(const std::string& source);

// What a page keeper needs of the window that shows its page. Main thread.
class PageFrame {
 public:
  virtual ~PageFrame() = default;
  virtual WebKitWebView* shown_view() const = 0;
  // A web view of the window's kind, in the window but not shown.
  virtual WebKitWebView* add_view() = 0;
  // Shows view in place of the shown one and takes the old one out of the window.
  virtual void replace_view(WebKitWebView* view) = 0;
  // Takes a view that was never shown out of the window.
  virtual void remove_view(WebKitWebView* view) = 0;
  virtual bool hidden() const = 0;
  // In place of the page: a notice whose button asks the keeper to load it again.
  virtual void show_notice() = 0;
  // The page again in place of the notice.
  virtual void hide_notice() = 0;
  virtual bool notice_shown() const = 0;
};

class PageKeeper final : public std::enable_shared_from_this<PageKeeper> {
 public:
  PageKeeper(Application& app, std::string label, PageFrame& frame, WebKitUserContentManager* content);
  ~PageKeeper();
  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;

  // Follows the frame's shown view: its process's end, its address, its loads.
  void follow(WebKitWebView* view);
  void window_hidden();
  void window_shown();
  // The page of the notice, loaded again as the user asked.
  void load_again_as_asked();
  // The window goes: nothing of the page's life runs from now on.
  void close();

  // Whether a spare view stands ready, its web process started, for the next renewal.
  bool spare_ready() const { return spare_ && spare_state_ == SpareState::Ready; }
  // The web process's level at the first change of route (KiB); 0 before that change.
  long renewal_baseline_kib() const { return start_level_kib_; }
  // Whether view may load uri: the spare starts its process on a blank page.
  bool allows(WebKitWebView* view, std::string_view uri) const;
  // The views whose pages hear the host's events: the shown one, and a spare loading its page.
  std::vector<WebKitWebView*> listening_views() const;
  // The clock the crash-reload budget reads (the steady clock unless replaced).
  void set_reload_clock(std::function<ReloadBudget::Clock::time_point()> now) { reload_clock_ = std::move(now); }

 private:
  struct Signals;
  WebKitWebView* view() const { return frame_.shown_view(); }
  // The one way the host loads an address in place of its page: the load's script at the start
  // of the document that commits in into, then the address.
  void load(WebKitWebView* into, const PageLoad& load);
  void forget_load_script();
  void on_process_ended(WebKitWebView* view, bool by_host, const char* why);
  void on_load_committed(WebKitWebView* view);
  void on_load_finished(WebKitWebView* view);
  void on_load_failed(WebKitWebView* view);
  void on_address_changed(WebKitWebView* view);

  // The web process ended on its own (why: what became of it): the page it showed loads again
  // while the budget lasts, else the notice shows.
  void reload_after_end(const char* why);
  // Loads the page again in the shown view once the main loop has had its turn.
  void reload_after_main_loop(const std::string& uri);
  void load_again_from_notice();

  // A window hidden for the application's discard period gets a fresh web process with its
  // page loaded again, unless release_step keeps it.
  ReleaseFacts release_facts() const;
  bool app_keeps_pages() const;
  void arm_discard();
  void cancel_discard();
  void check_discard();
  void keep_or_discard(bool keep);

  // At a change of route, a web process grown over the application's renewal bound is ended
  // and the new address loaded in a fresh one (host/renewal.hpp).
  void renew_at_navigation();
  NavigationFacts navigation_facts(std::string_view from, std::string_view to, bool keep_alive);
  void renew_unless_kept(const std::string& from, const std::string& to, const RenewalAnswer& answer);
  // The spare view: started (a blank page, its process running) once a renewal is due, so the
  // renewal after it loads its address in a process already up, and shown in place of the old
  // view when that load has finished.
  void arm_spare();
  void start_spare();
  void swap_in_spare();
  void drop_spare(const char* why);

  Application& app_;
  std::string label_;
  PageFrame& frame_;
  WebKitUserContentManager* content_;  // borrowed: the window holds it
  bool closed_ = false;

  ReloadBudget reloads_;
  std::function<ReloadBudget::Clock::time_point()> reload_clock_ = ReloadBudget::Clock::now;
  std::string notice_uri_;  // the page the notice loads again

  unsigned discard_timer_ = 0;
  unsigned discard_round_ = 0;  // bumped when the window shows or goes: a check in flight is void

  std::string shown_uri_;     // the address at the last change, for the renewal
  long start_level_kib_ = 0;  // the web process's level at the first change of route
  unsigned renew_round_ = 0;  // bumped at every change of address: an answer in flight is void
  WebProcessMemory web_memory_;
  enum class SpareState { Starting, Ready, Loading };
  WebKitWebView* spare_ = nullptr;  // borrowed: the frame holds it
  SpareState spare_state_ = SpareState::Starting;
  bool spare_failed_ = false;  // its load failed
  unsigned spare_timer_ = 0;

  // The script of the load in flight, and the view whose next document takes it up.
  Owned<WebKitUserScript, unref_user_script> load_script_;
  WebKitWebView* load_view_ = nullptr;
};

}  // namespace vt::host
