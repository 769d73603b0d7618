// Reads an autostart entry's command line back as a desktop session would.
#pragma once

#include <glib.h>

#include "core/glib_owned.hpp"

#include <string>
#include <vector>

namespace vt::testing {

// Reads the entry back the way a desktop session does: the key file's value
// escapes, then %% as a literal percent sign, then the Exec quoting.
inline std::vector<std::string> exec_argv(const std::string& entry) {
  std::vector<std::string> out;
  GKeyFile* kf = g_key_file_new();
  if (g_key_file_load_from_data(kf, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    if (GCharPtr exec{g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr)}) {
      std::string cmd;
      for (const char* p = exec.get(); *p; ++p) {
        cmd += *p;
        if (p[0] == '%' && p[1] == '%') ++p;
      }
      exec.reset();
      gchar** argv = nullptr;
      if (g_shell_parse_argv(cmd.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** a = argv; *a; ++a) out.emplace_back(*a);
        g_strfreev(argv);
      }
    }
  }
  g_key_file_free(kf);
  return out;
}

}  // namespace vt::testing
