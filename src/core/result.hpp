// A value or an error text; nothing throws across a command boundary.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vt {

struct Err {
  std::string text;
};

inline Err fail(std::string text) { return Err{std::move(text)}; }

// E is the error type: Err (a text) unless a caller needs more, such as the
// HTTP client's error with its stage. error() is the text for Err, else the E.
template <class T, class E = Err>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E err) : v_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  decltype(auto) error() const {
    if constexpr (std::is_same_v<E, Err>)
      return (std::get<1>(v_).text);
    else
      return (std::get<1>(v_));
  }
  E err() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

template <>
class [[nodiscard]] Result<void, Err> {
 public:
  Result() = default;
  Result(Err err) : err_(std::move(err.text)) {}

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *err_; }
  Err err() const { return Err{*err_}; }

 private:
  std::optional<std::string> err_;
};

}  // namespace vt
