// Opens a file, folder or address with the desktop's default handler.
#pragma once

#include <string>

#include "core/result.hpp"

namespace vt::host {

// Starts `xdg-open target` (found on PATH, no shell) and returns without
// waiting for it; the child is reaped in the background. The error is the
// system's message followed by " (os error N)".
Result<void> open_with_default_handler(const std::string& target);

}  // namespace vt::host
