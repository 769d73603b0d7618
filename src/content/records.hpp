// Records of the scripture web service's answers, and the shapes the text
// commands answer with. Field order is the array-form order and the order
// of written keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_reader.hpp"

namespace vt::content {

// Used by Chapter as an optional member: a chapter may come without the object, but an object that
// is present must carry its name.
struct TranslatedName {
  std::string name;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("name", &TranslatedName::name));
  }
};

// The paging part of a listing answer, shared by VersesResponse and VersesWithWordsResponse.
// walk_pages follows it from page to page, and get_verses_page passes its number on to the caller.
struct Pagination {
  // Absent means there is no further page. A present value is still not followed blindly:
  // walk_pages stops at a number it has already fetched.
  std::optional<std::uint32_t> next_page;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("next_page", &Pagination::next_page));
  }
};

// Serves both as the decoded form of the service's answer and as the result of fetch_chapters and
// get_chapter, so a change of fields here changes both sides.
struct Chapter {
  // The number get_chapter compares with the one asked for.
  std::uint32_t id = 0;
  std::string name_simple;
  std::string name_arabic;
  std::uint32_t verses_count = 0;
  std::string revelation_place;
  std::optional<TranslatedName> translated_name;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("id", &Chapter::id), req("name_simple", &Chapter::name_simple),
                  req("name_arabic", &Chapter::name_arabic), req("verses_count", &Chapter::verses_count),
                  req("revelation_place", &Chapter::revelation_place),
                  opt("translated_name", &Chapter::translated_name));
  }
};

// The list is required, so an answer without it is a decode failure, unlike VersesResponse, where
// missing verses just add nothing.
struct ChaptersResponse {
  std::vector<Chapter> chapters;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("chapters", &ChaptersResponse::chapters));
  }
};

// One translation of a verse inside a listing. It has no key of its own because it belongs to the
// Verse holding it, while TranslationRow comes in a separate list and has to name its verse.
struct Translation {
  std::optional<std::string> text;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("text", &Translation::text));
  }
};

// Every field is optional, so one incomplete verse does not spoil its page. map_listing then
// decides what is usable: a verse without a key is dropped, while missing text merely leaves an
// empty string.
struct Verse {
  std::optional<std::string> verse_key;
  std::optional<std::string> text_uthmani;
  // Read by map_listing only when text_uthmani is absent.
  std::optional<std::string> text_imlaei;
  // Only the first element is used, which fits a request naming a single translation resource.
  std::optional<std::vector<Translation>> translations;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("verse_key", &Verse::verse_key), opt("text_uthmani", &Verse::text_uthmani),
                  opt("text_imlaei", &Verse::text_imlaei), opt("translations", &Verse::translations))
        .short_array(1);
  }
};

// A page lacking verses still counts as a page: it adds no entries, and its pagination can lead on
// to the next one.
struct VersesResponse {
  std::optional<std::vector<Verse>> verses;
  std::optional<Pagination> pagination;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("verses", &VersesResponse::verses), opt("pagination", &VersesResponse::pagination));
  }
};

// The Arabic half of get_verses_fallback, which is stricter than map_listing: it also drops a
// verse whose key or chosen text is empty.
struct UthmaniVerse {
  std::optional<std::string> verse_key;
  std::optional<std::string> text_uthmani;
  std::optional<std::string> text_imlaei;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("verse_key", &UthmaniVerse::verse_key), opt("text_uthmani", &UthmaniVerse::text_uthmani),
                  opt("text_imlaei", &UthmaniVerse::text_imlaei))
        .short_array(1);
  }
};

struct UthmaniResponse {
  std::optional<std::vector<UthmaniVerse>> verses;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("verses", &UthmaniResponse::verses));
  }
};

// The translation half of get_verses_fallback, joined to UthmaniVerse by verse_key and not by
// position, so the two lists may differ in order or length.
struct TranslationRow {
  std::optional<std::string> verse_key;
  std::optional<std::string> text;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("verse_key", &TranslationRow::verse_key), opt("text", &TranslationRow::text));
  }
};

struct TranslationsResponse {
  std::optional<std::vector<TranslationRow>> translations;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("translations", &TranslationsResponse::translations));
  }
};

