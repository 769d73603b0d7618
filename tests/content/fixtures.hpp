// Small answers in the shapes the scripture service sends, with the members
// the records do not declare left in.
#pragma once

#include <string>

#include "core/endpoints.hpp"
#include "fake_server.hpp"

namespace vt::test {

// Endpoints members not set here keep their defaults, so code under test reaches the fake server
// only through scripture.
inline Endpoints service_endpoints(const FakeServer& s) {
  Endpoints ep;
  ep.scripture = s.base_url();
  ep.word_audio = "https://words.invalid";  // only ever written into answers, never asked
  return ep;
}

// Id 2 occurs twice with different names, one entry has a null translated_name and another omits
// it, so a reader of this list meets a repeat and both forms of absence.
inline const std::string kChaptersBody = R"({"chapters":[
{"id":1,"revelation_place":"makkah","revelation_order":5,"bismillah_pre":false,"name_simple":"Al-Fatihah","name_complex":"Al-Fātiĥah","name_arabic":"الفاتحة","verses_count":7,"pages":[1,1],"translated_name":{"language_name":"english","name":"The Opener"}},
{"id":2,"revelation_place":"madinah","revelation_order":87,"bismillah_pre":true,"name_simple":"Al-Baqarah","name_complex":"Al-Baqarah","name_arabic":"البقرة","verses_count":286,"pages":[2,49],"translated_name":null},
{"id":114,"revelation_place":"makkah","name_simple":"An-Nas","name_arabic":"الناس","verses_count":6},
{"id":2,"revelation_place":"madinah","name_simple":"Duplicate","name_arabic":"ب","verses_count":1,"translated_name":{"name":"Second"}}
]})";

// A page of the verse listing; next is the JSON of next_page.
inline std::string verses_page(const std::string& verses, const std::string& next) {
  // Both arguments are pasted in as JSON: verses is a comma-joined list of objects, or empty for
  // an empty array, and next is "2" or "null" without quotes of its own.
  return R"({"verses":[)" + verses + R"(],"pagination":{"per_page":50,"current_page":1,"next_page":)" + next +
         R"(,"total_pages":6,"total_records":286}})";
}

// Nothing is escaped here, so a quote inside an argument must already be written as \" or the body
// stops being valid JSON.
inline std::string listing_verse(const std::string& key, const std::string& arabic, const std::string& translation) {
  return R"({"id":1,"verse_number":1,"verse_key":")" + key +
         R"(","hizb_number":1,"sajdah_number":null,"page_number":1,"juz_number":1,"text_uthmani":")" + arabic +
         R"(","translations":[{"id":1,"resource_id":20,"text":")" + translation + R"("}]})";
}

inline const std::string kBismillah = "بِسْمِ ٱللَّهِ ٱلرَّحْمَـٰنِ ٱلرَّحِيمِ";
inline const std::string kBismillahEn =
    R"(In the Name of Allah—the Most Compassionate, Most Merciful.<sup foot_note=\"1\">1</sup>)";
// What kBismillahEn becomes once the JSON escapes are read; change the two together.
inline const std::string kBismillahEnDecoded =
    R"(In the Name of Allah—the Most Compassionate, Most Merciful.<sup foot_note="1">1</sup>)";

// The class attributes carry JSON escapes, and kTajweedText holds the same text after decoding, so
// the two must stay in step.
inline std::string tajweed_verse(const std::string& key) {
  return R"({"id":1,"verse_key":")" + key +
         R"(","text_uthmani_tajweed":"بِسْمِ <tajweed class=\"ham_wasl\">ٱ</tajweed>للَّهِ<span class=\"end\">١</span>"})";
}
inline const std::string kTajweedText = R"(بِسْمِ <tajweed class="ham_wasl">ٱ</tajweed>للَّهِ<span class="end">١</span>)";

}  // namespace vt::test
