#include "recitation/verse_audio.hpp"

#include <set>

#include "content/http.hpp"
#include "content/text_service.hpp"
#include "core/json_write.hpp"
#include "recitation/download.hpp"
#include "recitation/records.hpp"

namespace vt::recitation {

Result<std::string> get_verses_audio(App& app, std::uint32_t chapter, std::uint32_t reciter) {
  auto client = content::build_http_client();
  if (!client) return std::unexpected(client.error());

  const std::string base = app.endpoints().scripture + "/api/v4/verses/by_chapter/" + std::to_string(chapter) +
                           "?audio=" + std::to_string(reciter) + "&per_page=50&page=";
  std::vector<VerseAudioUrl> found;
  std::set<std::uint32_t> fetched;
  std::uint32_t page = 1;
  for (;;) {
    fetched.insert(page);
    auto res = client->get(base + std::to_string(page));
    if (!res) {
      if (res.error().stage == content::Stage::Send) return fail("HTTP request failed: " + res.error().text);
      return fail("Failed to parse verse audio: " + res.error().text);
    }
    // An error status ends the listing like an unreadable page, whatever its body.
    if (res->status >= 400 && res->status <= 599)
      return fail("Failed to parse verse audio: " + content::status_error_text(res->status, res->reason, res->url));
    auto answer = read_service_record<VerseAudioResponse>(res->body);
    if (!answer) return fail(std::string("Failed to parse verse audio: ") + content::kDecodeError);
    for (VerseAudioInner& v : answer->verses)
      if (v.audio) found.push_back(VerseAudioUrl{std::move(v.verse_key), std::move(v.audio->url)});
    std::optional<std::uint32_t> next;
    if (answer->pagination) next = answer->pagination->next_page;
    // A next page already read (which would repeat forever), or one past the
    // page bound, ends the listing as if none were named.
    if (!next || fetched.count(*next) || fetched.size() >= content::kMaxPages) break;
    page = *next;
  }
  if (found.empty()) return fail("No verse audio returned");
  return json::to_json(found);
}

Result<std::string> fetch_audio_bytes(std::string_view url) {
  content::ClientOptions options;
  options.max_body_bytes = kMaxAudioBodyBytes;
  auto client = content::build_http_client(options);
  if (!client) return std::unexpected(client.error());
  auto res = client->get(url);
  if (!res) return fail(res.error().text);
  std::string out;
  json::append_bytes(out, {reinterpret_cast<const std::uint8_t*>(res->body.data()), res->body.size()});
  return out;
}

}  // namespace vt::recitation
