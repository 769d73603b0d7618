// Strict typed reading of service answers and of the settings file, and
// writing records as compact JSON.
//
// A record is a plain struct with a table of its fields in declared order:
//
//   struct TranslatedName {
//     std::string name;
//     static constexpr auto json_fields() {
//       using namespace vt::json;
//       return fields(req("name", &TranslatedName::name));
//     }
//   };
//   struct Chapter {
//     std::uint32_t id = 0;
//     std::optional<TranslatedName> translated_name;
//     static constexpr auto json_fields() {
//       using namespace vt::json;
//       return fields(req("id", &Chapter::id),
//                     opt("translated_name", &Chapter::translated_name));
//     }
//   };
//
//   vt::Result<Chapter> c = vt::json::read<Chapter>(body);   // error(): why, for logs only
//   std::string text = vt::json::to_json(*c);                // {"id":1,"translated_name":null}
//
// Field types: std::string (a JSON string), std::uint32_t (a JSON integer
// 0..4294967295 written without sign, fraction or exponent), bool, double
// (any JSON number), float (any JSON number whose nearest float is finite;
// integers are rounded to it directly), nlohmann::json (any value, kept unchanged: objects by
// key, a repeated key keeping its last value), std::vector<T> (a JSON array),
// std::map<std::string, T> (a JSON object; a repeated key keeps its last
// value), other records, and std::optional<T> of any of these for opt() fields.
//
// Reading rules, for every record:
//  - the text is one JSON value in strict UTF-8; white space (space, tab, LF,
//    CR) around it only; no byte-order mark, comments or trailing commas;
//  - keys outside the record are skipped with their value, at any depth,
//    without recursion; they may repeat; a number there may lie beyond the
//    double range (a declared field holding one fails);
//  - a declared key given twice in one object fails, even after a null;
//  - req() fields must appear and must not be null; opt() fields may be
//    absent or null (both read as absent);
//  - a record may also be a JSON array of its fields' values in declared
//    order; every element is needed unless the table says
//    fields(...).short_array(n), which lets the array end after n elements
//    (the rest absent); an element past the last field fails;
//  - the first problem ends the read; nothing of the value survives.
//
// Writing: records as objects with every field in declared order, absent
// optionals as null; the JSON of other types as above, a float as its
// shortest text. Two types are written only: std::uint64_t and
// std::string_view.
//
// for_each_field(record, f) calls f(index, name, member) for every field in
// declared order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json_write.hpp"
#include "core/result.hpp"

namespace vt::json {

// ---------------------------------------------------------------------------
// Field tables

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  bool required;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// A field that must be present and not null.
template <class R, class M>
constexpr Field<R, M> req(std::string_view name, M R::*member) {
  static_assert(!is_optional<M>::value, "use opt() for an optional member");
  return {name, member, true};
}

// A field that may be absent or null.
template <class R, class M>
constexpr Field<R, std::optional<M>> opt(std::string_view name, std::optional<M> R::*member) {
  return {name, member, false};
}

template <class R, class... M>
struct Fields {
  std::tuple<Field<R, M>...> list;
  std::size_t min_array = sizeof...(M);

