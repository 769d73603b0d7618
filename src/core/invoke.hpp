// One call from the page and its argument decoding, as bodies see it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/result.hpp"

namespace vt {

// A command's answer: compact JSON text, or the rejection text.
using Reply = Result<std::string>;

// One decoded call as a body sees it. Each accessor decodes one argument or
// injected value and yields the command layer's rejection text on failure;
// bodies decode in their table order and stop at the first failure.
class Invocation {
 public:
  // args: the call's argument object; nullopt when the call carried a raw
  // byte payload instead.
  Invocation(App& app, std::string command, std::optional<nlohmann::json> args, std::shared_ptr<WindowHandle> window);

  const std::string& command() const { return command_; }
  App& app() { return app_; }

  // The registered state of type T; the rejection text when it is not registered.
  template <class T>
  Result<T*> state() {
    if (T* s = app_.template state<T>()) return s;
    return no_state();
  }
  Err no_state() const;
  Result<std::shared_ptr<WindowHandle>> window();

  Result<std::uint32_t> u32(std::string_view key);
  Result<std::optional<std::uint32_t>> opt_u32(std::string_view key);
  Result<std::string> text(std::string_view key);
  Result<bool> boolean(std::string_view key);
  Result<std::vector<std::string>> texts(std::string_view key);
  Result<nlohmann::json> any(std::string_view key);

 private:
  Result<const nlohmann::json*> find(std::string_view key, bool required);
  Err mismatch(std::string_view key, std::string description) const;

  App& app_;
  std::string command_;
  std::optional<nlohmann::json> args_;
  std::shared_ptr<WindowHandle> window_;
};

// Describes why v is not a u32, or nullopt when it is one.
std::optional<std::string> u32_mismatch(const nlohmann::json& v);

struct Call {
  std::string command;
  // The parsed argument value, handed to the body as it is; nullopt when the
  // call carried a raw byte payload instead.
  std::optional<nlohmann::json> args = nlohmann::json::object();
  std::shared_ptr<WindowHandle> window;
  // Answers the call once, on the main thread.
  std::function<void(Reply)> respond;
};

std::string not_found_text(std::string_view command);

}  // namespace vt
