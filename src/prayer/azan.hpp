// The azan recordings and the player that downloads one and hands it to the
// audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "prayer/audio_channel.hpp"

namespace vt {
class App;
}  // namespace vt

namespace vt::prayer {

struct AzanSource {
  std::string_view name;
  std::string_view url;
};

// What the page hears when an azan starts.
inline constexpr std::string_view kAzanStartedEvent = "azan-started";

// Row 1 is the fallback recording.
inline constexpr std::array<AzanSource, 3> AZAN_SOURCES{{
    {"Makkah", "https://www.islamcan.com/audio/adhan/azan1.mp3"},
    {"Madinah", "https://www.islamcan.com/audio/adhan/azan2.mp3"},
    {"Egypt", "https://www.islamcan.com/audio/adhan/azan4.mp3"},
}};

// A download longer than this fails like any other download error.
inline constexpr std::uint64_t kMaxAzanBytes = 32ull << 20;

// The row named exactly so (byte for byte), or null.
const AzanSource* find_azan(std::string_view name);
// The row named so, else row 1.
const AzanSource& azan_or_fallback(std::string_view name);

std::vector<std::string> get_azan_list();

// Where the row's recording is fetched from (the app's azan host when set).
std::string azan_address(App& app, const AzanSource& source);

// Downloads the recording whole, sends Play on the state's audio sender and
// emits "azan-started". Errors are the HTTP client's own texts.
Result<void> play_azan(App& app, std::string url, AudioSender& audio, float volume);

// Sends Stop; a send to a thread that has gone is ignored.
void stop_azan(AudioSender& audio);

}  // namespace vt::prayer
