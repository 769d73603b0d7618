// Writes a directory shaped like the front end's export: 120 documents, 946
// route payloads, 36 scripts, a stylesheet, 13 fonts, 4 images, a placeholder,
// with repeated files the way a static export has them. Deterministic.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One generator with a fixed seed feeds all the content, so the order of calls is part of the
// output: an added or moved text() or binary() call changes the bytes of the files generated after
// it.
std::mt19937_64 rng(20240601);

const std::vector<std::string>& words() {
  static const std::vector<std::string> w = {
      "div",         "class",   "span",     "flex",      "items-center",    "justify-between", "text-sm",
      "font-medium", "verse",   "chapter",  "data-key",  "aria-label",      "button",          "return",
      "function",    "const",   "let",      "await",     "props",           "children",        "style",
      "rounded",     "px-4",    "py-2",     "bg-muted",  "hover:bg-accent", "translate",       "audio",
      "src",         "href",    "null",     "true",      "false",           "undefined",       "import",
      "export",      "default", "useState", "useEffect", "className",       "onClick",         "id",
      "name",        "value",   "type",     "json",      "static",          "chunks"};
  return w;
}

// Appends whole words until the length is reached, then cuts to exactly size bytes, so the last
// word may be broken off. The 32 spare bytes in the reserve leave room for that overshoot.
std::string text(std::size_t size) {
  std::string s;
  s.reserve(size + 32);
  std::uniform_int_distribution<std::size_t> pick(0, words().size() - 1);
  std::uniform_int_distribution<int> digit(0, 9999);
  while (s.size() < size) {
    s += words()[pick(rng)];
    // About one word in seven gets a number as its value. The second draw happens only on that
    // branch, so the number of draws varies with the content.
    s += (digit(rng) % 7 == 0) ? "=\"" + std::to_string(digit(rng)) + "\" " : " ";
    if (digit(rng) % 13 == 0) s += "\n";
  }
  s.resize(size);
  return s;
}

// The magic bytes count towards size: binary(30000, "wOF2") is 4 fixed bytes and 29996 random
// ones.
std::string binary(std::size_t size, std::string_view magic) {
  std::string s(magic);
  std::uniform_int_distribution<int> byte(0, 255);
  while (s.size() < size) s.push_back(static_cast<char>(byte(rng)));
  return s;
}

void put(const fs::path& root, const std::string& key, const std::string& data) {
  // Keys must be relative. With a leading slash, operator/ would drop root and the file would land
  // outside the fixture.
  const fs::path p = root / key;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gen-asset-fixture <dir>\n";
    return 2;
  }
  const fs::path root = argv[1];
  // Deletes whatever the given directory held, so that files from an earlier run cannot remain
  // among the new ones.
  fs::remove_all(root);
  fs::create_directories(root);

  // Generated once and written under two names, which gives two files with identical bytes.
  // Calling text() twice would give different ones.
  const std::string not_found = "<!DOCTYPE html>" + text(28000);
  put(root, "404.html", not_found);
  put(root, "_not-found.html", not_found);
  for (const char* page : {"index", "home", "ptimes", "settings"})
    put(root, std::string(page) + ".html", "<!DOCTYPE html>" + text(32000));
  for (int n = 1; n <= 114; ++n) put(root, "surah/" + std::to_string(n) + ".html", "<!DOCTYPE html>" + text(30000));

  // Route payloads: the shared layout parts repeat across routes.
  const std::string layout = text(6000), head = text(1500), tree = text(900);
  auto payloads = [&](const std::string& dir, int count) {
    // Drawn once per route: _full and _index are duplicates of each other but differ from those of
    // other routes.
    const std::string own = text(9000);
    put(root, dir + "__next._full.txt", own);
    put(root, dir + "__next._index.txt", own);
    put(root, dir + "__next._head.txt", head);
    put(root, dir + "__next._tree.txt", tree);
    put(root, dir + "__next._layout.txt", layout);
    put(root, dir + "__next.page.txt", text(3000));
    // Six files are written above, so the extras start at 6: a count of 8 adds extra6 and extra7.
    // In all that makes 6 + 4 * 7 + 114 * 8 = 946 payloads.
    for (int i = 6; i < count; ++i) put(root, dir + "__next.extra" + std::to_string(i) + ".txt", text(2000));
  };
  payloads("", 6);
  for (const char* r : {"home", "ptimes", "settings", "_not-found"}) payloads(std::string(r) + "/", 7);
  for (int n = 1; n <= 114; ++n) payloads("surah/" + std::to_string(n) + "/", 8);

  // Four large chunks and 29 smaller ones; the three manifests below bring the scripts to 36.
  for (int i = 0; i < 33; ++i) put(root, "_static/chunks/c" + std::to_string(i) + ".js", text(i < 4 ? 220000 : 40000));
  for (const char* m : {"_buildManifest.js", "_ssgManifest.js", "_clientMiddlewareManifest.js"})
    put(root, std::string("_static/b1/") + m, text(600));
  put(root, "_static/css/app.css", text(120000));
  for (int i = 0; i < 13; ++i)
    put(root, "_static/media/f" + std::to_string(i) + ".woff2", binary(i < 3 ? 150000 : 30000, "wOF2"));
  put(root, "quran.png", binary(400000, "\x89PNG\r\n\x1a\n"));
  put(root, "prayer.png", binary(300000, "\x89PNG\r\n\x1a\n"));
  put(root, "prayerwhite.png", binary(300000, "\x89PNG\r\n\x1a\n"));
  // The length is spelled out because the literal begins with a zero byte; built from the bare
  // pointer, the string would be empty.
  put(root, "icon.ico", binary(30000, std::string("\0\0\1\0", 4)));
  put(root, ".gitkeep", "");
  return 0;
}
