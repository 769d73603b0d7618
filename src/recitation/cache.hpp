// The on-disk chapter audio cache: one MP3 file per chapter and reciter in the
// "audio" directory of the application data directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/result.hpp"
#include "core/text_util.hpp"

namespace vt::recitation {

// The cache directory (composed only; nothing is looked at or created), or
// "unknown path" when the application data directory cannot be resolved.
Result<std::filesystem::path> audio_cache_dir(App& app);

// "{:03}" of a chapter number: at least three digits, zero-padded.
std::string pad_chapter(std::uint32_t chapter);
// "{:03}_{}.mp3" and "{:03}_{}.mp3.part".
std::string cache_file_name(std::uint32_t chapter, std::uint32_t reciter);
std::string partial_file_name(std::uint32_t chapter, std::uint32_t reciter);

// Bytes of a path as UTF-8 text, each invalid sequence as U+FFFD.
inline std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

// True when the entry's attributes can be read, following links (any kind).
bool path_exists(const std::filesystem::path& p);

// A cache listing's reading of one file name (already turned into text).
std::optional<std::uint32_t> chapter_of_name(std::string_view name, std::string_view suffix);
std::optional<std::uint32_t> reciter_of_name(std::string_view name, std::string_view prefix);

// The command operations.
Result<std::optional<std::string>> cached_chapter_path(App& app, std::uint32_t chapter, std::uint32_t reciter);
// The cached file's bytes, written as a JSON array of numbers.
Result<std::string> cached_chapter_bytes_json(App& app, std::uint32_t chapter, std::uint32_t reciter);
Result<void> delete_cached_chapter(App& app, std::uint32_t chapter, std::uint32_t reciter);
// Chapters cached for one reciter: ascending, duplicates kept.
Result<std::vector<std::uint32_t>> cached_chapters_of(App& app, std::uint32_t reciter);
// Reciters cached for one chapter: ascending, without duplicates.
Result<std::vector<std::uint32_t>> cached_reciters_of(App& app, std::uint32_t chapter);

// Same listings over a given directory.
Result<std::vector<std::uint32_t>> list_chapters_in(const std::filesystem::path& dir, std::uint32_t reciter);
Result<std::vector<std::uint32_t>> list_reciters_in(const std::filesystem::path& dir, std::uint32_t chapter);

}  // namespace vt::recitation
