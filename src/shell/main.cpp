#include "manifest/assets.hpp"
#include "shell/app_run.hpp"

namespace vt::shell {

void app_run() { app_run(RunOptions{&manifest::embedded_assets(), std::nullopt}); }

void bin_main() { app_run(); }

}  // namespace vt::shell

int main() {
  vt::shell::bin_main();
  return 0;
}
