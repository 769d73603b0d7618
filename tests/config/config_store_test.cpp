/*
 * Checks how the settings are parsed, loaded and saved, using real files in the fixture's folders
 * and exact texts as the expected result. Two sample texts carry most of the tests: one equal to
 * the defaults, and one that differs in every field, so a fallback to the defaults cannot pass for
 * a successful read. Cases are mostly made by editing the second text and then run through
 * parse_config on the string and load_config on the file. The save tests look beyond the content,
 * at permissions, links, leftover temporary files and error texts. Tests that change the process's
 * user or end the process run their body in a death-test child.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>

#include "config/config_store.hpp"
#include "core/text_util.hpp"
#include "shell/headless_app.hpp"
#include "test_env.hpp"

namespace vt::config {
namespace {

using vt::testing::read_file;
using vt::testing::write_file;

// Compared byte for byte, so the key order, the two-space indent and the missing final newline all
// count. A changed default must be entered here and in the compact text of the first test.
const char* const kDefaultFile =
    "{\n"
    "  \"city\": \"Dubai\",\n"
    "  \"country\": \"UAE\",\n"
    "  \"method\": 2,\n"
    "  \"theme\": \"dark\",\n"
    "  \"reminders_enabled\": false,\n"
    "  \"reminder_minutes\": 10,\n"
    "  \"last_surah\": 1,\n"
    "  \"reciter_id\": 7,\n"
    "  \"tajweed_enabled\": false,\n"
    "  \"translations_enabled\": true,\n"
    "  \"prayer_notifications_enabled\": false,\n"
    "  \"selected_azan\": \"Makkah\",\n"
    "  \"azan_volume\": 0.5\n"
    "}";

// A complete file whose every value differs from the defaults.
const char* const kOtherFile =
    R"({"city":"Cairo","country":"Egypt","method":5,"theme":"light","reminders_enabled":true,)"
    R"("reminder_minutes":15,"last_surah":36,"reciter_id":7003,"tajweed_enabled":true,)"
    R"("translations_enabled":false,"prayer_notifications_enabled":true,"selected_azan":"Egypt",)"
    R"("azan_volume":0.75})";

// The struct that kOtherFile must parse to; the two have to be changed together. 0.75 has an exact
// float form, so comparing with == is reliable.
Config other_config() {
  Config c;
  c.city = "Cairo";
  c.country = "Egypt";
  c.method = 5;
  c.theme = "light";
  c.reminders_enabled = true;
  c.reminder_minutes = 15;
  c.last_surah = 36;
  c.reciter_id = 7003;
  c.tajweed_enabled = true;
  c.translations_enabled = false;
  c.prayer_notifications_enabled = true;
  c.selected_azan = "Egypt";
  c.azan_volume = 0.75f;
  return c;
}

// Replaces the first match only: with "{" that is the brace that opens the document, which is how
// cases insert a key at the front. A pattern that is not found fails the test, since the case
// would otherwise run on the unedited text and prove nothing.
std::string replace(std::string s, const std::string& from, const std::string& to) {
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The paths used below, such as root and data_home, come from the base class. The helper is a
// member so that it can reach them from inside a death-test child.
class ConfigFileTest : public vt::testing::TempDirsTest {
 protected:
  int refused_saves();

  shell::HeadlessApp app;
};

TEST_F(ConfigFileTest, DefaultsAndTheirTwoForms) {
  EXPECT_EQ(default_config(), Config{});
  EXPECT_EQ(config_to_pretty_json(default_config()), kDefaultFile);
  EXPECT_EQ(config_to_json(default_config()),
            R"({"city":"Dubai","country":"UAE","method":2,"theme":"dark","reminders_enabled":false,)"
            R"("reminder_minutes":10,"last_surah":1,"reciter_id":7,"tajweed_enabled":false,)"
            R"("translations_enabled":true,"prayer_notifications_enabled":false,"selected_azan":"Makkah",)"
            R"("azan_volume":0.5})");
  ASSERT_TRUE(save_config(app, default_config()));
  EXPECT_EQ(read_file(config_file()), kDefaultFile);
}

// A text with one flaw is rejected as a whole: the result is the full defaults, never a mix of
// defaults and the values that could be read.
TEST_F(ConfigFileTest, FilesThatGiveTheDefaults) {
  const std::string good = kOtherFile;
  // If the unedited text did not parse, every case built from it would be rejected for the wrong
  // reason and the table would pass without testing anything.
  ASSERT_EQ(*parse_config(good), other_config());
  // Opens 1000 arrays and closes none, so the input ends while the value of an unknown key is
  // still being skipped.
  std::string deep_unclosed = R"({"x":)" + std::string(1000, '[');

  // The number cases sit on exact limits. 4294967296 is 2^32, one more than a 32-bit unsigned
  // method can hold. 3.4028235677973366e38 is 2^128 - 2^103, halfway between the largest float and
  // 2^128; the tie goes to the even side, which is out of range. The negative case spells the same
  // magnitude as an integer. Texts holding a NUL byte pass their length explicitly, because a
  // string built from a bare literal would end at that byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"blanks only", " \n\t\r "},
      {"null document", "null"},
      {"a number as document", "5"},
      {"a missing key", replace(good, R"("theme":"light",)", "")},
      {"a key given twice with the same value",
       replace(good, R"("city":"Cairo",)", R"("city":"Cairo","city":"Cairo",)")},
      {"a key given first as null", replace(good, R"("city":"Cairo",)", R"("city":null,"city":"Cairo",)")},
      {"a key in another case", replace(good, R"("theme")", R"("Theme")")},
      {"a key given twice via an escape",
       replace(good, R"("city":"Cairo",)", R"("city":"Cairo","\u0063ity":"Cairo",)")},
      {"method 2.0", replace(good, R"("method":5)", R"("method":2.0)")},
      {"method 2e0", replace(good, R"("method":5)", R"("method":2e0)")},
      {"method -1", replace(good, R"("method":5)", R"("method":-1)")},
      {"method -0", replace(good, R"("method":5)", R"("method":-0)")},
      {"method 4294967296", replace(good, R"("method":5)", R"("method":4294967296)")},
      {"method as a string", replace(good, R"("method":5)", R"("method":"5")")},
      {"method with a leading zero", replace(good, R"("method":5)", R"("method":05)")},
      {"a boolean as 1", replace(good, R"("tajweed_enabled":true)", R"("tajweed_enabled":1)")},
      {"a text as null", replace(good, R"("city":"Cairo")", R"("city":null)")},
      {"a text as a number", replace(good, R"("city":"Cairo")", R"("city":7)")},
      {"a text as an array", replace(good, R"("city":"Cairo")", R"("city":["Cairo"])")},
      {"volume as a string", replace(good, R"("azan_volume":0.75)", R"("azan_volume":"0.5")")},
      {"volume as null", replace(good, R"("azan_volume":0.75)", R"("azan_volume":null)")},
      {"volume beyond the float range", replace(good, R"("azan_volume":0.75)", R"("azan_volume":1e39)")},
      {"volume at the first double that rounds beyond the float range",
       replace(good, R"("azan_volume":0.75)", R"("azan_volume":3.4028235677973366e38)")},
      {"negative volume at the first double that rounds beyond the float range",
       replace(good, R"("azan_volume":0.75)", R"("azan_volume":-340282356779733661637539395458142568448)")},
      {"volume beyond the double range", replace(good, R"("azan_volume":0.75)", R"("azan_volume":-1e400)")},
      {"volume beyond the double range after a skipped one",
       replace(replace(good, R"("azan_volume":0.75)", R"("azan_volume":1e400)"), "{", R"({"x":1e400,)")},
      {"method beyond the double range", replace(good, R"("method":5)", R"("method":)" + std::string(400, '9'))},
      {"an array with a volume beyond the double range",
       R"(["Cairo","Egypt",5,"light",true,15,36,7003,true,false,true,"Egypt",2e308])"},
      {"a document beyond the double range", "1e400"},
      {"a byte-order mark", "\xEF\xBB\xBF" + good},
      {"trailing garbage", good + "x"},
      {"a second document", good + "{}"},
      {"a trailing comma", replace(good, "0.75}", "0.75,}")},
      {"a block comment", "/* settings */" + good},
      {"a line comment", good + "\n// end"},
      {"a form feed as white space", good + "\f"},
      {"a vertical tab as white space", "\v" + good},
      {"a no-break space as white space", good + "\xC2\xA0"},
      {"a NUL byte after the document", good + std::string(1, '\0')},
      {"garbage after a NUL byte", good + std::string("\0garbage", 8)},
      {"a raw NUL byte in a text", replace(good, "Cairo", std::string("Cai\0ro", 6))},
      {"invalid UTF-8 in a value", replace(good, "Cairo", "Cai\xFFro")},
      {"a UTF-8 encoded surrogate", replace(good, "Cairo", "Cai\xED\xA0\x80ro")},
      {"invalid UTF-8 in a skipped value", replace(good, "{", "{\"x\":\"\xC0\xAF\",")},
      {"an unpaired high surrogate", replace(good, "Cairo", "Cai\\ud800ro")},
      {"an unpaired low surrogate", replace(good, "Cairo", "\\udc00")},
      {"an unescaped control character", replace(good, "Cairo", "Cai\tro")},
      {"a single-quoted text", replace(good, R"("Cairo")", "'Cairo'")},
      {"an invalid skipped value", replace(good, "{", R"({"x":[1,],)")},
      {"deep unclosed nesting", deep_unclosed},
      {"an array of 12", R"(["Cairo","Egypt",5,"light",true,15,36,7003,true,false,true,"Egypt"])"},
      {"an array of 14", R"(["Cairo","Egypt",5,"light",true,15,36,7003,true,false,true,"Egypt",0.75,1])"},
      {"an array with a wrong type", R"(["Cairo","Egypt","5","light",true,15,36,7003,true,false,true,"Egypt",0.75])"},
      {"an array with a nested value", R"(["Cairo","Egypt",5,"light",true,15,36,7003,true,false,true,"Egypt",[0.75]])"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_FALSE(parse_config(text)) << name;
    // The same text goes through the file as well, since load_config has to turn a failed parse
    // into the defaults.
    write_file(config_file(), text);
    EXPECT_EQ(load_config(app), default_config()) << name;
    // A rejected file must not be overwritten with defaults on load: the user could still repair a
    // small typing error by hand.
    EXPECT_EQ(read_file(config_file()), text) << name << ": the file is left alone";
  }
}

