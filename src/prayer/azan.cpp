#include "prayer/azan.hpp"

#include "content/http.hpp"
#include "core/app.hpp"

namespace vt::prayer {

const AzanSource* find_azan(std::string_view name) {
  for (const AzanSource& s : AZAN_SOURCES)
    if (s.name == name) return &s;
  return nullptr;
}

const AzanSource& azan_or_fallback(std::string_view name) {
  const AzanSource* s = find_azan(name);
  return s ? *s : AZAN_SOURCES[0];
}

std::vector<std::string> get_azan_list() {
  std::vector<std::string> names;
  for (const AzanSource& s : AZAN_SOURCES) names.emplace_back(s.name);
  return names;
}

std::string azan_address(App& app, const AzanSource& source) {
  const auto& host = app.endpoints().azan;
  if (!host) return std::string(source.url);
  return *host + "/" + std::string(source.name) + ".mp3";
}

Result<void> play_azan(App& app, std::string url, AudioSender& audio, float volume) {
  content::ClientOptions options;
  options.max_body_bytes = kMaxAzanBytes;
  auto client = content::build_http_client(options);
  if (!client) return std::unexpected(client.error());
  std::vector<std::uint8_t> bytes;
  content::StreamHandlers handlers;
  handlers.on_head = [&bytes](const content::ResponseHead& head) {
    if (head.status >= 400 && head.status <= 599) return false;
    if (head.content_length) bytes.reserve(static_cast<std::size_t>(*head.content_length));
    return true;
  };
  handlers.on_chunk = [&bytes](std::string_view chunk) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return true;
  };
  auto res = client->stream(url, handlers);
  if (!res) return fail(res.error().text);
  if (res->end == content::StreamEnd::StoppedAtHead)
    return fail(content::status_error_text(res->head.status, res->head.reason, res->head.url));
  audio.send(PlayCommand{std::move(bytes), volume});
  app.emit(kAzanStartedEvent, "null");
  return {};
}

void stop_azan(AudioSender& audio) { audio.send(StopCommand{}); }

}  // namespace vt::prayer
