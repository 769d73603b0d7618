#include "host/bridge.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "core/json_write.hpp"
#include "core/secret.hpp"
#include "core/text_util.hpp"

namespace vt::host {

namespace {

// Defines the page's bridge. It runs before any script of the page, keeps what
// it needs in its own closure, and leaves only two frozen, non-enumerable
// properties on window.
constexpr std::string_view SCRIPT = R"JS((() => {
  'use strict';
  const TOKEN = @TOKEN@;
  const ASSET_BASE = @ASSET_BASE@;
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.vantorelle;
  if (!handler || window.__vantorelle) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encode = encodeURIComponent;
  const listeners = new Map();

  function invoke(cmd, args) {
    let message;
    try {
      message = stringify({ t: TOKEN, cmd: String(cmd), args: args ?? {} });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(message).then((reply) => {
      if (typeof reply !== 'string' || reply.length === 0) throw 'invalid reply from the host';
      if (reply[0] === '0') return parse(reply.slice(1));
      throw reply.slice(1);
    });
  }

  function listen(event, cb) {
    event = String(event);
    return invoke('plugin:event|listen', { event }).then((id) => {
      listeners.set(id, { event, cb });
      return () => {
        if (!listeners.delete(id)) return;
        invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
      };
    });
  }

  // A task of its own, after every promise job queued so far has run.
  let channel = null;
  const tasks = [];
  function later(fn) {
    if (!channel) {
      channel = new MessageChannel();
      channel.port1.onmessage = () => tasks.shift()();
    }
    tasks.push(fn);
    channel.port2.postMessage(null);
  }

  function deliver(event, payload, only) {
    for (const [id, l] of [...listeners]) {
      if (l.event !== event || (only !== undefined && id !== only)) continue;
      try {
        l.cb(payload);
      } catch (e) {
        console.error(e);
      }
    }
  }

  // An event for one new listener may come before the promise jobs of the answer
  // that registers it: it goes out after them.
  function emit(event, payload, only) {
    if (only !== undefined && !listeners.has(only)) later(() => deliver(event, payload, only));
    else deliver(event, payload, only);
  }

  const win = Object.freeze({
    minimize: () => invoke('plugin:window|minimize'),
    toggleMaximize: () => invoke('plugin:window|toggle_maximize'),
    close: () => invoke('plugin:window|close'),
    isMaximized: () => invoke('plugin:window|is_maximized'),
    startDragging: () => invoke('plugin:window|start_dragging'),
    innerSize: () => invoke('plugin:window|inner_size'),
    onResized: (cb) => listen('window-resized', cb),
  });

  const api = Object.freeze({
    invoke,
    listen,
    convertFileSrc: (path) => ASSET_BASE + encode(String(path)),
    window: win,
    openUrl: (url) => invoke('plugin:shell|open', { path: String(url) }).then(() => undefined),
  });

  Object.defineProperty(window, '__vantorelle', { value: api });
  Object.defineProperty(window, '__vantorelle_event', { value: emit });

  // The page's title bar: a press on a drag region moves the window, a double
  // press toggles maximise; controls inside the region keep their clicks.
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const t = e.target;
    if (!t.closest('[data-drag-region]') || t.closest('button, input, a, [data-no-drag]')) return;
    e.preventDefault();
    if (e.detail === 2) invoke('plugin:window|internal_toggle_maximize').catch(() => {});
    else if (e.detail === 1) invoke('plugin:window|start_dragging').catch(() => {});
  }, true);
})();
)JS";

void replace_all(std::string& s, std::string_view from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

Result<std::string> random_token() { return random_hex(32); }

bool is_app_origin(std::string_view uri) {
  constexpr std::string_view origin = "vantorelle://app";
  if (uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string bridge_script(std::string_view token, std::string_view asset_base) {
  std::string s(SCRIPT);
  replace_all(s, "@TOKEN@", json::quote(token));
  replace_all(s, "@ASSET_BASE@", json::quote(asset_base));
  return s;
}

Result<BridgeMessage> parse_message(std::string_view text, std::string_view token) {
  auto v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_object()) return fail(std::string(UNTRUSTED_CALL));
  auto t = v.find("t");
  if (t == v.end() || !t->is_string() || !same_secret(t->get_ref<const std::string&>(), token))
    return fail(std::string(UNTRUSTED_CALL));
  auto cmd = v.find("cmd");
  if (cmd == v.end() || !cmd->is_string()) return fail("the call names no command");
  BridgeMessage m;
  m.cmd = cmd->get<std::string>();
  auto args = v.find("args");
  if (args == v.end() || args->is_null()) m.args = nlohmann::json::object();
  else m.args = std::move(*args);
  return m;
}

std::string encode_reply(const Reply& reply) {
  if (reply.has_value()) return "0" + reply.value();
  return "1" + reply.error();
}

std::optional<PluginCall> split_plugin_name(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return PluginCall{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

namespace {

std::string emit_script(std::string_view event, std::string_view payload_json, std::string_view tail) {
  std::string s = "window.__vantorelle_event&&window.__vantorelle_event(";
  s += json::quote(event);
  s += ',';
  s += payload_json.empty() ? std::string_view("null") : payload_json;
  s += tail;
  s += ");";
  return s;
}

}  // namespace

std::string event_script(std::string_view event, std::string_view payload_json) {
  return emit_script(event, payload_json, "");
}

std::string listener_event_script(std::uint64_t listener, std::string_view event, std::string_view payload_json) {
  return emit_script(event, payload_json, "," + std::to_string(listener));
}

}  // namespace vt::host
