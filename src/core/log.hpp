// The program's one logger: records go to standard error, one line each, when
// their level is at or under the set level. The level starts at Warn and the
// program never raises it, so info records (the shell's three) are discarded
// while errors and warnings are always written.
#pragma once

#include <string_view>

namespace vt::log {

enum class Level { Off = 0, Error, Warn, Info, Debug, Trace };

Level max_level();

// Writes text and a line end to standard error in one write, when level is enabled.
void write(Level level, std::string_view target, std::string_view text);

inline void error(std::string_view text) { write(Level::Error, {}, text); }
inline void warn(std::string_view text) { write(Level::Warn, {}, text); }
inline void info(std::string_view target, std::string_view text) { write(Level::Info, target, text); }

}  // namespace vt::log
