#include "config/config_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>

#include "core/json_reader.hpp"
#include "platform/file_replace.hpp"

namespace vt::config {

namespace {

// The page's camelCase names of the fields, in declared order.
constexpr std::array<std::string_view, 13> kPageKeys{"city",
                                                     "country",
                                                     "method",
                                                     "theme",
                                                     "remindersEnabled",
                                                     "reminderMinutes",
                                                     "lastSurah",
                                                     "reciterId",
                                                     "tajweedEnabled",
                                                     "translationsEnabled",
                                                     "prayerNotificationsEnabled",
                                                     "selectedAzan",
                                                     "azanVolume"};
static_assert(std::tuple_size_v<decltype(Config::json_fields().list)> == kPageKeys.size());

// The whole file, or nothing when it is missing, not a regular file or unreadable.
std::optional<std::string> read_whole(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

Config default_config() { return Config{}; }

Config clone_config(const Config& c) { return c; }

void stop_process(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

std::filesystem::path config_path(App& app) {
  std::optional<std::filesystem::path> dir = app.data_dir();
  if (!dir) stop_process("failed to resolve app data dir");
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);  // a failure shows at the read or write
  return *dir / "config.json";
}

Result<Config> parse_config(std::string_view text) { return json::read<Config>(text); }

Config load_config(App& app) {
  const std::filesystem::path path = config_path(app);
  platform::remove_leftover_temps(path);
  std::optional<std::string> text = read_whole(path);
  if (!text) return default_config();
  Result<Config> parsed = parse_config(*text);
  if (!parsed) return default_config();
  return std::move(parsed).value();
}

std::string config_to_pretty_json(const Config& c) {
  std::string out = "{";
  json::for_each_field(c, [&out](std::size_t i, std::string_view name, const auto& value) {
    out += i ? ",\n  " : "\n  ";
    json::append_string(out, name);
    out += ": ";
    out += json::to_json(value);
  });
  out += "\n}";
  return out;
}

std::string config_to_json(const Config& c) { return json::to_json(c); }

Result<void> save_config(App& app, const Config& c) {
  std::filesystem::path path = config_path(app);
  platform::remove_leftover_temps(path);
  return platform::replace_file(path, config_to_pretty_json(c));
}

void merge_settings(Config& c, const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  json::for_each_field(c, [&settings](std::size_t i, std::string_view, auto& field) {
    auto it = settings.find(kPageKeys[i]);
    if (it == settings.end()) return;
    const nlohmann::json& v = *it;
    using T = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<T, std::string>) {
      if (v.is_string()) field = v.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      // Non-negative integers without fraction or exponent; the low 32 bits are kept.
      if (v.is_number_unsigned()) field = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    } else if constexpr (std::is_same_v<T, bool>) {
      if (v.is_boolean()) field = v.get<bool>();
    } else {
      static_assert(std::is_same_v<T, float>);
      if (v.is_number()) {
        double d = v.get<double>();
        // The reader keeps -0 as a signed integer zero; as a double it is -0.0.
        if (v.is_number_integer() && !v.is_number_unsigned() && d == 0.0) d = -0.0;
        // A value beyond the float range would not survive the file: keep the old one.
        if (auto f = json::finite_float(d)) field = *f;
      }
    }
  });
}

}  // namespace vt::config