  // Lets the array form end after the first n elements.
  constexpr Fields short_array(std::size_t n) const {
    Fields f = *this;
    f.min_array = n;
    return f;
  }
};

template <class R, class... M>
constexpr Fields<R, M...> fields(Field<R, M>... f) {
  static_assert(sizeof...(M) <= 64, "at most 64 fields per record");
  return Fields<R, M...>{std::tuple<Field<R, M>...>(f...)};
}

template <class T>
concept Record = requires {
  T::json_fields();
};

struct ReadOptions {
  // Arrays and objects may nest this deep, the outermost counting as one;
  // 0 means no limit.
  std::size_t max_depth = 0;
};

// ---------------------------------------------------------------------------
// The engine: one SAX pass over the text drives a stack of frames, each
// filling one container value through a table of operations of its type.

namespace detail {

struct Scalar {
  enum class Kind { Null, Bool, Unsigned, Negative, Float, String } kind = Kind::Null;
  bool b = false;
  std::uint64_t u = 0;  // Unsigned
  std::int64_t i = 0;   // Negative: an integer written with a minus sign (-0 included)
  double d = 0;         // Float
  std::string* s = nullptr;
};

struct Ops;

// Where the next value goes; ops == nullptr skips it.
struct Slot {
  void* target = nullptr;
  const Ops* ops = nullptr;
};

struct Frame {
  const Ops* ops = nullptr;
  void* target = nullptr;
  std::uint64_t seen = 0;
  std::uint32_t index = 0;
  bool in_array = false;
};

struct Ops {
  const char* expected;
  bool (*scalar)(void* target, Scalar& v, std::string& why);
  bool (*begin_object)(void* target, Frame& f, std::string& why);
  bool (*begin_array)(void* target, Frame& f, std::string& why);
  bool (*key)(Frame& f, std::string& k, Slot& out, std::string& why);
  bool (*element)(Frame& f, Slot& out, std::string& why);
  bool (*end)(Frame& f, std::string& why);
};

// reset(root.target) brings the value back to its initial state, for a
// second reading of the text.
Result<void> run(std::string_view text, Slot root, const ReadOptions& options, void (*reset)(void*));

const char* kind_name(const Scalar& v);
bool mismatch(std::string& why, const char* got, const char* expected);

template <const char* Expected>
bool no_object_t(void*, Frame&, std::string& why) {
  return mismatch(why, "map", Expected);
}
template <const char* Expected>
bool no_array_t(void*, Frame&, std::string& why) {
  return mismatch(why, "sequence", Expected);
}

}  // namespace detail

template <class T>
struct Codec;

// ---------------------------------------------------------------------------
// Scalars

namespace detail {
inline constexpr char kString[] = "a string";
inline constexpr char kU32[] = "u32";
inline constexpr char kBool[] = "a boolean";
inline constexpr char kNumber[] = "a number";
inline constexpr char kSeq[] = "a sequence";
inline constexpr char kMap[] = "a map";
inline constexpr char kRecord[] = "a record";
}  // namespace detail

template <>
struct Codec<std::string> {
  static bool scalar(void* t, detail::Scalar& v, std::string& why) {
    if (v.kind != detail::Scalar::Kind::String) return detail::mismatch(why, detail::kind_name(v), detail::kString);
    *static_cast<std::string*>(t) = std::move(*v.s);
    return true;
  }
  static constexpr detail::Ops table{
      detail::kString, &scalar, &detail::no_object_t<detail::kString>, &detail::no_array_t<detail::kString>, nullptr,
      nullptr,         nullptr};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, const std::string& s) { w.value(std::string_view(s)); }
};

template <>
struct Codec<std::uint32_t> {
  static bool scalar(void* t, detail::Scalar& v, std::string& why) {
    if (v.kind == detail::Scalar::Kind::Unsigned && v.u <= 0xFFFFFFFFull) {
      *static_cast<std::uint32_t*>(t) = static_cast<std::uint32_t>(v.u);
      return true;
    }
    if (v.kind == detail::Scalar::Kind::Unsigned || v.kind == detail::Scalar::Kind::Negative) {
      why = "invalid value: integer out of range, expected u32";
      return false;
    }
    return detail::mismatch(why, detail::kind_name(v), detail::kU32);
  }
  static constexpr detail::Ops table{
      detail::kU32, &scalar, &detail::no_object_t<detail::kU32>, &detail::no_array_t<detail::kU32>, nullptr,
      nullptr,      nullptr};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, std::uint32_t n) { w.value(n); }
};

