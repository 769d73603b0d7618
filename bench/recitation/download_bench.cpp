// Whole process against whole process: the command harness running
// download_chapter_audio (every progress event printed) against `curl -o`, the
// same file from the same loopback server. Both are started with posix_spawn,
// no shell, stdout to /dev/null; rounds alternate which goes first. Each
// output is removed and dirty pages synced outside the timing.
//
//   recitation_download_bench <bytes> <rounds> [harness binary]
//
// Prints every run, each round's throughput ratio (curl seconds / harness
// seconds: above 1 the harness is faster) and the spread of the ratios, and
// each child's peak resident set, CPU time and context switches (wait4's rusage).
#include <spawn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "bench_util.hpp"

extern char** environ;

using namespace vt::bench;

namespace {

struct Run {
  double seconds = 0;
  long maxrss_kb = 0;
  double cpu_seconds = 0;  // user + system
  long switches = 0;       // voluntary + involuntary context switches
};

// Runs argv[0] (looked up in PATH) with stdout and stderr to /dev/null.
Run run_child(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto t = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid) throw std::runtime_error("wait4 failed");
  auto secs = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
  Run r{seconds_since(t), ru.ru_maxrss, secs(ru.ru_utime) + secs(ru.ru_stime), ru.ru_nvcsw + ru.ru_nivcsw};
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
  return r;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(pos);
  const double frac = pos - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] * (1 - frac) + v[i + 1] * frac : v[i];
}

void summary(const char* name, const std::vector<double>& v, const char* unit) {
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  const double sd = v.size() > 1 ? std::sqrt(ss / static_cast<double>(v.size() - 1)) : 0;
  std::printf("%-22s median %.3f%s  IQR %.3f..%.3f  min %.3f  max %.3f  mean %.3f sd %.3f\n", name, quantile(v, 0.5),
              unit, quantile(v, 0.25), quantile(v, 0.75), *std::min_element(v.begin(), v.end()),
              *std::max_element(v.begin(), v.end()), mean, sd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: recitation_download_bench <bytes> <rounds> [harness binary]\n");
    return 2;
  }
  const std::size_t size = std::stoull(argv[1]);
  const int rounds = std::stoi(argv[2]);
  const fs::path dir = make_temp_dir();
  const fs::path source = dir / "source.mp3";
  write_random_file(source, size);
  FileServer server(source);
  const std::string url = server.base_url() + "/reciters/7001/001.mp3";
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  const fs::path cached = dir / "data" / "com.vantorelle.app" / "audio" / "001_7001.mp3";
  const fs::path curl_out = dir / "curl.mp3";

  const std::vector<std::string> curl = {"curl", "-s", "-o", curl_out.string(), url};
  const std::string harness = argc > 3 ? argv[3] : VT_INVOKE_BINARY;
  const std::vector<std::string> ours = {harness, "--base", "reciters=" + server.base_url() + "/reciters",
                                         "download_chapter_audio", R"({"chapterId":1,"reciterId":7001})"};
  auto once = [&](bool harness) {
    ::sync();
    const Run r = run_child(harness ? ours : curl);
    const fs::path& out = harness ? cached : curl_out;
    if (fs::file_size(out) != size)
      throw std::runtime_error("wrong size from " + std::string(harness ? "harness" : "curl"));
    fs::remove(out);
    return r;
  };

  // One unmeasured run of each warms the page cache and creates the directories.
  once(false);
  once(true);

  const double mb = static_cast<double>(size) / 1e6;
  std::printf("file %.1f MB, %d rounds, order alternating (even rounds: curl first)\n", mb, rounds);
  std::printf("%5s %6s %9s %9s %8s %8s %7s %12s %12s %8s %8s %7s %7s\n", "round", "first", "curl s", "ours s",
              "curl MB/s", "ours MB/s", "ratio", "curl maxrss", "ours maxrss", "curl cpu", "ours cpu", "curl cs",
              "ours cs");
  std::vector<double> ratios, curl_s, ours_s, curl_rss, ours_rss;
  for (int i = 0; i < rounds; ++i) {
    const bool curl_first = i % 2 == 0;
    Run c, o;
    if (curl_first) {
      c = once(false);
      o = once(true);
    } else {
      o = once(true);
      c = once(false);
    }
    const double ratio = c.seconds / o.seconds;
    ratios.push_back(ratio);
    curl_s.push_back(c.seconds);
    ours_s.push_back(o.seconds);
    curl_rss.push_back(static_cast<double>(c.maxrss_kb) / 1024.0);
    ours_rss.push_back(static_cast<double>(o.maxrss_kb) / 1024.0);
    std::printf("%5d %6s %9.3f %9.3f %8.0f %8.0f %7.3f %8.1f MiB %8.1f MiB %8.3f %8.3f %7ld %7ld\n", i,
                curl_first ? "curl" : "ours", c.seconds, o.seconds, mb / c.seconds, mb / o.seconds, ratio,
                curl_rss.back(), ours_rss.back(), c.cpu_seconds, o.cpu_seconds, c.switches, o.switches);
  }
  std::printf("-- over %d rounds\n", rounds);
  summary("ratio ours/curl", ratios, "x");
  summary("curl seconds", curl_s, " s");
  summary("harness seconds", ours_s, " s");
  summary("curl maxrss MiB", curl_rss, "");
  summary("harness maxrss MiB", ours_rss, "");
  fs::remove_all(dir);
  return 0;
}
