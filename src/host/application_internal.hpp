// The host's own way into an Application: what its windows and plugins call and
// nobody outside src/host/ does.
#pragma once

#include <cstdint>

#include "host/application.hpp"

namespace vt::host {

struct ApplicationInternal {
  // A script message of the window's page, answered through reply.
  static void handle_message(Application& app, HostWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
    app.handle_message(window, value, reply);
  }
  // The window's toplevel is gone.
  static void window_destroyed(Application& app, HostWindow& window) { app.window_destroyed(window); }
  // A new id for a page's event listener.
  static std::uint64_t take_listener_id(Application& app) { return app.take_listener_id(); }
};

}  // namespace vt::host
