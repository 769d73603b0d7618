// The command harness as a user runs it: events first, then the answer line,
// with the service bases aimed at a loopback fake server.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "fake_server.hpp"
#include "temp_env.hpp"

namespace {

struct HarnessResult {
  // A code of -1 also stands for a harness that could not start or was ended by a signal, because
  // Child::wait gives no value in those cases either.
  int code = -1;  // -1: killed after the time-out
  std::vector<std::string> lines;
};

// The directory is declared before the child, so it is destroyed after it, and the output file is
// still there when lines() reads it. Waiting comes first so that the lines are those of a finished
// process.
HarnessResult run_harness(const std::vector<std::string>& args) {
  vt::test::TempDir out;
  std::vector<std::string> argv = {VT_HARNESS};
  argv.insert(argv.end(), args.begin(), args.end());
  vt::test::Child child(argv, out.path() / "stdout");
  HarnessResult r;
  r.code = child.wait(std::chrono::seconds(30)).value_or(-1);
  r.lines = child.lines();
  return r;
}

TEST(HarnessRun, EventsComeBeforeTheAnswer) {
  vt::test::ScopedXdg xdg;
  const std::string mp3 = "ID3\x04" + std::string(40000, 'm');
  vt::test::Response file;
  file.body = mp3;
  // 40004 bytes in pieces of 8000 make six writes, the last of 4 bytes, with five pauses of 5 ms
  // between them.
  file.piece_size = 8000;
  file.piece_delay = std::chrono::milliseconds(5);
  vt::test::FakeServer server(vt::test::routes({{"/r/7001/001.mp3", file}}));

  HarnessResult r = run_harness({"--base", "reciters=" + server.base_url() + "/r/", "download_chapter_audio",
                                 R"({"chapterId":1,"reciterId":7001})"});
  ASSERT_EQ(r.code, 0);
  // Four lines are the least that show every stage: starting, one downloading, complete and the
  // answer.
  ASSERT_GE(r.lines.size(), 4u);
  std::vector<std::string> statuses;
  // The bound i + 1 leaves out the last line, which is the answer and carries no event prefix.
  for (std::size_t i = 0; i + 1 < r.lines.size(); ++i) {
    const std::string prefix = "event chapter-audio-download-progress ";
    ASSERT_EQ(r.lines[i].rfind(prefix, 0), 0u) << r.lines[i];
    statuses.push_back(nlohmann::json::parse(r.lines[i].substr(prefix.size())).at("status"));
  }
  EXPECT_EQ(statuses.front(), "starting");
  EXPECT_EQ(statuses.back(), "complete");
  for (std::size_t i = 1; i + 1 < statuses.size(); ++i) EXPECT_EQ(statuses[i], "downloading");
  const auto path = xdg.data_home() / "com.vantorelle.app" / "audio" / "001_7001.mp3";
  EXPECT_EQ(r.lines.back(), "ok " + nlohmann::json(path.string()).dump());
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/r/7001/001.mp3"});
}

TEST(HarnessRun, ErrorsAnswerErrWithExitOne) {
  vt::test::ScopedXdg xdg;
  vt::test::FakeServer server;  // 404 for everything
  // Here the option and its value are one argument, and the base has no trailing slash, yet the
  // target below has a single slash before 7003.
  HarnessResult r = run_harness(
      {"--base=reciters=" + server.base_url(), "download_chapter_audio", R"({"chapterId":2,"reciterId":7003})"});
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.lines.size(), 1u);  // no event before the request fails
  EXPECT_EQ(r.lines[0].rfind("err \"Audio download returned an error: ", 0), 0u) << r.lines[0];
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/7003/002.mp3"});
}

TEST(HarnessRun, AzanBaseNamesTheRecording) {
  vt::test::ScopedXdg xdg;
  // The reply is HTML by its content type and holds no real audio, yet the command is expected to
  // succeed.
  vt::test::FakeServer server(vt::test::routes({{"/az/Madinah.mp3", vt::test::Response::html("ID3\x04 not audio")}}));
  HarnessResult r =
      run_harness({"--base", "azan=" + server.base_url() + "/az", "preview_azan", R"({"azanName":"Madinah"})"});
  EXPECT_EQ(r.code, 0);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "ok null");
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/az/Madinah.mp3"});
}

}  // namespace
