/*
 * Drives a live GTK and WebKit view from a test by running the default GLib main context on the
 * calling thread until a condition holds. The waiting helpers come down to pump_until: an
 * asynchronous WebKit call stores its answer in heap state, and the loop runs until that state
 * says done. Page checks poll a script through run_js, so one wait can run inside another's
 * condition. Apart from that, it walks /proc for web processes, and redirects standard error and
 * the user directories for the whole process.
 */
#include "gtk_support.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <thread>

#include "core/glib_owned.hpp"
#include "files.hpp"

namespace vt::testing {

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more at the deadline. A condition may itself pump the loop, as those calling run_js do; the
// deadline is not looked at while it runs, so the wait can last longer than timeout.
bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    // Wakes the blocking iteration at least every 10 ms.
    bool fired = false;
    guint tick = g_timeout_add(
        10,
        [](gpointer f) -> gboolean {
          *static_cast<bool*>(f) = true;
          return G_SOURCE_REMOVE;
        },
        &fired);
    g_main_context_iteration(nullptr, TRUE);
    // Another source may have ended the iteration first. The tick must then go, because it points
    // at this pass's fired; once it has fired, G_SOURCE_REMOVE has already taken it out and its id
    // is no longer valid.
    if (!fired) g_source_remove(tick);
  }
  return true;
}

GtkWidget* wait_for_message_dialog(std::chrono::milliseconds timeout) {
  GtkWidget* dialog = nullptr;
  pump_until(
      [&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
          if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            dialog = GTK_WIDGET(l->data);
        // Frees only the list; the windows belong to GTK, so the returned dialog is borrowed. With
        // several visible message boxes the last in the list wins.
        g_list_free(tops);
        return dialog != nullptr;
      },
      timeout);
  return dialog;
}

std::string message_dialog_text(GtkWidget* dialog) {
  GCharPtr text;
  g_object_get(dialog, "text", text.out(), nullptr);
  return text ? text.get() : "";
}

void pump_for(std::chrono::milliseconds d) {
  auto end = std::chrono::steady_clock::now() + d;
  // The condition turns true at d, so the extra 50 ms only keep the timeout from coming first: for
  // 100 ms the condition ends the wait at about 100, ahead of the limit at 150.
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, d + std::chrono::milliseconds(50));
}

bool write_snapshot(WebKitWebView* view, const std::filesystem::path& png) {
  // Owned by the callback once the wait has given up on it.
  struct Snap {
    bool done = false;
    bool abandoned = false;
    cairo_surface_t* surface = nullptr;
  };
  auto* snap = new Snap;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* obj, GAsyncResult* res, gpointer data) {
        auto* sn = static_cast<Snap*>(data);
        sn->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(obj), res, nullptr);
        sn->done = true;
        // After a timeout nobody else holds the state, so the late callback frees both picture and
        // state. Otherwise the waiting function does. Both run on the loop's thread, so the flags
        // need no lock.
        if (sn->abandoned) {
          if (sn->surface) cairo_surface_destroy(sn->surface);
          delete sn;
        }
      },
      snap);
  if (!pump_until([&] { return snap->done; }, std::chrono::seconds(30))) {
    snap->abandoned = true;
    return false;
  }
  bool written = false;
  if (snap->surface) {
    written = cairo_surface_write_to_png(snap->surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(snap->surface);
  }
  delete snap;
  return written;
}

namespace {
struct JsWait {
  bool done = false;
  std::string json;
  std::string error;
};
}  // namespace

// The state has two owners, the callback's holder and the local st, so a script that answers after
// the timeout still writes into live memory. Exceptions, timeouts and unparsable results all come
// back as a failed Result.
Result<nlohmann::json> run_js(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout) {
  auto* w = new JsWait;
  auto* keep = new std::shared_ptr<JsWait>(w);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* holder = static_cast<std::shared_ptr<JsWait>*>(data);
        JsWait& st = **holder;
        GErrorPtr err;
        GObjectPtr<JSCValue> v(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, err.out()));
        if (!v) {
          st.error = err ? err->message : "script failed";
        } else {
          GCharPtr j(jsc_value_is_undefined(v.get()) ? nullptr : jsc_value_to_json(v.get(), 0));
          st.json = j ? j.get() : "null";
        }
        st.done = true;
        delete holder;
      },
      new std::shared_ptr<JsWait>(*keep));
  std::shared_ptr<JsWait> st = *keep;
  delete keep;
  if (!pump_until([&] { return st->done; }, timeout)) return fail("script timed out");
  if (!st->error.empty()) return fail(st->error);
  // With exceptions switched off, a parse error yields a discarded value, which the next line
  // tests.
  auto v = nlohmann::json::parse(st->json, nullptr, false);
  if (v.is_discarded()) return fail("unreadable result: " + st->json);
  return v;
}

bool wait_loaded(WebKitWebView* view, std::chrono::milliseconds timeout) {
  // A view that has never been given a page is not loading either; the address test keeps it from
  // counting as loaded.
  return pump_until([&] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr; },
                    timeout);
}

