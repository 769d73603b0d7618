// The start-up of the application: the builder, the context built on a thread of its own, the
// event loop and the set-up hook it runs (declared in app_run.hpp).
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "core/invoke.hpp"
#include "core/log.hpp"
#include "core/text_util.hpp"
#include "manifest/context.hpp"
#include "manifest/icon.hpp"
#include "platform/desktop.hpp"
#include "prayer/scheduler.hpp"
#include "shell/activity.hpp"
#include "shell/app_run.hpp"
#include "shell/dispatch.hpp"
#include "shell/setup_state.hpp"
#include "shell/tray.hpp"

namespace vt::shell {

namespace {

constexpr std::size_t CONTEXT_STACK = 8388608;  // 8 MiB
// A window hidden this long gets a fresh web process (see HostOptions).
constexpr std::chrono::seconds DISCARD_HIDDEN_AFTER = std::chrono::minutes(10);

struct ContextJob {
  const manifest::AssetTable* assets;
  std::unique_ptr<manifest::AppContext> context;  // set when the build succeeded
  std::string error;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    auto ctx = manifest::context_wrapper(*job->assets);
    if (ctx) job->context = std::make_unique<manifest::AppContext>(std::move(*ctx));
    else job->error = ctx.error();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
manifest::AppContext build_context_on_thread(const manifest::AssetTable& assets) {
  ContextJob job{&assets, nullptr, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, CONTEXT_STACK);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    log::error("unable to create thread with 8MiB stack: " + os_error_text(rc));
    host::end_process(101);
  }
  pthread_setname_np(thread, "create-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    log::error("the generated application context failed during creation: " + job.error);
    host::end_process(101);
  }
  return std::move(*job.context);
}

}  // namespace

Result<void> setup_hook(host::Application& app) {
  // Settings, then the audio thread, both registered; the scheduler finds them.
  init_app_state(app);
  app.spawn([&app] { prayer::run_prayer_scheduler(app); });

  auto quit = host::MenuItem::create("quit", "Quit", true);
  if (!quit) return std::unexpected(quit.error());
  auto show = host::MenuItem::create("show", "Show/Hide", true);
  if (!show) return std::unexpected(show.error());
  auto menu = host::Menu::create({*show, *quit});
  if (!menu) return std::unexpected(menu.error());

  host::TrayIcon::Builder tray;
  tray.rgba = manifest::TRAY_ICON_PIXELS;
  tray.width = manifest::TRAY_ICON_SIZE;
  tray.height = manifest::TRAY_ICON_SIZE;
  tray.tooltip = "vantorelle";
  tray.menu = std::move(*menu);
  tray.on_menu_event = [](host::Application& a, const host::MenuEvent& e) { on_tray_menu_event(a, e); };
  tray.on_icon_event = on_tray_icon_event;
  // Status-notifier hosts report no plain clicks on the icon: a middle click
  // activates "Show/Hide" instead.
  tray.secondary_activate = "show";
  auto icon = tray.build(app);
  if (!icon) return std::unexpected(icon.error());
  app.keep_tray(std::move(*icon));
  return {};
}

void app_run(const RunOptions& options) {
  host::Builder builder;
  builder.desktop(platform::desktop_services());
  builder.plugin(host::Plugin::Shell);
  builder.plugin(host::Plugin::Notification);
  builder.setup(setup_hook);
  builder.invoke_handler([](App& app, Call call) { return invoke_handler(app, std::move(call)); });
  builder.discard_hidden_after(DISCARD_HIDDEN_AFTER);
  builder.renew_web_process_over(RENEW_WEB_PROCESS_OVER);
  if (options.endpoints) builder.endpoints(*options.endpoints);

  const manifest::AssetTable assets = *options.assets;
  manifest::AppContext context = build_context_on_thread(assets);

  Err e = builder.run(app_host_context(std::move(context)));
  log::error("error while running application: " + e.error());
  host::end_process(101);
}

}  // namespace vt::shell
