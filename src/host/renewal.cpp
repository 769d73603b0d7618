#include "host/renewal.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/json_reader.hpp"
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

// The state and the parent of a process, from its stat line; state 0 when it cannot be read.
struct Stat {
  char state = 0;
  long ppid = 0;
  bool web = false;  // named as WebKit's web processes are
};

Stat stat_of(long pid) {
  const std::string stat = read_small("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 4 > stat.size()) return {};
  return {stat[close + 2], std::atol(stat.c_str() + close + 4), stat.find("(WebKitWebProces") != std::string::npos};
}

// A web process under one or two sandbox launchers; one that was ended lingers as a zombie
// until its launcher reaps it.
bool web_process_under(long pid, const std::map<long, long>* parents, long self) {
  for (int hops = 0; hops < 8 && pid > 1; ++hops) {
    long parent = 0;
    if (parents) {
      auto at = parents->find(pid);
      if (at == parents->end()) return false;
      parent = at->second;
    } else {
      parent = stat_of(pid).ppid;
    }
    if (parent == self) return true;
    pid = parent;
  }
  return false;
}

std::optional<long> rss_of(long pid) {
  const std::string status = read_small("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("\nVmRSS:");
  if (at == std::string::npos) return std::nullopt;
  const long kib = std::atol(status.c_str() + at + std::strlen("\nVmRSS:"));
  if (kib <= 0) return std::nullopt;
  return kib;
}

// The one live web process under this one, 0 when there is none or more than one.
long sole_web_process() {
  std::map<long, long> parent;
  std::vector<long> web;
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const long pid = std::atol(e->d_name);
    const Stat s = stat_of(pid);
    if (!s.state) continue;
    parent[pid] = s.ppid;
    if (s.web && s.state != 'Z') web.push_back(pid);
  }
  closedir(d);
  const long self = getpid();
  long mine = 0;
  for (long pid : web) {
    if (!web_process_under(pid, &parent, self)) continue;
    if (mine) return 0;
    mine = pid;
  }
  return mine;
}

struct StorageEntry {
  std::string key, value;
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("key", &StorageEntry::key), req("value", &StorageEntry::value));
  }
};

struct PageAnswer {
  bool keep = true;
  std::optional<std::vector<StorageEntry>> storage;  // as [key, value] pairs
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("keep", &PageAnswer::keep), opt("storage", &PageAnswer::storage));
  }
};

}  // namespace

RenewalAnswer read_renewal_answer(std::string_view text) {
  auto answer = vt::json::read<PageAnswer>(text);
  if (!answer || !answer->storage) return {};
  nlohmann::json entries = nlohmann::json::array();
  for (const StorageEntry& e : *answer->storage) entries.push_back({e.key, e.value});
  // JSON text is a JavaScript expression; the values were read as strict UTF-8.
  return {answer->keep, "(() => { try { for (const [k, v] of " + entries.dump() +
                            ") sessionStorage.setItem(k, v); } catch (e) {} })();"};
}

std::optional<long> WebProcessMemory::rss_kib() {
  if (pid_) {
    const Stat s = stat_of(pid_);
    if (!s.web || s.state == 'Z' || s.state == 0 || !web_process_under(pid_, nullptr, getpid())) pid_ = 0;
  }
  if (!pid_) pid_ = sole_web_process();
  if (!pid_) return std::nullopt;
  return rss_of(pid_);
}

bool changes_route(std::string_view from, std::string_view to) {
  return is_app_origin(from) && is_app_origin(to) && route_of(from) != route_of(to);
}

bool renewal_due(const RenewalRule& rule, const NavigationFacts& f) {
  if (rule.ratio <= 0 || f.baseline_kib <= 0 || f.rss_kib <= 0) return false;
  if (f.hidden || f.playing_audio || f.keep_alive || f.app_keeps || !changes_route(f.from, f.to)) return false;
  return f.rss_kib > rule.bound_kib(f.baseline_kib);
}

}  // namespace vt::host