// One verse as the reader receives it.
struct VerseEntry {
  std::string verse_key;
  // Can be empty in entries made by map_listing, but not in those made by get_verses_fallback.
  std::string arabic;
  // Empty when no translation was found, so the written entry has the key either way.
  std::string translation;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verse_key", &VerseEntry::verse_key), req("arabic", &VerseEntry::arabic),
                  req("translation", &VerseEntry::translation));
  }
};

// Result of get_verses_page; the caller asks for next_page itself to go on. An empty verses list
// is a valid page here.
struct VersesPage {
  std::vector<VerseEntry> verses;
  std::optional<std::uint32_t> next_page;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verses", &VersesPage::verses), opt("next_page", &VersesPage::next_page));
  }
};

// Both fields are required, so a single verse lacking one makes the whole chapter's answer fail to
// decode. get_verses_tajweed_batch filters on verse_key.
struct TajweedVerse {
  std::string verse_key;
  std::string text_uthmani_tajweed;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verse_key", &TajweedVerse::verse_key),
                  req("text_uthmani_tajweed", &TajweedVerse::text_uthmani_tajweed));
  }
};

struct TajweedVersesResponse {
  std::vector<TajweedVerse> verses;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verses", &TajweedVersesResponse::verses));
  }
};

struct WordAudio {
  std::optional<std::string> url;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("url", &WordAudio::url));
  }
};

// get_verses_words_audio takes only audio from here. It numbers words by counting them, so neither
// position nor char_type affects its result.
struct Word {
  std::optional<std::uint32_t> id;
  std::optional<std::string> text_uthmani;
  std::optional<std::string> text_indopak;
  std::optional<std::string> char_type;
  std::optional<std::uint32_t> position;
  std::optional<WordAudio> audio;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("id", &Word::id), opt("text_uthmani", &Word::text_uthmani),
                  opt("text_indopak", &Word::text_indopak), opt("char_type", &Word::char_type),
                  opt("position", &Word::position), opt("audio", &Word::audio))
        .short_array(1);
  }
};

// Skipped by get_verses_words_audio when either field is absent, since an entry needs both the key
// and the words.
struct VerseWithWords {
  std::optional<std::string> verse_key;
  std::optional<std::vector<Word>> words;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("verse_key", &VerseWithWords::verse_key), opt("words", &VerseWithWords::words)).short_array(1);
  }
};

struct VersesWithWordsResponse {
  std::optional<std::vector<VerseWithWords>> verses;
  std::optional<Pagination> pagination;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("verses", &VersesWithWordsResponse::verses),
                  opt("pagination", &VersesWithWordsResponse::pagination));
  }
};

// One playable word: verse_key and word_position together tell which word of the chapter it is.
struct WordAudioEntry {
  std::string verse_key;
  // Counts from 1 within the verse, matching the last number in a word_file_address file name.
  std::uint32_t word_position = 0;
  // Not empty: either the address the service gave, unchanged, or one built by word_file_address.
  std::string audio_url;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verse_key", &WordAudioEntry::verse_key), req("word_position", &WordAudioEntry::word_position),
                  req("audio_url", &WordAudioEntry::audio_url));
  }
};

struct SearchTranslation {
  std::string text;
  std::string name;
  std::string language_name;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("text", &SearchTranslation::text), req("name", &SearchTranslation::name),
                  req("language_name", &SearchTranslation::language_name));
  }
};

// Decoded and handed on unchanged by search_verses, as are its translations. All fields are
// required, so one incomplete hit fails the whole search.
struct SearchHit {
  std::string verse_key;
  std::string text;
  std::vector<SearchTranslation> translations;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verse_key", &SearchHit::verse_key), req("text", &SearchHit::text),
                  req("translations", &SearchHit::translations));
  }
};

struct SearchBody {
  std::string query;
  std::uint32_t total_results = 0;
  std::uint32_t current_page = 0;
  std::uint32_t total_pages = 0;
  std::vector<SearchHit> results;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("query", &SearchBody::query), req("total_results", &SearchBody::total_results),
                  req("current_page", &SearchBody::current_page), req("total_pages", &SearchBody::total_pages),
                  req("results", &SearchBody::results));
  }
};

// Envelope around the search answer; search_verses unwraps it and returns only the inner body.
struct SearchResponse {
  SearchBody search;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("search", &SearchResponse::search));
  }
};

// Used by page_address and by get_verses_fallback, so both ways of fetching a chapter ask for the
// same translation.
inline constexpr std::uint32_t TRANSLATION_RESOURCE_ID = 20;

}  // namespace vt::content
