// Replaces a file's whole contents through a temporary file in the same
// directory, so a failed or interrupted write never leaves a half-written file.
// A symbolic link stays in place: the file at the end of its chain is replaced
// (created when the link dangles), through a temporary file beside that file.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace vt::platform {

// The error is the system's text for the failing step (os_error_text).
Result<void> replace_file(const std::filesystem::path& link_or_file, std::string_view bytes);

}  // namespace vt::platform
