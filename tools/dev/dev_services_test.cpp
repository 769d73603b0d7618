// The stand-in services answer every command the pages use in shapes the real commands read.
#include "dev_services.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "shell/headless_app.hpp"

namespace vt::dev {
namespace {

using nlohmann::json;

// Runs each command against the fake. services is declared before app, so it is still serving
// while app is destroyed.
TEST(DevServices, EveryCommandOfThePagesGetsAnAnswer) {
  DevServices services(VT_MEDIA_DIR);
  shell::HeadlessApp app(services.endpoints());
  app.manage_default_state();
  struct Case {
    const char* command;
    const char* args;
  } cases[] = {
      {"get_chapters", "{}"},
      {"get_chapter", R"({"id":2})"},
      {"get_verses_page", R"({"chapterId":2,"page":1})"},
      {"get_verses_by_chapter", R"({"chapterId":114})"},
      {"get_verses_fallback", R"({"chapterId":3})"},
      {"get_verses_tajweed", R"({"chapterId":1})"},
      {"get_verses_words_audio", R"({"chapterId":1})"},
      {"search_verses", R"({"query":"mercy","page":1})"},
      {"get_recitations", "{}"},
      {"get_verses_audio", R"({"chapterId":1,"reciterId":7})"},
      {"get_prayer_times", "{}"},
  };
  for (const auto& c : cases) {
    Reply r = app.invoke(c.command, c.args);
    // EXPECT lets the remaining commands run after one fails, and the error is read only when
    // there is no value.
    EXPECT_TRUE(r.has_value()) << c.command << ": " << (r ? "" : r.error());
  }
  Reply chapters = app.invoke("get_chapters");
  // ASSERT, since the next line dereferences the reply.
  ASSERT_TRUE(chapters);
  // Must equal kChapters in dev_services.cpp, which is local to that file.
  EXPECT_EQ(json::parse(*chapters).size(), 114u);
}

TEST(DevServices, AChapterRecordingDownloadsIntoTheCache) {
  DevServices services(VT_MEDIA_DIR);
  shell::HeadlessApp app(services.endpoints());
  app.manage_default_state();
  Reply r = app.invoke("download_chapter_audio", R"({"chapterId":1,"reciterId":7})");
  // Checked before the path is asked for, so a failed download is reported with its own error.
  ASSERT_TRUE(r) << r.error();
  Reply path = app.invoke("get_chapter_audio_path", R"({"chapterId":1,"reciterId":7})");
  ASSERT_TRUE(path) << path.error();
  // Chapter 1 padded to three digits, then the reciter id; the folder in front of the name is left
  // open.
  EXPECT_NE(path->find("001_7.mp3"), std::string::npos) << *path;
}

}  // namespace
}  // namespace vt::dev
