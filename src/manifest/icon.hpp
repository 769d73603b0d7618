// The application's emblem: 32x32 RGBA pixels, rows top to bottom, shared by
// the tray and the windows' default icon.
#pragma once

#include <cstddef>

namespace vt::manifest {

inline constexpr int TRAY_ICON_SIZE = 32;
inline constexpr std::size_t TRAY_ICON_BYTES = 4096;
extern const unsigned char TRAY_ICON_PIXELS[4096];

}  // namespace vt::manifest
