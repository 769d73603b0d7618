/*
 * Runs the desktop host on one GTK main thread, from start-up to the end of the process. The
 * builder collects options, creates the application, queues the windows and set-up hook, then
 * enters the loop. Work from other threads reaches GTK through the main queue, while the window
 * list has its own mutex. A page message passes the origin check, parsing and the permission check
 * before it goes to a plugin operation or the invoke handler, and its answer returns to the main
 * thread. init_gtk must come first, since it records which thread that is.
 */
#include "host/application.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <strings.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/content_type.hpp"
#include "core/glib_owned.hpp"
#include "core/log.hpp"
#include "host/application_internal.hpp"
#include "host/asset_server.hpp"
#include "host/bridge.hpp"
#include "host/gl_renderer.hpp"
#include "host/tray.hpp"
#include "host/window.hpp"

namespace vt::host {

namespace {

// Until init_gtk sets it, this holds the id of no thread, so is_main_thread answers false
// everywhere.
std::thread::id g_main_thread;

std::filesystem::path user_cache_dir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored, as the XDG rules ask, and HOME is tried next. With
  // neither usable the result is an empty path, which create() replaces with a folder in the data
  // directory.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".cache";
  return {};
}

// Answers one script message exactly once, on the main thread.
struct Responder {
  // Both handles carry a reference of their own, because a command may answer long after the
  // message callback has returned.
  GObjectPtr<JSCContext> js;
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  bool answered = false;

  Responder(JSCContext* c, WebKitScriptMessageReply* r)
      : js(JSC_CONTEXT(g_object_ref(c))), reply(webkit_script_message_reply_ref(r)) {}
  void answer(const Reply& r) {
    // A later answer is dropped. The flag needs no lock because handle_message brings each answer
    // to the main thread first.
    if (answered) return;
    answered = true;
    std::string text = encode_reply(r);
    GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
    GObjectPtr<JSCValue> v(jsc_value_new_string_from_bytes(js.get(), bytes.get()));
    bytes.reset();
    webkit_script_message_reply_return_value(reply.get(), v.get());
  }
};

std::string size_json(std::pair<int, int> s) {
  return "{\"width\":" + std::to_string(s.first) + ",\"height\":" + std::to_string(s.second) + "}";
}

// An operation without a value still owes the page valid JSON, so success becomes the text null
// and failure keeps its error.
Reply null_or(const Result<void>& r) {
  if (!r) return std::unexpected(r.error());
  return std::string("null");
}

}  // namespace

Result<void> init_gtk() {
  // A repeated call succeeds at once; after a failure the flag stays false, so a later call tries
  // again.
  static bool done = false;
  if (done) return {};
  // Window class, instance and application id all name the launcher entry
  // (GTK's start-up sets the class from the program name, capitalised).
  g_set_prgname(std::string(APP_ID).c_str());
  g_set_application_name("vantorelle");
  if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialize GTK (no display available)");
  gdk_set_program_class(std::string(APP_ID).c_str());
  g_main_thread = std::this_thread::get_id();
  done = true;
  return {};
}

bool is_main_thread() { return std::this_thread::get_id() == g_main_thread; }

void end_process(int code) {
  // _exit does not flush the stdio buffers, so pending output would be lost without this.
  std::fflush(nullptr);
  _exit(code);
}

Application::Application(HostContext context, HostOptions options)
    : context_(std::move(context)), options_(std::move(options)) {}

