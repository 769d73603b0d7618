// Replaces a file's whole contents through a temporary file in the same
// directory, so a failed or interrupted write never leaves a half-written file.
// A symbolic link stays in place: the file at the end of its chain is replaced
// (created when the link dangles), through a temporary file beside that file.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace vt::platform {

// The error is the system's text for the failing step (os_error_text). An
// existing file this process may not both read and write is refused as
// writing it in place would be ("Permission denied (os error 13)") and stays
// as it is.
Result<void> replace_file(const std::filesystem::path& link_or_file, std::string_view bytes);

// Removes what replace_file of this file left behind when its process ended
// mid-write: ".<name>.<pid>.<n>.tmp" beside the file at the end of the links,
// of a process that no longer runs, or of this one and not in use by a
// replace under way. Other names, and anything but plain files, stay.
// Failures are ignored.
void remove_leftover_temps(const std::filesystem::path& link_or_file);

}  // namespace vt::platform
