// The desktop host: the GTK main loop, the application's windows with their
// web views, the application scheme, the page bridge and the plugins. It knows
// no command and no application state: calls go to the invoke handler, the
// pages and the permission check come from the HostContext.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/glib_owned.hpp"
#include "core/invoke.hpp"
#include "host/context.hpp"
#include "host/main_queue.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace vt::host {

class HostWindow;
class TrayIcon;
class AssetServer;

// Plugins the application registers; their operations answer only when registered.
enum class Plugin { Shell, Notification };

class Application;
using SetupHook = std::function<Result<void>(Application&)>;
// Takes a bare command name (true) or leaves it (false: refused as not found).
using InvokeHandler = std::function<bool(App&, Call)>;

struct HostOptions {
  std::vector<Plugin> plugins;
  InvokeHandler invoke_handler;
  Endpoints endpoints;      // the service addresses App::endpoints() answers
  DesktopServices desktop;  // behind App::opener() and App::notify(); both required
  // Whether the web views composite their layers apart (WebKit's accelerated compositing).
  // Off, a view paints its page into one surface: with software GL its web process keeps
  // about half the resident memory, and scrolls with fewer frames (bench/soak/RESULTS.md).
  bool accelerated_compositing = true;
  // Whether they do so also when the display's GL renderer is a software one. There the
  // compositing thread takes its web process down now and then inside the rasteriser
  // (bench/soak/RESULTS.md, the crash loop), so by default those views paint without it.
  bool composite_on_software_gl = false;
  // How long a window stays hidden before its web process is ended and its page loaded
  // again, unless the page plays audio or marks its root element data-keep-alive, or the
  // context's activity keeps the pages (release_step); 0 never.
  // WebKit keeps what each navigation leaves behind until its process ends.
  std::chrono::seconds discard_hidden_after{0};
  // A shown window's web process is renewed at a change of route once its resident memory
  // is over this many times its level after start-up, unless the page plays audio or marks
  // its root element data-keep-alive (host/renewal.hpp): the first such change starts a spare
  // view, a later one loads its address there; 0 never.
  double renew_web_process_over = 0;
  // Called with every web view a window makes, before its first load (benches and tests
  // that follow a window's views across renewals).
  std::function<void(WebKitWebView*)> view_created;
};

// Initialises GTK once for the process, on the thread that becomes the main
// thread; fails without a display.
Result<void> init_gtk();
// Whether the caller runs on the thread that initialised GTK.
bool is_main_thread();

// Writes what is buffered and ends the process with code, without running
// static destructors while detached threads may still be working.
[[noreturn]] void end_process(int code);

class Application final : public App {
 public:
  // Needs init_gtk(). Builds the web context (persistent data under the data
  // directory, document-viewer cache model, web-process sandbox), registers the
  // application scheme and starts the loopback asset listener.
  static Result<std::unique_ptr<Application>> create(HostContext context, HostOptions options);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // App. Everything but the window operations may be called from any thread.
  void exit(int code) override;
  void emit(std::string_view event, std::string payload_json) override;
  std::shared_ptr<WindowHandle> get_window(std::string_view label) override;
  void spawn(std::function<void()> fn) override;
  void post_main(std::function<void()> fn) override;
  void notify(std::string title, std::string body) override;
  Opener& opener() override { return *options_.desktop.opener; }
  std::optional<std::filesystem::path> data_dir() override;
  const Endpoints& endpoints() override;

  // Main thread from here on.

  // Creates every window of the manifest marked for creation, in order.
  Result<void> create_start_windows();
  Result<std::shared_ptr<HostWindow>> create_window(const WindowSettings& settings);
  std::shared_ptr<HostWindow> window(std::string_view label);
  std::vector<std::shared_ptr<HostWindow>> windows();

  // Runs the main loop until exit() is carried out; returns the exit code.
  int run_loop();
  // The code exit() asked for, once the loop has carried it out.
  std::optional<int> exit_code() const { return exit_code_; }

  // The tray icons the application keeps for its whole life.
  void keep_tray(std::shared_ptr<TrayIcon> tray);
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id);

  const HostContext& context() const { return context_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  bool has_plugin(Plugin p) const;
  // The loopback asset listener's base address ("" when it could not start).
  const std::string& asset_base() const { return asset_base_; }
  // Whether the web views composite: as the options ask, unless the GL renderer is a software one.
  bool accelerated_compositing() const { return options_.accelerated_compositing && !software_gl_; }
  std::chrono::seconds discard_hidden_after() const { return options_.discard_hidden_after; }
  double renew_web_process_over() const { return options_.renew_web_process_over; }
  const std::function<void(WebKitWebView*)>& view_created() const { return options_.view_created; }
  const std::string& bridge_token() const { return token_; }

  // Whether the permission check admits a call of name from the window.
  bool admitted(std::string_view name, std::string_view window_label) const;
  // Whether the shell plugin may open the address.
  bool open_allowed(std::string_view path, bool has_with) const;

  void* find_state(std::type_index type) override { return states_.find(type); }
  void register_state(std::type_index type, std::shared_ptr<void> state) override {
    states_.add(type, std::move(state));
  }

 private:
  // The windows' and the plugins' way in (host/application_internal.hpp).
  friend struct ApplicationInternal;

  Application(HostContext context, HostOptions options);
  std::uint64_t take_listener_id() { return next_listener_id_++; }
  // From the windows and the application scheme.
  void handle_message(HostWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
  void window_destroyed(HostWindow& window);
  void serve_scheme_request(WebKitURISchemeRequest* request);
  void handle_plugin(HostWindow& window, std::string_view plugin, std::string_view op, nlohmann::json args,
                     std::function<void(Reply)> respond);
  void carry_out_exit(int code);

  HostContext context_;
  HostOptions options_;
  std::string token_;
  std::string asset_base_;
  std::unique_ptr<AssetServer> asset_server_;
  GObjectPtr<WebKitWebContext> web_context_;
  MainQueue queue_;

  StateRegistry states_;

  std::mutex windows_mutex_;
  std::vector<std::shared_ptr<HostWindow>> windows_;
  std::vector<std::shared_ptr<TrayIcon>> trays_;

  std::optional<int> exit_code_;
  bool software_gl_ = false;  // the display's GL renderer is a software one, and that counts
  bool loop_running_ = false;
  bool tearing_down_ = false;
  std::uint64_t next_listener_id_ = 1;
};

// The framework's application builder.
class Builder {
 public:
  Builder& plugin(Plugin p);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& endpoints(Endpoints endpoints);
  Builder& desktop(DesktopServices services);
  Builder& accelerated_compositing(bool on);
  Builder& composite_on_software_gl(bool on);
  Builder& discard_hidden_after(std::chrono::seconds after);
  Builder& renew_web_process_over(double ratio);
  // Runs the application with the context: creates the manifest's windows when
  // the loop starts, then runs the set-up hook ("Failed to setup app: " and exit
  // code 101 when it fails), then the loop. The process ends with the code given
  // to App::exit; this returns only when the host cannot start, with the reason.
  Err run(HostContext context);

 private:
  HostOptions options_;
  SetupHook setup_;
};

}  // namespace vt::host
