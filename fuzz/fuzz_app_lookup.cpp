// The application scheme over a small in-process asset table: the key found
// for any address follows the lookup order (the path, + ".html",
// + "/index.html", then "/index.html"), is always a key of the table, and the
// response carries exactly that entry's bytes.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/assets.hpp"

namespace {

using vt::manifest::AssetEntry;
using vt::manifest::AssetTable;

// The length goes into the format because text is a view with no terminating zero. The abort is
// what makes libFuzzer keep the input as a failure, and since the function never returns, code
// after a failed check can rely on that check.
[[noreturn]] void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "property broken: %s\ninput: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// Keys in byte order, as the table needs them.
const std::vector<std::string>& keys() {
  // Built once on first use; the fixture and present() both read this one list, so table and model
  // cannot drift apart.
  static const std::vector<std::string> k = [] {
    std::vector<std::string> v{"/.gitkeep",
                               "/%41.html",
                               "/404.html",
                               "/_next/static/a.js",
                               "/a b.html",
                               "/home.html",
                               "/index.html",
                               "/nested/index.html",
                               "/quran.png",
                               "/surah/5.html",
                               "/surah/5.txt",
                               "/x/y/index.html",
                               "/x/y.html/index.html",
                               "/index.html.html"};
    // The list above is not in byte order: '%' is 0x25 and '.' is 0x2E, so "/%41.html" moves ahead
    // of "/.gitkeep".
    std::sort(v.begin(), v.end());
    return v;
  }();
  return k;
}

// Each key gets a body of its own, so bytes from the wrong entry show up in a comparison:
// "/404.html" holds "</404.html>". The empty body covers an entry of length zero.
std::string content_of(const std::string& key) {
  if (key == "/.gitkeep") return {};
  if (key == "/quran.png") return std::string("\x89PNG\r\n\x1a\n", 8) + "image";
  return "<" + key + ">";
}

struct Table {
  std::vector<std::string> owned_keys = keys();
  std::vector<AssetEntry> entries;
  std::vector<unsigned char> blob;
  AssetTable table;
  Table() {
    std::uint32_t stream = 0;
    for (const std::string& k : owned_keys) {
      const std::string raw = content_of(k);
      // n goes in as the buffer's capacity and comes back as the compressed length.
      std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
      std::size_t n = out.size();
      if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                 reinterpret_cast<const std::uint8_t*>(raw.data()), &n, out.data()))
        std::abort();
      // The blob's size before the append is this entry's offset, so the entry must be pushed
      // before its bytes are inserted.
      entries.push_back({k, blob.size(), n, raw.size(), stream++});
      blob.insert(blob.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // The table is made last because each insert may move the blob, which would leave an earlier
    // data() pointer dangling.
    table = AssetTable(entries, blob.data(), blob.size(), {});
  }
};

const Table& fixture() {
  static const Table t;
  return t;
}

// A linear search does not depend on the sorted order, so it stays independent of the lookup under
// test.
bool present(std::string_view key) {
  const auto& k = keys();
  return std::find(k.begin(), k.end(), key) != k.end();
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX with two hexadecimal digits is one byte; every other byte stays.
std::string model_decode(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // The length test comes first so that a "%4" at the end reads nothing past the text and stays
    // as it is. Decoded bytes are not scanned again: "%2541" becomes "%41", which is how the key
    // "/%41.html" can be reached.
    if (s[i] == '%' && s.size() - i >= 3 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// One trailing slash goes before decoding, so an encoded "%2F" at the end survives. "/surah/5/"
// becomes the key "/surah/5", which is absent, and then matches "/surah/5.html"; "/" becomes empty
// and gives "/index.html".
std::optional<std::string> model_resolve(std::string_view path) {
  if (path.ends_with("/")) path.remove_suffix(1);
  std::string p = model_decode(path);
  if (p.empty()) p = "index.html";
  else if (p[0] == '/') p = p.substr(1);
  const std::string key = "/" + p;
  for (const std::string& c : {key, key + ".html", key + "/index.html", std::string("/index.html")})
    if (present(c)) return c;
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // The first byte only selects the form of the address further down, so the path starts at the
  // second.
  if (size == 0) return 0;
  const Table& t = fixture();
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (model_decode(input) != vt::manifest::percent_decode(input)) fault("percent-decoding differs", input);

  const auto key = vt::manifest::resolve_key(t.table, input);
  if (!key) fault("no key although /index.html is present", input);
  if (!present(*key)) fault("a key outside the table", input);
  if (key != model_resolve(input)) fault("lookup order differs", input);

  // The whole address: the origin unless the first byte says otherwise, then the path.
  std::string uri = (data[0] & 1) ? std::string(input) : std::string(vt::manifest::APP_ORIGIN) + std::string(input);
  std::string_view u = uri;
  // A query or fragment takes no part in the lookup: "/home?x=1" after the origin leaves "/home"
  // and expects "/home.html".
  if (const std::size_t cut = u.find_first_of("?#"); cut != std::string_view::npos) u = u.substr(0, cut);
  // An address without the origin counts as an empty path, so the model expects "/index.html" and
  // not a refusal.
  const std::string_view path =
      u.starts_with(vt::manifest::APP_ORIGIN) ? u.substr(vt::manifest::APP_ORIGIN.size()) : std::string_view{};
  const std::string expected_key = *model_resolve(path);
  const auto r = vt::manifest::serve_app_request(t.table, uri);
  if (r.status != 200) fault("not served", uri);
  // The comparison is with the uncompressed text, so the response must carry decoded bytes, not
  // the Brotli stream.
  const std::string expected = content_of(expected_key);
  if (std::string(r.body.begin(), r.body.end()) != expected) fault("served other bytes than the entry's", uri);
  // Both flags start false, so a missing header fails in the same way as a wrong origin or an
  // empty type.
  bool origin = false, type = false;
  for (const auto& [name, value] : r.headers) {
    if (name == "Content-Security-Policy") fault("a policy header", uri);
    if (name == "Access-Control-Allow-Origin") origin = value == vt::manifest::APP_ORIGIN;
    if (name == "Content-Type") type = !value.empty();
  }
  if (!origin || !type) fault("missing origin or type header", uri);
  return 0;
}
