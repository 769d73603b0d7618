// The logging facade: records are filtered by a level that starts off and that
// the program never raises, so nothing is written anywhere.
#pragma once

#include <string_view>

namespace vt::log {

enum class Level { Off = 0, Error, Warn, Info, Debug, Trace };

inline Level max_level() { return Level::Off; }

inline void info(std::string_view target, std::string_view text) {
  if (max_level() >= Level::Info) {
    (void)target;
    (void)text;  // no sink is installed
  }
}

}  // namespace vt::log
