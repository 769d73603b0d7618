// Faults injected into the real command harness: killed with SIGKILL in the
// middle of a chapter download, a disk that fills up, a service that stalls
// mid-body. Whatever happens, the cache name holds either nothing, the
// earlier complete file or the whole new one, and the settings file either
// its old or its new text.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "child_process.hpp"
#include "fake_server.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::test::Child;
using vt::test::FakeServer;
using vt::test::Response;

namespace {

constexpr auto kBound = 60s;
const std::string kApp = "com.vantorelle.app";

std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

// A recording that cannot be mistaken for any prefix of itself.
std::string recording(std::size_t size, char tag) {
  std::string s = "ID3\x04";
  for (std::size_t i = 0; s.size() < size; ++i) s += static_cast<char>(tag + static_cast<char>(i % 7));
  return s;
}

Response streamed(const std::string& body, std::size_t piece, std::chrono::milliseconds delay) {
  Response r;
  r.body = body;
  r.piece_size = piece;
  r.piece_delay = delay;
  return r;
}

struct Outcome {
  std::optional<int> code;
  std::vector<std::string> lines;
  std::string last() const { return lines.empty() ? std::string() : lines.back(); }
};

class Harness {
 public:
  explicit Harness(std::string base) : base_(std::move(base)) {}
  std::vector<std::string> argv(const std::string& command, const std::string& args) const {
    return {VT_HARNESS, "--base", "reciters=" + base_, command, args};
  }
  fs::path out(const char* name) const { return dir_.path() / name; }
  Outcome run(const std::string& command, const std::string& args, std::chrono::milliseconds bound = kBound) const {
    Child c(argv(command, args), out("out"));
    Outcome r;
    r.code = c.wait(bound);
    r.lines = c.lines();
    return r;
  }

