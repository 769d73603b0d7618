#include "recitation/progress.hpp"

#include "core/json_write.hpp"

namespace vt::recitation {

std::string progress_json(const DownloadProgress& p) {
  json::Writer w;
  w.begin_object();
  w.key("chapter_id").value(p.chapter_id);
  w.key("reciter_id").value(p.reciter_id);
  w.key("downloaded").value(p.downloaded);
  w.key("total");
  if (p.total) w.value(*p.total); else w.null();
  w.key("percent");
  if (p.percent) w.value(*p.percent); else w.null();  // non-finite values come out as null
  w.key("bytes_per_second");
  if (p.bytes_per_second) w.value(*p.bytes_per_second); else w.null();
  w.key("status").value(p.status);
  w.end_object();
  return w.take();
}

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
