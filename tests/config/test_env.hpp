// Each test gets fresh data and config directories through the XDG variables.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_store.hpp"
#include "temp_env.hpp"

namespace vt::config {
// Readable failure messages.
inline void PrintTo(const Config& c, std::ostream* os) { *os << config_to_json(c); }
}  // namespace vt::config

namespace vt::testing {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Waits up to timeout for pred; true when it held.
template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Keeps a failing child of a death test from writing a core file.
inline void no_core() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

class TempDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    data_home = root / "data";
    config_home = root / "config";
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::filesystem::path app_dir() const { return data_home / "com.vantorelle.app"; }
  std::filesystem::path config_file() const { return app_dir() / "config.json"; }
  std::filesystem::path autostart_entry() const { return config_home / "autostart" / "vantorelle.desktop"; }

  // The names in dir, sorted.
  static std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  vt::test::ScopedEnv save_data_{"XDG_DATA_HOME"}, save_config_{"XDG_CONFIG_HOME"}, save_home_{"HOME"},
      save_path_{"PATH"};
  std::filesystem::path root, data_home, config_home;
};

}  // namespace vt::testing
