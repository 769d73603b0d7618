// Helpers for tests that drive the real GTK loop and web views.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/endpoints.hpp"
#include "core/result.hpp"
#include "temp_env.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace vt::testing {

// Runs the default main context until pred() holds or timeout passes;
// answers pred()'s last value.
bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
// Runs the loop for a while.
void pump_for(std::chrono::milliseconds d);

// Runs body as an async function in the page's main world and answers its
// value as JSON (undefined as null), or the script's exception text.
Result<nlohmann::json> run_js(WebKitWebView* view, const std::string& body,
                              std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Writes what the view shows (its visible region) as a PNG file; false when no picture came.
bool write_snapshot(WebKitWebView* view, const std::filesystem::path& png);

// Runs the loop until a message box is shown; answers it, or null after timeout.
GtkWidget* wait_for_message_dialog(std::chrono::milliseconds timeout);
// The main text of a message box.
std::string message_dialog_text(GtkWidget* dialog);

// Waits until the view has finished loading its current page.
// A fresh web process may take long to start on a loaded machine.
bool wait_loaded(WebKitWebView* view, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Records, from the first script of every later document in the view, the page transition
// the front end's first render starts once it has hydrated (window.__firstTransition:
// 'pending', 'showing', 'done'). Call before the document to be watched is loaded.
void watch_first_transition(WebKitWebView* view);
// Waits until React has taken over the document and that first transition has come and gone,
// so a click reaches the page that stays. On a busy machine the transition's timer may end
// before its spinner was ever drawn: none within 5 s of the document's start counts too.
bool first_render_settled(WebKitWebView* view, std::chrono::milliseconds timeout = std::chrono::seconds(45));

// The live web processes this process started (through the sandbox), by their pids here.
std::vector<int> web_process_pids();

// Runs the loop until the script expr answers true in the view; answers whether it did.
bool js_until(WebKitWebView* view, const std::string& expr, std::chrono::milliseconds timeout);

// Appends the reason of every end of the view's web process to ends (the handler's data: disconnect
// it by ends before ends goes).
void record_process_ends(WebKitWebView* view, std::vector<int>* ends);

// Marks the view's document (window.__marked) and notes its web process, the only one, in pids.
bool mark_page(WebKitWebView* view, std::vector<int>* pids);
// Waits until the view has loaded uri, in a document titled title that mark_page has not marked.
bool loaded_unmarked(WebKitWebView* view, const std::string& uri, const std::string& title,
                     std::chrono::milliseconds timeout);

// Waits until one web process lives and it is none of old.
bool web_process_replaced(const std::vector<int>& old, std::chrono::milliseconds timeout);

// What the process writes to standard error while it lives (into a file: web
// processes started meanwhile write there too, and nothing blocks on it); written
// on to the real standard error at the end.
class StderrToFile {
 public:
  StderrToFile();
  ~StderrToFile();
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;
  std::string text() const;

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

// A fresh directory under the system's temporary directory.
using vt::test::make_temp_dir;

// Points HOME and the XDG directories at a fresh temporary tree; answers its root.
std::filesystem::path isolate_user_dirs(const std::string& tag);

// Every service address on a closed loopback port: commands fail without leaving the machine.
Endpoints closed_endpoints();

}  // namespace vt::testing
