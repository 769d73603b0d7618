// Service answers through the strict record reader: the first byte picks the
// record, the rest is the body. Anything accepted must be strict JSON, and
// its written form must read back to the same record and write the same.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/records.hpp"
#include "core/json_reader.hpp"
#include "json_model.hpp"
#include "prayer/prayer_times.hpp"
#include "recitation/records.hpp"

namespace {

[[noreturn]] void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "property broken: %s\ninput: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

template <class T>
void check(std::string_view body, const vt::json::ReadOptions& options = {}) {
  auto first = vt::json::read<T>(body, options);
  if (!first) return;
  fuzz_model::StrictJson model(body);
  if (!model.valid()) fault("accepted text that is not strict JSON", body);
  if (options.max_depth && model.max_depth() > options.max_depth) fault("accepted a value nested too deep", body);
  const std::string written = vt::json::to_json(*first);
  if (!fuzz_model::strict_json(written)) fault("wrote text that is not strict JSON", written);
  auto second = vt::json::read<T>(written, options);
  if (!second) fault("written form does not read back", written);
  if (vt::json::to_json(*second) != written) fault("written form reads back differently", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace c = vt::content;
  namespace r = vt::recitation;
  switch (data[0] % 12) {
    case 0: check<c::ChaptersResponse>(body); break;
    case 1: check<c::VersesResponse>(body); break;
    case 2: check<c::UthmaniResponse>(body); break;
    case 3: check<c::TranslationsResponse>(body); break;
    case 4: check<c::TajweedVersesResponse>(body); break;
    case 5: check<c::VersesWithWordsResponse>(body); break;
    case 6: check<c::SearchResponse>(body); break;
    case 7: check<r::RecitationsResponse>(body); break;
    case 8: check<r::ChapterRecitationResponse>(body); break;
    case 9: check<r::VerseAudioResponse>(body); break;
    case 10: check<vt::prayer::AladhanResponse>(body); break;
    case 11: {
      // The generic value of fetch_json, with its nesting bound.
      vt::json::ReadOptions options;
      options.max_depth = 127;
      check<nlohmann::json>(body, options);
      break;
    }
  }
  return 0;
}
