// The front end compiled into the program: a table of Brotli streams keyed by
// URL path, decompressed on demand, and the application scheme's responses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/content_type.hpp"
#include "host/context.hpp"

namespace vt::manifest {

using vt::APP_ORIGIN;
using vt::APP_SCHEME;
using vt::content_type;
using vt::percent_decode;

// One file of the table. Entries with identical contents share one stream
// (same offset, size and stream index).
struct AssetEntry {
  std::string_view key;  // "/index.html", "/surah/5.html", ...
  std::uint64_t offset;  // of the Brotli stream in the blob
  std::uint64_t compressed_size;
  std::uint64_t raw_size;
  std::uint32_t stream;  // index of the distinct stream
};

// A read-only view; the storage (embedded blob or a test's buffers) outlives it.
class AssetTable {
 public:
  AssetTable() = default;
  // entries must be sorted by key (byte order) without repeats.
  AssetTable(std::span<const AssetEntry> entries, const unsigned char* blob, std::size_t blob_size,
             std::span<const std::string_view> script_hashes)
      : entries_(entries), blob_(blob), blob_size_(blob_size), script_hashes_(script_hashes) {}

  // The host's set-up step; nothing to do.
  void setup() const {}
  // The entry with exactly this key, or null.
  const AssetEntry* find(std::string_view key) const;
  // The decompressed bytes of the key, or nothing (unknown key, damaged stream).
  std::optional<std::vector<unsigned char>> get(std::string_view key) const;
  // Every key, in byte order.
  std::span<const AssetEntry> entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  // "'sha256-<base64>'" for each script file.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }
  // Inline-script hashes of one HTML document: none are kept.
  std::span<const std::string_view> inline_script_hashes(std::string_view /*key*/) const { return {}; }
  // Number of distinct streams.
  std::size_t stream_count() const;

 private:
  std::span<const AssetEntry> entries_;
  const unsigned char* blob_ = nullptr;
  std::size_t blob_size_ = 0;
  std::span<const std::string_view> script_hashes_;
};

// The table built from the front end's export (library vt_assets, or a
// fixture packed with vt_pack_assets()).
const AssetTable& embedded_assets();

// Decompresses one complete Brotli stream; nothing when it is damaged or its
// size is not expected_size.
std::optional<std::vector<unsigned char>> brotli_decompress(std::span<const unsigned char> stream,
                                                            std::size_t expected_size);

// The key a request path resolves to, following the lookup order: the path,
// path + ".html", path + "/index.html", then "/index.html". Nothing when none
// of these is present. `path` is the part after the origin, without query.
std::optional<std::string> resolve_key(const AssetTable& table, std::string_view path);

using AppResponse = host::SchemeResponse;

// Answers one request of the application scheme: uri is the full address
// ("vantorelle://app/surah/5?verse=5:3"). 200 with Access-Control-Allow-Origin
// and Content-Type, or 500 with an empty body when not even "/index.html" is
// present. No Content-Security-Policy header.
AppResponse serve_app_request(const AssetTable& table, std::string_view uri);

}  // namespace vt::manifest