template <>
struct Codec<bool> {
  static bool scalar(void* t, detail::Scalar& v, std::string& why) {
    if (v.kind != detail::Scalar::Kind::Bool) return detail::mismatch(why, detail::kind_name(v), detail::kBool);
    *static_cast<bool*>(t) = v.b;
    return true;
  }
  static constexpr detail::Ops table{
      detail::kBool, &scalar, &detail::no_object_t<detail::kBool>, &detail::no_array_t<detail::kBool>, nullptr,
      nullptr,       nullptr};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, bool b) { w.value(b); }
};

template <>
struct Codec<double> {
  static bool scalar(void* t, detail::Scalar& v, std::string& why) {
    using K = detail::Scalar::Kind;
    double& d = *static_cast<double*>(t);
    switch (v.kind) {
      case K::Unsigned: d = static_cast<double>(v.u); return true;
      case K::Negative: d = v.i == 0 ? -0.0 : static_cast<double>(v.i); return true;
      case K::Float: d = v.d; return true;
      default: return detail::mismatch(why, detail::kind_name(v), detail::kNumber);
    }
  }
  static constexpr detail::Ops table{
      detail::kNumber, &scalar, &detail::no_object_t<detail::kNumber>, &detail::no_array_t<detail::kNumber>, nullptr,
      nullptr,         nullptr};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, double d) { w.value(d); }
};

// d as the nearest float, or nothing when that is not finite.
inline std::optional<float> finite_float(double d) {
  // Doubles below FLT_MAX + half an ulp round to FLT_MAX; beyond that lies infinity.
  constexpr double kLimit = 340282356779733661637539395458142568448.0;  // (2 - 2^-24) * 2^127
  if (!(d < kLimit && d > -kLimit)) return std::nullopt;
  return static_cast<float>(d);
}

template <>
struct Codec<float> {
  static bool scalar(void* t, detail::Scalar& v, std::string& why) {
    using K = detail::Scalar::Kind;
    float& f = *static_cast<float*>(t);
    switch (v.kind) {
      case K::Unsigned: f = static_cast<float>(v.u); return true;
      case K::Negative: f = v.i == 0 ? -0.0f : static_cast<float>(v.i); return true;
      case K::Float:
        if (auto n = finite_float(v.d)) {
          f = *n;
          return true;
        }
        why = "invalid value: number out of the float range";
        return false;
      default: return detail::mismatch(why, detail::kind_name(v), detail::kNumber);
    }
  }
  static constexpr detail::Ops table{
      detail::kNumber, &scalar, &detail::no_object_t<detail::kNumber>, &detail::no_array_t<detail::kNumber>, nullptr,
      nullptr,         nullptr};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, float f) { w.value(f); }
};

// Written only.
template <>
struct Codec<std::uint64_t> {
  static void write(Writer& w, std::uint64_t n) { w.value(n); }
};
template <>
struct Codec<std::string_view> {
  static void write(Writer& w, std::string_view s) { w.value(s); }
};

// Any JSON value, kept as read (objects ordered by key, last repeated key wins).
template <>
struct Codec<nlohmann::json> {
  static const detail::Ops* ops();
  static void write(Writer& w, const nlohmann::json& v);
};

// ---------------------------------------------------------------------------
// Containers

