/*
 * Checks how recitation recordings are named in the cache directory and how the commands find,
 * read, list and delete them. The first tests call the naming and parsing helpers directly. The
 * others send commands with JSON arguments through a headless app, after placing files in a
 * temporary data directory. A lookup builds the exact name from chapter and reciter, while a
 * listing parses the names it finds, so the two can disagree about unusual names.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "core/json_write.hpp"
#include "recitation/cache.hpp"
#include "shell/headless_app.hpp"
#include "test_env.hpp"

namespace vt::recitation {
namespace {

using testing::DataHomeTest;
using testing::NoDataHome;
namespace fs = std::filesystem;

// Three digits is a minimum width, so chapter 1000 keeps its four. The partial name is the whole
// cache name with .part added, which is why it no longer ends in .mp3.
TEST(CacheNames, FileNamesPadChaptersToThreeDigits) {
  struct Case {
    std::uint32_t chapter, reciter;
    const char* name;
  } cases[] = {
      {1, 7001, "001_7001.mp3"}, {36, 7, "036_7.mp3"}, {114, 7, "114_7.mp3"},
      {1000, 7, "1000_7.mp3"},   {0, 7, "000_7.mp3"},  {4294967295u, 4294967295u, "4294967295_4294967295.mp3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cache_file_name(c.chapter, c.reciter), c.name);
    EXPECT_EQ(partial_file_name(c.chapter, c.reciter), std::string(c.name) + ".part");
  }
}

// System message plus number, the form in which the commands below report file errors. The numbers
// are those of Linux.
TEST(CacheNames, OsErrorText) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
}

TEST(CacheNames, LossyTextReplacesInvalidSequences) {
  // U+FFFD in UTF-8. Some inputs below are split into two literals because a hex escape takes in
  // every hex digit that follows: "\xFFb" would be read as one escape.
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain.mp3", "plain.mp3"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // valid two-byte letters stay
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE2\x82", R},  // a cut three-byte sequence is one replacement
      {"\xE2\x82"
       "A",
       R + "A"},
      {"\xC0\xAF", R + R},          // overlong lead bytes are invalid alone
      {"\xED\xA0\x80", R + R + R},  // an encoded surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
  };
  // A valid start that is cut off gives one replacement, but a byte that can't begin or continue a
  // sequence gives one by itself. So E2 82 becomes one mark, while ED A0 80 becomes three because
  // A0 may not follow ED.
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

// The name must end in the reciter's suffix, and the three characters at its front must read as a
// number. So 1000_7.mp3 counts as chapter 100, and 7_7.mp3 is too short to count. A plus in front
// is allowed, a minus or a blank is not, and the suffix is case-sensitive.
TEST(CacheListings, ChapterOfNameTable) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> chapter;
  } cases[] = {
      {"001_7.mp3", 1},
      {"010_7.mp3", 10},
      {"114_7.mp3", 114},
      {"+07_7.mp3", 7},
      {"1000_7.mp3", 100},
      {"1234_7.mp3", 123},
      {"002_7.mp3.part", {}},
      {"005_17.mp3", {}},
      {"abc_7.mp3", {}},
      {"7_7.mp3", {}},
      {"114_7001.mp3", {}},
      {"007_7.MP3", {}},
      {"007_7.Mp3", {}},
      {"-07_7.mp3", {}},
      {" 07_7.mp3", {}},
      {"0+7_7.mp3", {}},
      {"_7.mp3", {}},
      {"07_7.mp3", {}},
      {"001\xFF_7.mp3", 1},
      {"\xFF"
       "01_7.mp3",
       {}},
      {"\xD9\xA1\xD9\xA2_7.mp3", {}},  // Arabic-Indic digits are not decimal digits here
  };
  for (const auto& c : cases) EXPECT_EQ(chapter_of_name(lossy_utf8(c.name), "_7.mp3"), c.chapter) << c.name;
}

// The chapter's prefix and .mp3 are taken off, even when repeated, and the rest must be a u32.
// Thus 007_007_7.mp3 and 007_7.mp3.mp3 both give 7. One above the largest u32 gives nothing
// instead of wrapping to 0.
TEST(CacheListings, ReciterOfNameTable) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> reciter;
  } cases[] = {
      {"007_7.mp3", 7},
      {"007_7001.mp3", 7001},
      {"007_7.mp3.part", {}},
      {"007_abc.mp3", {}},
      {"007_.mp3", {}},
      {"070_7.mp3", {}},
      {"007_007_7.mp3", 7},
      {"007_7.mp3.mp3", 7},
      {"007_+9.mp3", 9},
      {"007_-9.mp3", {}},
      {"007_++9.mp3", {}},
      {"007_+.mp3", {}},
      {"007_4294967295.mp3", 4294967295u},
      {"007_4294967296.mp3", {}},
      {"007_99999999999999999999.mp3", {}},
      {"007_0007.mp3", 7},
      {"007_7.MP3", {}},
      {"007_7.Mp3", {}},
      {"007_ 7.mp3", {}},
      {"007_\xFF.mp3", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(reciter_of_name(lossy_utf8(c.name), "007_"), c.reciter) << c.name;
}

// Runs each command against a fresh app, on the data directory that the base fixture prepares.
class CacheCommands : public DataHomeTest {
 protected:
  Reply run(std::string_view command, std::string args) { return app_.invoke(command, std::move(args)); }
  // A reply of the wrong kind is recorded as a failure and returned as an empty string, so the
  // test goes on to its remaining checks.
  std::string ok(std::string_view command, std::string args) {
    Reply r = run(command, args);
    EXPECT_TRUE(r.has_value()) << command << " " << args << ": " << (r.has_value() ? "" : r.error());
    return r.has_value() ? *r : std::string();
  }
  std::string err(std::string_view command, std::string args) {
    Reply r = run(command, args);
    EXPECT_FALSE(r.has_value()) << command << " " << args << " answered " << (r.has_value() ? *r : "");
    return r.has_value() ? std::string() : r.error();
  }
  // The commands answer with JSON text, so an expected path has to be quoted and escaped in the
  // same way.
  std::string quoted_path(const std::string& name) { return json::quote((audio_dir() / name).string()); }

  shell::HeadlessApp app_;
};

// Absence is an error only for the bytes. Deleting what is not there succeeds, and none of the
// five commands creates the data directory as a side effect.
TEST_F(CacheCommands, NothingCachedYet) {
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":1,"reciterId":7})"), "null");
  EXPECT_EQ(err("get_chapter_audio_bytes", R"({"chapterId":1,"reciterId":7})"), "Audio file not found");
  EXPECT_EQ(ok("delete_chapter_audio", R"({"chapterId":1,"reciterId":7})"), "null");
  EXPECT_EQ(ok("get_bulk_chapter_audio_status", R"({"reciterId":7})"), "[]");
  EXPECT_EQ(ok("get_downloaded_chapter_reciters", R"({"chapterId":1})"), "[]");
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(CacheCommands, UnknownDataDirectory) {
  // Takes the data directory away for as long as this object lives.
  NoDataHome none;
  for (auto [cmd, args] :
       std::vector<std::pair<const char*, const char*>>{{"get_chapter_audio_path", R"({"chapterId":1,"reciterId":7})"},
                                                        {"get_chapter_audio_bytes", R"({"chapterId":1,"reciterId":7})"},
                                                        {"delete_chapter_audio", R"({"chapterId":1,"reciterId":7})"},
                                                        {"get_bulk_chapter_audio_status", R"({"reciterId":7})"},
                                                        {"get_downloaded_chapter_reciters", R"({"chapterId":1})"}})
    EXPECT_EQ(err(cmd, args), "unknown path") << cmd;
}

TEST_F(CacheCommands, PathAndBytesOfCachedFiles) {
  // The length is passed because the text starts with a zero byte and would otherwise end there.
  // The A stands apart so that it does not join the hex escape before it.
  write("001_7.mp3", std::string("\x00\x01\xff"
                                 "A",
                                 4));
  // An empty recording still counts as cached: its bytes are [], not an error.
  write("004_7.mp3", "");
  write("1000_7.mp3", "x");
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":1,"reciterId":7})"), quoted_path("001_7.mp3"));
  EXPECT_EQ(ok("get_chapter_audio_bytes", R"({"chapterId":1,"reciterId":7})"), "[0,1,255,65]");
  EXPECT_EQ(ok("get_chapter_audio_bytes", R"({"chapterId":4,"reciterId":7})"), "[]");
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":1000,"reciterId":7})"), quoted_path("1000_7.mp3"));
  EXPECT_EQ(ok("get_chapter_audio_bytes", R"({"chapterId":1000,"reciterId":7})"), "[120]");
  // The lookup goes by the exact name 100_7.mp3, so the file of chapter 1000 is not taken for
  // chapter 100, as a listing would take it.
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":100,"reciterId":7})"), "null");
}

// A directory name with an invalid byte can't be put in JSON as it is, so the answered path has
// U+FFFD in its place. The bytes are still found, which shows that the file is opened by its real
// name.
TEST_F(CacheCommands, PathTextReplacesWhatIsNotUtf8) {
  const fs::path odd = root_ / "h\xFFme";
  testing::ScopedEnv env("XDG_DATA_HOME", odd.c_str());
  fs::create_directories(odd / "com.vantorelle.app" / "audio");
  std::ofstream(odd / "com.vantorelle.app" / "audio" / "002_7.mp3") << "x";
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":2,"reciterId":7})"),
            json::quote((root_ / "h\xEF\xBF\xBDme" / "com.vantorelle.app" / "audio" / "002_7.mp3").string()));
  EXPECT_EQ(ok("get_chapter_audio_bytes", R"({"chapterId":2,"reciterId":7})"), "[120]");
}

// A partial file is invisible to the lookups and the listing, but deleting the pair clears it
// away.
TEST_F(CacheCommands, PartialFileIsNotCachedButIsDeleted) {
  files({"005_7.mp3.part"});
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":5,"reciterId":7})"), "null");
  EXPECT_EQ(err("get_chapter_audio_bytes", R"({"chapterId":5,"reciterId":7})"), "Audio file not found");
  EXPECT_EQ(ok("get_bulk_chapter_audio_status", R"({"reciterId":7})"), "[]");
  EXPECT_EQ(ok("delete_chapter_audio", R"({"chapterId":5,"reciterId":7})"), "null");
  EXPECT_TRUE(names().empty());
}

// 005_70 and 050_7 differ from the pair by one digit's place and must survive, so deleting can't
// go by a loose match on the name.
TEST_F(CacheCommands, DeleteRemovesBothFilesOfThePairOnly) {
  files({"005_7.mp3", "005_7.mp3.part", "005_70.mp3", "050_7.mp3"});
  EXPECT_EQ(ok("delete_chapter_audio", R"({"chapterId":5,"reciterId":7})"), "null");
  EXPECT_EQ(names(), (std::vector<std::string>{"005_70.mp3", "050_7.mp3"}));
}

// The path lookup and the listing ask only whether the name exists, so a directory counts as
// cached. Reading and deleting fail on it.
TEST_F(CacheCommands, DirectoryUnderACacheName) {
  fs::create_directories(audio_dir() / "003_7.mp3");
  files({"003_7.mp3.part"});
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":3,"reciterId":7})"), quoted_path("003_7.mp3"));
  EXPECT_EQ(err("get_chapter_audio_bytes", R"({"chapterId":3,"reciterId":7})"),
            "Failed to read audio file: Is a directory (os error 21)");
  EXPECT_EQ(err("delete_chapter_audio", R"({"chapterId":3,"reciterId":7})"), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(audio_dir() / "003_7.mp3"));
  EXPECT_TRUE(fs::exists(audio_dir() / "003_7.mp3.part")) << "the partial file stays when the first removal fails";
  EXPECT_EQ(ok("get_bulk_chapter_audio_status", R"({"reciterId":7})"), "[3]");
}

// The existence test follows the link and finds nothing, so deleting has nothing to do and the
// link itself remains.
TEST_F(CacheCommands, DanglingLinkCountsAsAbsent) {
  fs::create_directories(audio_dir());
  fs::create_symlink(root_ / "nowhere.mp3", audio_dir() / "006_7.mp3");
  EXPECT_EQ(ok("get_chapter_audio_path", R"({"chapterId":6,"reciterId":7})"), "null");
  EXPECT_EQ(ok("delete_chapter_audio", R"({"chapterId":6,"reciterId":7})"), "null");
  EXPECT_TRUE(fs::is_symlink(audio_dir() / "006_7.mp3"));
}

TEST_F(CacheCommands, BulkStatusMatchesSortsAndKeepsDuplicates) {
  files({"001_7.mp3", "002_7.mp3.part", "010_7.mp3", "005_17.mp3", "abc_7.mp3", "7_7.mp3", "114_7001.mp3", "114_7.mp3",
         "+07_7.mp3", "100_7.mp3", "1000_7.mp3", "007_7.MP3", "\xFF\xFE_7.mp3", "050\xFF_7.mp3"});
  // +07 gives 7, 050 with a stray byte gives 50, and both 100 and 1000 give 100. Duplicates stay,
  // so the list can be longer than the number of chapters.
  EXPECT_EQ(ok("get_bulk_chapter_audio_status", R"({"reciterId":7})"), "[1,7,10,50,100,100,114]");
  EXPECT_EQ(ok("get_bulk_chapter_audio_status", R"({"reciterId":7001})"), "[114]");
  EXPECT_EQ(ok("get_bulk_chapter_audio_status", R"({"reciterId":8})"), "[]");
}

TEST_F(CacheCommands, ChapterRecitersMatchSortAndDeduplicate) {
  files({"007_7001.mp3", "007_7.mp3", "007_7.mp3.part", "007_abc.mp3", "007_.mp3", "070_7.mp3", "007_007_7.mp3",
         "007_7.mp3.mp3", "007_+9.mp3", "007_-9.mp3", "007_4294967296.mp3", "007_4294967295.mp3", "007_7.MP3",
         "007_\xFF.mp3", "007_0012.mp3"});
  // Three names give reciter 7 and are merged into one. The order is numeric, with 12 before 7001,
  // and the number above the u32 range is left out.
  EXPECT_EQ(ok("get_downloaded_chapter_reciters", R"({"chapterId":7})"), "[7,9,12,7001,4294967295]");
  EXPECT_EQ(ok("get_downloaded_chapter_reciters", R"({"chapterId":70})"), "[7]");
}

// A missing directory lists as empty, but a plain file in its place is reported as an error.
TEST_F(CacheCommands, ListingOfACacheDirectoryThatIsAFile) {
  fs::create_directories(data_dir());
  std::ofstream(audio_dir()) << "not a directory";
  EXPECT_EQ(err("get_bulk_chapter_audio_status", R"({"reciterId":7})"), "Not a directory (os error 20)");
  EXPECT_EQ(err("get_downloaded_chapter_reciters", R"({"chapterId":7})"), "Not a directory (os error 20)");
}

// With both keys missing the error names chapterId, so arguments are read in that order. A
// negative number is refused, not converted.
TEST_F(CacheCommands, ArgumentsAreDecodedChapterFirst) {
  EXPECT_EQ(err("get_chapter_audio_path", "{}"), "command get_chapter_audio_path missing required key chapterId");
  EXPECT_EQ(err("delete_chapter_audio", R"({"chapterId":1})"),
            "command delete_chapter_audio missing required key reciterId");
  EXPECT_EQ(err("get_bulk_chapter_audio_status", R"({"reciterId":-1})"),
            "invalid args `reciterId` for command `get_bulk_chapter_audio_status`: invalid value: integer `-1`, "
            "expected u32");
}

}  // namespace
}  // namespace vt::recitation