// The counterpart of the rejected texts: what the parser must tolerate, with the exact value it
// must produce. Several entries pair with a rejected one, such as 1e400, which is fine under an
// unknown key but not as the volume.
TEST_F(ConfigFileTest, FilesThatAreAccepted) {
  const std::string good = kOtherFile;
  // Skipping an unknown value must cope with 100000 levels. A parser that called itself once per
  // level could run out of stack here.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string deep_objects;
  for (int i = 0; i < 100000; ++i) deep_objects += R"({"a":)";
  deep_objects += "null" + std::string(100000, '}');

  // Each expected value starts from other_config() and changes one field, matching the single edit
  // made to the text.
  Config with_max = other_config();
  with_max.method = 4294967295u;
  Config with_one = other_config();
  with_one.azan_volume = 1.0f;
  Config with_negative = other_config();
  with_negative.azan_volume = -0.25f;
  Config with_negative_zero = other_config();
  with_negative_zero.azan_volume = -0.0f;
  Config with_largest = other_config();
  // Belongs to the text 3.4028235677973362e38, the last double below the halfway point used among
  // the rejected texts. It still rounds down to the largest float.
  with_largest.azan_volume = std::numeric_limits<float>::max();
  // Integers go to the nearest float directly: through a double these would
  // round twice and land one float lower.
  Config with_big = other_config();
  // The text is 1152921573326323713, or 2^60 + 2^36 + 1. Floats near 2^60 lie 2^37 apart, so this
  // is just above the halfway point and rounds up to 2^60 + 2^37. Doubles there lie 256 apart, so
  // a detour through double drops the final 1, leaves an exact tie, and the tie falls to 2^60.
  with_big.azan_volume = 0x1.000002p60f;
  Config with_big_negative = other_config();
  with_big_negative.azan_volume = -0x1.000002p60f;
  Config with_beyond_64_bits = other_config();
  // 18446744073709551616 is 2^64, one more than the largest 64-bit unsigned integer, yet a float
  // holds it exactly. An integer too long for 64 bits must therefore still be read as a volume.
  with_beyond_64_bits.azan_volume = 0x1p64f;
  Config with_emoji = other_config();
  with_emoji.city = "Cairo \xF0\x9F\x98\x80";
  Config with_escapes = other_config();
  // The NUL is appended as a character, because the constructor taking a literal stops at the
  // first NUL.
  with_escapes.city = std::string("a\"b\\c/\b\f\n\r\t") + '\0';

  struct Case {
    std::string name, text;
    Config expected;
  };
  // The array form lists the 13 values in the order of the object's keys. Keys nested inside a
  // skipped value count neither as duplicates nor as settings, even when they carry declared names
  // and wrong types. White space is accepted on both sides of the document.
  const std::vector<Case> cases = {
      {"the object form", good, other_config()},
      {"members in another order", replace(replace(good, R"("city":"Cairo",)", ""), "0.75}", R"(0.75,"city":"Cairo"})"),
       other_config()},
      {"the array form", R"(["Cairo","Egypt",5,"light",true,15,36,7003,true,false,true,"Egypt",0.75])", other_config()},
      {"unknown keys of every kind",
       replace(good, "{",
               R"({"extra":{"a":[1,2,{"b":null}],"a":true},"n":-1.5e3,"s":"x","t":true,"z":null,"extra":[],)"),
       other_config()},
      {"100000 nested arrays under an unknown key", replace(good, "{", "{\"deep\":" + deep + ","), other_config()},
      {"100000 nested objects under an unknown key", replace(good, "{", "{\"deep\":" + deep_objects + ","),
       other_config()},
      {"escaped key names", replace(replace(good, R"("city")", R"("\u0063ity")"), R"("theme")", R"("th\u0065me")"),
       other_config()},
      {"method 4294967295", replace(good, R"("method":5)", R"("method":4294967295)"), with_max},
      {"an integral volume", replace(good, R"("azan_volume":0.75)", R"("azan_volume":1)"), with_one},
      {"a negative volume in exponent form", replace(good, R"("azan_volume":0.75)", R"("azan_volume":-2.5E-1)"),
       with_negative},
      {"a negative zero volume", replace(good, R"("azan_volume":0.75)", R"("azan_volume":-0)"), with_negative_zero},
      {"the largest volume that rounds to a float",
       replace(good, R"("azan_volume":0.75)", R"("azan_volume":3.4028235677973362e38)"), with_largest},
      {"an integral volume of 61 bits", replace(good, R"("azan_volume":0.75)", R"("azan_volume":1152921573326323713)"),
       with_big},
      {"a negative integral volume of 61 bits",
       replace(good, R"("azan_volume":0.75)", R"("azan_volume":-1152921573326323713)"), with_big_negative},
      {"an integral volume beyond 64 bits",
       replace(good, R"("azan_volume":0.75)", R"("azan_volume":18446744073709551616)"), with_beyond_64_bits},
      {"declared keys inside a skipped value",
       replace(good, "{", R"({"x":{"city":"Elsewhere","city":null,"method":-1,"theme":[]},)"), other_config()},
      {"a surrogate pair", replace(good, R"("Cairo")", R"("Cairo \ud83d\ude00")"), with_emoji},
      {"every escape", replace(good, R"("Cairo")", R"("a\"b\\c\/\b\f\n\r\t\u0000")"), with_escapes},
      {"white space around the document", " \r\n\t" + good + "\r\n\t ", other_config()},
      {"numbers beyond the double range under unknown keys",
       replace(good, "{", R"({"x":1e400,"y":[-1E+999,2,{"z":)" + std::string(400, '9') + R"(}],"s":"1e400",)"),
       other_config()},
      {"a number beyond the double range after the declared ones", replace(good, "0.75}", R"(0.75,"x":-1e400})"),
       other_config()},
  };
  for (const auto& c : cases) {
    auto parsed = parse_config(c.text);
    // Has to be an ASSERT: the lines after it dereference the result, which holds no value when
    // parsing failed.
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(*parsed, c.expected) << c.name;
    // -0.0f == 0.0f is true, so the comparison of the structs cannot tell whether the sign of a
    // zero volume was kept.
    EXPECT_EQ(std::signbit(parsed->azan_volume), std::signbit(c.expected.azan_volume)) << c.name;
    write_file(config_file(), c.text);
    EXPECT_EQ(load_config(app), c.expected) << c.name;
  }
}

TEST_F(ConfigFileTest, SavingWritesTheObjectFormAndDropsUnknownKeys) {
  // The last element is the integer 1, so the save also has to turn it into 1.0, the form used for
  // a float.
  const std::string array_form = R"(["Cairo","Egypt",5,"light",true,15,36,7003,true,false,true,"Egypt",1])";
  write_file(config_file(), array_form);
  Config c = load_config(app);
  ASSERT_TRUE(save_config(app, c));
  EXPECT_EQ(read_file(config_file()),
            "{\n  \"city\": \"Cairo\",\n  \"country\": \"Egypt\",\n  \"method\": 5,\n  \"theme\": \"light\",\n"
            "  \"reminders_enabled\": true,\n  \"reminder_minutes\": 15,\n  \"last_surah\": 36,\n"
            "  \"reciter_id\": 7003,\n  \"tajweed_enabled\": true,\n  \"translations_enabled\": false,\n"
            "  \"prayer_notifications_enabled\": true,\n  \"selected_azan\": \"Egypt\",\n"
            "  \"azan_volume\": 1.0\n}");

  // An unknown key is skipped on load and has no place in Config, so a load followed by a save
  // loses it.
  write_file(config_file(), replace(kOtherFile, "{", R"({"extra":[1,2],)"));
  ASSERT_TRUE(save_config(app, load_config(app)));
  EXPECT_EQ(read_file(config_file()).find("extra"), std::string::npos);
}

TEST_F(ConfigFileTest, TextsAreWrittenWithTheirEscapes) {
  Config c;
  // The length 14 covers everything up to \x7f; the NUL is added separately. Together they hold
  // the characters with a short escape, control characters without one, and two that need none:
  // the slash and 0x7f.
  c.city = std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f", 14) + std::string(1, '\0');
  c.country = "\xD8\xA7\xD9\x84\xD8\xA5\xD9\x85\xD8\xA7\xD8\xB1\xD8\xA7\xD8\xAA";  // Arabic, as plain UTF-8
  std::string text = config_to_pretty_json(c);
  EXPECT_NE(text.find(R"("city": "q\"b\\s/\b\f\n\r\t\u0001\u001f)"
                      "\x7f"
                      R"(\u0000",)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(std::string("\"country\": \"") + c.country + "\","), std::string::npos) << text;
  // Reading the text back shows that the escapes chosen by the writer are the ones the parser
  // undoes, the NUL included.
  EXPECT_EQ(*parse_config(text), c);
}

TEST_F(ConfigFileTest, VolumeIsWrittenAsTheShortestFloatText) {
  // The table pins the switch between plain and exponent form: 1e12 is written out in full and
  // 1e13 is not, 1e-6 is written out and 1e-7 is not. The digits are the fewest that identify the
  // float, so a third gives 0.33333334 and not the longer expansion of the same value as a double.
  const std::vector<std::pair<float, std::string>> cases = {
      {0.5f, "0.5"},
      {1.0f, "1.0"},
      {0.35f, "0.35"},
      {0.1f, "0.1"},
      {2.5f, "2.5"},
      {-1.0f, "-1.0"},
      {0.0f, "0.0"},
      {100.0f, "100.0"},
      {1.0f / 3.0f, "0.33333334"},
      // Integral values keep their fractional zero however many digits they have.
      {100000.0f, "100000.0"},
      {1e7f, "10000000.0"},
      {16777216.0f, "16777216.0"},
      {1e12f, "1000000000000.0"},
      {123456.7f, "123456.7"},
      {-2.5e-3f, "-0.0025"},
      {0.0001f, "0.0001"},
      {1e-6f, "0.000001"},
      {-0.0f, "-0.0"},
      // Very large and very small values in exponent form.
      {1e13f, "1e13"},
      {1.5e20f, "1.5e20"},
      {3.4028235e38f, "3.4028235e38"},
      {1e-7f, "1e-7"},
      {-1.17549435e-38f, "-1.1754944e-38"},
  };
  for (const auto& [v, expected] : cases) {
    Config c;
    c.azan_volume = v;
    std::string text = config_to_pretty_json(c);
    // The newline and brace after the number anchor its end. Without them an expected 0.5 would
    // also match inside a longer number such as 0.53.
    EXPECT_NE(text.find("\"azan_volume\": " + expected + "\n}"), std::string::npos) << text;
    // The compact form must use the same number text; here the closing brace marks its end.
    EXPECT_NE(config_to_json(c).find("\"azan_volume\":" + expected + "}"), std::string::npos) << expected;
  }
  // Every written value reads back as the same float.
  for (float v : {0.7f, 1e-7f, 3.4028235e38f, -1.17549435e-38f, std::nextafter(0.5f, 1.0f), 16777217.0f, 1e10f}) {
    // The list includes the float right after 0.5, which one digit too few would turn back into
    // 0.5.
    Config c;
    c.azan_volume = v;
    auto back = parse_config(config_to_pretty_json(c));
    ASSERT_TRUE(back) << v;
    EXPECT_EQ(back->azan_volume, v);
  }
}

TEST_F(ConfigFileTest, SavingKeepsTheFilePermissions) {
  ASSERT_TRUE(save_config(app, default_config()));
  // Mode 0600 is narrower than what a newly created file usually gets, so a save that puts a new
  // file in place without copying the mode shows up here.
  std::filesystem::permissions(config_file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(save_config(app, other_config()));
  EXPECT_EQ(std::filesystem::status(config_file()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(*parse_config(read_file(config_file())), other_config());
}

// The saves of FileTheUserCannotWriteIsRefusedAndKept, run by the user the
// test runs as, or by an unprivileged one when that is root (who may write
// any file whatever its mode). Prints each broken expectation; the count.
int ConfigFileTest::refused_saves() {
  namespace fs = std::filesystem;
  int failures = 0;
  // Used in place of EXPECT because this runs in a child process, whose recorded test failures do
  // not reach the parent. Only the exit status and the text on stderr do.
  auto expect = [&failures](bool ok, const std::string& what) {
    if (!ok) {
      std::fprintf(stderr, "%s\n", what.c_str());
      ++failures;
    }
  };
  // Root passes the permission checks whatever the mode, so none of the refusals could be
  // observed. The order of the steps matters: ownership is handed over while the process still may
  // do so, and the groups go before the user, because after setuid the right to change them is
  // gone.
  if (::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    // lchown acts on a link itself and not on what it leads to. Results are or-ed together, so one
    // failure among the files makes the value nonzero and is noticed once, below.
    int given = ::lchown(root.c_str(), kNobody, kNobody);
    for (const auto& e : fs::recursive_directory_iterator(root)) given |= ::lchown(e.path().c_str(), kNobody, kNobody);
    // The supplementary groups are cleared too; one left from root could still grant access
    // through a file's group bits.
    if (given != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      std::perror("dropping root");
      return 1;
    }
    // A parent folder closed to the new user would make every case fail with a misleading message,
    // so this is reported as a cause of its own.
    if (::access(root.c_str(), W_OK | X_OK) != 0) {
      std::fprintf(stderr, "%s is out of reach of uid %d\n", root.c_str(), static_cast<int>(kNobody));
      return 1;
    }
  }
  const fs::path file = config_file(), real = root / "dotfiles" / "settings.json";
  struct Case {
    const char* name;
    fs::perms mode;
    bool through_link;
    bool refused;
  };
  // The two modes that give the owner both read and write must save; the others must be refused.
  // Mode 0200 shows that the right to write is not enough: the file must be readable too.
  const Case cases[] = {
      {"mode 000", fs::perms::none, false, true},
      {"mode 0444", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false, true},
      {"mode 0400", fs::perms::owner_read, false, true},
      {"mode 0200: written but never read back", fs::perms::owner_write, false, true},
      {"mode 0444 behind a link", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true, true},
      {"mode 0600", fs::perms::owner_read | fs::perms::owner_write, false, false},
      {"mode 0600 behind a link", fs::perms::owner_read | fs::perms::owner_write, true, false},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    // Both folders are rebuilt for each case. Removing a read-only file left by the previous case
    // works, since deleting needs rights on the folder and not on the file.
    fs::remove_all(app_dir());
    fs::remove_all(real.parent_path());
    fs::create_directories(app_dir());
    fs::create_directories(real.parent_path());
    // The regular file that holds the content: the link's target when there is a link, otherwise
    // config.json itself. Modes and stat results are taken from it.
    const fs::path kept = c.through_link ? real : file;
    write_file(kept, kDefaultFile);
    if (c.through_link) fs::create_symlink(real, file);
    // Comes after the content is written, because several of these modes would stop write_file as
    // well.
    fs::permissions(kept, c.mode);
    struct stat before {};
    ::stat(kept.c_str(), &before);

    Result<void> r = save_config(app, other_config());
    struct stat after {};
    ::stat(kept.c_str(), &after);
    // These checks apply to refused and successful saves alike: mode, kind of file and folder
    // contents must come out as they went in.
    expect(fs::status(kept).permissions() == c.mode, name + ": the mode changed");
    expect(fs::is_symlink(file) == c.through_link, name + ": config.json changed its kind");
    expect(names_in(app_dir()) == std::vector<std::string>{"config.json"}, name + ": other files in the folder");
    expect(names_in(real.parent_path()) ==
               (c.through_link ? std::vector<std::string>{"settings.json"} : std::vector<std::string>{}),
           name + ": other files beside the link's target");
    // A refused save must leave the same inode, size and modification time. A file renamed over
    // the old one would show as a different inode, a write in place as a different time or size.
    // stat needs no read permission on the file, so this works even for mode 000.
    if (c.refused) {
      expect(!r && r.error() == "Permission denied (os error 13)",
             name + ": answered " + (r ? std::string("success") : r.error()));
      // The same file, untouched (its bytes may not be readable here).
      expect(after.st_ino == before.st_ino && after.st_size == before.st_size &&
                 after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec,
             name + ": the file was replaced or written");
    } else {
      expect(r.has_value(), name + ": " + (r ? std::string() : r.error()));
      expect(read_file(kept) == config_to_pretty_json(other_config()), name + ": not saved");
    }
  }
  // The child leaves through std::_Exit, which skips destructors and the fixture's teardown, so it
  // clears its folder itself. With the error code a failed removal does not throw.
  std::error_code ec;
  fs::remove_all(root, ec);
  return failures;
}

// A file the user locked (0444) or may not touch (000) is not replaced behind
// their back, which needs only the folder's right: the save is refused as a
// write in place would be, and the file stays as it was.
TEST_F(ConfigFileTest, FileTheUserCannotWriteIsRefusedAndKept) {
  // In this style the child starts the test program anew and runs this test up to the death
  // statement, instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Giving up root cannot be undone, so it must happen in a process that ends afterwards. Its exit
  // status is the number of broken expectations, and 0 means that all held.
  EXPECT_EXIT(
      {
        vt::testing::no_core();
        std::_Exit(refused_saves());
      },
      ::testing::ExitedWithCode(0), "");
}

// What saves cut off by the end of their process left beside the file goes at
// the next load or save; nothing else there does.
TEST_F(ConfigFileTest, LeftoversOfCutOffSavesAreRemoved) {
  namespace fs = std::filesystem;
  // Obtains a process id that belongs to no running process. The child ends at once through _exit,
  // which does not flush output buffers copied from the parent.
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  // Collecting the child matters: until then it remains as a zombie, and its id would still count
  // as existing.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string gone = std::to_string(ended), self = std::to_string(::getpid());
  const fs::path outside = root / "outside.txt";

  struct Case {
    std::string name;
    bool removed;
  };
  // A leftover has the name of the settings file between dots, then a process id, a counter and
  // .tmp. Both numbers must be in plain decimal: a leading zero, a minus sign or a counter of
  // 4294967296, one past the 32-bit limit, makes it somebody else's file. Process 1 is always
  // running, so its file stays.
  const std::vector<Case> cases = {
      {".config.json." + gone + ".0.tmp", true},
      {".config.json." + gone + ".4294967295.tmp", true},
      {".config.json." + self + ".17.tmp", true},  // this process id's in an earlier run
      {".config.json.1.0.tmp", false},             // a running process may be saving
      {".config.json.0.0.tmp", false},
      {".config.json." + gone + ".tmp", false},
      {".config.json.tmp", false},
      {".config.json." + gone + ".x.tmp", false},
      {".config.json." + gone + ".01.tmp", false},
      {".config.json.0" + gone + ".1.tmp", false},
      {".config.json." + gone + ".4294967296.tmp", false},
      {".config.json.-" + gone + ".0.tmp", false},
      {".config.json." + gone + ".0.tmp.bak", false},
      {".config.json." + gone + ".0.1.tmp", false},
      {"config.json." + gone + ".0.tmp", false},
      {".config.jsonx." + gone + ".0.tmp", false},
      {".other.json." + gone + ".0.tmp", false},
  };
  // Both names fit the pattern exactly, but one is a folder and the other a symbolic link. Only
  // regular files may be removed.
  const std::string directory = ".config.json." + gone + ".1.tmp", link = ".config.json." + gone + ".2.tmp";
  std::vector<std::string> kept = {"config.json", directory, link};
  for (const Case& c : cases)
    if (!c.removed) kept.push_back(c.name);
  // Vectors are compared in order, so the expected names must be sorted the way names_in lists
  // them.
  std::sort(kept.begin(), kept.end());

  // Cleaning up is part of loading as well as of saving. Either one alone must do it, and both
  // must still do their own work.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"load", [&] { EXPECT_EQ(load_config(app), other_config()); }},
      {"save", [&] { ASSERT_TRUE(save_config(app, other_config())); }},
  };
  // The folder is filled again for each way, because the first run has already removed the
  // leftovers.
  for (const auto& [way, run] : ways) {
    fs::remove_all(app_dir());
    fs::create_directories(app_dir() / directory);
    write_file(config_file(), kOtherFile);
    write_file(outside, "outside");
    fs::create_symlink(outside, app_dir() / link);
    for (const Case& c : cases) write_file(app_dir() / c.name, "{\"cut");
    run();
    EXPECT_EQ(names_in(app_dir()), kept) << way;
    // The link with the fitting name leads here, so a cleanup that followed it would damage this
    // file.
    EXPECT_EQ(read_file(outside), "outside") << way;
  }

  // Beside the file at the end of a link.
  fs::remove_all(app_dir());
  fs::create_directories(app_dir());
  fs::create_directories(root / "dotfiles");
  write_file(root / "dotfiles" / "settings.json", kOtherFile);
  // The temporary file of a save through a link lies beside the target and carries the target's
  // name, not config.json. The cleanup has to follow the link to find it.
  write_file(root / "dotfiles" / (".settings.json." + gone + ".3.tmp"), "{\"cut");
  fs::create_symlink(root / "dotfiles" / "settings.json", config_file());
  EXPECT_EQ(load_config(app), other_config());
  EXPECT_EQ(names_in(root / "dotfiles"), std::vector<std::string>{"settings.json"});
}

// Loads and saves at once: a save under way keeps its temporary file.
TEST_F(ConfigFileTest, ASaveUnderWayKeepsItsTemporaryFile) {
  std::atomic<bool> stop{false};
  // Each load also cleans up leftovers. If it took the file of a save running in this same process
  // for one, that save would fail when it came to move the file into place.
  std::thread loads([&] {
    while (!stop) (void)load_config(app);
  });
  int failed = 0;
  std::string first_error;
  // The two contents alternate, so every save changes the file while the loads are reading.
  for (int i = 0; i < 300; ++i) {
    Result<void> r = save_config(app, i % 2 ? other_config() : default_config());
    // The counter rises only on a failure, and only the first error text is kept for the message.
    if (!r && failed++ == 0) first_error = r.error();
  }
  // Must come before join, which would otherwise wait forever for the loading loop to end.
  stop = true;
  loads.join();
  EXPECT_EQ(failed, 0) << first_error;
  EXPECT_EQ(names_in(app_dir()), std::vector<std::string>{"config.json"});
}

// A settings file linked from elsewhere: the link stays, the file it leads to
// is replaced, and neither folder keeps a temporary file.
TEST_F(ConfigFileTest, SavingThroughASymlinkReplacesItsTarget) {
  namespace fs = std::filesystem;
  const fs::path dotfiles = root / "dotfiles";
  const fs::path real = dotfiles / "settings.json";
  struct Case {
    const char* name;
    std::string link;      // the text of config.json's link
    fs::path second_link;  // a link in dotfiles on the way, if any
    bool target_exists;
  };
  // The relative text counts from the folder of config.json, two levels below root, and not from
  // the working directory. In the chain, config.json leads to current, which leads to
  // settings.json. The dangling link has no target yet, so the save has to create it.
  const std::vector<Case> cases = {
      {"absolute link", real.string(), {}, true},
      {"relative link", "../../dotfiles/settings.json", {}, true},
      {"chain of two links", (dotfiles / "current").string(), dotfiles / "current", true},
      {"dangling link", real.string(), {}, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(app_dir());
    fs::remove_all(dotfiles);
    fs::create_directories(app_dir());
    fs::create_directories(dotfiles);
    if (c.target_exists) {
      write_file(real, kOtherFile);
      fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    }
    if (!c.second_link.empty()) fs::create_symlink("settings.json", c.second_link);
    fs::create_symlink(c.link, config_file());
    if (c.target_exists) {
      EXPECT_EQ(load_config(app), other_config()) << c.name;
    }

    ASSERT_TRUE(save_config(app, default_config())) << c.name;
    EXPECT_TRUE(fs::is_symlink(config_file())) << c.name;
    // The link's text must stay as it was written; a link made anew with the resolved path would
    // lead to the same file but fail here.
    EXPECT_EQ(fs::read_symlink(config_file()).string(), c.link) << c.name;
    if (!c.second_link.empty()) {
      EXPECT_TRUE(fs::is_symlink(c.second_link)) << c.name;
    }
    // symlink_status does not follow links, so this proves that the end of the chain is a regular
    // file and not another link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real))) << c.name;
    EXPECT_EQ(read_file(real), kDefaultFile) << c.name;
    if (c.target_exists) {
      EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write) << c.name;
    }
    EXPECT_EQ(names_in(app_dir()), std::vector<std::string>{"config.json"}) << c.name;
    std::vector<std::string> in_dotfiles{"settings.json"};
    // Inserted at the front because "current" sorts before "settings.json".
    if (!c.second_link.empty()) in_dotfiles.insert(in_dotfiles.begin(), "current");
    EXPECT_EQ(names_in(dotfiles), in_dotfiles) << c.name;
    EXPECT_EQ(load_config(app), default_config()) << c.name;
  }

  // A loop of links is an error and changes nothing.
  fs::remove(config_file());
  // A link to its own name is the shortest possible loop; following it never reaches a file.
  fs::create_symlink("config.json", config_file());
  auto r = save_config(app, other_config());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
  // The failed save must not have replaced the link with a regular file, which would have hidden
  // the error.
  EXPECT_EQ(fs::read_symlink(config_file()), "config.json");
  EXPECT_EQ(names_in(app_dir()), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigFileTest, NoFileGivesTheDefaultsAndCreatesOnlyTheDirectory) {
  EXPECT_EQ(load_config(app), default_config());
  EXPECT_TRUE(std::filesystem::is_directory(app_dir()));
  // Loading only reads: the defaults come back, but no file is written for them.
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(ConfigFileTest, UnreadableFileGivesTheDefaults) {
  // A folder in the file's place makes reading fail for root too, which a file without permissions
  // would not.
  std::filesystem::create_directories(config_file());
  EXPECT_EQ(load_config(app), default_config());
}

TEST_F(ConfigFileTest, WriteFailureGivesTheSystemTextAndLeavesNoTemporaryFile) {
  // A folder cannot be replaced by a regular file, so the save fails late, at the moment of moving
  // its temporary file into place. That file then has to be removed again.
  std::filesystem::create_directories(config_file() / "inner");
  auto r = save_config(app, other_config());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(app_dir()), std::vector<std::string>{"config.json"});

  // A data directory that cannot be created: the write names the cause.
  std::filesystem::remove_all(data_home);
  // With a regular file where the data folder should be, no folder can be created below it. The
  // save reports this as an error, while a load still answers with the defaults.
  write_file(data_home, "not a directory");
  r = save_config(app, other_config());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_EQ(load_config(app), default_config());
}

TEST_F(ConfigFileTest, SavingReplacesTheFileWhole) {
  // The old file is over 5000 bytes longer than the new text, so old bytes left behind the new end
  // would break the comparison.
  write_file(config_file(), std::string(5000, ' ') + kOtherFile);
  ASSERT_TRUE(save_config(app, default_config()));
  EXPECT_EQ(read_file(config_file()), kDefaultFile);
  EXPECT_EQ(names_in(app_dir()), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigFileTest, ConfigPathFollowsTheDataHome) {
  EXPECT_EQ(config_path(app), config_file());
  EXPECT_TRUE(std::filesystem::is_directory(app_dir()));

  // A relative XDG_DATA_HOME does not count: ~/.local/share is used.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  // The second call must see the changed variable, so the path may not be remembered from the
  // first call. The folder is created in the new place as well.
  EXPECT_EQ(config_path(app), root / "home" / ".local" / "share" / "com.vantorelle.app" / "config.json");
  EXPECT_TRUE(std::filesystem::is_directory(root / "home" / ".local" / "share" / "com.vantorelle.app"));
}

TEST_F(ConfigFileTest, UnresolvableDataDirectoryStopsTheProcess) {
  // The child runs the lines before the death statement again, so it also removes both variables
  // before it loads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_DEATH(
      {
        vt::testing::no_core();
        (void)load_config(app);
      },
      "failed to resolve app data dir");
}

TEST(TextUtil, LossyUtf8ReplacesEachIllFormedPart) {
  // The bytes EF BF BD are the replacement character U+FFFD. A cut-off sequence with a valid
  // beginning, such as E2 82, gives one replacement; bytes that can never start or continue a
  // character give one each, so ED A0 80 gives three. The literals around \xFF are split because
  // the letter b would otherwise be read as another hex digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain /path", "plain /path"},
      {"\xD8\xA7\xF0\x9F\x98\x80", "\xD8\xA7\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated at the end: one replacement
      {"\xE2\x82z", "\xEF\xBF\xBDz"},                            // truncated before an ASCII byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong lead: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(lossy_utf8(in), out) << in;
    // Ties the two functions together: a text is valid exactly when the lossy conversion leaves it
    // unchanged.
    EXPECT_EQ(is_valid_utf8(in), in == out) << in;
  }
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vt::config
