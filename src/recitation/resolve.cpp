#include "recitation/resolve.hpp"

#include "content/http.hpp"
#include "recitation/reciters.hpp"

namespace vt::recitation {

Recitation builtin_recitation(std::uint32_t id, std::string_view display_name) {
  Recitation r;
  r.id = id;
  r.reciter_name = std::string(display_name);
  r.translated_name = TranslatedName{std::string(display_name)};
  return r;
}

namespace {

// One GET of a service address and the decode of its whole body as T. The
// status is not looked at: an error page is decoded like data.
template <class T>
Result<T> fetch_record(content::HttpClient& client, const std::string& url, std::string_view parse_prefix) {
  auto res = client.get(url);
  if (!res) {
    if (res.error().stage == content::Stage::Send) return fail("HTTP request failed: " + res.error().text);
    return fail(std::string(parse_prefix) + res.error().text);
  }
  auto record = read_service_record<T>(res->body);
  if (!record) return fail(std::string(parse_prefix) + content::kDecodeError);
  return std::move(*record);
}

}  // namespace

Result<std::string> get_recitations(App& app) {
  auto client = content::build_http_client();
  if (!client) return std::unexpected(client.error());
  auto list = fetch_record<RecitationsResponse>(*client,
                                                app.endpoints().scripture + "/api/v4/resources/recitations?language=en",
                                                "Failed to parse recitations: ");
  if (!list) return std::unexpected(list.error());

  json::Writer w;
  w.begin_array();
  for (const BuiltinReciter& b : BUILTIN_RECITERS) json::write(w, builtin_recitation(b.id, b.name));
  for (const Recitation& r : list->recitations) json::write(w, r);
  w.end_array();
  return w.take();
}

Result<ChapterAudio> resolve_chapter_audio_url(App& app, std::uint32_t chapter, std::uint32_t reciter) {
  const Endpoints& endpoints = app.endpoints();
  if (is_builtin_reciter(reciter))
    return ChapterAudio{builtin_chapter_url(endpoints, reciter, chapter), reciter == kFirstBuiltinId};

  auto client = content::build_http_client();
  if (!client) return std::unexpected(client.error());
  auto lookup = fetch_record<ChapterRecitationResponse>(
      *client,
      endpoints.scripture + "/api/v4/chapter_recitations/" + std::to_string(reciter) + "/" + std::to_string(chapter),
      "Failed to parse audio response: ");
  if (!lookup) return std::unexpected(lookup.error());
  if (!lookup->audio_file || !lookup->audio_file->audio_url) return fail("Missing audio URL in response");
  return ChapterAudio{normalize_audio_url(*lookup->audio_file->audio_url, endpoints.word_audio), false};
}

}  // namespace vt::recitation
