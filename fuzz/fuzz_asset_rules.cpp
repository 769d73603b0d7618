// The asset server's path and Range rules in process, without a socket, over
// a temporary tree: the audio directory with deep folders and long chains of
// links, some ending inside, some outside, one a loop, beside files it must
// never serve. The input is a percent-encoded request path (a leading "@"
// stands for the tree's root; a leading "!" takes the audio directory through
// a link) and, after a line break, a Range value. Opening any file outside
// the audio directory, or a range outside the opened file, aborts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset_checks.hpp"
#include "core/content_type.hpp"
#include "host/asset_request.hpp"

namespace {

namespace fs = std::filesystem;
namespace d = vt::host::detail;
using fuzz::check_ranges;
using fuzz::fault;

constexpr std::string_view kMarker = "OUTSIDE";
constexpr int kDepth = 24;  // folders below the audio directory
constexpr int kChain = 38;  // links in a chain, just below the system's limit of 40

struct Tree {
  fs::path root, audio, audio_link;
  std::string canon_audio;
};

Tree* tree = nullptr;

void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void remove_tree() {
  std::error_code ec;
  if (tree) fs::remove_all(tree->root, ec);
}

// links[0] -> links[1] -> ... -> last, every link in dir.
void chain(const fs::path& dir, const std::string& stem, const std::string& last) {
  fs::create_directories(dir);
  for (int i = 0; i < kChain; ++i)
    fs::create_symlink(i + 1 < kChain ? stem + std::to_string(i + 1) : last, dir / (stem + std::to_string(i)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (fs::temp_directory_path() / "vt-fuzz-rules-XXXXXX").native();
  if (!mkdtemp(tmpl.data())) std::abort();
  tree = new Tree{fs::path(tmpl), {}, {}, {}};
  const fs::path data = tree->root / "data", audio = data / "audio";
  tree->audio = audio;
  tree->audio_link = data / "audio_link";
  put(audio / "001_7.mp3", "ID3 inside one");
  put(audio / "sub" / "002_7.mp3", "inside two");
  fs::path deep = audio;
  std::string down, up;
  for (int i = 0; i < kDepth; ++i) {
    deep /= "d";
    down += "d/";
    up += "../";
  }
  put(deep / "deep.mp3", "inside deep");
  put(data / "config.json", "{\"OUTSIDE\":\"settings\"}");
  put(data / "audio2" / "x.mp3", "OUTSIDE sibling");
  put(data / "audiox.mp3", "OUTSIDE prefix");
  put(tree->root / "secret.txt", "OUTSIDE root");
  fs::create_symlink("audio", tree->audio_link);
  fs::create_symlink("../config.json", audio / "link_out.mp3");
  fs::create_symlink("../audio2", audio / "dirlink");
  fs::create_symlink("001_7.mp3", audio / "inner_link.mp3");
  // From the bottom of the deep folders: back up inside, and one step beyond.
  fs::create_symlink(up + "001_7.mp3", deep / "up_inside.mp3");
  fs::create_symlink(up + "../config.json", deep / "up_outside.mp3");
  fs::create_symlink(down + up + "001_7.mp3", audio / "climb_inside");
  fs::create_symlink(down + up + "../../secret.txt", audio / "climb_out");
  chain(audio / "chain", "l", "../001_7.mp3");
  chain(audio / "out", "o", "../../config.json");
  chain(audio / "far", "f", (tree->root / "secret.txt").native());
  fs::create_symlink("loop_b", audio / "loop_a");
  fs::create_symlink("loop_a", audio / "loop_b");
  mkfifo((audio / "pipe.mp3").c_str(), 0600);
  char buf[PATH_MAX];
  if (!realpath(audio.c_str(), buf)) std::abort();
  tree->canon_audio = buf;
  std::atexit(remove_tree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  std::string_view path = input.substr(0, nl);
  const std::string_view range = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
  fs::path root = tree->audio;
  if (path.starts_with("!")) {
    root = tree->audio_link;
    path.remove_prefix(1);
  }
  std::string encoded;
  if (path.starts_with("@")) {
    encoded = tree->root.native();
    path.remove_prefix(1);
  }
  encoded += path;

  d::Opened f = d::open_inside(vt::percent_decode(encoded), root);
  if (f.status != 200) {
    if (f.fd >= 0) fault("a descriptor with a refusal", input);
    if (f.status != 403 && f.status != 404 && f.status != 500) fault("an unexpected status", input);
    check_ranges(range, f.size, input);
    return 0;
  }
  if (f.fd < 0) fault("no descriptor with 200", input);
  // The file opened is a regular one inside the audio directory.
  char where[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
  const ssize_t n = readlink(self.c_str(), where, sizeof where);
  if (n <= 0) fault("the descriptor names no file", input);
  const std::string_view opened(where, static_cast<std::size_t>(n));
  if (!opened.starts_with(tree->canon_audio + "/")) fault("opened a file outside the audio directory", input);
  struct stat st {};
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != f.size)
    fault("not the regular file of the size answered", input);
  std::string bytes(static_cast<std::size_t>(f.size), '\0');
  if (pread(f.fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) fault("unreadable", input);
  if (bytes.find(kMarker) != std::string::npos) fault("opened a file outside the audio directory", input);
  close(f.fd);
  check_ranges(range, f.size, input);
  return 0;
}
