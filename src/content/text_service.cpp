/*
 * Fetches chapters, verses, word recitations and search results from the scripture service and
 * reshapes them into the records the commands return. Each call that goes to the network builds
 * one HttpClient and reuses it for its requests. Most results pass through get_record, which turns
 * transport and decoding failures into one prefixed text, and walk_pages repeats that for paged
 * listings. The tajweed batch alone fetches on several threads, sharing its client and merging
 * only after each thread is joined. Failures come back as Result errors, except that the batch
 * leaves out a chapter it could not fetch.
 */
#include "content/text_service.hpp"

#include "core/white_space.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "content/http.hpp"

namespace vt::content {

namespace {

// The fixed texts a command puts before the client's text.
struct Prefixes {
  // Put before the error text when the request failed before the final response's head arrived.
  std::string_view send;
  // Covers what goes wrong later: a broken body, a rejected status or JSON that does not fit the
  // record.
  std::string_view decode;
};

// Shared by get_verses_page and get_verses_by_chapter, so the same failure reads the same from
// both.
constexpr Prefixes kListing{"HTTP request failed: ", "Failed to parse verses: "};

// With 50 verses to a page, a chapter of 286 verses takes six pages: five full ones and a last one
// of 36.
std::string page_address(const Endpoints& ep, std::uint32_t chapter, std::uint32_t page) {
  return ep.scripture + "/api/v4/verses/by_chapter/" + std::to_string(chapter) +
         "?language=en&words=false&translations=" + std::to_string(TRANSLATION_RESOURCE_ID) +
         "&fields=text_uthmani,translations.text&per_page=50&page=" + std::to_string(page);
}

std::string words_address(const Endpoints& ep, std::uint32_t chapter, std::uint32_t page) {
  return ep.scripture + "/api/v4/verses/by_chapter/" + std::to_string(chapter) +
         "?words=true&per_page=50&page=" + std::to_string(page);
}

std::string tajweed_address(const Endpoints& ep, std::uint32_t chapter) {
  return ep.scripture + "/api/v4/quran/verses/uthmani_tajweed?chapter_number=" + std::to_string(chapter);
}

// One GET decoded as T. The status is looked at only when reject_status is
// set: then 400 to 599 fails with the decode prefix and the status text.
template <class T>
Result<T> get_record(HttpClient& client, const std::string& url, Prefixes p, bool reject_status = false) {
  // An HTTP error status is not a failure at this point: get() fails only for transport and body
  // errors, so a 404 answer continues to the status check.
  auto res = client.get(url);
  if (!res) {
    const auto& e = res.error();
    return fail(std::string(e.stage == Stage::Send ? p.send : p.decode) + e.text);
  }
  // With reject_status off, a 404 goes on to the decoder: its body yields either a record or
  // kDecodeError, and the status is not mentioned. The text names res->url, the address after
  // redirects, which may differ from url.
  if (reject_status && res->status >= 400 && res->status <= 599)
    return fail(std::string(p.decode) + status_error_text(res->status, res->reason, res->url));
  auto rec = json::read<T>(res->body);
  if (!rec) return fail(std::string(p.decode) + kDecodeError);
  return std::move(rec).value();
}

// Walks the pages of a listing from page 1 by their next_page, handing each
// decoded page to take(). A page named again, or one past kMaxPages, ends
// the walk as if none were named.
template <class Page, class Address, class Take>
Result<void> walk_pages(HttpClient& client, Address address, Prefixes p, Take take) {
  // Holds the numbers of pages already requested, so a listing that points back, such as 1, 2, 1,
  // ends after page 2 instead of looping.
  std::set<std::uint32_t> fetched;
  std::uint32_t page = 1;
  for (;;) {
    fetched.insert(page);
    auto r = get_record<Page>(client, address(page), p, true);
    // One failed page fails the walk. Pages already given to take() are not undone, so callers
    // discard what they gathered.
    if (!r) return std::unexpected(r.error());
    take(*r);
    std::optional<std::uint32_t> next;
    if (r->pagination) next = r->pagination->next_page;
    // The current page has been taken by now, so stopping here loses nothing of it. fetched
    // includes that page: at a size of 1000 the thousandth page was delivered and no further one
    // is requested.
    if (!next || fetched.count(*next) || fetched.size() >= kMaxPages) return {};
    page = *next;
  }
}

// Appends to out, so the entries of successive pages follow one another. Strings are moved out of
// verses, which should not be read afterwards.
void map_listing(std::optional<std::vector<Verse>>& verses, std::vector<VerseEntry>& out) {
  if (!verses) return;
  for (Verse& v : *verses) {
    if (!v.verse_key) continue;
    VerseEntry e;
    e.verse_key = std::move(*v.verse_key);
    if (v.text_uthmani) e.arabic = std::move(*v.text_uthmani);
    else if (v.text_imlaei) e.arabic = std::move(*v.text_imlaei);
    // The three tests must stay in this order: front() is undefined on an empty vector, and the
    // vector itself may be absent.
    if (v.translations && !v.translations->empty() && v.translations->front().text)
      e.translation = std::move(*v.translations->front().text);
    out.push_back(std::move(e));
  }
}

// Runs as the body of a batch thread, where an escaping exception would end the process, hence the
// catch. Failure and an empty chapter look the same to the caller: no verses.
std::vector<TajweedVerse> fetch_tajweed_chapter(HttpClient& client, const std::string& url) {
  try {
    auto r = get_record<TajweedVersesResponse>(client, url, {"", ""});
    if (!r) return {};
    // The member of a local is not moved implicitly on return; without std::move the whole vector
    // would be copied.
    return std::move(r->verses);
  } catch (const std::exception&) {
    return {};
  }
}

// Pads to at least three digits and never cuts: 7 gives "007", 1234 gives "1234". The buffer has
// room for the ten digits of the largest 32-bit value and the terminator.
std::string pad3(std::uint32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03u", n);
  return buf;
}

}  // namespace

// "2:255" gives 2. Without a colon, find returns npos and substr takes the whole key, so "2" gives
// 2 as well. Empty when that piece is not a number.
std::optional<std::uint32_t> key_chapter_number(std::string_view key) {
  return parse_u32(key.substr(0, key.find(':')));
}

// "2:255" and "2:255:3" both give 255; "2" and "2:x" give 1.
std::uint32_t key_verse_number(std::string_view key) {
  std::size_t colon = key.find(':');
  if (colon == std::string_view::npos) return 1;
  std::string_view rest = key.substr(colon + 1);
  return parse_u32(rest.substr(0, rest.find(':'))).value_or(1);
}

// Chapter 2, verse 255, word 3 ends in "/wbw/002_255_003.mp3".
std::string word_file_address(const Endpoints& ep, std::uint32_t chapter, std::uint32_t verse, std::uint32_t position) {
  return ep.word_audio + "/wbw/" + pad3(chapter) + "_" + pad3(verse) + "_" + pad3(position) + ".mp3";
}

// The status is not examined, so an error answer whose body is valid JSON is returned like any
// other value.
Result<std::string> fetch_json(std::string_view url) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  auto res = client->get(url);
  if (!res) {
    const auto& e = res.error();
    return fail((e.stage == Stage::Send ? "HTTP request failed: " : "Failed to parse JSON: ") + e.text);
  }
  json::ReadOptions options;
  // A free-form value has no record type to bound its nesting, so this read sets its own depth
  // limit.
  options.max_depth = 127;
  auto value = json::read<nlohmann::json>(res->body, options);
  if (!value) return fail(std::string("Failed to parse JSON: ") + kDecodeError);
  return json::to_json(*value);
}

