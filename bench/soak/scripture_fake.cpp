/*
 * Answers scripture requests from arithmetic alone, with no stored data, so the same target gives
 * the same body each time. The target is tried against one path after another, the chapter list as
 * a whole string and the rest by prefix, and the first match builds its JSON. The verse count per
 * chapter is shared by the chapter list, the paged verses and the tajweed text, which keeps the
 * three consistent.
 */
#include "scripture_fake.hpp"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace bench {

std::optional<vt::test::Response> scripture_answer(const std::string& t) {
  const auto verses_of = [](int c) { return c == 1 ? 7 : c == 2 ? 286 : c == 36 ? 83 : 5; };
  // The number after the first occurrence of key, up to the first non-digit; 0 when the key is
  // absent.
  const auto number_after = [&](const std::string& key) {
    const auto at = t.find(key);
    return at == std::string::npos ? 0 : std::atoi(t.c_str() + at + key.size());
  };
  const std::string word = "\u0643\u064e\u0644\u0650\u0645\u064e\u0629\u064c";  // a vowelled word
  if (t == "/api/v4/chapters?language=en") {
    json chapters = json::array();
    for (int c = 1; c <= 114; ++c)
      chapters.push_back({{"id", c},
                          {"name_simple", "Chapter " + std::to_string(c)},
                          {"name_arabic", "\u0633\u0648\u0631\u0629"},
                          {"verses_count", verses_of(c)},
                          {"revelation_place", c % 3 ? "makkah" : "madinah"},
                          {"translated_name", {{"name", "Meaning " + std::to_string(c)}}}});
    return vt::test::Response::json(json{{"chapters", chapters}}.dump());
  }
  if (t.rfind("/api/v4/resources/recitations", 0) == 0) return vt::test::Response::json(R"({"recitations":[]})");
  const std::string by_chapter = "/api/v4/verses/by_chapter/";
  if (t.rfind(by_chapter, 0) == 0) {
    // The ampersand in the key keeps "per_page=" from matching. A missing or zero page becomes
    // page 1.
    const int c = std::atoi(t.c_str() + by_chapter.size()), page = std::max(number_after("&page="), 1);
    // Pages hold 50 verses whatever size is asked for: page 6 of chapter 2 runs from 251 to
    // min(286, 300) = 286.
    const int n = verses_of(c), first = (page - 1) * 50 + 1, last = std::min(n, page * 50);
    const bool words = t.find("words=true") != std::string::npos;
    // An explicit array, so a page past the end gives [] and not null.
    json verses = json::array();
    for (int v = first; v <= last; ++v) {
      const std::string key = std::to_string(c) + ":" + std::to_string(v);
      if (words) {
        json ws = json::array();
        for (int w = 1; w <= 21; ++w)
          ws.push_back(
              {{"id", v * 100 + w},
               {"position", w},
               {"char_type", "word"},
               {"text_uthmani", word},
               {"audio",
                {{"url", "wbw/" + std::to_string(c) + "_" + std::to_string(v) + "_" + std::to_string(w) + ".mp3"}}}});
        // The closing marker carries the verse number and no audio. Ids stay unique within a
        // chapter because positions stop at 22, below the step of 100.
        ws.push_back(
            {{"id", v * 100 + 22}, {"position", 22}, {"char_type", "end"}, {"text_uthmani", std::to_string(v)}});
        verses.push_back({{"verse_key", key}, {"words", ws}});
      } else {
        std::string arabic;
        for (int w = 0; w < 21; ++w) arabic += (w ? " " : "") + word;
        verses.push_back(
            {{"verse_key", key},
             {"text_uthmani", arabic},
             {"translations",
              json::array({{{"text", "The meaning of verse " + key + ", in a sentence of some length."}}})}});
      }
    }
    // Null ends the paging: chapter 2 names page 6 after page 5 (250 < 286), then null.
    json next = last < n ? json(page + 1) : json(nullptr);
    return vt::test::Response::json(json{{"verses", verses}, {"pagination", {{"next_page", next}}}}.dump());
  }
  if (t.rfind("/api/v4/quran/verses/uthmani_tajweed?chapter_number=", 0) == 0) {
    const int c = number_after("chapter_number=");
    json verses = json::array();
    std::string text;
    // Every fourth word from the first is tagged, 6 of the 21; one text serves all verses, and
    // this answer is not paged.
    for (int w = 0; w < 21; ++w)
      text += (w ? " " : "") + (w % 4 ? word : "<tajweed class=ham_wasl>" + word + "</tajweed>");
    for (int v = 1; v <= verses_of(c); ++v)
      verses.push_back({{"verse_key", std::to_string(c) + ":" + std::to_string(v)}, {"text_uthmani_tajweed", text}});
    return vt::test::Response::json(json{{"verses", verses}}.dump());
  }
  // No match leaves the target to the caller, which goes on to its recordings and then a 404.
  return std::nullopt;
}

}  // namespace bench
