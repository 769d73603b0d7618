/*
 * Turns the JSON arguments of one call into typed values, or into the rejection text that goes
 * back to the caller. Each argument accessor first asks find for the value, passes its error on
 * unchanged, and then checks the JSON type itself. A wrong type or range is put into words by
 * invalid_type or u32_mismatch, and mismatch adds the key and the command.
 */
#include "core/invoke.hpp"

#include "core/json_write.hpp"

namespace vt {

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

Invocation::Invocation(App& app, std::string command, std::optional<nlohmann::json> args,
                       std::shared_ptr<WindowHandle> window)
    : app_(app), command_(std::move(command)), args_(std::move(args)), window_(std::move(window)) {}

Err Invocation::no_state() const {
  return fail("state not registered for field `state` on command `" + command_ + "`");
}

// A call may come without a window; that becomes an error here, so a successful result holds a
// non-null handle.
Result<std::shared_ptr<WindowHandle>> Invocation::window() {
  if (window_) return window_;
  return fail("the webview calling command `" + command_ + "` has no window");
}

// Wraps a reason in its context. A null for key "n" of command "c" read as u32 gives "invalid args
// `n` for command `c`: invalid type: null, expected u32".
Err Invocation::mismatch(std::string_view key, std::string description) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + description);
}

// Has three outcomes: an error, a pointer to the value, or a null pointer for an absent optional
// key. The pointer refers into args_, so it must not outlive this object. A key that is present
// with a JSON null counts as found.
Result<const nlohmann::json*> Invocation::find(std::string_view key, bool required) {
  // A byte payload is an error even for an optional key, as there is no argument value to search.
  if (!args_)
    return fail("command " + command_ + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  // An argument value that is not an object is treated as having no keys, so it ends in the same
  // "missing" outcome below.
  if (args_->is_object()) {
    auto it = args_->find(std::string(key));
    if (it != args_->end()) return &*it;
  }
  if (required) return fail("command " + command_ + " missing required key " + std::string(key));
  return static_cast<const nlohmann::json*>(nullptr);
}

namespace {
std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case T::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case T::number_float: {
      std::string s = "floating point `";
      json::append_double(s, v.get<double>());
      return s + "`";
    }
    case T::string: return "string " + json::quote(v.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "value";
  }
}
std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}
}  // namespace

// Tells a wrong range from a wrong type: 4294967296 and -1 are an "invalid value", while 1.5 or a
// string is an "invalid type".
std::optional<std::string> u32_mismatch(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  if (v.type() == T::number_unsigned) {
    if (v.get<std::uint64_t>() <= 0xFFFFFFFFull) return std::nullopt;
    return "invalid value: " + describe(v) + ", expected u32";
  }
  // A signed number is not necessarily negative: nlohmann stores a value built from a C++ int this
  // way, so 5 can arrive here and must pass.
  if (v.type() == T::number_integer) {
    if (v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFFll) return std::nullopt;
    return "invalid value: " + describe(v) + ", expected u32";
  }
  return invalid_type(v, "u32");
}

Result<std::uint32_t> Invocation::u32(std::string_view key) {
  auto f = find(key, true);
  if (!f) return std::unexpected(f.error());
  const nlohmann::json& v = **f;
  if (auto why = u32_mismatch(v)) return mismatch(key, *why);
  // The check above has limited the value to 0..4294967295, so neither the conversion from signed
  // storage nor the narrowing loses anything.
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

Result<std::optional<std::uint32_t>> Invocation::opt_u32(std::string_view key) {
  auto f = find(key, false);
  if (!f) return std::unexpected(f.error());
  // An absent key and an explicit null both give an empty optional; the pointer has to be tested
  // before it is dereferenced.
  if (*f == nullptr || (*f)->is_null()) return std::optional<std::uint32_t>();
  const nlohmann::json& v = **f;
  if (auto why = u32_mismatch(v)) return mismatch(key, *why);
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
}

Result<std::string> Invocation::text(std::string_view key) {
  auto f = find(key, true);
  if (!f) return std::unexpected(f.error());
  if (!(*f)->is_string()) return mismatch(key, invalid_type(**f, "a string"));
  return (*f)->get<std::string>();
}

Result<bool> Invocation::boolean(std::string_view key) {
  auto f = find(key, true);
  if (!f) return std::unexpected(f.error());
  if (!(*f)->is_boolean()) return mismatch(key, invalid_type(**f, "a boolean"));
  return (*f)->get<bool>();
}

Result<std::vector<std::string>> Invocation::texts(std::string_view key) {
  auto f = find(key, true);
  if (!f) return std::unexpected(f.error());
  const nlohmann::json& v = **f;
  if (!v.is_array()) return mismatch(key, invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    // One bad element rejects the whole list, and the text describes that element under the list's
    // key: ["a", 5] reports integer `5`, expected a string.
    if (!e.is_string()) return mismatch(key, invalid_type(e, "a string"));
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<nlohmann::json> Invocation::any(std::string_view key) {
  auto f = find(key, true);
  if (!f) return std::unexpected(f.error());
  // Returns a copy, independent of args_. An explicit null is accepted here, unlike in text or
  // boolean.
  return **f;
}

}  // namespace vt