Result<std::vector<Chapter>> fetch_chapters(const Endpoints& ep) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  auto r = get_record<ChaptersResponse>(*client, ep.scripture + "/api/v4/chapters?language=en",
                                        {"HTTP request failed: ", "Failed to parse chapters: "});
  if (!r) return std::unexpected(r.error());
  return std::move(r->chapters);
}

// Fetches the complete chapter list on each call and searches it, so looking up several chapters
// is cheaper through fetch_chapters. An unknown id is an error, not an empty result.
Result<Chapter> get_chapter(const Endpoints& ep, std::uint32_t id) {
  auto list = fetch_chapters(ep);
  if (!list) return std::unexpected(list.error());
  for (Chapter& c : *list)
    if (c.id == id) return std::move(c);
  return fail("Chapter " + std::to_string(id) + " not found");
}

// Fetches just the page asked for and succeeds even when it holds no verses, unlike
// get_verses_by_chapter.
Result<VersesPage> get_verses_page(const Endpoints& ep, std::uint32_t chapter, std::uint32_t page) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  auto r = get_record<VersesResponse>(*client, page_address(ep, chapter, page), kListing, true);
  if (!r) return std::unexpected(r.error());
  VersesPage out;
  map_listing(r->verses, out.verses);
  if (r->pagination) out.next_page = r->pagination->next_page;
  return out;
}

