// The settings file reader and the page's settings merge. The first byte
// picks the input: even reads the rest as config.json, odd merges the rest
// (the page's settings object) into the defaults. Whatever is accepted or
// merged must write back byte-identical through the pretty form, with the
// volume unchanged to the bit and finite.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config_store.hpp"
#include "core/json_reader.hpp"
#include "json_model.hpp"

namespace {

using vt::config::Config;

[[noreturn]] void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "property broken: %s\ninput: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool same(const Config& a, const Config& b) {
  Config x = a, y = b;
  if (std::bit_cast<std::uint32_t>(x.azan_volume) != std::bit_cast<std::uint32_t>(y.azan_volume)) return false;
  x.azan_volume = y.azan_volume = 0;
  return x == y;
}

// The pretty and compact forms both read back to c and write the same again.
void round_trip(const Config& c, std::string_view input) {
  if (!std::isfinite(c.azan_volume)) fault("volume not finite", input);
  const std::string pretty = vt::config::config_to_pretty_json(c);
  if (!fuzz_model::strict_json(pretty)) fault("pretty form is not strict JSON", pretty);
  auto back = vt::config::parse_config(pretty);
  if (!back) fault("pretty form does not read back", pretty);
  if (!same(*back, c)) fault("pretty form reads back different settings", pretty);
  if (vt::config::config_to_pretty_json(*back) != pretty) fault("pretty form not byte-identical", pretty);
  const std::string compact = vt::config::config_to_json(c);
  if (!fuzz_model::strict_json(compact)) fault("compact form is not strict JSON", compact);
  auto again = vt::config::parse_config(compact);
  if (!again || !same(*again, c)) fault("compact form reads back different settings", compact);
}

// The page's number as the nearest float, when that is finite.
bool page_volume(const nlohmann::json& v, float& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (v.is_number_integer() && !v.is_number_unsigned() && d == 0.0) d = -0.0;
  const float f = static_cast<float>(d);
  if (!std::isfinite(f)) return false;
  out = f;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    auto c = vt::config::parse_config(text);
    if (!c) return 0;
    if (!fuzz_model::strict_json(text)) fault("accepted a file that is not strict JSON", text);
    round_trip(*c, text);
    return 0;
  }
  auto settings = vt::json::read<nlohmann::json>(text);
  if (!settings) return 0;
  Config c = vt::config::default_config();
  const float before = c.azan_volume;
  vt::config::merge_settings(c, *settings);
  float expected = before;
  if (settings->is_object()) {
    auto it = settings->find("azanVolume");
    float f;
    if (it != settings->end() && page_volume(*it, f)) expected = f;
  }
  if (std::bit_cast<std::uint32_t>(c.azan_volume) != std::bit_cast<std::uint32_t>(expected))
    fault("merged volume is not the page's number as the nearest float", text);
  round_trip(c, text);
  return 0;
}
