/*
 * Answers requests for the front end's files out of a table of compressed streams. A request
 * address is cut down to a path, the path is tried against the table under a few candidate keys,
 * and the stream behind the first match is unpacked whole into the reply body. Lookups depend on
 * the table being sorted by key. A failed lookup or unpacking comes back as an empty result, which
 * the request handler turns into status 500.
 */
#include "manifest/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vt::manifest {

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<unsigned char>> AssetTable::get(std::string_view key) const {
  const AssetEntry* e = find(key);
  // The offset is compared first so that the subtraction cannot wrap, whereas offset plus size
  // could overflow. With a blob of 100 bytes, offset 90 and size 20 fail because 20 exceeds the 10
  // bytes left.
  if (!e || e->offset > blob_size_ || e->compressed_size > blob_size_ - e->offset) return std::nullopt;
  return brotli_decompress({blob_ + e->offset, static_cast<std::size_t>(e->compressed_size)},
                           static_cast<std::size_t>(e->raw_size));
}

std::size_t AssetTable::stream_count() const {
  std::uint32_t n = 0;
  for (const auto& e : entries_) n = std::max(n, e.stream + 1);
  return n;
}

std::optional<std::vector<unsigned char>> brotli_decompress(std::span<const unsigned char> stream,
                                                            std::size_t expected_size) {
  std::vector<unsigned char> out(expected_size);
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!s) return std::nullopt;
  std::size_t avail_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_out = out.size();
  std::uint8_t* next_out = out.data();
  BrotliDecoderResult r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
  if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && avail_out == 0) {
    // More bytes than announced: damaged.
    r = BROTLI_DECODER_RESULT_ERROR;
  }
  BrotliDecoderDestroyInstance(s);
  // Room left in out means fewer bytes than expected, and input left over means extra bytes after
  // the end of the stream; both count as failure.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_out != 0 || avail_in != 0) return std::nullopt;
  return out;
}

std::optional<std::string> resolve_key(const AssetTable& table, std::string_view path) {
  // One trailing slash is dropped, so "/surah/5/" is looked up as "/surah/5" and then
  // "/surah/5.html", while "/" becomes empty and ends as "/index.html".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string p = percent_decode(path);
  if (p.empty()) p = "index.html";
  else if (p.front() == '/') p.erase(0, 1);
  const std::string key = "/" + p;
  for (std::string candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")})
    if (table.find(candidate)) return candidate;
  return std::nullopt;
}

AppResponse serve_app_request(const AssetTable& table, std::string_view uri) {
  const std::size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  std::string_view path;
  if (uri.substr(0, APP_ORIGIN.size()) == APP_ORIGIN) path = uri.substr(APP_ORIGIN.size());

  AppResponse r;
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(APP_ORIGIN));
  const auto key = resolve_key(table, path);
  std::optional<std::vector<unsigned char>> body;
  if (key) body = table.get(*key);
  // A key that was found but whose stream does not unpack also ends here; the remaining candidates
  // are not tried.
  if (!body) {
    r.status = 500;
    return r;
  }
  const std::size_t head = std::min<std::size_t>(body->size(), 64);
  // The span points into the body, so this must run before the body is moved into the response.
  r.headers.emplace_back("Content-Type", content_type(*key, {body->data(), head}));
  r.status = 200;
  r.body = std::move(*body);
  return r;
}

}  // namespace vt::manifest
