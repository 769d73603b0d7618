// Strict record reader against a plain document parse, and a whole chapter
// fetched page by page from the loopback fake server.
//
//   bench_content [iterations]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "content/records.hpp"
#include "content/text_service.hpp"
#include "core/json_reader.hpp"
#include "fake_server.hpp"

using namespace vt::content;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kArabic =
    "يَـٰٓأَيُّهَا ٱلَّذِينَ ءَامَنُوٓا۟ إِذَا تَدَايَنتُم بِدَيْنٍ إِلَىٰٓ أَجَلٍ مُّسَمًّى فَٱكْتُبُوهُ ۚ وَلْيَكْتُب بَّيْنَكُمْ "
    "كَاتِبٌۢ بِٱلْعَدْلِ ۚ وَلَا يَأْبَ كَاتِبٌ أَن يَكْتُبَ كَمَا عَلَّمَهُ ٱللَّهُ ۚ فَلْيَكْتُبْ وَلْيُمْلِلِ ٱلَّذِى عَلَيْهِ ٱلْحَقُّ "
    "وَلْيَتَّقِ ٱللَّهَ رَبَّهُۥ وَلَا يَبْخَسْ مِنْهُ شَيْـًٔا";
// verse() pastes this into JSON without escaping, so the text must already be escaped: the triple
// backslash leaves \" in the string, which the parser then reads as a plain quote.
const std::string kEnglish =
    "O believers! When you contract a loan for a fixed period of time, commit it to writing. Let the scribe "
    "record it with fairness between the parties. The scribe should not refuse to write as Allah has taught "
    "them to write. They will write what the debtor dictates, bearing Allah in mind and not defrauding the debt. "
    "If the debtor is incompetent, weak, or unable to dictate, let their guardian dictate for them with justice."
    "<sup foot_note=\\\"77\\\">1</sup> Call upon two of your men to witness.<sup foot_note=\\\"78\\\">2</sup>";

// Builds one verse record as raw JSON text. The Arabic text is used twice over to make a long
// verse, and only the ids, the number and the key vary with n.
std::string verse(int chapter, int n) {
  std::string key = std::to_string(chapter) + ":" + std::to_string(n);
  return R"({"id":)" + std::to_string(1000 + n) + R"(,"verse_number":)" + std::to_string(n) + R"(,"verse_key":")" +
         key +
         R"(","hizb_number":5,"rub_el_hizb_number":20,"ruku_number":39,"manzil_number":1,"sajdah_number":null,)"
         R"("text_uthmani":")" +
         kArabic + " ۗ " + kArabic +
         R"(","page_number":48,"juz_number":3,)"
         R"("translations":[{"id":)" +
         std::to_string(20000 + n) + R"(,"resource_id":20,"text":")" + kEnglish + R"("}]})";
}

// Builds one response page holding verses first to first + count - 1. A next of 0 stands for the
// last page and is written as null. The page number follows from first: 51 gives 51 / 50 + 1 = 2.
// The page total is rounded up: 286 verses give (286 + 49) / 50 = 6.
std::string page(int chapter, int first, int count, int next, int total) {
  std::string out = R"({"verses":[)";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + verse(chapter, first + i);
  out += R"(],"pagination":{"per_page":50,"current_page":)" + std::to_string(first / 50 + 1) + R"(,"next_page":)" +
         (next ? std::to_string(next) : std::string("null")) + R"(,"total_pages":)" +
         std::to_string((total + 49) / 50) + R"(,"total_records":)" + std::to_string(total) + "}}";
  return out;
}

std::string chapter_list() {
  std::string out = R"({"chapters":[)";
  // The names and the verse count are the same in all 114 records; only the id and the order
  // differ, the latter running from 114 down to 1.
  for (int i = 1; i <= 114; ++i)
    out += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) +
           R"(,"revelation_place":"makkah","revelation_order":)" + std::to_string(115 - i) +
           R"(,"bismillah_pre":true,"name_simple":"Al-Baqarah","name_complex":"Al-Baqarah","name_arabic":"البقرة",)"
           R"("verses_count":286,"pages":[2,49],"translated_name":{"language_name":"english","name":"The Cow"}})";
  return out + "]}";
}

// Reads the clock once before and once after the whole loop and divides, so the cost of reading it
// is spread over the iterations instead of being added to each. The result is a mean, which slow
// outliers do raise.
template <class F>
double per_op_us(int iterations, F f) {
  auto t0 = Clock::now();
  for (int i = 0; i < iterations; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / iterations;
}

template <class T>
void compare(const char* name, const std::string& body, int iterations) {
  // Collects something from each parse and is printed at the end as sink % 2, so the compiler
  // cannot drop the parsing as unused work.
  std::size_t sink = 0;
  // Warm up both.
  for (int i = 0; i < iterations / 10 + 1; ++i) {
    sink += vt::json::read<T>(body).has_value();
    sink += nlohmann::json::parse(body).size();
  }
  double strict = per_op_us(iterations, [&] { sink += vt::json::read<T>(body).has_value(); });
  double dom = per_op_us(iterations, [&] { sink += nlohmann::json::parse(body).size(); });
  // The factor is dom time over strict time: 300 us against 100 us prints 3.00x, and a value below
  // 1 means the strict reader was the slower one.
  std::printf("%-28s %7zu bytes  strict %8.1f us  dom %8.1f us  speed vs dom %.2fx  (%zu)\n", name, body.size(), strict,
              dom, dom / strict, sink % 2);
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 500;

  const std::string verses = page(2, 1, 50, 2, 286);
  const std::string chapters = chapter_list();
  compare<VersesResponse>("50-verse page", verses, iterations);
  compare<ChaptersResponse>("114-chapter list", chapters, iterations);

  // Al-Baqarah: 286 verses on 6 pages.
  vt::test::FakeServer server([](const vt::test::Request& r) {
    // Searches from the end because "per_page=" also contains "page=": in per_page=50&page=3 a
    // forward search would read 50. The page parameter therefore has to come after per_page. The +
    // 5 skips "page=", and atoi stops at the first character that is not a digit.
    std::size_t at = r.target.rfind("page=");
    int p = std::atoi(r.target.c_str() + at + 5);
    int first = (p - 1) * 50 + 1;
    // Pages 1 to 5 are full; page 6 starts at verse 251 and holds the remaining 36. Its next page
    // is passed as 0, which page() writes as null.
    int count = p < 6 ? 50 : 286 - 250;
    return vt::test::Response::json(page(2, first, count, p < 6 ? p + 1 : 0, 286));
  });
  vt::Endpoints ep;
  // Points the scripture endpoint at the loopback server, so the timing covers the client, local
  // HTTP and parsing. Building the page text in the handler above is part of it too.
  ep.scripture = server.base_url();
  const int rounds = 20;
  std::size_t verses_seen = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    auto r = get_verses_by_chapter(ep, 2);
    if (!r) {
      std::fprintf(stderr, "failed: %s\n", r.error().c_str());
      return 1;
    }
    verses_seen = r->size();
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / rounds;
  // Both counters cover all the rounds, so they are divided by rounds. The connections are divided
  // as doubles because connections kept open between calls can bring the figure below one per
  // call.
  std::printf("get_verses_by_chapter(2): %zu verses, %zu requests, %.2f connections per call, %.2f ms per call\n",
              verses_seen, server.request_count() / rounds, static_cast<double>(server.connections()) / rounds, ms);
  return 0;
}
