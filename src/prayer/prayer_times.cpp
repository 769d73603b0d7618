#include "prayer/prayer_times.hpp"

#include <cstdio>

#include "content/http.hpp"
#include "core/app.hpp"
#include "core/log.hpp"
#include "core/white_space.hpp"

namespace vt::prayer {

Result<AladhanResponse> parse_aladhan_response(std::string_view body) { return json::read<AladhanResponse>(body); }

std::string prayer_request_address(std::string_view base, std::string_view city, std::string_view country,
                                   std::uint32_t method) {
  std::string url(base);
  url += "/v1/timingsByCity?city=";
  url += content::encode_query_value(city);
  url += "&country=";
  url += content::encode_query_value(country);
  url += "&method=";
  url += std::to_string(method);
  return url;
}

std::vector<PrayerEntry> keep_five_prayers(const std::map<std::string, std::string>& timings) {
  std::vector<PrayerEntry> out;
  for (std::string_view name : PRAYER_NAMES) {
    auto it = timings.find(std::string(name));
    if (it != timings.end()) out.push_back({it->first, it->second});
  }
  return out;
}

Result<PrayerTimes> fetch_prayer_times(std::string_view base, const config::Config& settings) {
  std::string_view city = trim_white_space(settings.city);
  std::string_view country = trim_white_space(settings.country);
  if (city.empty() || country.empty()) return fail("City and country must be configured first");
  const std::string url = prayer_request_address(base, city, country, settings.method);

  auto client = content::build_http_client();
  if (!client) return std::unexpected(client.error());
  // The status is judged on the head, before any of the body is read.
  std::string body;
  content::StreamHandlers handlers;
  handlers.on_head = [](const content::ResponseHead& head) { return head.status < 400 || head.status > 599; };
  handlers.on_chunk = [&body](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  auto res = client->stream(url, handlers);
  if (!res) {
    if (res.error().stage == content::Stage::Send) return fail("Prayer times request failed: " + res.error().text);
    return fail(std::string("Failed to parse prayer times: ") + content::kDecodeError);
  }
  if (res->end == content::StreamEnd::StoppedAtHead)
    return fail("Prayer times request returned an error: " +
                content::status_error_text(res->head.status, res->head.reason, res->head.url));

  auto answer = parse_aladhan_response(body);
  if (!answer) return fail(std::string("Failed to parse prayer times: ") + content::kDecodeError);

  PrayerTimes out;
  out.city = settings.city;
  out.country = settings.country;
  out.method = settings.method;
  out.date = std::move(answer->data.date.gregorian.date);
  out.hijri_date = std::move(answer->data.date.hijri.date);
  out.timings = keep_five_prayers(answer->data.timings);
  return out;
}

Result<PrayerTimes> fetch_prayer_times(App& app, config::Settings& held) {
  config::Config settings;
  {
    auto g = held.lock();
    if (!g) {
      log::error(kSettingsUnusable);
      return fail(kSettingsUnusable);
    }
    settings = **g;
  }
  return fetch_prayer_times(app.endpoints().prayer, settings);
}

std::string prayer_times_to_json(const PrayerTimes& t) { return json::to_json(t); }

}  // namespace vt::prayer
