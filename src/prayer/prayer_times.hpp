// The prayer-times client: today's five prayers for the configured city,
// country and calculation method, with the Gregorian and Hijri dates.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace vt {
class App;
}  // namespace vt

namespace vt::prayer {

inline constexpr std::array<std::string_view, 5> PRAYER_NAMES{"Fajr", "Dhuhr", "Asr", "Maghrib", "Isha"};

struct PrayerEntry {
  std::string name;
  std::string time;  // as the service sent it
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("name", &PrayerEntry::name), req("time", &PrayerEntry::time));
  }
};

struct PrayerTimes {
  std::string city;     // as stored, untrimmed
  std::string country;  // as stored, untrimmed
  std::uint32_t method = 0;
  std::string date;
  std::string hijri_date;
  std::vector<PrayerEntry> timings;  // in PRAYER_NAMES order
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("city", &PrayerTimes::city), req("country", &PrayerTimes::country),
                  req("method", &PrayerTimes::method), req("date", &PrayerTimes::date),
                  req("hijri_date", &PrayerTimes::hijri_date), req("timings", &PrayerTimes::timings));
  }
};

// The members of the service's answer that are read.
struct AladhanGregorian {
  std::string date;
  static constexpr auto json_fields() { return json::fields(json::req("date", &AladhanGregorian::date)); }
};
struct AladhanHijri {
  std::string date;
  static constexpr auto json_fields() { return json::fields(json::req("date", &AladhanHijri::date)); }
};
struct AladhanDate {
  AladhanGregorian gregorian;
  AladhanHijri hijri;
  static constexpr auto json_fields() {
    return json::fields(json::req("gregorian", &AladhanDate::gregorian), json::req("hijri", &AladhanDate::hijri));
  }
};
struct AladhanData {
  std::map<std::string, std::string> timings;  // a repeated name keeps its last value
  AladhanDate date;
  static constexpr auto json_fields() {
    return json::fields(json::req("timings", &AladhanData::timings), json::req("date", &AladhanData::date));
  }
};
struct AladhanResponse {
  AladhanData data;
  static constexpr auto json_fields() { return json::fields(json::req("data", &AladhanResponse::data)); }
};

// Decodes a whole answer body; the error describes the problem (for tests only).
Result<AladhanResponse> parse_aladhan_response(std::string_view body);

// base + "/v1/timingsByCity?city=..&country=..&method=.." with the trimmed,
// percent-encoded city and country.
std::string prayer_request_address(std::string_view base, std::string_view city, std::string_view country,
                                   std::uint32_t method);

// The five prayers present in timings, in PRAYER_NAMES order.
std::vector<PrayerEntry> keep_five_prayers(const std::map<std::string, std::string>& timings);

// Copies the settings, asks the service once, shapes the answer.
Result<PrayerTimes> fetch_prayer_times(App& app, config::Settings& settings);
Result<PrayerTimes> fetch_prayer_times(std::string_view base, const config::Config& settings);

std::string prayer_times_to_json(const PrayerTimes& times);

inline constexpr const char* kSettingsUnusable = "the settings lock is poisoned: a previous holder failed";

}  // namespace vt::prayer
