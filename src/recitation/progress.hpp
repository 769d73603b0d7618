// The payload of "chapter-audio-download-progress".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"

namespace vt::recitation {

inline constexpr std::string_view kProgressEvent = "chapter-audio-download-progress";

struct DownloadProgress {
  std::uint32_t chapter_id = 0;
  std::uint32_t reciter_id = 0;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<double> percent;
  std::optional<double> bytes_per_second;
  std::string_view status;  // "starting", "downloading" or "complete"
  static constexpr auto json_fields() {
    using namespace vt::json;
    return fields(req("chapter_id", &DownloadProgress::chapter_id), req("reciter_id", &DownloadProgress::reciter_id),
                  req("downloaded", &DownloadProgress::downloaded), opt("total", &DownloadProgress::total),
                  opt("percent", &DownloadProgress::percent),
                  opt("bytes_per_second", &DownloadProgress::bytes_per_second),
                  req("status", &DownloadProgress::status));
  }
};

// Compact JSON with the seven keys in order; no value and non-finite floats as null.
std::string progress_json(const DownloadProgress& p);

// Percent of a "downloading" event: none without a total, 0 for a total of 0,
// else downloaded / total * 100 (divided first, not clamped).
std::optional<double> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total);
// A duration in seconds as whole seconds plus nanoseconds / 1e9 (which can
// differ in the last bit from the count of nanoseconds / 1e9).
double elapsed_seconds(std::chrono::nanoseconds elapsed);
// downloaded / elapsed seconds, none when no time has elapsed.
std::optional<double> progress_rate(std::uint64_t downloaded, double elapsed_seconds);

}  // namespace vt::recitation
