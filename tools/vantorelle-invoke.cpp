// Runs one command through the real dispatcher and bodies, without a window.
//   vantorelle-invoke [--base NAME=URL]... COMMAND [JSON-ARGS]
// Prints "event <name> <payload>" per event in order, then "ok <answer>" (exit 0)
// or "err <text as JSON string>" (exit 1). Usage errors exit 2.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "core/json_write.hpp"
#include "shell/headless_app.hpp"
#include "shell/setup_state.hpp"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "vantorelle-invoke: %s\n"
               "usage: vantorelle-invoke [--base NAME=URL]... COMMAND [JSON-ARGS]\n"
               "  NAME: scripture, word-audio, prayer, reciters, azan\n",
               why);
  return 2;
}

std::string strip_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  vt::Endpoints ep;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    std::string spec;
    if (a == "--base") {
      if (i + 1 >= argc) return usage("--base needs NAME=URL");
      spec = argv[++i];
    } else if (a.rfind("--base=", 0) == 0) {
      spec = std::string(a.substr(7));
    } else if (a.rfind("--", 0) == 0) {
      return usage("unknown option");
    } else {
      break;
    }
    auto eq = spec.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == spec.size()) return usage("--base needs NAME=URL");
    std::string name = spec.substr(0, eq);
    std::string url = strip_slash(spec.substr(eq + 1));
    if (name == "scripture") ep.scripture = url;
    else if (name == "word-audio") ep.word_audio = url;
    else if (name == "prayer") ep.prayer = url;
    else if (name == "reciters") ep.reciters = url;
    else if (name == "azan") ep.azan = url;
    else return usage("unknown base NAME");
  }
  if (i >= argc) return usage("missing COMMAND");
  std::string command = argv[i++];
  std::string args = "{}";
  if (i < argc) args = argv[i++];
  if (i < argc) return usage("too many arguments");
  if (!nlohmann::json::accept(args)) return usage("JSON-ARGS is not valid JSON");

  vt::shell::HeadlessApp app(ep);
#ifdef VT_APPLICATION_PATH
  // The start-at-login entry starts the application, not this harness.
  app.application_path_override = VT_APPLICATION_PATH;
#endif
  app.on_event = [](const std::string& name, const std::string& payload) {
    std::cout << "event " << name << ' ' << payload << '\n';
  };
  vt::shell::init_app_state(app);

  vt::Reply r = app.invoke(command, args);
  int code;
  if (r.has_value()) {
    std::cout << "ok " << r.value() << '\n';
    code = 0;
  } else {
    std::cout << "err " << vt::json::quote(r.error()) << '\n';
    code = 1;
  }
  std::cout.flush();
  // Background tasks of the command (if any) are not waited for.
  std::_Exit(code);
}
