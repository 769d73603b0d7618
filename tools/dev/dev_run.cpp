// The application against local stand-ins of every outside service (make dev-run): the
// embedded front end, a loopback fake answering in the services' recorded shapes.
#include <cstdio>

#include "dev_services.hpp"
#include "manifest/assets.hpp"
#include "shell/app_run.hpp"

int main() {
  static vt::dev::DevServices services(VT_MEDIA_DIR);
  std::fprintf(stderr, "vantorelle-dev: every service on %s\n", services.endpoints().scripture.c_str());
  vt::shell::app_run({&vt::manifest::embedded_assets(), services.endpoints()});
  return 0;
}
