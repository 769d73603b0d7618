// Whole files and bounded waits for tests.
//
//   vt::test::write_file(dir / "a" / "config.json", "{}");   // parent folders made
//   EXPECT_EQ(vt::test::read_file(dir / "a" / "config.json"), "{}");
//   ASSERT_TRUE(vt::test::wait_for([&] { return server.requests().size() == 2; }));
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vt::test {

// The bytes of p; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces p with bytes, making its folder first.
inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Waits up to timeout for pred, looking every 5 ms; true when it held.
template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vt::test
