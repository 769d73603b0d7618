#include "config/config_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/file_replace.hpp"
#include "core/json_numbers.hpp"
#include "core/json_write.hpp"

namespace vt::config {

namespace {

enum class Kind { Text, U32, Bool, Float };

struct Field {
  const char* file_key;  // the file's snake_case key
  const char* page_key;  // the page's camelCase key
  Kind kind;
};

// Declared order: the order of the file, of every JSON form and of the array form.
constexpr std::array<Field, 13> kFields{{
    {"city", "city", Kind::Text},
    {"country", "country", Kind::Text},
    {"method", "method", Kind::U32},
    {"theme", "theme", Kind::Text},
    {"reminders_enabled", "remindersEnabled", Kind::Bool},
    {"reminder_minutes", "reminderMinutes", Kind::U32},
    {"last_surah", "lastSurah", Kind::U32},
    {"reciter_id", "reciterId", Kind::U32},
    {"tajweed_enabled", "tajweedEnabled", Kind::Bool},
    {"translations_enabled", "translationsEnabled", Kind::Bool},
    {"prayer_notifications_enabled", "prayerNotificationsEnabled", Kind::Bool},
    {"selected_azan", "selectedAzan", Kind::Text},
    {"azan_volume", "azanVolume", Kind::Float},
}};

template <class C>
auto text_field(C& c, std::size_t i) -> decltype(&c.city) {
  switch (i) {
    case 0: return &c.city;
    case 1: return &c.country;
    case 3: return &c.theme;
    case 11: return &c.selected_azan;
    default: return nullptr;
  }
}
template <class C>
auto u32_field(C& c, std::size_t i) -> decltype(&c.method) {
  switch (i) {
    case 2: return &c.method;
    case 5: return &c.reminder_minutes;
    case 6: return &c.last_surah;
    case 7: return &c.reciter_id;
    default: return nullptr;
  }
}
template <class C>
auto bool_field(C& c, std::size_t i) -> decltype(&c.reminders_enabled) {
  switch (i) {
    case 4: return &c.reminders_enabled;
    case 8: return &c.tajweed_enabled;
    case 9: return &c.translations_enabled;
    case 10: return &c.prayer_notifications_enabled;
    default: return nullptr;
  }
}

// A double as the nearest float, or nothing when that is not finite.
std::optional<float> finite_float(double d) {
  // Doubles below FLT_MAX + half an ulp round to FLT_MAX; beyond that lies infinity.
  constexpr double kLimit = 340282356779733661637539395458142568448.0;  // (2 - 2^-24) * 2^127
  if (!(std::fabs(d) < kLimit)) return std::nullopt;
  return static_cast<float>(d);
}

// Reads the record through SAX events, keeping only a depth counter for
// skipped values, so nesting of any depth costs no stack.
class Reader {
 public:
  using json = nlohmann::json;

  explicit Reader(vt::json::NumberTracker numbers = {}) : numbers_(numbers) {}

  Config result;
  // The lexer refused a number beyond the double range.
  bool met_out_of_range = false;

  bool null() { return scalar_is_skipped(); }
  bool boolean(bool v) {
    if (skipping_) return true;
    auto f = target();
    if (f == kSkip) return true;
    if (bool* p = field_ok(f) ? bool_field(result, f) : nullptr) {
      *p = v;
      return true;
    }
    return false;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    if (numbers_.next()) return scalar_is_skipped();  // beyond the double range
    if (skipping_) return true;
    auto f = target();
    if (f == kSkip) return true;
    if (!field_ok(f)) return false;
    if (std::uint32_t* p = u32_field(result, f)) {
      if (v > 0xFFFFFFFFull) return false;
      *p = static_cast<std::uint32_t>(v);
      return true;
    }
    if (kFields[f].kind == Kind::Float) {
      result.azan_volume = static_cast<float>(v);
      return true;
    }
    return false;
  }
  bool number_integer(json::number_integer_t v) {
    // Only negative numbers (and -0) arrive here.
    if (numbers_.next()) return scalar_is_skipped();
    if (skipping_) return true;
    auto f = target();
    if (f == kSkip) return true;
    if (field_ok(f) && kFields[f].kind == Kind::Float) {
      result.azan_volume = v == 0 ? -0.0f : static_cast<float>(v);
      return true;
    }
    return false;
  }
  bool number_float(json::number_float_t v, const std::string&) {
    if (numbers_.next()) return scalar_is_skipped();
    if (skipping_) return true;
    auto f = target();
    if (f == kSkip) return true;
    if (field_ok(f) && kFields[f].kind == Kind::Float) {
      auto fl = finite_float(v);
      if (!fl) return false;
      result.azan_volume = *fl;
      return true;
    }
    return false;
  }
  bool string(std::string& v) {
    if (skipping_) return true;
    auto f = target();
    if (f == kSkip) return true;
    if (std::string* p = field_ok(f) ? text_field(result, f) : nullptr) {
      *p = std::move(v);
      return true;
    }
    return false;
  }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Form::Object); }
  bool start_array(std::size_t) { return open(Form::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    if (skipping_) return true;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (k == kFields[i].file_key) {
        if (seen_ & (1u << i)) return false;  // a key given twice
        seen_ |= 1u << i;
        pending_ = i;
        return true;
      }
    }
    pending_ = kSkip;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (e.id == 406) met_out_of_range = true;  // the lexer's id for a number overflow
    return false;
  }