template <class T>
struct Codec<std::optional<T>> {
  static bool scalar(void* t, detail::Scalar& v, std::string& why) {
    auto& o = *static_cast<std::optional<T>*>(t);
    if (v.kind == detail::Scalar::Kind::Null) {
      o.reset();
      return true;
    }
    o.emplace();
    return Codec<T>::ops()->scalar(&*o, v, why);
  }
  static bool begin_object(void* t, detail::Frame& f, std::string& why) {
    auto& o = *static_cast<std::optional<T>*>(t);
    o.emplace();
    return Codec<T>::ops()->begin_object(&*o, f, why);
  }
  static bool begin_array(void* t, detail::Frame& f, std::string& why) {
    auto& o = *static_cast<std::optional<T>*>(t);
    o.emplace();
    return Codec<T>::ops()->begin_array(&*o, f, why);
  }
  static constexpr detail::Ops table{
      "an optional value", &scalar, &begin_object, &begin_array, nullptr, nullptr, nullptr};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, const std::optional<T>& o) {
    if (o) Codec<T>::write(w, *o);
    else w.null();
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool begin_array(void* t, detail::Frame& f, std::string&) {
    static_cast<std::vector<T>*>(t)->clear();
    f.ops = &table;
    f.target = t;
    f.in_array = true;
    return true;
  }
  static bool element(detail::Frame& f, detail::Slot& out, std::string&) {
    auto& v = *static_cast<std::vector<T>*>(f.target);
    v.emplace_back();
    out = {&v.back(), Codec<T>::ops()};
    return true;
  }
  static bool end(detail::Frame&, std::string&) { return true; }
  static bool scalar(void*, detail::Scalar& v, std::string& why) {
    return detail::mismatch(why, detail::kind_name(v), detail::kSeq);
  }
  static constexpr detail::Ops table{detail::kSeq, &scalar, &detail::no_object_t<detail::kSeq>, &begin_array, nullptr,
                                     &element,     &end};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  using Map = std::map<std::string, T>;
  static bool begin_object(void* t, detail::Frame& f, std::string&) {
    static_cast<Map*>(t)->clear();
    f.ops = &table;
    f.target = t;
    f.in_array = false;
    return true;
  }
  static bool key(detail::Frame& f, std::string& k, detail::Slot& out, std::string&) {
    auto& m = *static_cast<Map*>(f.target);
    auto [it, inserted] = m.try_emplace(std::move(k));
    if (!inserted) it->second = T{};
    out = {&it->second, Codec<T>::ops()};
    return true;
  }
  static bool end(detail::Frame&, std::string&) { return true; }
  static bool scalar(void*, detail::Scalar& v, std::string& why) {
    return detail::mismatch(why, detail::kind_name(v), detail::kMap);
  }
  static constexpr detail::Ops table{detail::kMap, &scalar, &begin_object, &detail::no_array_t<detail::kMap>,
                                     &key,         nullptr, &end};
  static const detail::Ops* ops() { return &table; }
  static void write(Writer& w, const Map& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
      w.key(k);
      Codec<T>::write(w, v);
    }
    w.end_object();
  }
};

// ---------------------------------------------------------------------------
// Records

template <Record R>
struct Codec<R> {
  static constexpr auto F = R::json_fields();
  static constexpr std::size_t N = std::tuple_size_v<decltype(F.list)>;
  using Seq = std::make_index_sequence<N>;

  template <std::size_t I>
  static detail::Slot slot(R* r) {
    const auto& fd = std::get<I>(F.list);
    using M = std::remove_reference_t<decltype(r->*fd.member)>;
    return {&(r->*fd.member), Codec<M>::ops()};
  }

  template <std::size_t... I>
  static constexpr std::uint64_t required_mask(std::index_sequence<I...>) {
    return ((std::get<I>(F.list).required ? (std::uint64_t{1} << I) : std::uint64_t{0}) | ... | 0);
  }
  static constexpr std::uint64_t kRequired = required_mask(Seq{});

  template <std::size_t... I>
  static bool find(std::string_view k, R* r, std::size_t& idx, detail::Slot& out, std::index_sequence<I...>) {
    return ((std::get<I>(F.list).name == k ? (idx = I, out = slot<I>(r), true) : false) || ...);
  }
  template <std::size_t... I>
  static void at(std::size_t i, R* r, detail::Slot& out, std::index_sequence<I...>) {
    ((i == I ? (out = slot<I>(r), true) : false) || ...);
  }
  template <std::size_t... I>
  static std::string_view name_at(std::size_t i, std::index_sequence<I...>) {
    std::string_view n;
    ((i == I ? (n = std::get<I>(F.list).name, true) : false) || ...);
    return n;
  }

