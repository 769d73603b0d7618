// The main of every test program: the tests run with XDG directories of their
// own, so nothing they start (the host's tray image and web view caches,
// settings, the audio cache, GTK and WebKit state) reaches the runner's home.
// The directory is removed when the tests end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "temp_env.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vt::test::TempDir home;
  const std::pair<const char*, const char*> dirs[] = {{"XDG_CONFIG_HOME", "config"},
                                                      {"XDG_DATA_HOME", "data"},
                                                      {"XDG_CACHE_HOME", "cache"},
                                                      {"XDG_STATE_HOME", "state"}};
  for (const auto& [name, dir] : dirs) {
    const auto path = home.path() / dir;
    std::filesystem::create_directories(path);
    ::setenv(name, path.c_str(), 1);
  }
#ifdef VT_TEST_GST_REGISTRY
  // One plugin registry for all test programs: a fresh cache would make each scan every plugin.
  ::setenv("GST_REGISTRY", VT_TEST_GST_REGISTRY, 0);
#endif
  return RUN_ALL_TESTS();
}
