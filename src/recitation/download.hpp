// Putting a chapter's recitation into the cache: streamed with progress
// events, or read whole and written in one step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/app.hpp"
#include "core/result.hpp"

namespace vt::recitation {

// Bodies past this size are refused by the whole-body audio fetches.
inline constexpr std::uint64_t kMaxAudioBodyBytes = 512ull << 20;

// Streams the chapter into its ".part" file, sending progress events, then
// moves it to its cache name. Answers the cache file's path.
//
// Both commands create their temporary file anew and never through a link
// (a regular file left under its name is removed first), put it on stable
// storage before the rename, and refuse a link or anything but a regular
// file under the cache name.
Result<std::string> download_chapter_audio(App& app, std::uint32_t chapter, std::uint32_t reciter);

// Reads the chapter whole, writes it to a hidden temporary file in the cache
// directory and renames that over the cache name. Answers the path.
Result<std::string> cache_chapter_audio(App& app, std::uint32_t chapter, std::uint32_t reciter);

// The temporary name cache_chapter_audio writes before its rename; no cache
// query matches it.
std::string staging_file_name(std::uint32_t chapter, std::uint32_t reciter);

// Whether either command above is running now, in any thread.
bool chapter_downloads_running();

// mkdir -p: the system's text for the first failure.
Result<void> create_dir_all(const std::filesystem::path& dir);

}  // namespace vt::recitation
