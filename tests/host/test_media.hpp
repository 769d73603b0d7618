// The recordings of tests/host/media, read whole; the test target defines VT_MEDIA_DIR.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vt::testing {

inline std::string test_media(const std::string& name) {
  std::ifstream in(std::string(VT_MEDIA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the recording name into the audio cache of the user directories at root, as file;
// answers its path.
inline std::filesystem::path cache_test_media(const std::filesystem::path& root, const std::string& name,
                                              const std::string& file) {
  const auto audio = root / "data" / "com.vantorelle.app" / "audio";
  std::filesystem::create_directories(audio);
  std::ofstream(audio / file, std::ios::binary) << test_media(name);
  return audio / file;
}

}  // namespace vt::testing