Result<std::unique_ptr<Application>> Application::create(HostContext context, HostOptions options) {
  if (!context.assets) return fail("the application context holds no asset table");
  // opener() and notify() dereference these pointers without a test, so a missing service has to
  // be refused before an Application exists.
  if (!options.desktop.opener || !options.desktop.notifier)
    return fail("the host options hold no opener or no notifier");
  auto token = random_token();
  if (!token) return fail("cannot draw the bridge secret: " + token.error());
  std::unique_ptr<Application> app(new Application(std::move(context), std::move(options)));
  app->token_ = std::move(*token);
  const HostOptions& opts = app->options_;
  // The renderer is probed only when its answer matters. With compositing switched off, or wanted
  // even on software GL, the test stops early and software_gl_ stays false.
  app->software_gl_ = opts.accelerated_compositing && !opts.composite_on_software_gl && software_gl_renderer();

  auto server = AssetServer::start();
  // A listener that cannot start does not stop the application: asset_base_ stays empty and a
  // warning is logged.
  if (server) {
    app->asset_base_ = (*server)->base_url();
    app->asset_server_ = std::move(*server);
  } else {
    log::warn("vantorelle: the audio cache listener could not start: " + server.error());
  }

  GObjectPtr<WebKitWebsiteDataManager> data;
  // With a data directory, page storage persists there and the cache goes to the user's cache
  // directory. Without one, the web context is ephemeral and keeps nothing on disk.
  if (auto dir = resolve_data_dir()) {
    auto cache = user_cache_dir();
    std::string data_path = (*dir / "webview").string();
    std::string cache_path =
        cache.empty() ? (*dir / "webview-cache").string() : (cache / "com.vantorelle.app" / "webview").string();
    data.reset(webkit_website_data_manager_new("base-data-directory", data_path.c_str(), "base-cache-directory",
                                               cache_path.c_str(), nullptr));
  } else {
    data.reset(webkit_website_data_manager_new_ephemeral());
  }
  app->web_context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  data.reset();
  webkit_web_context_set_cache_model(app->web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(app->web_context_.get(), TRUE);

  const char* scheme = APP_SCHEME.data();
  // WebKit stores the application's bare address for this callback. It stays valid when the
  // unique_ptr is returned, since moving the pointer does not move the object.
  webkit_web_context_register_uri_scheme(
      app->web_context_.get(), scheme,
      [](WebKitURISchemeRequest* req, gpointer self) { static_cast<Application*>(self)->serve_scheme_request(req); },
      app.get(), nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(app->web_context_.get());
  // Registered as secure, the scheme's pages are not treated as insecure content; registered for
  // CORS, the scheme can be the target of cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(sec, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, scheme);

  const Icon& icon = app->context_.default_window_icon;
  if (icon.rgba && icon.width && icon.height) {
    // The pixbuf refers to the icon's pixels without copying or freeing them, so they must outlive
    // it. Rows are packed RGBA: a width of 32 gives a row stride of 128 bytes.
    GObjectPtr<GdkPixbuf> pb(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                      static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                      static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_default_icon(pb.get());
  }
  return app;
}

Application::~Application() {
  // Set before any window goes, so that window_destroyed does not take the last one for a user's
  // close and post an exit.
  tearing_down_ = true;
  std::vector<std::shared_ptr<HostWindow>> ws;
  {
    std::lock_guard<std::mutex> l(windows_mutex_);
    // window_destroyed locks the same mutex and edits the same list, so the windows are destroyed
    // from a copy with the lock released.
    ws = windows_;
  }
  for (auto& w : ws) w->destroy();
  trays_.clear();
  web_context_.reset();
}

// --- App ---------------------------------------------------------------------

void Application::exit(int code) {
  // Posting lets any thread ask for the exit, while exit_code_ and the loop are touched on the
  // main thread alone.
  post_main([this, code] { carry_out_exit(code); });
}

void Application::carry_out_exit(int code) {
  // The first code wins: exit(3) followed by exit(0) ends with 3. If the loop is not running yet,
  // the stored code makes run_loop return without starting it.
  if (exit_code_) return;
  exit_code_ = code;
  if (loop_running_) gtk_main_quit();
}

void Application::emit(std::string_view event, std::string payload_json) {
  // The script is built now, on the caller's thread, but the windows are listed when the task
  // runs. A window created in between therefore gets the event too.
  post_main([this, script = event_script(event, payload_json)] {
    for (auto& w : windows()) w->run_page_script(script);
  });
}

std::shared_ptr<WindowHandle> Application::get_window(std::string_view label) { return window(label); }

void Application::spawn(std::function<void()> fn) {
  try {
    // The catch covers only a failure to start the thread. An exception leaving fn would end the
    // program through std::terminate, so fn has to handle its own.
    std::thread(std::move(fn)).detach();
  } catch (const std::system_error& e) {
    log::error(std::string("failed to spawn a task: ") + e.what());
    end_process(101);
  }
}

void Application::post_main(std::function<void()> fn) { queue_.post(std::move(fn)); }

void Application::notify(std::string title, std::string body) {
  // Without the plugin registered, the notification is dropped silently.
  if (!has_plugin(Plugin::Notification)) return;
  options_.desktop.notifier->notify(std::move(title), std::move(body));
}

std::optional<std::filesystem::path> Application::data_dir() { return resolve_data_dir(); }

const Endpoints& Application::endpoints() { return options_.endpoints; }

// --- windows -----------------------------------------------------------------

Result<void> Application::create_start_windows() {
  for (const auto& s : context_.windows) {
    if (!s.create) continue;
    // The first failure ends the loop and leaves the windows already created in place; run() then
    // ends the process.
    auto w = create_window(s);
    if (!w) return std::unexpected(w.error());
  }
  return {};
}

Result<std::shared_ptr<HostWindow>> Application::create_window(const WindowSettings& settings) {
  // Labels are the look-up key, so a duplicate is refused. window() takes the mutex itself, which
  // is why the lock below comes only after this call.
  if (window(settings.label)) return fail("a window labelled `" + settings.label + "` already exists");
  auto w = HostWindow::create(*this, settings);
  std::lock_guard<std::mutex> l(windows_mutex_);
  windows_.push_back(w);
  return w;
}

std::shared_ptr<HostWindow> Application::window(std::string_view label) {
  std::lock_guard<std::mutex> l(windows_mutex_);
  for (auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

std::vector<std::shared_ptr<HostWindow>> Application::windows() {
  std::lock_guard<std::mutex> l(windows_mutex_);
  // Callers get a copy that shares ownership, so they can run scripts or close windows while the
  // list changes.
  return windows_;
}

void Application::window_destroyed(HostWindow& window) {
  bool last = false;
  {
    std::lock_guard<std::mutex> l(windows_mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
    last = windows_.empty();
  }
  // Closing the last window ends the application.
  if (last && !tearing_down_) exit(0);
}

int Application::run_loop() {
  if (!exit_code_) {
    // Set before gtk_main, because queued tasks run inside it and carry_out_exit must see that
    // there is a loop to quit.
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  return exit_code_.value_or(0);
}

void Application::keep_tray(std::shared_ptr<TrayIcon> tray) { trays_.push_back(std::move(tray)); }

std::shared_ptr<TrayIcon> Application::tray_by_id(std::string_view id) {
  for (auto& t : trays_)
    if (t->id() == id) return t;
  return nullptr;
}

bool Application::has_plugin(Plugin p) const {
  for (Plugin q : options_.plugins)
    if (q == p) return true;
  return false;
}

// --- the application scheme ----------------------------------------------------

void Application::serve_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto* r = new SchemeResponse(context_.assets->serve(uri ? uri : ""));
  // The bytes point into r's body without a copy, and their free function deletes the whole
  // response with the last reference. The local reference in body also keeps r->headers readable
  // until this function returns.
  GBytesPtr body(g_bytes_new_with_free_func(
      r->body.data(), r->body.size(), [](gpointer p) { delete static_cast<SchemeResponse*>(p); }, r));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectPtr<WebKitURISchemeResponse> resp(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(resp.get(), static_cast<guint>(r->status), nullptr);
  // The type goes into the headers as well: without it there, fetch() and the
  // page framework's client navigation see no Content-Type. The response takes
  // the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // Header names ignore case, so "content-type" must match as well.
    if (strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(resp.get(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(resp.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, resp.get());
}

// --- the page bridge -------------------------------------------------------------

void Application::handle_message(HostWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  // Shared by every copy of respond, so a command may keep one and answer later from any thread,
  // and the answered flag still holds for all of them.
  auto responder = std::make_shared<Responder>(jsc_value_get_context(value), reply);
  auto respond = [this, responder](Reply r) {
    if (is_main_thread()) {
      responder->answer(r);
    } else {
      post_main([responder, r = std::move(r)] { responder->answer(r); });
    }
  };

  // Only the app's own page, which alone knows this run's secret, is heard.
  const char* uri = window.web_view() ? webkit_web_view_get_uri(window.web_view()) : nullptr;
  // A view that is absent or has no address yields a null uri and is refused like a foreign page,
  // before the message text is read.
  if (!jsc_value_is_string(value) || !uri || !is_app_origin(uri)) {
    respond(fail(std::string(UNTRUSTED_CALL)));
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  auto msg = parse_message(text ? text.get() : "", token_);
  text.reset();
  if (!msg) {
    respond(std::unexpected(msg.error()));
    return;
  }

  const std::string& name = msg->cmd;
  // A name that begins with "plugin:" but does not split is refused here, so it can never reach
  // the invoke handler as a bare command.
  if (auto plugin = split_plugin_name(name); plugin || name.starts_with("plugin:")) {
    if (!plugin || !admitted(name, window.label())) {
      respond(fail(name + " not allowed"));
      return;
    }
    handle_plugin(window, plugin->plugin, plugin->op, std::move(msg->args), respond);
    return;
  }

  if (!admitted(name, window.label())) {
    respond(fail(name + " not allowed"));
    return;
  }
  // The call gets a share in the window, so it can outlast this callback. A handler that returns
  // true has taken over the duty to answer; false, or no handler, is answered here as not found.
  Call call{name, std::move(msg->args), window.shared_from_this(), respond};
  if (!options_.invoke_handler || !options_.invoke_handler(*this, std::move(call))) respond(fail(not_found_text(name)));
}

// One plugin operation a page may call as "plugin:<plugin>|<op>".
struct PluginOp {
  std::string_view plugin;
  std::string_view op;
  std::optional<Plugin> needs;  // answers only when the application registered it
  // A plain function pointer, which captureless lambdas convert to, lets the whole table be
  // constexpr.
  void (*run)(Application& app, HostWindow& window, nlohmann::json args, const std::function<void(Reply)>& respond);
};

namespace {

using Respond = const std::function<void(Reply)>&;

void listen(Application& app, HostWindow& window, nlohmann::json args, Respond respond) {
  Invocation inv(app, "listen", std::move(args), window.shared_from_this());
  auto ev = inv.text("event");
  if (!ev) return respond(std::unexpected(ev.error()));
  // Numbers start at 1 and rise by one for the whole application, so listeners in two windows
  // never share an id.
  const std::uint64_t id = ApplicationInternal::take_listener_id(app);
  respond(std::to_string(id));
  // The state the event reports, as it stands, reaches the new listener alone, after
  // the answer that registers it (the page hears both in order).
  if (const auto& activity = app.context().activity)
    if (auto payload = activity->standing_event(app, *ev))
      window.run_page_script(listener_event_script(id, *ev, *payload));
}

void unlisten(Application& app, HostWindow& window, nlohmann::json args, Respond respond) {
  Invocation inv(app, "unlisten", std::move(args), window.shared_from_this());
  auto ev = inv.text("event");
  if (!ev) return respond(std::unexpected(ev.error()));
  // The application holds no list of listeners, so after checking the argument there is nothing to
  // remove on this side.
  respond(std::string("null"));
}

void open(Application& app, HostWindow& window, nlohmann::json args, Respond respond) {
  // Read before args is moved into the Invocation below. A "with" of null counts as absent, and so
  // does any args that is not an object.
  const bool has_with = args.is_object() && args.contains("with") && !args["with"].is_null();
  Invocation inv(app, "open", std::move(args), window.shared_from_this());
  auto path = inv.text("path");
  if (!path) return respond(std::unexpected(path.error()));
  // Being admitted to call the operation is not enough: the address itself must pass a second
  // permission check.
  if (!app.open_allowed(*path, has_with)) return respond(fail("not allowed to open \"" + *path + "\""));
  respond(null_or(app.opener().open(*path)));
}

void toggle_maximize(Application&, HostWindow& window, nlohmann::json, Respond respond) {
  respond(null_or(window.toggle_maximize()));
}

// Rows are matched on the exact plugin and operation. To add an operation, add a row whose
// function calls respond on each path, or the page waits without an answer.
constexpr PluginOp kPluginOps[] = {
    {"window", "minimize", std::nullopt,
     [](Application&, HostWindow& w, nlohmann::json, Respond respond) { respond(null_or(w.minimize())); }},
    {"window", "toggle_maximize", std::nullopt, toggle_maximize},
    {"window", "internal_toggle_maximize", std::nullopt, toggle_maximize},
    {"window", "is_maximized", std::nullopt,
     [](Application&, HostWindow& w, nlohmann::json, Respond respond) {
       auto m = w.is_maximized();
       respond(m ? Reply(std::string(*m ? "true" : "false")) : Reply(std::unexpected(m.error())));
     }},
    {"window", "start_dragging", std::nullopt,
     [](Application&, HostWindow& w, nlohmann::json, Respond respond) { respond(null_or(w.start_dragging())); }},
    {"window", "inner_size", std::nullopt,
     [](Application&, HostWindow& w, nlohmann::json, Respond respond) {
       auto s = w.inner_size();
       respond(s ? Reply(size_json(*s)) : Reply(std::unexpected(s.error())));
     }},
    {"window", "close", std::nullopt,
     [](Application&, HostWindow& w, nlohmann::json, Respond respond) {
       // The reply goes first; the window may be gone before it is read.
       respond(std::string("null"));
       (void)w.close();
     }},
    {"event", "listen", std::nullopt, listen},
    {"event", "unlisten", std::nullopt, unlisten},
    {"shell", "open", Plugin::Shell, open},
};

}  // namespace

void Application::handle_plugin(HostWindow& window, std::string_view plugin, std::string_view op, nlohmann::json args,
                                std::function<void(Reply)> respond) {
  for (const PluginOp& row : kPluginOps) {
    if (row.plugin != plugin || row.op != op) continue;
    // An operation whose plugin was not registered leaves the loop and gets the same answer as one
    // that does not exist.
    if (row.needs && !has_plugin(*row.needs)) break;
    return row.run(*this, window, std::move(args), respond);
  }
  respond(fail("plugin operation " + std::string(plugin) + "|" + std::string(op) + " is not available"));
}

bool Application::admitted(std::string_view name, std::string_view window_label) const {
  // A context without a permission check refuses everything.
  return context_.permissions && context_.permissions->admit(name, window_label);
}

bool Application::open_allowed(std::string_view path, bool has_with) const {
  return context_.permissions && context_.permissions->open_allowed(path, has_with);
}

// --- the builder -------------------------------------------------------------------

Builder& Builder::plugin(Plugin p) {
  // Registering a plugin twice changes nothing, since has_plugin only looks for a match. The
  // setters just store their values; nothing takes effect until run().
  options_.plugins.push_back(p);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  options_.invoke_handler = std::move(handler);
  return *this;
}

Builder& Builder::endpoints(Endpoints endpoints) {
  options_.endpoints = std::move(endpoints);
  return *this;
}

Builder& Builder::desktop(DesktopServices services) {
  options_.desktop = std::move(services);
  return *this;
}

Builder& Builder::accelerated_compositing(bool on) {
  options_.accelerated_compositing = on;
  return *this;
}

Builder& Builder::composite_on_software_gl(bool on) {
  options_.composite_on_software_gl = on;
  return *this;
}

Builder& Builder::discard_hidden_after(std::chrono::seconds after) {
  options_.discard_hidden_after = after;
  return *this;
}

Builder& Builder::renew_web_process_over(double ratio) {
  options_.renew_web_process_over = ratio;
  return *this;
}

Err Builder::run(HostContext context) {
  if (auto g = init_gtk(); !g) return std::unexpected(g.error());
  // Options and hook are moved out of the builder, so one builder serves a single run.
  auto created = Application::create(std::move(context), std::move(options_));
  if (!created) return std::unexpected(created.error());
  Application& app = **created;

  // When the loop starts: the manifest's windows, then the set-up hook, before
  // any message from a page is handled.
  app.post_main([&app, hook = std::move(setup_)] {
    // The loop is already running here, so a failure can no longer be returned from run(); it is
    // logged and the process ends with 101.
    if (auto w = app.create_start_windows(); !w) {
      log::error("error while running application: " + w.error());
      end_process(101);
    }
    if (hook) {
      if (auto r = hook(app); !r) {
        log::error("Failed to setup app: " + r.error());
        end_process(101);
      }
    }
  });
  int code = app.run_loop();
  // This does not return, so the Application is never destroyed on this path and its destructor
  // does not run.
  end_process(code);
}

}  // namespace vt::host
