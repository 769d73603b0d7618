// Temporary directories and environment variables for tests, undone at the
// end of their scope.
//
//   vt::test::TempDir dir;                          // removed with its contents
//   auto kept = vt::test::make_temp_dir("child");   // left in place
//   vt::test::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
//   vt::test::ScopedXdg xdg;                        // XDG_DATA_HOME and
//                                                   // XDG_CONFIG_HOME in a new TempDir
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vt::test {

// A new empty folder <tmp>/vt-<tag>-XXXXXX, left for the caller to remove.
std::filesystem::path make_temp_dir(const std::string& tag);

// A new empty folder, removed with its contents at the end of the scope.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) one variable and restores it afterwards.
// Given only the name, it keeps the variable as it is and restores it
// afterwards, whatever the scope set it to.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  explicit ScopedEnv(std::string name);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// XDG_DATA_HOME = <tmp>/data and XDG_CONFIG_HOME = <tmp>/config (both created).
class ScopedXdg {
 public:
  ScopedXdg();
  std::filesystem::path data_home() const { return dir_.path() / "data"; }
  std::filesystem::path config_home() const { return dir_.path() / "config"; }

 private:
  TempDir dir_;
  ScopedEnv data_;
  ScopedEnv config_;
};

}  // namespace vt::test
