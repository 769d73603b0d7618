#include "host/renewal.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/bridge.hpp"

namespace vt::host {

namespace {

// The path of an app address, without its query and fragment, and with no trailing slash.
std::string_view route_of(std::string_view uri) {
  constexpr std::string_view origin = "vantorelle://app";
  uri.remove_prefix(origin.size());
  uri = uri.substr(0, uri.find_first_of("?#"));
  while (!uri.empty() && uri.back() == '/') uri.remove_suffix(1);
  return uri;
}

std::string read_small(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "re")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

}  // namespace

bool changes_route(std::string_view from, std::string_view to) {
  return is_app_origin(from) && is_app_origin(to) && route_of(from) != route_of(to);
}

bool renewal_due(const RenewalRule& rule, const NavigationFacts& f) {
  if (rule.ratio <= 0 || f.baseline_kib <= 0 || f.rss_kib <= 0) return false;
  if (f.hidden || f.playing_audio || f.keep_alive || !changes_route(f.from, f.to)) return false;
  return f.rss_kib > rule.bound_kib(f.baseline_kib);
}

std::optional<long> sole_web_process_rss_kib() {
  // A web process runs under one or two sandbox launchers; one that was ended
  // lingers as a zombie until its launcher reaps it.
  std::map<long, long> parent;
  std::vector<long> web;
  DIR* d = opendir("/proc");
  if (!d) return std::nullopt;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const std::string stat = read_small(std::string("/proc/") + e->d_name + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    const char state = stat[close + 2];
    const long pid = std::atol(e->d_name), ppid = std::atol(stat.c_str() + close + 4);
    parent[pid] = ppid;
    if (state != 'Z' && stat.find("(WebKitWebProces") != std::string::npos) web.push_back(pid);
  }
  closedir(d);
  const long self = getpid();
  std::optional<long> mine;
  for (long pid : web) {
    long p = pid;
    for (int hops = 0; hops < 8 && p != self && parent.count(p); ++hops) p = parent[p];
    if (p != self) continue;
    if (mine) return std::nullopt;
    mine = pid;
  }
  if (!mine) return std::nullopt;
  const std::string status = read_small("/proc/" + std::to_string(*mine) + "/status");
  const auto at = status.find("\nVmRSS:");
  if (at == std::string::npos) return std::nullopt;
  const long kib = std::atol(status.c_str() + at + std::strlen("\nVmRSS:"));
  if (kib <= 0) return std::nullopt;
  return kib;
}

}  // namespace vt::host
