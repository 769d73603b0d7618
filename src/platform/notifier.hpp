// Desktop notifications through the session's notification server
// (freedesktop notifications). Free of any toolkit.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/app.hpp"

namespace vt::platform {

// Queues one notification and returns at once; a background worker delivers
// it, so a slow or missing notification server holds up nobody. A failure to
// deliver is dropped.
void notify_async(std::string title, std::string body);

// The body as a server that reads markup must receive it to show the text
// itself: &, < and > escaped.
std::string escape_body_markup(std::string_view body);

// notify_async as a Notifier; one for the whole process.
std::shared_ptr<Notifier> desktop_notifier();

}  // namespace vt::platform
