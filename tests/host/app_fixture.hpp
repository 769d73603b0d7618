// The application's host as the display tests start it, once per test program: the desktop's
// opener and notifier, the real command table unless a test names its own, and the start
// windows created. The application lives until the process ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "fixture_assets.hpp"
#include "gtk_support.hpp"
#include "host/application.hpp"
#include "host/window.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "shell/dispatch.hpp"

namespace vt::testing {

// The options every test's host starts from.
inline host::HostOptions test_host_options() {
  host::HostOptions opts;
  opts.desktop = platform::desktop_services();
  opts.invoke_handler = shell::invoke_handler;
  return opts;
}

// Creates the application on context, with activity in place of the context's own when given,
// and its start windows.
inline Result<std::unique_ptr<host::Application>> start_test_app(host::HostContext context, host::HostOptions opts,
                                                                 std::unique_ptr<host::Activity> activity = {}) {
  if (activity) context.activity = std::move(activity);
  auto app = host::Application::create(std::move(context), std::move(opts));
  if (!app) return fail(app.error());
  if (auto w = (*app)->create_start_windows(); !w) return fail(w.error());
  return std::move(*app);
}

// An application on a few pages of a test's own, in user directories of its own.
struct PagesApp {
  std::filesystem::path root;  // the user directories
  std::unique_ptr<FixtureAssets> assets;
  std::unique_ptr<host::Application> app;  // null when it could not start (a test failure)
};

// Isolates the user directories (under tag), initialises GTK and starts the application on pages.
inline PagesApp start_pages_app(const std::string& tag, const std::map<std::string, std::string>& pages,
                                host::HostOptions opts = test_host_options(),
                                std::unique_ptr<host::Activity> activity = {}) {
  PagesApp a;
  a.root = isolate_user_dirs(tag);
  if (auto g = host::init_gtk(); !g) {
    ADD_FAILURE() << g.error();
    return a;
  }
  a.assets = std::make_unique<FixtureAssets>(pages);
  auto ctx = manifest::build_context(a.assets->table());
  if (!ctx) {
    ADD_FAILURE() << ctx.error();
    return a;
  }
  auto app = start_test_app(manifest::host_context(std::move(*ctx)), std::move(opts), std::move(activity));
  if (!app) {
    ADD_FAILURE() << app.error();
    return a;
  }
  a.app = std::move(*app);
  return a;
}

// A test on the main window of a PagesApp: win and view once find_main_window has passed.
class MainWindowTest : public ::testing::Test {
 protected:
  void find_main_window(const PagesApp& a) {
    ASSERT_TRUE(a.app);
    win = a.app->window("main");
    ASSERT_TRUE(win);
    view = win->web_view();
  }

  std::shared_ptr<host::HostWindow> win;
  WebKitWebView* view = nullptr;
};

// A way a page holds on to its web process (its root marked, or a recording playing), and how
// it lets go: the cases of the tests of when the host ends a page's process.
struct PageHold {
  const char* name;
  const char* hold;
  const char* release;
  bool playing;  // holding plays audio
};

inline void PrintTo(const PageHold& h, std::ostream* os) { *os << h.name; }

inline std::vector<PageHold> page_holds() {
  return {PageHold{"KeepAliveAttribute", "document.documentElement.setAttribute('data-keep-alive', '');",
                   "document.documentElement.removeAttribute('data-keep-alive');", false},
          PageHold{"PlayingAudio", "await a.play();", "document.getElementById('a').pause();", true}};
}

inline std::string page_hold_name(const ::testing::TestParamInfo<PageHold>& i) { return i.param.name; }

// The script that gives the page's <audio id="a"> the recording at file and then holds as h does.
inline std::string page_hold_script(const std::filesystem::path& file, const PageHold& h) {
  return "const a = document.getElementById('a'); a.src = window.__vantorelle.convertFileSrc(" +
         nlohmann::json(file.string()).dump() + ");" + h.hold + " return true;";
}

}  // namespace vt::testing