void watch_first_transition(WebKitWebView* view) {
  static constexpr const char* kWatch = R"JS(
    window.__firstTransition = 'pending';
    new MutationObserver(() => {
      const on = !!document.querySelector('[data-page-loading]');
      if (on && window.__firstTransition === 'pending') window.__firstTransition = 'showing';
      else if (!on && window.__firstTransition === 'showing') window.__firstTransition = 'done';
    }).observe(document, {childList: true, subtree: true});
  )JS";
  // Injected at document start so the observer is in place before the page's own scripts run. The
  // state only moves forward, so transitions after the first leave it at 'done'.
  WebKitUserScript* watch = webkit_user_script_new(kWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), watch);
  webkit_user_script_unref(watch);
}

bool first_render_settled(WebKitWebView* view, std::chrono::milliseconds timeout) {
  return pump_until(
      [&] {
        // React puts a property starting with __reactFiber on the elements it manages, so finding
        // one on main shows that hydration reached it.
        auto r = run_js(
            view,
            "const m = document.querySelector('main');"
            "return !!m && Object.keys(m).some(k => k.startsWith('__reactFiber')) && "
            "(window.__firstTransition === 'done' || (window.__firstTransition === 'pending' && performance.now() > 5000)) && "
            "!document.querySelector('[data-page-loading]');");
        return r.has_value() && *r == true;
      },
      timeout);
}

std::vector<int> web_process_pids() {
  // The sandbox puts a few launchers between this process and a web process; a
  // killed one lingers as a zombie until its launcher reaps it.
  std::map<int, int> parent;
  std::vector<int> web;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = vt::test::read_file(e.path() / "stat");
    // The line reads "pid (name) state ppid ...", and the name may itself hold spaces or
    // parentheses, so parsing starts after the last ')'. Skipping two characters passes the
    // parenthesis and the space.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    const int pid = std::stoi(name);
    parent[pid] = ppid;
    // The kernel cuts process names to 15 characters, hence the shortened spelling.
    if (state != "Z" && stat.find("(WebKitWebProces") != std::string::npos) web.push_back(pid);
  }
  const int self = getpid();
  std::vector<int> mine;
  for (int pid : web) {
    int p = pid;
    // Climbs from the web process towards this one: with parents 40 to 30 to 20 and 20 started
    // here, three hops reach self. The count test stops at a parent that was not listed, and the
    // limit of eight ends the climb even if entries read at different moments form a loop.
    for (int hops = 0; hops < 8 && p != self && parent.count(p); ++hops) p = parent[p];
    if (p == self) mine.push_back(pid);
  }
  return mine;
}

bool js_until(WebKitWebView* view, const std::string& expr, std::chrono::milliseconds timeout) {
  return pump_until(
      [&] {
        auto r = run_js(view, expr);
        return r.has_value() && *r == true;
      },
      timeout);
}

void record_process_ends(WebKitWebView* view, std::vector<int>* ends) {
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, int reason, gpointer ends) {
                     static_cast<std::vector<int>*>(ends)->push_back(reason);
                   }),
                   ends);
}

bool mark_page(WebKitWebView* view, std::vector<int>* pids) {
  if (!run_js(view, "window.__marked = true; return true;").has_value()) return false;
  // Exactly one process is required, so a leftover from an earlier view delays the answer until it
  // is gone.
  if (!pump_until([&] { return web_process_pids().size() == 1; }, std::chrono::seconds(30))) return false;
  *pids = web_process_pids();
  return true;
}

bool loaded_unmarked(WebKitWebView* view, const std::string& uri, const std::string& title,
                     std::chrono::milliseconds timeout) {
  return pump_until(
      [&] {
        const char* at = webkit_web_view_get_uri(view);
        // Checked first so that the script is not run in the document being left.
        if (webkit_web_view_is_loading(view) || !at || uri != at) return false;
        auto r = run_js(view, "return [document.title, typeof window.__marked];");
        return r.has_value() && *r == nlohmann::json({title, "undefined"});
      },
      timeout);
}

bool web_process_replaced(const std::vector<int>& old, std::chrono::milliseconds timeout) {
  return pump_until(
      [&] {
        // While old and new overlap the answer stays false: with old {120}, {120, 131} keeps
        // waiting and {131} ends it.
        auto now = web_process_pids();
        return now.size() == 1 && std::find(old.begin(), old.end(), now[0]) == old.end();
      },
      timeout);
}

StderrToFile::StderrToFile() : path_(make_temp_dir("host-stderr") / "stderr") {
  // Text buffered so far must leave before the descriptor changes, or it would land in the file.
  fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The duplicate does not inherit close-on-exec, so child processes write to the file too.
  dup2(fd, STDERR_FILENO);
  close(fd);
}

StderrToFile::~StderrToFile() {
  fflush(stderr);
  // Standard error is restored before the text is replayed, and the file is removed only after it
  // has been read.
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  fputs(text().c_str(), stderr);
  std::filesystem::remove_all(path_.parent_path());
}

std::string StderrToFile::text() const { return vt::test::read_file(path_); }

// Changes the environment of the whole process. GLib remembers the user directories once asked for
// them, so call this before GTK or anything else looks them up.
std::filesystem::path isolate_user_dirs(const std::string& tag) {
  auto root = vt::test::make_temp_dir(tag);
  for (const char* d : {"home", "data", "cache", "config", "runtime"}) std::filesystem::create_directories(root / d);
  // The XDG rules require the runtime directory to be accessible to its owner only.
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  return root;
}

Endpoints closed_endpoints() {
  Endpoints e;
  e.scripture = e.word_audio = e.prayer = "http://127.0.0.1:9";
  e.reciters = e.azan = "http://127.0.0.1:9";
  return e;
}

}  // namespace vt::testing
