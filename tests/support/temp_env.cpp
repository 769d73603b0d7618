/*
 * Makes temporary folders and changes environment variables, with constructors recording what
 * destructors later remove or put back.
 */
#include "temp_env.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace vt::test {

std::filesystem::path make_temp_dir(const std::string& tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("vt-" + tag + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so tmpl then holds the real name.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

TempDir::TempDir(const std::string& tag) : path_(make_temp_dir(tag)) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before setenv, which may invalidate getenv's pointer; a variable that was unset leaves
  // old_ empty and is unset again.
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
}

ScopedEnv::~ScopedEnv() {
  if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

namespace {
std::string make_dir(const std::filesystem::path& p) {
  std::filesystem::create_directories(p);
  return p.string();
}
}  // namespace

// dir_ is declared first, so it exists before both paths are built and is removed after both
// variables are restored.
ScopedXdg::ScopedXdg()
    : data_("XDG_DATA_HOME", make_dir(dir_.path() / "data")),
      config_("XDG_CONFIG_HOME", make_dir(dir_.path() / "config")) {}

}  // namespace vt::test
