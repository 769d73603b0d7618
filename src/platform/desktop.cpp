/*
 * Bundles the process-wide opener and notifier into one value.
 */
#include "platform/desktop.hpp"

#include "platform/notifier.hpp"
#include "platform/opener.hpp"

namespace vt::platform {

// Repeated calls share both objects.
DesktopServices desktop_services() { return {default_opener(), desktop_notifier()}; }

}  // namespace vt::platform
