// A loopback HTTP/1.1 server giving the page the files of the audio cache.
// Only files inside the audio directory are served, under a per-run secret
// path prefix: http://127.0.0.1:<port>/<secret>/<percent-encoded absolute path>.
// A request line without the secret is answered 404 and its connection
// closed; until its request line has arrived a connection takes no thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace vt::host {

class AssetServer {
 public:
  struct Options {
    // The audio directory, resolved at every request; unset: the data
    // directory's "audio" (vt::resolve_data_dir()).
    std::function<std::optional<std::filesystem::path>()> audio_dir;
    std::uint16_t port = 0;  // 0: an ephemeral port
    // Connections being served; only requests under the secret get one.
    std::size_t max_connections = 64;
    // Connections whose request line has not arrived yet; when they are all
    // taken, a new connection pushes out the oldest.
    std::size_t max_pending = 128;
    int head_timeout_ms = 5000;   // a whole request head, from its first byte
    int idle_timeout_ms = 60000;  // keep-alive wait for the next request
    int send_timeout_ms = 60000;  // a stalled client is dropped after this
  };

  // Binds 127.0.0.1 and starts serving on threads of its own.
  static Result<std::unique_ptr<AssetServer>> start(Options options);
  static Result<std::unique_ptr<AssetServer>> start() { return start(Options{}); }

  // Stops serving and waits for every connection to end.
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  // "http://127.0.0.1:<port>/<secret>/"
  std::string base_url() const;
  std::uint16_t port() const;
  const std::string& secret() const;

  struct Impl;

 private:
  explicit AssetServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vt::host
