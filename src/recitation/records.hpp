// Records of the scripture service's recitation answers and of the
// recitation results the commands answer with. Field order is the array-form
// order and the order of written keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/records.hpp"
#include "core/json_reader.hpp"

namespace vt::recitation {

using content::Pagination;
using content::TranslatedName;

// One reciter, as the service lists it and as the page receives it.
struct Recitation {
  std::uint32_t id = 0;
  std::optional<std::string> reciter_name;
  std::optional<TranslatedName> translated_name;
  std::optional<std::string> name;
  std::optional<std::string> style;
  static constexpr auto json_fields() {
    using namespace vt::json;
    // The array form may end after translated_name.
    return fields(req("id", &Recitation::id), opt("reciter_name", &Recitation::reciter_name),
                  opt("translated_name", &Recitation::translated_name), opt("name", &Recitation::name),
                  opt("style", &Recitation::style))
        .short_array(3);
  }
};

struct RecitationsResponse {
  std::vector<Recitation> recitations;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("recitations", &RecitationsResponse::recitations));
  }
};

struct AudioFile {
  std::optional<std::string> audio_url;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("audio_url", &AudioFile::audio_url));
  }
};

struct ChapterRecitationResponse {
  std::optional<AudioFile> audio_file;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(opt("audio_file", &ChapterRecitationResponse::audio_file));
  }
};

struct AudioInfo {
  std::string url;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("url", &AudioInfo::url));
  }
};

struct VerseAudioInner {
  std::string verse_key;
  std::optional<AudioInfo> audio;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verse_key", &VerseAudioInner::verse_key), opt("audio", &VerseAudioInner::audio));
  }
};

struct VerseAudioResponse {
  std::vector<VerseAudioInner> verses;
  std::optional<Pagination> pagination;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verses", &VerseAudioResponse::verses), opt("pagination", &VerseAudioResponse::pagination));
  }
};

struct ChapterAudio {
  std::string audio_url;
  bool is_tolvan = false;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("audio_url", &ChapterAudio::audio_url), req("is_tolvan", &ChapterAudio::is_tolvan));
  }
};

struct VerseAudioUrl {
  std::string verse_key;
  std::string audio_url;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("verse_key", &VerseAudioUrl::verse_key), req("audio_url", &VerseAudioUrl::audio_url));
  }
};

template <class T>
Result<T> read_service_record(std::string_view body) {
  return json::read<T>(body);
}

// A built-in reciter's record: the display name as reciter_name and as the
// translated name; no name or style.
Recitation builtin_recitation(std::uint32_t id, std::string_view display_name);

}  // namespace vt::recitation
