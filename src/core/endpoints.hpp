// Base addresses of the outside services. The application always uses the
// compiled-in defaults; tests and the command harness aim them at loopback.
#pragma once

#include <optional>
#include <string>

namespace vt {

struct Endpoints {
  std::string scripture = "https://api.quran.com";      // + "/api/v4/..."
  std::string word_audio = "https://verses.quran.com";  // + "/wbw/..."
  std::string prayer = "https://api.aladhan.com";       // + "/v1/timingsByCity..."
  // When set, built-in reciter N is served from reciters + "/" + N.
  std::optional<std::string> reciters;
  // When set, the azan named X is served from azan + "/" + X + ".mp3".
  std::optional<std::string> azan;
};

}  // namespace vt
