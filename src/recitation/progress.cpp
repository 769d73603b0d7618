#include "recitation/progress.hpp"

namespace vt::recitation {

std::string progress_json(const DownloadProgress& p) { return json::to_json(p); }

std::optional<double> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  if (!total) return std::nullopt;
  if (*total == 0) return 0.0;
  return static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0;
}

double elapsed_seconds(std::chrono::nanoseconds elapsed) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  return static_cast<double>(secs.count()) + static_cast<double>((elapsed - secs).count()) / 1e9;
}

std::optional<double> progress_rate(std::uint64_t downloaded, double elapsed_seconds) {
  if (!(elapsed_seconds > 0.0)) return std::nullopt;
  return static_cast<double>(downloaded) / elapsed_seconds;
}

}  // namespace vt::recitation
