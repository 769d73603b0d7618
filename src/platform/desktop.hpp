// The desktop's default opener and notifications together, as the
// application runs with them.
#pragma once

#include "core/app.hpp"

namespace vt::platform {

DesktopServices desktop_services();

}  // namespace vt::platform
