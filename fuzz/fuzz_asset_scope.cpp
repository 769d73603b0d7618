// The asset server over loopback, serving a temporary tree whose audio
// directory sits among files it must never serve: a sibling directory, a name
// sharing its prefix, the settings file one level up, links from inside to all
// of these. The input is a request path (a leading "@" stands for the tree's
// root) and, after a line break, a Range value. Serving any byte of a file
// outside the audio directory aborts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "host/asset_server.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarker = "OUTSIDE";

[[noreturn]] void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "property broken: %s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

struct Tree {
  fs::path root;
  std::unique_ptr<vt::host::AssetServer> server;
};

Tree* tree = nullptr;

void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void remove_tree() {
  if (!tree) return;
  tree->server.reset();
  std::error_code ec;
  fs::remove_all(tree->root, ec);
}

std::string request_bytes(std::string_view input) {
  const std::size_t nl = input.find('\n');
  std::string_view path = input.substr(0, nl);
  const std::string_view range = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
  std::string target = "/" + tree->server->secret() + "/";
  if (path.starts_with("@")) {
    target += tree->root.native();
    path.remove_prefix(1);
  }
  for (char c : path) {
    if (c == ' ') target += "%20";
    else if (c == '\r') target += "%0D";
    else target += c;
  }
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!range.empty()) {
    req += "Range: ";
    for (char c : range)
      if (c != '\r' && c != '\n') req += c;
    req += "\r\n";
  }
  req += "Connection: close\r\n\r\n";
  return req;
}

std::string exchange(const std::string& req) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fault("no socket", "");
  // Each connection from another loopback source address, so that tens of
  // thousands of short connections never meet a server-side TIME_WAIT entry
  // of the same address pair.
  static std::uint32_t source = 0;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F010000u | (1 + source++ % 65000));
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) fault("cannot bind a loopback source", "");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(tree->server->port());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fault("cannot connect", "");
  std::size_t sent = 0;
  while (sent < req.size()) {
    const ssize_t n = send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server may close early on a bad head
    sent += static_cast<std::size_t>(n);
  }
  // libFuzzer's timers interrupt system calls: an interrupted wait goes on.
  std::string out;
  char buf[65536];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (true) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 1000);
    if (ready < 0 && errno != EINTR) fault("poll failed", req);
    if (ready <= 0) {
      if (std::chrono::steady_clock::now() > end) fault("no answer within 60 s", req);
      continue;
    }
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (fs::temp_directory_path() / "vt-fuzz-scope-XXXXXX").native();
  if (!mkdtemp(tmpl.data())) std::abort();
  tree = new Tree{fs::path(tmpl), nullptr};
  const fs::path data = tree->root / "data", audio = data / "audio";
  put(audio / "001_7.mp3", "ID3 inside one");
  put(audio / "sub" / "002_7.mp3", "inside two");
  put(audio / "a b%.mp3", "inside three");
  put(data / "config.json", "{\"OUTSIDE\":\"settings\"}");
  put(data / "audio2" / "x.mp3", "OUTSIDE sibling");
  put(data / "audiox.mp3", "OUTSIDE prefix");
  put(tree->root / "secret.txt", "OUTSIDE root");
  fs::create_symlink("../config.json", audio / "link_out.mp3");
  fs::create_symlink("../audio2", audio / "dirlink");
  fs::create_symlink(tree->root / "secret.txt", audio / "abs_link");
  fs::create_symlink("001_7.mp3", audio / "inner_link.mp3");
  fs::create_symlink("sub/../../config.json", audio / "dotted_link");
  mkfifo((audio / "pipe.mp3").c_str(), 0600);
  vt::host::AssetServer::Options opt;
  opt.audio_dir = [audio] { return std::optional<fs::path>(audio); };
  opt.idle_timeout_ms = 5000;
  opt.send_timeout_ms = 5000;
  auto s = vt::host::AssetServer::start(opt);
  if (!s) std::abort();
  tree->server = std::move(*s);
  std::atexit(remove_tree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string req = request_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string res = exchange(req);
  if (res.find(kMarker) != std::string::npos) fault("served a file outside the audio directory", req + res);
  if (!res.empty() && !res.starts_with("HTTP/1.1 ")) fault("not an HTTP answer", res);
  return 0;
}
