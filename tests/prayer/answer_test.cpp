#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"
#include "prayer/prayer_times.hpp"

namespace vt::prayer {
namespace {

std::string body_with(const std::string& timings, const std::string& date = R"({"gregorian":{"date":"G"},"hijri":{"date":"H"}})") {
  return R"({"data":{"timings":)" + timings + R"(,"date":)" + date + "}}";
}

TEST(AladhanResponse, RealShapedAnswer) {
  auto r = parse_aladhan_response(testdata::kDubaiAnswer);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->data.date.gregorian.date, "14-03-2026");
  EXPECT_EQ(r->data.date.hijri.date, "24-09-1447");
  EXPECT_EQ(r->data.timings.size(), 11u);
  EXPECT_EQ(r->data.timings.at("Asr"), "15:47 (+04)");
}

struct Case {
  const char* what;
  std::string body;
  bool ok;
};

TEST(AladhanResponse, AcceptsAndRejects) {
  const std::string good = body_with(R"({"Fajr":"05:12"})");
  const Case cases[] = {
      {"plain object", good, true},
      {"trailing line break and blanks", good + "\r\n \t", true},
      {"leading white space", " \n" + good, true},
      {"members beside data, nested deep", R"({"x":[[[{"y":{"z":[1,2,{"w":null}]}}]]],"data":{"q":1,"timings":{},"date":{"gregorian":{"date":"G","n":[true]},"hijri":{"date":"H"}}},"code":200})", true},
      {"unknown member repeated", R"({"code":1,"code":2,"data":{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}})", true},
      {"top level as a one-element array", R"([{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}])", true},
      {"data and date as arrays", R"({"data":[{"Isha":"19:31"},[["G"],["H"]]]})", true},
      {"empty timings", body_with("{}"), true},
      {"byte-order mark", "\xEF\xBB\xBF" + good, false},
      {"trailing text", good + "x", false},
      {"second value", good + "{}", false},
      {"empty body", "", false},
      {"html page", "<!DOCTYPE html><html><body>Service Unavailable</body></html>", false},
      {"comment", "/* c */" + good, false},
      {"trailing comma", body_with(R"({"Fajr":"05:12",})"), false},
      {"single quotes", body_with(R"({'Fajr':'05:12'})"), false},
      {"data twice", R"({"data":{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}},"data":{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}})", false},
      {"date twice in gregorian", body_with("{}", R"({"gregorian":{"date":"G","date":"G2"},"hijri":{"date":"H"}})"), false},
      {"date missing", R"({"data":{"timings":{}}})", false},
      {"data null", R"({"data":null})", false},
      {"hijri null", body_with("{}", R"({"gregorian":{"date":"G"},"hijri":null})"), false},
      {"timing value a number", body_with(R"({"Fajr":512})"), false},
      {"timing value null", body_with(R"({"Fajr":null})"), false},
      {"timing value an object", body_with(R"({"Fajr":{}})"), false},
      {"timing value an array", body_with(R"({"Fajr":["05:12"]})"), false},
      {"timings an array", body_with(R"(["05:12"])"), false},
      {"gregorian a string", body_with("{}", R"({"gregorian":"G","hijri":{"date":"H"}})"), false},
      {"date text a number", body_with("{}", R"({"gregorian":{"date":14},"hijri":{"date":"H"}})"), false},
      {"top-level array too long", "[" + std::string(R"({"timings":{},"date":[["G"],["H"]]})") + ",1]", false},
      {"data array too short", R"({"data":[{}]})", false},
      {"top-level empty array", "[]", false},
      {"top level a string", R"("data")", false},
      {"invalid UTF-8 in a date", body_with("{}", "{\"gregorian\":{\"date\":\"\xFF\"},\"hijri\":{\"date\":\"H\"}}"), false},
      {"unpaired surrogate", body_with("{}", R"({"gregorian":{"date":"\ud800"},"hijri":{"date":"H"}})"), false},
  };
  for (const auto& c : cases) {
    auto r = parse_aladhan_response(c.body);
    EXPECT_EQ(r.has_value(), c.ok) << c.what << (r.has_value() ? "" : ": " + r.error());
  }
}

TEST(AladhanResponse, RepeatedTimingKeepsLastValueAndTextsStayExact) {
  auto r = parse_aladhan_response(
      body_with(R"J({"Fajr":"05:12","Isha":"19:31","Fajr":"05:13 (GST)"})J",
                R"({"gregorian":{"date":" 14-03-2026\u0020"},"hijri":{"date":"\u0032\u0034-09-1447"}})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->data.timings.at("Fajr"), "05:13 (GST)");
  EXPECT_EQ(r->data.timings.size(), 2u);
  EXPECT_EQ(r->data.date.gregorian.date, " 14-03-2026 ");
  EXPECT_EQ(r->data.date.hijri.date, "24-09-1447");
}

TEST(AladhanResponse, TimingNamesAreTakenAsDecoded) {
  auto r = parse_aladhan_response(body_with(R"({"\u0046ajr":"05:12","Is\u0068a":"19:31"})"));
  ASSERT_TRUE(r) << r.error();
  auto list = keep_five_prayers(r->data.timings);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Fajr");
  EXPECT_EQ(list[1].name, "Isha");
}

TEST(KeepFivePrayers, FixedOrderOnlyKnownNamesExactCase) {
  std::map<std::string, std::string> timings{{"Isha", "19:31"}, {"Sunrise", "06:28"}, {"fajr", "05:12"},
                                             {"Maghrib", "18:16"}, {"Dhuhr", "12:22"}, {"Fajr", "05:12"}};
  auto list = keep_five_prayers(timings);
  ASSERT_EQ(list.size(), 4u);  // no Asr; "fajr" is not "Fajr"
  const char* names[] = {"Fajr", "Dhuhr", "Maghrib", "Isha"};
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].name, names[i]);
  EXPECT_EQ(list[2].time, "18:16");
}

TEST(PrayerTimesJson, CompactKeysInOrder) {
  PrayerTimes t{" Dubai ", "UAE", 4294967295u, "14-03-2026", "24-09-1447",
                {{"Fajr", "05:12"}, {"Asr", "15:47 (+04)"}}};
  EXPECT_EQ(prayer_times_to_json(t),
            R"({"city":" Dubai ","country":"UAE","method":4294967295,"date":"14-03-2026","hijri_date":"24-09-1447",)"
            R"J("timings":[{"name":"Fajr","time":"05:12"},{"name":"Asr","time":"15:47 (+04)"}]})J");
  PrayerTimes empty{"a\"b", "c", 0, "", "", {}};
  EXPECT_EQ(prayer_times_to_json(empty),
            R"({"city":"a\"b","country":"c","method":0,"date":"","hijri_date":"","timings":[]})");
}

}  // namespace
}  // namespace vt::prayer
