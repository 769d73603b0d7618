// The built-in reciters and the addresses of chapter recitations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/endpoints.hpp"

namespace vt::recitation {

struct BuiltinReciter {
  std::uint32_t id;
  std::string_view name;
  std::string_view base;  // https folder address, no trailing slash
};

inline constexpr std::uint32_t kFirstBuiltinId = 7001;
inline constexpr std::uint32_t kLastBuiltinId = 7010;

// Chapter N of a built-in reciter lies at base + "/" + "{:03}" + ".mp3".
inline constexpr std::array<BuiltinReciter, 10> BUILTIN_RECITERS{{
    {7001, "Mishary Rashid Alafasy", "https://server8.mp3quran.net/afs"},
    {7002, "Abdul Rahman Al-Sudais", "https://server11.mp3quran.net/sds"},
    {7003, "Saad Al-Ghamdi", "https://server7.mp3quran.net/s_gmd"},
    {7004, "Maher Al-Muaiqly", "https://server12.mp3quran.net/maher"},
    {7005, "Saud Al-Shuraim", "https://server7.mp3quran.net/shur"},
    {7006, "Abdul Basit Abdul Samad", "https://server7.mp3quran.net/basit"},
    {7007, "Mahmoud Khalil Al-Hussary", "https://server13.mp3quran.net/husr"},
    {7008, "Mohamed Siddiq Al-Minshawi", "https://server10.mp3quran.net/minsh"},
    {7009, "Yasser Al-Dosari", "https://server11.mp3quran.net/yasser"},
    {7010, "Ahmed Al-Ajmi", "https://server10.mp3quran.net/ajm"},
}};

inline bool is_builtin_reciter(std::uint32_t id) { return id >= kFirstBuiltinId && id <= kLastBuiltinId; }

// The folder of a built-in reciter: the table's, or endpoints.reciters + "/" + id when set.
std::string builtin_base(const Endpoints& endpoints, std::uint32_t id);
// base + "/" + "{:03}" + ".mp3" for a built-in reciter.
std::string builtin_chapter_url(const Endpoints& endpoints, std::uint32_t id, std::uint32_t chapter);

// Completes an address the scripture service gave: "//..." gets "https:" in
// front, "wbw/..." the word-audio host and "/"; anything else is kept.
std::string normalize_audio_url(std::string_view url, std::string_view word_audio_base);

}  // namespace vt::recitation