Result<std::vector<VerseEntry>> get_verses_by_chapter(const Endpoints& ep, std::uint32_t chapter) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  std::vector<VerseEntry> out;
  auto walked = walk_pages<VersesResponse>(
      *client, [&](std::uint32_t page) { return page_address(ep, chapter, page); }, kListing,
      [&](VersesResponse& r) { map_listing(r.verses, out); });
  if (!walked) return std::unexpected(walked.error());
  // Reached when every page was read without yielding a keyed verse; callers therefore never
  // receive an empty list as success.
  if (out.empty()) return fail("No verses returned from primary endpoint");
  return out;
}

// Builds the chapter from two separate answers, Arabic and translation, joined by verse key. Both
// requests are made before either body is decoded, and statuses are not examined.
Result<std::vector<VerseEntry>> get_verses_fallback(const Endpoints& ep, std::uint32_t chapter) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  const std::string n = std::to_string(chapter);
  auto arabic = client->get(ep.scripture + "/api/v4/quran/verses/uthmani?chapter_number=" + n);
  // Only a Send failure returns at once. A body failure waits until the second request is done, so
  // a translation Send failure is reported ahead of it.
  if (!arabic && arabic.error().stage == Stage::Send) return fail("Arabic request failed: " + arabic.error().text);
  auto translation = client->get(ep.scripture + "/api/v4/quran/translations/" +
                                 std::to_string(TRANSLATION_RESOURCE_ID) + "?chapter_number=" + n);
  if (!translation && translation.error().stage == Stage::Send)
    return fail("Translation request failed: " + translation.error().text);
  if (!arabic) return fail("Failed to parse Arabic verses: " + arabic.error().text);
  auto verses = json::read<UthmaniResponse>(arabic->body);
  if (!verses) return fail(std::string("Failed to parse Arabic verses: ") + kDecodeError);
  if (!translation) return fail("Failed to parse translations: " + translation.error().text);
  auto rows = json::read<TranslationsResponse>(translation->body);
  if (!rows) return fail(std::string("Failed to parse translations: ") + kDecodeError);

  std::unordered_map<std::string, std::string> map;
  if (rows->translations)
    for (TranslationRow& row : *rows->translations) {
      if (!row.verse_key) continue;
      // A later row with the same key replaces the earlier one, even when the later row has no
      // text.
      map[std::move(*row.verse_key)] = row.text ? std::move(*row.text) : std::string();
    }

  std::vector<VerseEntry> out;
  if (verses->verses)
    for (UthmaniVerse& v : *verses->verses) {
      if (!v.verse_key) continue;
      // Presence decides, not content: text_uthmani that is present but empty is still chosen, and
      // the next line then drops the verse.
      std::optional<std::string>& text = v.text_uthmani ? v.text_uthmani : v.text_imlaei;
      if (!text || v.verse_key->empty() || text->empty()) continue;
      VerseEntry e;
      e.verse_key = std::move(*v.verse_key);
      e.arabic = std::move(*text);
      // Looks up by e.verse_key because v.verse_key has been moved from. The text is copied, so a
      // repeated verse key finds it again.
      if (auto it = map.find(e.verse_key); it != map.end()) e.translation = it->second;
      out.push_back(std::move(e));
    }
  if (out.empty()) return fail("No verses from fallback endpoint");
  return out;
}

Result<std::vector<TajweedVerse>> get_verses_tajweed(const Endpoints& ep, std::uint32_t chapter) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  auto r = get_record<TajweedVersesResponse>(*client, tajweed_address(ep, chapter),
                                             {"HTTP request failed: ", "Failed to parse tajweed verses: "});
  if (!r) return std::unexpected(r.error());
  if (r->verses.empty()) return fail("No tajweed verses returned");
  return std::move(r->verses);
}

