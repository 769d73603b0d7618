// What draws GL for the display the host runs on.
#pragma once

#include <string_view>

namespace vt::host {

// Whether an EGL device's extension list marks it as a software renderer (Mesa's llvmpipe or
// softpipe, as on machines without a GPU driver).
bool software_device(std::string_view device_extensions);

// Whether the default GDK display's EGL device is a software renderer; false when that cannot
// be told (no EGL, no device query, a display other than X11 or Wayland). Needs init_gtk().
bool software_gl_renderer();

}  // namespace vt::host