 private:
  std::string base_;
  vt::test::TempDir dir_;
};

const std::string kArgs = R"({"chapterId":1,"reciterId":7001})";
const std::string kRoute = "/7001/001.mp3";

std::string err_line(const std::string& text) { return "err " + nlohmann::json(text).dump(); }

// Polls until done() holds or the child ends; true when done() held.
template <class F>
bool poll_until(Child& c, F done, std::chrono::milliseconds bound = 20s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

std::uintmax_t size_of(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

enum class Point { BeforeHead, PartOpened, QuarterWritten, NearlyAll, MidBody, StagingSeen };

struct KillCase {
  const char* command;
  Point point;
  bool earlier;  // a complete file from an earlier download is in the cache
  bool early;    // the kill comes before the body can have arrived whole
};

// The body takes about a second to arrive: 50 pieces, 20 ms apart.
const std::string kNew = recording(400 * 1024, 'a');
const std::string kOld = recording(30 * 1024, 'A');

// What a cache file holds, in words.
std::string holds(const std::optional<std::string>& bytes) {
  if (!bytes) return "nothing";
  if (*bytes == kOld) return "the earlier file";
  if (*bytes == kNew) return "the new file";
  return std::to_string(bytes->size()) + " other bytes";
}

void kill_and_check(const KillCase& k) {
  SCOPED_TRACE(std::string(k.command) + " point " + std::to_string(static_cast<int>(k.point)) +
               (k.earlier ? " with an earlier file" : " into an empty cache"));
  vt::test::ScopedXdg xdg;
  const fs::path audio = xdg.data_home() / kApp / "audio";
  const fs::path final_path = audio / "001_7001.mp3";
  const fs::path part = audio / "001_7001.mp3.part";
  const fs::path staging = audio / ".001_7001.mp3.tmp";
  if (k.earlier) put(final_path, kOld);

  FakeServer server([&](const vt::test::Request&) {
    if (k.point == Point::BeforeHead) {
      Response r;
      r.never_answer = true;
      return r;
    }
    return streamed(kNew, 8 * 1024, 20ms);
  });
  Harness h(server.base_url());
  {
    Child c(h.argv(k.command, kArgs), h.out("killed"));
    ASSERT_TRUE(c.running());
    bool reached = false;
    switch (k.point) {
      case Point::BeforeHead: reached = server.wait_for_requests(1, 20s); break;
      case Point::PartOpened: reached = poll_until(c, [&] { return fs::exists(part); }); break;
      case Point::QuarterWritten: reached = poll_until(c, [&] { return size_of(part) >= kNew.size() / 4; }); break;
      case Point::NearlyAll: reached = poll_until(c, [&] { return size_of(part) >= kNew.size() - 16 * 1024; }); break;
      case Point::MidBody:
        reached = server.wait_for_requests(1, 20s);
        std::this_thread::sleep_for(300ms);
        break;
      case Point::StagingSeen:
        reached = poll_until(c, [&] { return fs::exists(staging) || (fs::exists(final_path) && !k.earlier); });
        break;
    }
    c.kill9();
    if (k.early) {
      ASSERT_TRUE(reached);
    }
  }

  const auto now = slurp(final_path);
  const std::string before = k.earlier ? "the earlier file" : "nothing";
  if (k.early) {
    EXPECT_EQ(holds(now), before);
  } else {
    // The rename may have come just before the kill: then the whole new file.
    EXPECT_TRUE(holds(now) == before || holds(now) == "the new file") << holds(now);
  }
  if (!now) {
    // A left-over partial or staging file is no cached chapter.
    const Outcome listed = h.run("get_bulk_chapter_audio_status", R"({"reciterId":7001})");
    EXPECT_EQ(listed.last(), "ok []");
  }

  // The next download replaces whatever was left and completes.
  server.set_handler([&](const vt::test::Request&) { return streamed(kNew, 64 * 1024, 0ms); });
  const Outcome again = h.run(k.command, kArgs);
  EXPECT_EQ(again.code, 0) << again.last();
  EXPECT_EQ(holds(slurp(final_path)), "the new file");
  EXPECT_FALSE(fs::exists(part) && std::string(k.command) == "download_chapter_audio");
  EXPECT_FALSE(fs::exists(staging) && std::string(k.command) == "cache_chapter_audio");
}

TEST(FaultRun, StreamedDownloadKilledAtSeveralPoints) {
  for (bool earlier : {false, true})
    for (auto [point, early] : {std::pair{Point::BeforeHead, true}, std::pair{Point::PartOpened, true},
                                std::pair{Point::QuarterWritten, true}, std::pair{Point::NearlyAll, false}})
      kill_and_check({"download_chapter_audio", point, earlier, early});
}

TEST(FaultRun, WholeBodyDownloadKilledAtSeveralPoints) {
  for (bool earlier : {false, true})
    for (auto [point, early] :
         {std::pair{Point::BeforeHead, true}, std::pair{Point::MidBody, true}, std::pair{Point::StagingSeen, false}})
      kill_and_check({"cache_chapter_audio", point, earlier, early});
}

// A tmpfs of a few pages mounted for one test, or a reason why not.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes) {
    const std::string opts = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) == 0) mounted_ = true;
    else why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return dir_.path(); }

  // Writes pages into a filler file until the disk is full.
  void fill() const {
    std::ofstream f(dir_.path() / "filler", std::ios::binary);
    const std::string page(4096, 'f');
    for (int i = 0; i < 100000 && f.write(page.data(), page.size()) && f.flush(); ++i) {
    }
  }

 private:
  vt::test::TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

const std::string kNoSpace = std::string(std::strerror(ENOSPC)) + " (os error " + std::to_string(ENOSPC) + ")";

#define REQUIRE_SMALL_DISK(disk)                                      \
  if (!(disk).mounted())                                              \
  GTEST_SKIP() << "cannot mount a small tmpfs here (" << (disk).why() \
               << "); the full-disk runs need root or CAP_SYS_ADMIN"