// Fetches each needed chapter once and keeps the requested verses. Keys "2:255", "1:1", "2:3" lead
// to two requests, for chapters 1 and 2. Results follow chapter order and then the service's
// order, not that of keys, and verses that could not be fetched are simply missing.
Result<std::vector<TajweedVerse>> get_verses_tajweed_batch(const Endpoints& ep, const std::vector<std::string>& keys) {
  std::vector<std::uint32_t> chapters;
  for (const std::string& k : keys)
    if (auto n = key_chapter_number(k)) chapters.push_back(*n);
  // std::unique removes only neighbouring duplicates, so the sort must come first: 2, 1, 2 becomes
  // 1, 2, 2 and then 1, 2.
  std::sort(chapters.begin(), chapters.end());
  chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
  if (chapters.empty()) return std::vector<TajweedVerse>{};

  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  // The threads use this client by reference, so it has to outlive them; the join loop below ends
  // them first. HttpClient allows get() from several threads at once.
  HttpClient& shared = *client;

  struct Task {
    std::string url;
    std::vector<TajweedVerse> verses;
    std::thread thread;
  };
  // Sized in full before the first thread starts. Each thread keeps a reference to its Task, which
  // growing the vector would leave dangling.
  std::vector<Task> tasks(chapters.size());
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    Task& t = tasks[i];
    t.url = tajweed_address(ep, chapters[i]);
    try {
      t.thread = std::thread([&t, &shared] { t.verses = fetch_tajweed_chapter(shared, t.url); });
    } catch (const std::exception&) {
      // No thread to spare: this chapter is fetched below, while waiting.
    }
  }
  std::vector<TajweedVerse> gathered;
  for (Task& t : tasks) {
    // join() also makes the verses written by the thread visible here, so t.verses must not be
    // read before it. A thread that never started is not joinable, which marks the chapters to
    // fetch on this thread.
    if (t.thread.joinable()) t.thread.join();
    else t.verses = fetch_tajweed_chapter(shared, t.url);
    for (TajweedVerse& v : t.verses) gathered.push_back(std::move(v));
  }

  const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
  std::vector<TajweedVerse> out;
  // Each fetched verse is tested once, so a key given twice does not yield its verse twice.
  for (TajweedVerse& v : gathered)
    if (wanted.count(v.verse_key)) out.push_back(std::move(v));
  return out;
}

// Gives one entry per word across all pages of the chapter, failing when there are none.
Result<std::vector<WordAudioEntry>> get_verses_words_audio(const Endpoints& ep, std::uint32_t chapter) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  std::vector<WordAudioEntry> out;
  auto walked = walk_pages<VersesWithWordsResponse>(
      *client, [&](std::uint32_t page) { return words_address(ep, chapter, page); },
      {"HTTP request failed: ", "Failed to parse verse words: "},
      [&](VersesWithWordsResponse& r) {
        if (!r.verses) return;
        for (VerseWithWords& v : *r.verses) {
          if (!v.verse_key || !v.words) continue;
          const std::uint32_t verse = key_verse_number(*v.verse_key);
          std::uint32_t i = 0;
          for (Word& w : *v.words) {
            // Counts every word, including those with an address of their own, so a built file
            // name always carries the word's place in the verse.
            ++i;
            WordAudioEntry e;
            // Copied rather than moved, because the following words of the verse need the key too.
            e.verse_key = *v.verse_key;
            e.word_position = i;
            // An empty address is treated like a missing one and replaced by the built file
            // address.
            if (w.audio && w.audio->url && !w.audio->url->empty()) e.audio_url = std::move(*w.audio->url);
            else e.audio_url = word_file_address(ep, chapter, verse, i);
            out.push_back(std::move(e));
          }
        }
      });
  if (!walked) return std::unexpected(walked.error());
  if (out.empty()) return fail("No word audio found for chapter");
  return out;
}

// Without a page number the first page is requested. The query is trimmed before encoding, since
// encoding would turn outer spaces into %20; encoding also keeps a character such as & from
// starting a new parameter: "a&b" is sent as "a%26b".
Result<SearchBody> search_verses(const Endpoints& ep, std::string_view query, std::optional<std::uint32_t> page) {
  auto client = build_http_client();
  if (!client) return std::unexpected(client.error());
  const std::string q = encode_query_value(trim_white_space(query));
  const std::string url =
      ep.scripture + "/api/v4/search?q=" + q + "&language=en&per_page=20&page=" + std::to_string(page.value_or(1));
  auto r = get_record<SearchResponse>(*client, url, {"Search request failed: ", "Failed to parse search results: "});
  if (!r) return std::unexpected(r.error());
  return std::move(r->search);
}

}  // namespace vt::content
