/*
 * Answers the application's outside requests from a local fake server, building JSON or returning
 * one recording according to the request target alone. The constructor loads the recording and
 * learns the server's address; endpoints() hands that address out, and the server calls answer()
 * for each request. Verse and chapter audio links placed in the JSON lead back to the same
 * address, where the audio branch at the top of answer() catches them. Branches are tried in order
 * and the first match wins; a target that none accepts gets a 404. No state is kept between
 * requests.
 */
#include "dev_services.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "content/fixtures.hpp"
#include "prayer/fixtures.hpp"

namespace vt::dev {

namespace {

using nlohmann::json;

constexpr int kChapters = 114;
constexpr int kVerses = 7;
const std::string& kArabic = test::kBismillah;
const std::string& kTajweed = test::kTajweedText;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The value of name in the query of target, or empty.
std::string query_value(std::string_view target, std::string_view name) {
  // The value comes back as sent, without percent-decoding, and the first match wins.
  const auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    // Requiring '=' right after the name keeps a longer name from matching: asking for q skips
    // query=x and takes q=mercy.
    if (starts_with(pair, name) && pair.size() > name.size() && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

// The chapter number after prefix in target's path (1 to 114), or 0.
int chapter_after(std::string_view target, std::string_view prefix) {
  if (!starts_with(target, prefix)) return 0;
  int n = 0;
  for (char c : target.substr(prefix.size())) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // Tested at each digit, so a long number cannot overflow n: 115 goes 1, 11, then returns 0,
    // while 12?page=1 stops at the question mark with 12.
    if (n > kChapters) return 0;
  }
  return n;
}

// For 7 this adds 3 - 1 = 2 zeros, giving "007"; the min keeps the unsigned subtraction from
// wrapping when s is longer than three.
std::string pad3(int n) {
  std::string s = std::to_string(n);
  return std::string(3 - std::min<std::size_t>(3, s.size()), '0') + s;
}

std::string key(int chapter, int verse) { return std::to_string(chapter) + ":" + std::to_string(verse); }

json chapters() {
  json list = json::array();
  for (int i = 1; i <= kChapters; ++i)
    list.push_back({{"id", i},
                    {"revelation_place", i % 3 ? "makkah" : "madinah"},
                    {"bismillah_pre", i != 1 && i != 9},
                    {"name_simple", "Chapter " + std::to_string(i)},
                    {"name_arabic", "سورة"},
                    {"verses_count", kVerses},
                    {"translated_name", {{"language_name", "english"}, {"name", "Meaning " + std::to_string(i)}}}});
  return {{"chapters", list}};
}

// One page holds all seven verses, so next_page is null whatever page was asked for.
json pagination() {
  return {
      {"per_page", 50}, {"current_page", 1}, {"next_page", nullptr}, {"total_pages", 1}, {"total_records", kVerses}};
}

}  // namespace

// server_ is the last member, so it starts after audio_ and base_ exist and is destroyed first,
// joining its threads while both are still alive.
DevServices::DevServices(const std::filesystem::path& media_dir)
    : server_([this](const test::Request& r) { return answer(r); }) {
  // An unreadable recording raises no error: audio_ stays empty and audio requests get an empty
  // body.
  std::ifstream in(media_dir / "silence-30s.mp3", std::ios::binary);
  audio_.assign(std::istreambuf_iterator<char>(in), {});
  base_ = server_.base_url();
}

// The scripture and prayer bases stay bare because answer() matches their paths from the first
// slash; the audio ones can carry a prefix, since .mp3 is looked for anywhere in the target.
Endpoints DevServices::endpoints() const {
  Endpoints e;
  e.scripture = base_;
  e.word_audio = base_ + "/words";
  e.prayer = base_;
  e.reciters = base_ + "/reciters";
  e.azan = base_ + "/azan";
  return e;
}

test::Response DevServices::answer(const test::Request& r) const {
  const std::string& t = r.target;
  if (t.find(".mp3") != std::string::npos) {
    test::Response res;
    res.headers = {{"Content-Type", "audio/mpeg"}};
    res.body = audio_;
    return res;
  }
  // The question mark or the exact match keeps a target such as /api/v4/chapters/2 out of this
  // branch.
  if (starts_with(t, "/api/v4/chapters?") || t == "/api/v4/chapters") return test::Response::json(chapters().dump());
  // A chapter outside 1 to 114 yields 0, skips this branch and ends at the 404.
  if (int c = chapter_after(t, "/api/v4/verses/by_chapter/")) {
    json verses = json::array();
    for (int v = 1; v <= kVerses; ++v) {
      json verse = {{"id", v}, {"verse_number", v}, {"verse_key", key(c, v)}, {"page_number", 1}, {"juz_number", 1}};
      // audio is tested before words, so a request with both gets recordings only. Chapter 2,
      // verse 5 becomes /reciters/verses/002005.mp3.
      if (!query_value(t, "audio").empty()) {
        verse["audio"] = {{"url", base_ + "/reciters/verses/" + pad3(c) + pad3(v) + ".mp3"}};
      } else if (query_value(t, "words") == "true") {
        json words = json::array();
        // Word links are relative, unlike the verse links: chapter 2, verse 5, word 1 gives
        // wbw/002_005_001.mp3.
        for (int w = 1; w <= 4; ++w)
          words.push_back({{"id", w},
                           {"position", w},
                           {"char_type", "word"},
                           {"text_uthmani", "كَلِمَة"},
                           {"audio", {{"url", "wbw/" + pad3(c) + "_" + pad3(v) + "_" + pad3(w) + ".mp3"}}}});
        verse["words"] = words;
      } else {
        verse["text_uthmani"] = kArabic;
        verse["translations"] =
            json::array({{{"id", v}, {"resource_id", 20}, {"text", "Verse " + key(c, v) + " of the local stand-in."}}});
      }
      verses.push_back(verse);
    }
    return test::Response::json(json{{"verses", verses}, {"pagination", pagination()}}.dump());
  }
  if (starts_with(t, "/api/v4/quran/verses/uthmani_tajweed?") || starts_with(t, "/api/v4/quran/verses/uthmani?") ||
      starts_with(t, "/api/v4/quran/translations/")) {
    // The chapter comes from the query here; a missing or non-numeric one becomes 0 through atoi
    // and gets an empty list with status 200, not a 404.
    const int c = std::atoi(query_value(t, "chapter_number").c_str());
    if (c < 1 || c > kChapters) return test::Response::json(R"({"verses":[]})");
    // These two flags pick both the row fields and the name of the list; with neither set, the
    // plain Arabic text is sent.
    const bool tajweed = starts_with(t, "/api/v4/quran/verses/uthmani_tajweed?");
    const bool translation = starts_with(t, "/api/v4/quran/translations/");
    json rows = json::array();
    for (int v = 1; v <= kVerses; ++v) {
      if (translation)
        rows.push_back({{"resource_id", 20}, {"verse_key", key(c, v)}, {"text", "Verse " + key(c, v) + "."}});
      else
        rows.push_back({{"id", v},
                        {"verse_key", key(c, v)},
                        {tajweed ? "text_uthmani_tajweed" : "text_uthmani", tajweed ? kTajweed : kArabic}});
    }
    return test::Response::json(json{{translation ? "translations" : "verses", rows}}.dump());
  }
  if (starts_with(t, "/api/v4/search?")) {
    // Echoed still percent-encoded, as query_value leaves it; the single hit is the same for every
    // query.
    const std::string q = query_value(t, "q");
    json results = json::array({{{"verse_key", "1:1"},
                                 {"verse_id", 1},
                                 {"text", kArabic},
                                 {"translations", json::array({{{"text", "A hit for the local stand-in"},
                                                                {"resource_id", 20},
                                                                {"name", "Stand-in"},
                                                                {"language_name", "english"}}})}}});
    return test::Response::json(json{
        {"search", {{"query", q}, {"total_results", 1}, {"current_page", 1}, {"total_pages", 1}, {"results", results}}}}
                                    .dump());
  }
  if (starts_with(t, "/api/v4/resources/recitations")) {
    json list = json::array();
    for (int id : {7, 1, 2})
      list.push_back(
          {{"id", id},
           {"reciter_name", "Stand-in reciter " + std::to_string(id)},
           {"style", nullptr},
           {"translated_name", {{"name", "Stand-in reciter " + std::to_string(id)}, {"language_name", "english"}}}});
    return test::Response::json(json{{"recitations", list}}.dump());
  }
  if (starts_with(t, "/api/v4/chapter_recitations/")) {
    // Only what follows the last slash counts, so a path ending in 7/12 gives chapter 12, and atoi
    // stops at a following question mark.
    const auto slash = t.rfind('/');
    const int c = std::atoi(t.substr(slash + 1).c_str());
    return test::Response::json(json{
        {"audio_file",
         {{"id", c},
          {"chapter_id", c},
          {"audio_url", base_ + "/reciters/chapters/" + pad3(c) + ".mp3"},
          {"format", "mp3"}}}}.dump());
  }
  if (starts_with(t, "/v1/timingsByCity")) return test::Response::json(prayer::testdata::kDubaiAnswer);
  return test::Response::not_found();
}

}  // namespace vt::dev