TEST(FaultRun, DiskFillsUpDuringEitherDownload) {
  for (const char* command : {"download_chapter_audio", "cache_chapter_audio"}) {
    SCOPED_TRACE(command);
    SmallDisk disk(512 * 1024);
    REQUIRE_SMALL_DISK(disk);
    vt::test::ScopedEnv data("XDG_DATA_HOME", disk.path().string());
    const fs::path audio = disk.path() / kApp / "audio";
    put(audio / "001_7001.mp3", kOld);

    FakeServer server(vt::test::routes({{kRoute, streamed(recording(2 << 20, 'n'), 64 * 1024, 0ms)}}));
    Harness h(server.base_url());
    const Outcome r = h.run(command, kArgs);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.last(), err_line("Failed to write audio file: " + kNoSpace));
    for (const auto& line : r.lines) EXPECT_EQ(line.find("\"complete\""), std::string::npos) << line;
    EXPECT_EQ(holds(slurp(audio / "001_7001.mp3")), "the earlier file");
    if (std::string(command) == "cache_chapter_audio")
      EXPECT_EQ(names_in(audio), std::set<std::string>{"001_7001.mp3"});
    else  // the partial file stays until the next download or a delete
      EXPECT_EQ(names_in(audio), (std::set<std::string>{"001_7001.mp3", "001_7001.mp3.part"}));
  }
}

TEST(FaultRun, DiskFillsUpDuringSaveSettings) {
  SmallDisk disk(64 * 1024);
  REQUIRE_SMALL_DISK(disk);
  vt::test::ScopedEnv data("XDG_DATA_HOME", disk.path().string());
  vt::test::ScopedEnv config("XDG_CONFIG_HOME", (disk.path() / "xdg-config").string());
  Harness h("http://127.0.0.1:9");
  const fs::path file = disk.path() / kApp / "config.json";

  ASSERT_EQ(h.run("save_settings", R"({"settings":{"city":"Before"}})").last(), "ok null");
  const auto before = slurp(file);
  ASSERT_TRUE(before && before->find("\"Before\"") != std::string::npos);

  disk.fill();
  const Outcome r = h.run("save_settings", R"({"settings":{"city":"After","azanVolume":0.25}})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.last(), err_line(kNoSpace));
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(names_in(file.parent_path()), std::set<std::string>{"config.json"});

  // A new process still reads the old settings; once there is room, the save goes through.
  EXPECT_NE(h.run("get_settings", "{}").last().find("\"city\":\"Before\""), std::string::npos);
  fs::remove(disk.path() / "filler");
  EXPECT_EQ(h.run("save_settings", R"({"settings":{"city":"After"}})").last(), "ok null");
  EXPECT_NE(slurp(file).value_or("").find("\"After\""), std::string::npos);
}

// The service sends a quarter of the recording, then nothing more: the
// client's stall guard (under a byte a second for a minute) ends the command.
void stalled(const char* command, const std::string& error_prefix) {
  vt::test::ScopedXdg xdg;
  const fs::path audio = xdg.data_home() / kApp / "audio";
  put(audio / "001_7001.mp3", kOld);
  FakeServer server(vt::test::routes({{kRoute, streamed(kNew, kNew.size() / 4, 600s)}}));
  Harness h(server.base_url());
  const auto start = std::chrono::steady_clock::now();
  const Outcome r = h.run(command, kArgs, 150s);
  ASSERT_TRUE(r.code.has_value()) << "still waiting after 150 s";
  EXPECT_EQ(*r.code, 1);
  EXPECT_EQ(r.last().rfind("err \"" + error_prefix, 0), 0u) << r.last();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50s);
  EXPECT_EQ(holds(slurp(audio / "001_7001.mp3")), "the earlier file");
  EXPECT_FALSE(fs::exists(audio / ".001_7001.mp3.tmp"));
}

TEST(FaultRun, StreamedDownloadFromAStalledService) {
  stalled("download_chapter_audio", "Failed while downloading audio: ");
}

TEST(FaultRun, WholeBodyDownloadFromAStalledService) {
  stalled("cache_chapter_audio", "Failed to read audio response: ");
}

}  // namespace
