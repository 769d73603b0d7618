// The application's start-up around a tiny front end whose page acts on its
// own, for the process tests: fixture-app <scenario>.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/invoke.hpp"
#include "fixture_assets.hpp"
#include "host/application.hpp"
#include "host/tray.hpp"
#include "manifest/context.hpp"
#include "platform/desktop.hpp"
#include "shell/app_run.hpp"
#include "shell/dispatch.hpp"

namespace {

std::string page(const std::string& script) {
  return "<!doctype html><html><head><title>fixture</title></head><body><script>"
         "const bridge = window.__vantorelle;" +
         script + "</script></body></html>";
}

std::string script_for(const std::string& scenario) {
  if (scenario == "quit") return "bridge.invoke('quit_app');";
  if (scenario == "close") return "bridge.window.close();";
  if (scenario == "store")
    return "localStorage.setItem('kept', 'from-the-first-run');"
           "bridge.invoke('quit_app');";
  if (scenario == "recall")
    return "bridge.invoke('save_settings', {settings: {city: localStorage.getItem('kept') || 'nothing kept'}})"
           ".then(() => bridge.invoke('quit_app'), (e) => { console.error(e); bridge.invoke('quit_app'); });";
  return "";  // the page does nothing
}

vt::Endpoints loopback() {
  vt::Endpoints e;
  e.scripture = e.word_audio = e.prayer = "http://127.0.0.1:9";
  e.reciters = e.azan = "http://127.0.0.1:9";
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  static vt::testing::FixtureAssets assets({{"/index.html", page(script_for(scenario))}});

  if (scenario == "tray-quit") {
    // The real set-up hook, then the tray's "Quit" as a user would choose it.
    vt::host::Builder builder;
    builder.desktop(vt::platform::desktop_services());
    builder.plugin(vt::host::Plugin::Shell).plugin(vt::host::Plugin::Notification);
    builder.setup([](vt::host::Application& app) -> vt::Result<void> {
      auto r = vt::shell::setup_hook(app);
      if (!r) return r;
      app.post_main([&app] {
        auto tray = app.tray_by_id("vantorelle");
        for (const auto& it : tray->menu()->items())
          if (it.id() == "quit") gtk_menu_item_activate(GTK_MENU_ITEM(it.widget()));
      });
      return {};
    });
    builder.invoke_handler([](vt::App& app, vt::Call call) { return vt::shell::invoke_handler(app, std::move(call)); });
    builder.endpoints(loopback());
    auto ctx = vt::manifest::build_context(assets.table());
    if (!ctx) return 2;
    vt::Err e = builder.run(vt::manifest::host_context(std::move(*ctx)));
    std::fprintf(stderr, "error while running application: %s\n", e.error().c_str());
    return 101;
  }

  if (scenario == "no-room-for-context") {
    // Leave the address space a little room, but not the context thread's
    // 8 MiB stack.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 4 * 1024 * 1024;
    rlimit r{limit, limit};
    if (pages <= 0 || setrlimit(RLIMIT_AS, &r) != 0) return 3;
  }

  vt::shell::app_run({&assets.table(), loopback()});
  return 0;
}
