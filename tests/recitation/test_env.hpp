// A private application data directory for one test, through XDG_DATA_HOME.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/headless_app.hpp"
#include "temp_env.hpp"

namespace vt::recitation::testing {

namespace fs = std::filesystem;

using vt::test::ScopedEnv;

// Tests that resolve the data directory must derive from this fixture and do so after SetUp, when
// the variable points at the temporary directory.
class DataHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    env_.emplace("XDG_DATA_HOME", root_.c_str());
  }
  void TearDown() override { env_.reset(); }

  fs::path data_dir() const { return root_ / "com.vantorelle.app"; }
  fs::path audio_dir() const { return data_dir() / "audio"; }

  // Creates the cache directory with these names as empty files.
  void files(const std::vector<std::string>& names) {
    fs::create_directories(audio_dir());
    for (const auto& n : names) write(n, "");
  }
  void write(const std::string& name, const std::string& content) {
    fs::create_directories(audio_dir());
    // The unnamed stream is closed at the end of this statement, so the content is on file before
    // write returns.
    std::ofstream(audio_dir() / name, std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(audio_dir() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // A cache directory that was not created counts as empty instead of making the iterator throw.
    if (!fs::exists(audio_dir())) return out;
    for (const auto& e : fs::directory_iterator(audio_dir())) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so sorting lets tests compare with a literal list.
    std::sort(out.begin(), out.end());
    return out;
  }

  vt::test::TempDir dir_;
  fs::path root_;
  std::optional<ScopedEnv> env_;
};

// The application data directory made unresolvable for the scope.
struct NoDataHome {
  ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
  // Dropping XDG_DATA_HOME alone is not enough, as the XDG rules then fall back to a directory
  // under HOME; HOME is therefore made relative too.
  ScopedEnv home{"HOME", "relative/home"};
};

}  // namespace vt::recitation::testing
