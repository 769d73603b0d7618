// Each test gets fresh data and config directories through the XDG variables.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_store.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace vt::config {
// Readable failure messages.
inline void PrintTo(const Config& c, std::ostream* os) { *os << config_to_json(c); }
}  // namespace vt::config

namespace vt::testing {

using vt::test::read_file;
using vt::test::wait_for;
using vt::test::write_file;

// Keeps a failing child of a death test from writing a core file.
inline void no_core() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

class TempDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir_.path();
    data_home = root / "data";
    config_home = root / "config";
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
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

  vt::test::TempDir dir_;
  vt::test::ScopedEnv save_data_{"XDG_DATA_HOME"}, save_config_{"XDG_CONFIG_HOME"}, save_home_{"HOME"},
      save_path_{"PATH"};
  std::filesystem::path root, data_home, config_home;
};

}  // namespace vt::testing