 private:
  enum class Form { None, Object, Array };
  static constexpr std::size_t kSkip = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNone = static_cast<std::size_t>(-2);

  static bool field_ok(std::size_t f) { return f < kFields.size(); }

  // The field the next top-level value goes to: kSkip for an unknown key,
  // kNone when there is no place for it.
  std::size_t target() {
    if (form_ == Form::Object) {
      std::size_t f = pending_;
      pending_ = kNone;
      return f;
    }
    if (form_ == Form::Array) return index_ < kFields.size() ? index_++ : kNone;
    return kNone;  // a scalar as the whole document
  }

  bool scalar_is_skipped() {
    if (skipping_) return true;
    return target() == kSkip;
  }

  bool open(Form form) {
    if (skipping_) {
      ++skipping_;
      return true;
    }
    if (form_ == Form::None) {
      form_ = form;
      return true;
    }
    if (target() != kSkip) return false;  // no field holds an object or array
    skipping_ = 1;
    return true;
  }

  bool close() {
    if (skipping_) {
      --skipping_;
      return true;
    }
    // The document's own closing bracket.
    if (form_ == Form::Object) return seen_ == (1u << kFields.size()) - 1;
    return index_ == kFields.size();
  }

  vt::json::NumberTracker numbers_;
  Form form_ = Form::None;
  std::size_t pending_ = kNone;
  std::size_t index_ = 0;
  std::uint32_t seen_ = 0;
  std::size_t skipping_ = 0;  // depth inside a skipped value
};

void render(std::string& out, const Config& c, bool pretty) {
  out += pretty ? "{\n" : "{";
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (i) out += pretty ? ",\n" : ",";
    if (pretty) out += "  ";
    json::append_string(out, kFields[i].file_key);
    out += pretty ? ": " : ":";
    switch (kFields[i].kind) {
      case Kind::Text: json::append_string(out, *text_field(c, i)); break;
      case Kind::U32: out += std::to_string(*u32_field(c, i)); break;
      case Kind::Bool: out += *bool_field(c, i) ? "true" : "false"; break;
      case Kind::Float: json::append_float(out, c.azan_volume); break;
    }
  }
  out += pretty ? "\n}" : "}";
}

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

Result<Config> parse_config(std::string_view text) {
  // The reader below would skip a byte-order mark; the file must not have one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("byte-order mark");
  // Nor is a raw NUL valid anywhere, but the reader takes one as the end of the input.
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte");
  auto parse = [](std::string_view t, Reader& r) {
    return nlohmann::json::sax_parse(t.begin(), t.end(), &r, nlohmann::json::input_format_t::json,
                                     /*strict=*/true, /*ignore_comments=*/false);
  };
  Reader reader;
  if (parse(text, reader)) return std::move(reader.result);
  if (!reader.met_out_of_range) return fail("invalid settings file");
  // A number beyond the double range: read again with such numbers marked,
  // so that an unknown key holding one is skipped.
  const json::OutOfRangeNumbers numbers = json::rewrite_out_of_range_numbers(text);
  Reader again(json::NumberTracker(&numbers.ordinals));
  if (!parse(numbers.text, again)) return fail("invalid settings file");
  return std::move(again.result);
}

Config load_config(App& app) {
  std::optional<std::string> text = read_whole(config_path(app));
  if (!text) return default_config();
  Result<Config> parsed = parse_config(*text);
  if (!parsed) return default_config();
  return std::move(parsed).value();
}

std::string config_to_pretty_json(const Config& c) {
  std::string out;
  render(out, c, true);
  return out;
}

std::string config_to_json(const Config& c) {
  std::string out;
  render(out, c, false);
  return out;
}

Result<void> save_config(App& app, const Config& c) {
  std::filesystem::path path = config_path(app);
  return platform::replace_file(path, config_to_pretty_json(c));
}

void merge_settings(Config& c, const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    auto it = settings.find(kFields[i].page_key);
    if (it == settings.end()) continue;
    const nlohmann::json& v = *it;
    switch (kFields[i].kind) {
      case Kind::Text:
        if (v.is_string()) *text_field(c, i) = v.get<std::string>();
        break;
      case Kind::U32:
        // Non-negative integers without fraction or exponent; the low 32 bits are kept.
        if (v.is_number_unsigned()) *u32_field(c, i) = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        break;
      case Kind::Bool:
        if (v.is_boolean()) *bool_field(c, i) = v.get<bool>();
        break;
      case Kind::Float:
        if (v.is_number()) {
          double d = v.get<double>();
          // The reader keeps -0 as a signed integer zero; as a double it is -0.0.
          if (v.is_number_integer() && !v.is_number_unsigned() && d == 0.0) d = -0.0;
          // A value beyond the float range would not survive the file: keep the old one.
          if (auto f = finite_float(d)) c.azan_volume = *f;
        }
        break;
    }
  }
}

}  // namespace vt::config
