// The recordings of tests/host/media, read whole; the test target defines VT_MEDIA_DIR.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace vt::testing {

inline std::string test_media(const std::string& name) {
  std::ifstream in(std::string(VT_MEDIA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vt::testing
