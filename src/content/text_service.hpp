// The scripture text commands as plain functions of the service addresses;
// the command bodies in commands.cpp decode the arguments and write these
// results as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/records.hpp"
#include "core/endpoints.hpp"
#include "core/result.hpp"
#include "core/text_util.hpp"

namespace vt::content {

// Page loops stop after this many pages, as if the last named no next page.
inline constexpr std::size_t kMaxPages = 1000;

// The JSON value at any http or https address, as compact JSON text with
// object members ordered by key.
Result<std::string> fetch_json(std::string_view url);

Result<std::vector<Chapter>> fetch_chapters(const Endpoints& ep);
Result<Chapter> get_chapter(const Endpoints& ep, std::uint32_t id);

Result<VersesPage> get_verses_page(const Endpoints& ep, std::uint32_t chapter, std::uint32_t page);
Result<std::vector<VerseEntry>> get_verses_by_chapter(const Endpoints& ep, std::uint32_t chapter);
Result<std::vector<VerseEntry>> get_verses_fallback(const Endpoints& ep, std::uint32_t chapter);

Result<std::vector<TajweedVerse>> get_verses_tajweed(const Endpoints& ep, std::uint32_t chapter);
Result<std::vector<TajweedVerse>> get_verses_tajweed_batch(const Endpoints& ep, const std::vector<std::string>& keys);

Result<std::vector<WordAudioEntry>> get_verses_words_audio(const Endpoints& ep, std::uint32_t chapter);

Result<SearchBody> search_verses(const Endpoints& ep, std::string_view query, std::optional<std::uint32_t> page);

// The chapter number of a verse key: the text before the first colon.
std::optional<std::uint32_t> key_chapter_number(std::string_view key);
// The verse number of a verse key (the second colon-separated piece), else 1.
std::uint32_t key_verse_number(std::string_view key);

// The word-audio host's address of one word's recitation file.
std::string word_file_address(const Endpoints& ep, std::uint32_t chapter, std::uint32_t verse, std::uint32_t position);

}  // namespace vt::content
