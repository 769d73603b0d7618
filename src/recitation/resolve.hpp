// The reciter list and where a chapter's recitation is streamed or
// downloaded from.
#pragma once

#include <cstdint>
#include <string>

#include "core/app.hpp"
#include "core/result.hpp"
#include "recitation/records.hpp"

namespace vt::recitation {

// The built-in reciters, then the service's recitations unchanged, as JSON.
Result<std::string> get_recitations(App& app);

// Built-in reciters (7001 to 7010) from the table without any request; any
// other id through the scripture service's chapter-recitation lookup.
Result<ChapterAudio> resolve_chapter_audio_url(App& app, std::uint32_t chapter, std::uint32_t reciter);

}  // namespace vt::recitation
