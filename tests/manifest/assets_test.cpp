/*
 * Checks how app URIs are turned into responses from a table of Brotli-compressed assets, covering
 * lookup order, content types, headers, percent decoding and failure statuses. Most lookup tests
 * send a URI through serve_app_request and compare status, headers and body with what the table
 * itself returns for the expected key. Two sources of tables feed the tests: the shared packed
 * fixture, and MemoryTable, which compresses a few strings on the spot when a case needs a missing
 * landing page, a damaged stream or a directory index. The fixture's entry counts, script digests
 * and landing page text are pinned here, so a change to its files can require new expected values.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "manifest/assets.hpp"

using vt::manifest::AssetEntry;
using vt::manifest::AssetTable;
using vt::manifest::serve_app_request;

// Declared outside the anonymous namespace so that it keeps external linkage and can bind to a
// definition in another translation unit.
const AssetTable& fixture_assets();  // packed from tests/manifest/fixture

namespace {

std::string body_of(const vt::manifest::AppResponse& r) { return std::string(r.body.begin(), r.body.end()); }

// Names are matched exactly, case included, and the first match wins. The "<absent>" marker keeps
// a header that was never set distinct from one set to an empty value.
std::string header(const vt::manifest::AppResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "<absent>";
}

// A key that can't be read gives "<missing>" instead of an empty string, so a mistyped key in a
// test table fails the comparison, and an empty file such as /.gitkeep can still be told from an
// absent one.
std::string file_body(std::string_view key) {
  auto bytes = fixture_assets().get(key);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

TEST(AssetLookup, RoutesResolveInLookupOrder) {
  const struct {
    const char* uri;
    const char* key;
  } cases[] = {
      {"vantorelle://app/", "/index.html"},
      {"vantorelle://app", "/index.html"},
      {"vantorelle://app/index.html", "/index.html"},
      {"vantorelle://app/home", "/home.html"},
      {"vantorelle://app/home/", "/home.html"},
      {"vantorelle://app/home.html", "/home.html"},
      {"vantorelle://app/surah/114", "/surah/114.html"},
      {"vantorelle://app/surah/5", "/surah/5.html"},
      // No document of its own: the landing page, never the not-found page.
      {"vantorelle://app/surah/115", "/index.html"},
      {"vantorelle://app/nowhere", "/index.html"},
      {"vantorelle://app/surah/5/extra", "/index.html"},
      {"vantorelle://app/404", "/404.html"},
      // Query and fragment do not take part in the lookup.
      {"vantorelle://app/surah/5?verse=5:3&play=true", "/surah/5.html"},
      {"vantorelle://app/surah/5#top", "/surah/5.html"},
      {"vantorelle://app/home?x=/surah/5", "/home.html"},
      // Percent-decoded before the lookup.
      {"vantorelle://app/surah/%35", "/surah/5.html"},
      {"vantorelle://app/%73urah/114%2Ehtml", "/surah/114.html"},
      {"vantorelle://app/surah/5/__next._index.txt", "/surah/5/__next._index.txt"},
      // Another origin yields the empty path.
      {"https://example.org/home", "/index.html"},
      {"", "/index.html"},
  };
  // The landing page fallback also answers 200, so only the body shows which file was chosen.
  // Files with equal bytes can't be told apart this way: /404.html and /_not-found.html would both
  // satisfy the /404 row.
  for (const auto& c : cases) {
    auto r = serve_app_request(fixture_assets(), c.uri);
    EXPECT_EQ(r.status, 200) << c.uri;
    EXPECT_EQ(body_of(r), file_body(c.key)) << c.uri;
  }
}

TEST(AssetLookup, ContentTypesBySignatureThenExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/", "text/html"},
      {"/home", "text/html"},
      {"/_static/chunks/main.js", "text/javascript"},
      {"/_static/build1/_buildManifest.js", "text/javascript"},
      {"/surah/5/__next._index.txt", "text/plain"},
      {"/_static/style.css", "text/css"},
      {"/_static/font.woff2", "application/font-woff"},
      {"/quran.png", "image/png"},
      {"/icon.ico", "image/vnd.microsoft.icon"},
      {"/.gitkeep", "text/html"},  // empty, unknown extension
      {"/logo.svg", "image/svg+xml"},
      {"/LICENSE", "application/octet-stream"},  // no extension
  };
  // The expected type follows the file found, not the spelling of the URI: /home has no extension
  // but is served from /home.html as text/html, while /LICENSE has none in its key either and gets
  // application/octet-stream.
  for (const auto& c : cases) {
    auto r = serve_app_request(fixture_assets(), std::string("vantorelle://app") + c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.path;
  }
}

TEST(AssetLookup, HeadersAreOriginAndTypeWithoutPolicy) {
  auto r = serve_app_request(fixture_assets(), "vantorelle://app/home");
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "vantorelle://app");
  EXPECT_EQ(header(r, "Content-Type"), "text/html");
  for (const auto& [k, v] : r.headers) EXPECT_NE(k, "Content-Security-Policy");
}

TEST(ContentType, ExtensionTable) {
  const std::map<std::string, std::string> cases = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"a.woff2", "text/html"},
      {"a.mp3", "text/html"},
      {"dir.d/file", "application/octet-stream"},
  };
  // These bytes match no signature, so the extension alone decides. That is why a.woff2 expects
  // text/html here, although the fixture's font.woff2 is served as application/font-woff. The
  // length 5 leaves out the terminating NUL.
  const unsigned char text[] = "hello";
  for (const auto& [path, type] : cases) EXPECT_EQ(vt::manifest::content_type(path, {text, 5}), type) << path;
}

TEST(ContentType, SignaturesWinOverExtension) {
  const struct {
    // A std::string, not a char pointer, because some signatures contain NUL bytes. Those rows
    // pass an explicit length; without it the icon head "\0\0\1\0" would be cut to nothing.
    std::string head;
    const char* type;
  } cases[] = {
      {"ID3\x04", "audio/mpeg"},
      {std::string("\xFF\xFB\x90\x00", 4), "audio/mpeg"},
      {std::string("\xFF\xF3\x90\x00", 4), "audio/mpeg"},
      {std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"wOF2", "application/font-woff"},
      {"wOFF", "application/font-woff"},
      {std::string("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
      {"OggS", "audio/ogg"},
  };
  for (const auto& c : cases) {
    auto* p = reinterpret_cast<const unsigned char*>(c.head.data());
    // By extension a .bin path gives application/octet-stream, so each expected type here can only
    // come from the leading bytes.
    EXPECT_EQ(vt::manifest::content_type("/audio/001_7.bin", {p, c.head.size()}), c.type) << c.type;
  }
  // An .svg is typed by its name alone.
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(vt::manifest::content_type("/a.svg", {png, 8}), "image/svg+xml");
}

TEST(PercentDecode, EscapesAndMalformedSequences) {
  EXPECT_EQ(vt::manifest::percent_decode("/surah/%35"), "/surah/5");
  EXPECT_EQ(vt::manifest::percent_decode("%2Fa%2fb"), "/a/b");
  EXPECT_EQ(vt::manifest::percent_decode("100%"), "100%");
  // Neither escape is complete: "zz" isn't hexadecimal and "%4" lacks its second digit. Both stay
  // as written, and no error is reported.
  EXPECT_EQ(vt::manifest::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(vt::manifest::percent_decode("a+b"), "a+b");
  // The decoded NUL is kept as a real character, so the result has length 1 and must be compared
  // with a sized string.
  EXPECT_EQ(vt::manifest::percent_decode("%00"), std::string(1, '\0'));
}

TEST(PackedTable, IdenticalFilesShareOneStream) {
  const AssetTable& t = fixture_assets();
  const AssetEntry* a = t.find("/404.html");
  const AssetEntry* b = t.find("/_not-found.html");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->stream, b->stream);
  EXPECT_EQ(a->offset, b->offset);
  // Sixteen keys over fifteen streams means the pair above is the only sharing in the fixture.
  EXPECT_EQ(t.size(), 16u);
  EXPECT_EQ(t.stream_count(), 15u);
  EXPECT_EQ(file_body("/404.html"), file_body("/_not-found.html"));
  // Keys are sorted and decompress to the files' bytes.
  for (std::size_t i = 1; i < t.entries().size(); ++i) EXPECT_LT(t.entries()[i - 1].key, t.entries()[i].key);
  EXPECT_EQ(file_body("/index.html"), "<!DOCTYPE html><title>landing</title>");
  EXPECT_EQ(file_body("/.gitkeep"), "");
  EXPECT_FALSE(t.get("/missing.html"));
  // Keys start with a slash, and get does not add one.
  EXPECT_FALSE(t.get("index.html"));
}

TEST(PackedTable, ScriptDigestsOfEachScriptFile) {
  const auto h = fixture_assets().script_hashes();
  // Stops the test before h[0] and h[1] are read if the count is wrong. The digests come in key
  // order, with build1 before chunks.
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0], "'sha256-TQrtCEgGBcDNSnQ4DkaNFsgO0VQzBDO/NM3FePgIK+A='");  // build1/_buildManifest.js
  EXPECT_EQ(h[1], "'sha256-5Qj2aP7wLZf305I919/6CwSkSmkhgrZwoeF7wt837yM='");  // chunks/main.js
  EXPECT_TRUE(fixture_assets().inline_script_hashes("/index.html").empty());
}

using Files = std::map<std::string, std::string>;

// A table built in memory, for cases the packed fixture cannot show.
struct MemoryTable {
  std::string blob;
  std::vector<AssetEntry> entries;
  std::vector<std::string> keys;
  AssetTable table;

  explicit MemoryTable(std::map<std::string, std::string> files, bool damage = false) {
    // std::map iterates in key order, so the entries come out sorted, as the packed table's are.
    for (const auto& [k, v] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(v.size()) + 16, '\0');
      // On input n is the room available in out; the encoder overwrites it with the bytes written,
      // and out is then trimmed to that length.
      std::size_t n = out.size();
      BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, v.size(), reinterpret_cast<const uint8_t*>(v.data()), &n,
                            reinterpret_cast<uint8_t*>(out.data()));
      out.resize(n);
      // Flips four bits of the middle byte, then drops the last byte. The entry below records the
      // shortened length but still the full original size.
      if (damage) out[out.size() / 2] ^= 0x55, out.resize(out.size() - 1);
      keys.push_back(k);
      // The offset is the blob's length before this stream is appended, so this must come before
      // the append. With streams of 10 and 7 bytes, the offsets are 0 and 10. Each entry gets its
      // own stream number, even when contents are equal.
      entries.push_back({{}, blob.size(), out.size(), v.size(), static_cast<std::uint32_t>(entries.size())});
      blob += out;
    }
    // Keys are attached only after the keys vector has stopped growing, since growth moves its
    // strings and would invalidate views of short ones. The blob's address is likewise taken only
    // once it is complete.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].key = keys[i];
    table = AssetTable(entries, reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), {});
  }
};

TEST(AssetLookup, MissingLandingPageIs500WithEmptyBody) {
  MemoryTable m(Files{{"/home.html", "home"}});
  // Shows first that the table can serve a page, so the 500s below come from the missing
  // /index.html.
  auto ok = serve_app_request(m.table, "vantorelle://app/home");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(body_of(ok), "home");
  for (const char* uri : {"vantorelle://app/", "vantorelle://app/nowhere"}) {
    auto r = serve_app_request(m.table, uri);
    EXPECT_EQ(r.status, 500) << uri;
    EXPECT_TRUE(r.body.empty());
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(r.headers[0].second, "vantorelle://app");
  }
}

TEST(AssetLookup, DamagedStreamIsNotServedAsContent) {
  MemoryTable m(Files{{"/index.html", std::string(4000, 'x') + "landing"}}, /*damage=*/true);
  EXPECT_FALSE(m.table.get("/index.html"));
  EXPECT_EQ(serve_app_request(m.table, "vantorelle://app/").status, 500);
}

TEST(AssetLookup, DirectoryIndexIsTriedBeforeLandingPage) {
  MemoryTable m(Files{{"/index.html", "landing"}, {"/docs/index.html", "docs"}, {"/docs.txt", "t"}});
  // There is no /docs.html, so /docs reaches /docs/index.html. The neighbouring /docs.txt is not
  // picked for it and answers only to its full name.
  EXPECT_EQ(body_of(serve_app_request(m.table, "vantorelle://app/docs")), "docs");
  EXPECT_EQ(body_of(serve_app_request(m.table, "vantorelle://app/docs/")), "docs");
  EXPECT_EQ(body_of(serve_app_request(m.table, "vantorelle://app/docs.txt")), "t");
}

}  // namespace
