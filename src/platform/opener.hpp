// Opens a file, folder or address with the desktop's default handler.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/app.hpp"
#include "core/result.hpp"

namespace vt::platform {

// Starts `xdg-open target` (found on PATH, no shell) and returns without
// waiting for it; the child is reaped in the background. The error is the
// system's message followed by " (os error N)".
Result<void> open_with_default_handler(const std::string& target);

// How long a checked open waits for the handler to fail.
inline constexpr std::chrono::seconds kHandlerCheckTime{2};

// Starts `xdg-open target` as above and waits for it to end, at most
// kHandlerCheckTime: one still running then has started the handler (xdg-open
// may run a file manager in the foreground) and counts as success; it is
// reaped in the background. Besides the system's errors: "xdg-open exited
// with status N" and "xdg-open was ended by signal N".
Result<void> open_with_default_handler_checked(const std::string& target);

// The two as an Opener; one for the whole process.
std::shared_ptr<Opener> default_opener();

}  // namespace vt::platform