  static bool begin_object(void* t, detail::Frame& f, std::string&) {
    f.ops = &table;
    f.target = t;
    f.in_array = false;
    f.seen = 0;
    return true;
  }
  static bool begin_array(void* t, detail::Frame& f, std::string&) {
    f.ops = &table;
    f.target = t;
    f.in_array = true;
    f.index = 0;
    return true;
  }
  static bool key(detail::Frame& f, std::string& k, detail::Slot& out, std::string& why) {
    std::size_t idx = 0;
    if (!find(k, static_cast<R*>(f.target), idx, out, Seq{})) {
      out = {};  // not a field of the record: skipped
      return true;
    }
    const std::uint64_t bit = std::uint64_t{1} << idx;
    if (f.seen & bit) {
      why = "duplicate field `" + k + "`";
      return false;
    }
    f.seen |= bit;
    return true;
  }
  static bool element(detail::Frame& f, detail::Slot& out, std::string& why) {
    if (f.index >= N) {
      why = "trailing element in the array form of a record of " + std::to_string(N) + " fields";
      return false;
    }
    at(f.index, static_cast<R*>(f.target), out, Seq{});
    ++f.index;
    return true;
  }
  static bool end(detail::Frame& f, std::string& why) {
    if (f.in_array) {
      if (f.index < F.min_array) {
        why = "invalid length " + std::to_string(f.index) + ", expected at least " + std::to_string(F.min_array) +
              " elements";
        return false;
      }
      return true;
    }
    const std::uint64_t missing = kRequired & ~f.seen;
    if (missing) {
      for (std::size_t i = 0; i < N; ++i)
        if (missing & (std::uint64_t{1} << i)) {
          why = "missing field `" + std::string(name_at(i, Seq{})) + "`";
          break;
        }
      return false;
    }
    return true;
  }
  static bool scalar(void*, detail::Scalar& v, std::string& why) {
    return detail::mismatch(why, detail::kind_name(v), detail::kRecord);
  }
  static constexpr detail::Ops table{detail::kRecord, &scalar, &begin_object, &begin_array, &key, &element, &end};
  static const detail::Ops* ops() { return &table; }

  template <std::size_t... I>
  static void write_fields(Writer& w, const R& r, std::index_sequence<I...>) {
    ((w.key(std::get<I>(F.list).name),
      Codec<std::remove_cvref_t<decltype(r.*(std::get<I>(F.list).member))>>::write(w, r.*(std::get<I>(F.list).member))),
     ...);
  }
  static void write(Writer& w, const R& r) {
    w.begin_object();
    write_fields(w, r, Seq{});
    w.end_object();
  }
};

// ---------------------------------------------------------------------------
// Entry points

// Reads the whole text as a T. The error text describes the problem for
// logs and tests; callers show only their fixed decode text.
template <class T>
Result<T> read(std::string_view text, const ReadOptions& options = {}) {
  T value{};
  Result<void> r =
      detail::run(text, detail::Slot{&value, Codec<T>::ops()}, options, [](void* v) { *static_cast<T*>(v) = T{}; });
  if (!r) return std::unexpected(r.error());
  return value;
}

// Appends v as one JSON value.
template <class T>
void write(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <class R, class F, std::size_t... I>
void for_each_field_at(R& r, F& f, std::index_sequence<I...>) {
  constexpr auto& list = Codec<std::remove_const_t<R>>::F.list;
  (f(I, std::get<I>(list).name, r.*(std::get<I>(list).member)), ...);
}

// Calls f(index, name, member) for each field of r in declared order.
template <class R, class F>
requires Record<std::remove_const_t<R>>
void for_each_field(R& r, F&& f) { for_each_field_at(r, f, typename Codec<std::remove_const_t<R>>::Seq{}); }

// v as compact JSON text.
template <class T>
std::string to_json(const T& v) {
  Writer w;
  Codec<T>::write(w, v);
  return w.take();
}

}  // namespace vt::json
