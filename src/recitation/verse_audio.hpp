// Per-verse recitation addresses, and the raw bytes of any audio address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/result.hpp"

namespace vt::recitation {

// Every verse of the chapter that has a recitation by the reciter, as a JSON
// array of {"verse_key","audio_url"}, read page by page.
Result<std::string> get_verses_audio(App& app, std::uint32_t chapter, std::uint32_t reciter);

// The whole body at url as a JSON array of byte values.
Result<std::string> fetch_audio_bytes(std::string_view url);

}  // namespace vt::recitation
