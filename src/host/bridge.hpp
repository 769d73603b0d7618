// The page side of the host: the script injected into the app's top frame,
// the message format between that script and the host, and the secret that
// ties a message to that script.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/invoke.hpp"
#include "core/result.hpp"

namespace vt::host {

// The name of the script message handler the injected script posts to.
inline constexpr std::string_view BRIDGE_HANDLER = "vantorelle";

// A fresh secret of 32 random bytes from the kernel, as 64 hex digits.
Result<std::string> random_token();

// The start of every address of the application's own pages.
inline constexpr std::string_view APP_URL_PREFIX = "vantorelle://app/";

// Whether a main-frame address belongs to the application's origin
// (vantorelle://app, any path).
bool is_app_origin(std::string_view uri);

// The user script that defines window.__vantorelle and window.__vantorelle_event.
std::string bridge_script(std::string_view token, std::string_view asset_base);

struct BridgeMessage {
  std::string cmd;
  nlohmann::json args;  // the argument value as sent ({} when absent or null)
};

// Reads one posted message; refuses anything malformed or carrying another
// token (compared in constant time).
Result<BridgeMessage> parse_message(std::string_view text, std::string_view token);

// The text the script receives: "0" + JSON answer, or "1" + rejection text.
std::string encode_reply(const Reply& reply);

// "plugin:<plugin>|<op>" split, or nothing for any other name.
struct PluginCall {
  std::string plugin;
  std::string op;
};
std::optional<PluginCall> split_plugin_name(std::string_view name);

// The script that hands one event to the page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);
// The same for the one listener with that id (from listen's answer).
std::string listener_event_script(std::uint64_t listener, std::string_view event, std::string_view payload_json);

// The rejection of a call that did not come from the app's own bridge script.
inline constexpr std::string_view UNTRUSTED_CALL = "call refused: it did not come from the application's page";

}  // namespace vt::host
