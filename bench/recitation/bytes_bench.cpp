// get_chapter_audio_bytes of a 10 MB cached recording: time and peak
// resident memory against the size of the answer.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_util.hpp"
#include "shell/headless_app.hpp"

using namespace vt::bench;

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::stoull(argv[1]) : 10'000'000;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  const fs::path dir = make_temp_dir();
  const fs::path audio = dir / "com.vantorelle.app" / "audio";
  fs::create_directories(audio);
  // The name has to match the request below: chapter 1 padded to three digits, then reciter 7.
  write_random_file(audio / "001_7.mp3", size);
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);

  vt::shell::HeadlessApp app;
  std::vector<double> times;
  std::size_t answer = 0;
  std::uint64_t peak_over_base = 0;
  for (int i = 0; i < runs; ++i) {
    // Read anew for each run, so memory kept from earlier runs counts in the base and not as
    // growth of this call.
    const std::uint64_t base = rss_bytes();
    const bool reset = reset_peak();
    auto t = std::chrono::steady_clock::now();
    vt::Reply r = app.invoke("get_chapter_audio_bytes", R"({"chapterId":1,"reciterId":7})");
    // The time is taken before the reply is checked or the peak read, so neither is counted in it.
    times.push_back(seconds_since(t));
    if (!r) {
      std::fprintf(stderr, "failed: %s\n", r.error().c_str());
      return 1;
    }
    answer = r->size();
    // Without a reset the peak could date from before this call, so the run is left out; if no
    // reset works, the figure printed is 0.
    if (reset) peak_over_base = std::max(peak_over_base, peak_rss_bytes() - base);
  }
  fs::remove_all(dir);
  std::sort(times.begin(), times.end());
  std::printf("file %.1f MB, answer %.1f MB (%.2f chars per byte)\n", size / 1e6, answer / 1e6,
              static_cast<double>(answer) / static_cast<double>(size));
  // With 5 runs the median is the third sorted time; with an even number it is the upper of the
  // middle two.
  std::printf("time: best %.1f ms, median %.1f ms\n", times.front() * 1e3, times[times.size() / 2] * 1e3);
  std::printf("peak memory above the resident size before the call: %.1f MB = %.2fx the answer\n", peak_over_base / 1e6,
              static_cast<double>(peak_over_base) / static_cast<double>(answer));
  return 0;
}
