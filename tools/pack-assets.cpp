// Build-time packer of the front end's static export: compresses each distinct
// file once with Brotli and writes the blob, an assembler file embedding it and
// the C++ source of the sorted key index with the script digests.
//
//   pack-assets <input-dir> <output-dir> [--function NAME] [--quality Q]
//
// Output: <output-dir>/assets.bin, assets_blob.S, assets_index.cpp.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::size_t stream = 0;
};

struct Stream {
  const std::string* bytes;
  std::string compressed;
  std::uint64_t offset = 0;
};

std::string sha256(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string base64(const std::string& raw) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < raw.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(raw[i]) << 16) | (static_cast<unsigned char>(raw[i + 1]) << 8) |
                       static_cast<unsigned char>(raw[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == raw.size()) {
    const unsigned v = static_cast<unsigned char>(raw[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == raw.size()) {
    const unsigned v = (static_cast<unsigned char>(raw[i]) << 16) | (static_cast<unsigned char>(raw[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

bool compress(const std::string& in, int quality, std::string& out) {
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) size = in.size() + 1024;
  out.resize(size);
  const int lgwin = BROTLI_DEFAULT_WINDOW;
  if (!BrotliEncoderCompress(quality, lgwin, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return false;
  out.resize(size);
  return true;
}

// A C++ string literal of arbitrary bytes.
std::string literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string asm_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool write_file(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  f.close();
  if (!f) {
    std::cerr << "pack-assets: cannot write " << p << "\n";
    return false;
  }
  return true;
}

int usage() {
  std::cerr << "usage: pack-assets <input-dir> <output-dir> [--function NAME] [--quality 0-11]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string function = "vt::manifest::embedded_assets";
  int quality = 11;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--function" && i + 1 < argc) {
      function = argv[++i];
    } else if (a == "--quality" && i + 1 < argc) {
      quality = std::atoi(argv[++i]);
      if (quality < 0 || quality > 11) return usage();
    } else if (a.starts_with("--")) {
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return usage();
  const fs::path in = positional[0], out = positional[1];

  std::error_code ec;
  if (!fs::is_directory(in, ec)) {
    std::cerr << "pack-assets: front-end export not found: " << in.string() << " (build the front end first)\n";
    return 1;
  }

  // Collect the files, keyed by "/" + their path below the input directory.
  std::vector<File> files;
  for (auto it = fs::recursive_directory_iterator(in, fs::directory_options::follow_directory_symlink, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(it->path(), in).generic_string();
    std::ifstream s(it->path(), std::ios::binary);
    std::ostringstream buf;
    buf << s.rdbuf();
    if (!s && !s.eof()) {
      std::cerr << "pack-assets: cannot read " << it->path() << "\n";
      return 1;
    }
    f.bytes = buf.str();
    files.push_back(std::move(f));
  }
  if (ec) {
    std::cerr << "pack-assets: cannot list " << in << ": " << ec.message() << "\n";
    return 1;
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  // Identical contents share one stream.
  std::vector<Stream> streams;
  std::map<std::string, std::vector<std::size_t>> by_digest;  // digest -> stream indices
  for (File& f : files) {
    auto& cands = by_digest[sha256(f.bytes)];
    std::size_t found = streams.size();
    for (std::size_t s : cands)
      if (*streams[s].bytes == f.bytes) found = s;
    if (found == streams.size()) {
      streams.push_back(Stream{&f.bytes, {}, 0});
      cands.push_back(found);
    }
    f.stream = found;
  }

  // Compress the distinct streams on every core.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 32));
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < streams.size();)
        if (!compress(*streams[i].bytes, quality, streams[i].compressed)) failed = true;
    });
  for (auto& t : pool) t.join();
  if (failed) {
    std::cerr << "pack-assets: compression failed\n";
    return 1;
  }

  std::string blob;
  for (Stream& s : streams) {
    s.offset = blob.size();
    blob += s.compressed;
  }

  fs::create_directories(out, ec);
  if (!write_file(out / "assets.bin", blob)) return 1;

  std::string ns, fn = function;
  if (auto pos = function.rfind("::"); pos != std::string::npos) {
    ns = function.substr(0, pos);
    fn = function.substr(pos + 2);
  }
  std::string symbol = "vt_asset_blob_";
  for (char c : function) symbol += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');

  std::ostringstream as;
  as << "# Generated by pack-assets; " << files.size() << " keys, " << streams.size() << " streams, " << blob.size()
     << " bytes, sha256 " << base64(sha256(blob)) << "\n"
     << "  .section .rodata." << symbol << ",\"a\",@progbits\n"
     << "  .balign 16\n"
     << "  .globl " << symbol << "\n"
     << "  .hidden " << symbol << "\n"
     << "  .type " << symbol << ", @object\n"
     << symbol << ":\n"
     << "  .incbin " << asm_string(fs::absolute(out / "assets.bin").string()) << "\n"
     << "  .size " << symbol << ", . - " << symbol << "\n"
     << "  .byte 0\n"
     << "  .section .note.GNU-stack,\"\",@progbits\n";
  if (!write_file(out / "assets_blob.S", as.str())) return 1;

  std::ostringstream cc;
  cc << "// Generated by pack-assets from the front end's export; do not edit.\n"
     << "#include <string_view>\n\n#include \"manifest/assets.hpp\"\n\n"
     << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
     << "namespace {\n\nusing vt::manifest::AssetEntry;\nusing namespace std::literals;\n\n";
  cc << "constexpr AssetEntry kEntries[] = {\n";
  for (const File& f : files) {
    const Stream& s = streams[f.stream];
    cc << "    {" << literal(f.key) << "sv, " << s.offset << "u, " << s.compressed.size() << "u, " << f.bytes.size()
       << "u, " << f.stream << "u},\n";
  }
  if (files.empty()) cc << "    {\"\"sv, 0u, 0u, 0u, 0u},\n";
  cc << "};\n\n";
  std::vector<std::string> hashes;
  for (const File& f : files)
    if (f.key.ends_with(".js")) hashes.push_back("'sha256-" + base64(sha256(f.bytes)) + "'");
  cc << "constexpr std::string_view kScriptHashes[] = {\n";
  for (const auto& h : hashes) cc << "    " << literal(h) << "sv,\n";
  if (hashes.empty()) cc << "    \"\"sv,\n";
  cc << "};\n\n}  // namespace\n\n";
  if (!ns.empty()) cc << "namespace " << ns << " {\n\n";
  cc << "const vt::manifest::AssetTable& " << fn << "() {\n"
     << "  static const vt::manifest::AssetTable table(\n"
     << "      std::span<const AssetEntry>(kEntries, " << files.size() << "), " << symbol << ", " << blob.size()
     << "u,\n      std::span<const std::string_view>(kScriptHashes, " << hashes.size() << "));\n"
     << "  return table;\n}\n";
  if (!ns.empty()) cc << "\n}  // namespace " << ns << "\n";
  if (!write_file(out / "assets_index.cpp", cc.str())) return 1;

  std::uint64_t raw = 0, distinct = 0;
  for (const File& f : files) raw += f.bytes.size();
  for (const Stream& s : streams) distinct += s.bytes->size();
  std::cout << "pack-assets: " << files.size() << " keys, " << streams.size() << " streams, " << blob.size()
            << " bytes compressed, " << distinct << " bytes distinct, " << raw << " bytes in all\n";
  return 0;
}
