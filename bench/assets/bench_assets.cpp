// Serves every asset of a packed table through the application scheme and
// reports the time per file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "manifest/assets.hpp"

// Only declared here; the definition has to be linked in, and since a reference is returned the
// table must outlive the loops below.
const vt::manifest::AssetTable& bench_assets();

int main(int argc, char** argv) {
  // std::atoi gives 0 for text that is not a number, and std::max raises that to 1, so an asset is
  // timed at least once.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto& table = bench_assets();
  using clock = std::chrono::steady_clock;

  struct Sample {
    std::string key;
    std::uint64_t raw;
    double us;  // best of the rounds
  };
  std::vector<Sample> samples;
  std::uint64_t raw_total = 0, compressed_total = 0;
  for (const auto& e : table.entries()) {
    const std::string uri = "vantorelle://app" + std::string(e.key);
    // Starts far above a plausible time so that the first round replaces it. Keeping the minimum
    // leaves out rounds slowed by other work on the machine.
    double best = 1e18;
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = clock::now();
      auto resp = vt::manifest::serve_app_request(table, uri);
      const double us = std::chrono::duration<double, std::micro>(clock::now() - t0).count();
      // The check stands after us is taken, so it adds nothing to the reported time. One wrong
      // status or size ends the whole run with status 1.
      if (resp.status != 200 || resp.body.size() != e.raw_size) {
        std::fprintf(stderr, "bad answer for %s\n", uri.c_str());
        return 1;
      }
      best = std::min(best, us);
    }
    samples.push_back({std::string(e.key), e.raw_size, best});
    raw_total += e.raw_size;
  }
  for (const auto& e : table.entries()) compressed_total += e.compressed_size;

  std::vector<double> t;
  for (const auto& s : samples) t.push_back(s.us);
  std::sort(t.begin(), t.end());
  auto pct = [&](double p) {
    // Picks a real sample, without interpolation: 10 samples and p = 0.9 give index 9, the
    // largest; 4 samples and p = 0.5 give index 2, the upper middle one. The min keeps p = 1
    // inside the vector.
    return t.empty() ? 0.0 : t[std::min(t.size() - 1, static_cast<std::size_t>(p * t.size()))];
  };
  double sum = 0;
  for (double x : t) sum += x;

  std::map<std::string, std::pair<int, double>> by_kind;
  for (const auto& s : samples) {
    const auto dot = s.key.rfind('.');
    // The extension keeps its dot, and a key that ends in /.gitkeep counts as extension .gitkeep.
    const std::string ext = dot == std::string::npos ? "(none)" : s.key.substr(dot);
    by_kind[ext].first++;
    by_kind[ext].second += s.us;
  }
  const auto worst =
      std::max_element(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.us < b.us; });

  std::printf("assets: %zu keys, %zu streams, %.2f MB served in all\n", table.size(), table.stream_count(),
              raw_total / 1e6);
  std::printf("per file (best of %d): median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us (%s, %.0f KB)\n", rounds,
              pct(0.5), pct(0.9), pct(0.99), worst->us, worst->key.c_str(), worst->raw / 1e3);
  std::printf("all files once: %.1f ms\n", sum / 1e3);
  for (const auto& [ext, v] : by_kind)
    std::printf("  %-8s %5d files, mean %8.1f us\n", ext.c_str(), v.first, v.second / v.first);
  (void)compressed_total;
  return 0;
}
