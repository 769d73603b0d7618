// The prayer-times client and get_prayer_times against a loopback service, and
// the reading of the service's answer.
#include <gtest/gtest.h>

#include <string>

#include "fake_server.hpp"
#include "fixtures.hpp"
#include "prayer/prayer_times.hpp"
#include "shell/headless_app.hpp"

namespace vt::prayer {
namespace {

using test::FakeServer;
using test::Request;
using test::Response;

// Runs get_prayer_times against its own loopback server. The server comes first because its
// address goes into the app's endpoints, and it is destroyed last.
struct Service {
  FakeServer server;
  shell::HeadlessApp app;
  // The default handler gives the Dubai answer whatever place is asked for, so a test about the
  // request does not have to supply a matching body.
  explicit Service(
      config::Config cfg,
      FakeServer::Handler handler = [](const Request&) { return Response::json(testdata::kDubaiAnswer); })
      : server(std::move(handler)), app(endpoints(server)) {
    app.manage_default_state(std::move(cfg));
  }
  static Endpoints endpoints(const FakeServer& s) {
    Endpoints e;
    e.prayer = s.base_url();
    return e;
  }
  Reply get() { return app.invoke("get_prayer_times"); }
};

// 204 is a success status without a body, so it passes the status check and has to fail in the
// parsing.
Response no_content() {
  Response r;
  r.status = 204;
  r.reason = "No Content";
  return r;
}

config::Config place(std::string city, std::string country, std::uint32_t method = 2) {
  config::Config c;
  c.city = std::move(city);
  c.country = std::move(country);
  c.method = method;
  return c;
}

struct AddressCase {
  const char* city;
  const char* country;
  std::uint32_t method;
  const char* target;
};

TEST(PrayerTimesClient, RequestAddressEncodesEachValue) {
  // Values are trimmed of Unicode white space, then encoded byte by byte: the two UTF-8 bytes of ã
  // become %C3%A3. A blank becomes %20 and a plus %2B, so neither can be taken for the other, and
  // an & or = inside a city cannot start a parameter of its own. Letters, digits and - _ . ~ stay
  // as they are. 4294967295 is the largest 32-bit method and must not turn negative.
  const AddressCase cases[] = {
      {"Dubai", "UAE", 2, "/v1/timingsByCity?city=Dubai&country=UAE&method=2"},
      {"  New York \t", " United States ", 0, "/v1/timingsByCity?city=New%20York&country=United%20States&method=0"},
      {"A&country=B", "C#D", 4294967295u, "/v1/timingsByCity?city=A%26country%3DB&country=C%23D&method=4294967295"},
      {"a+b", "x/y?z", 3, "/v1/timingsByCity?city=a%2Bb&country=x%2Fy%3Fz&method=3"},
      {"S\xC3\xA3o Paulo", "Brasil", 1, "/v1/timingsByCity?city=S%C3%A3o%20Paulo&country=Brasil&method=1"},
      {"\xC2\xA0\xE3\x80\x80Mecca\xE2\x80\xA9", "\xE2\x80\x82KSA\xC2\x85", 4,
       "/v1/timingsByCity?city=Mecca&country=KSA&method=4"},
      {"Al-Ain_~.", "UAE", 2, "/v1/timingsByCity?city=Al-Ain_~.&country=UAE&method=2"},
  };
  for (const auto& c : cases) {
    Service s(place(c.city, c.country, c.method));
    ASSERT_TRUE(s.get()) << c.city;
    auto reqs = s.server.requests();
    // A fresh service for each case makes this count exact: one call, one request.
    ASSERT_EQ(reqs.size(), 1u) << c.city;
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, c.target);
    EXPECT_EQ(reqs[0].header("user-agent"), "vantorelle/1.0");
    EXPECT_EQ(reqs[0].header("accept"), "*/*");
  }
}

TEST(PrayerTimesClient, BlankCityOrCountrySendsNothing) {
  // Blank is judged after the same trimming as in the request, so the ideographic space and the
  // no-break space count as empty too.
  const std::pair<const char*, const char*> cases[] = {
      {"", "UAE"}, {"Dubai", ""}, {"   ", "UAE"}, {"Dubai", "\t\n"}, {"\xE3\x80\x80\xC2\xA0", "UAE"}};
  for (const auto& [city, country] : cases) {
    Service s(place(city, country));
    Reply r = s.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "City and country must be configured first");
    EXPECT_EQ(s.server.request_count(), 0u);
  }
}

// The reply repeats city and country as they stand in the settings, blanks included, although the
// request uses the trimmed values. Of the eleven timings only the five prayers remain, and "15:47
// (+04)" is passed on unchanged.
TEST(PrayerTimesClient, ShapesTheAnswer) {
  Service s(place("  Dubai ", "UAE "));
  Reply r = s.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(
      *r, R"({"city":"  Dubai ","country":"UAE ","method":2,"date":"14-03-2026","hijri_date":"24-09-1447","timings":[)"
          R"J({"name":"Fajr","time":"05:12"},{"name":"Dhuhr","time":"12:22"},{"name":"Asr","time":"15:47 (+04)"},)J"
          R"({"name":"Maghrib","time":"18:16"},{"name":"Isha","time":"19:31"}]})");
}

// The reply keeps its own order of prayers whatever the service sends. Asr is left out without an
// error, and the lower-case "isha" is ignored.
TEST(PrayerTimesClient, AnswerInAnotherOrderWithAMissingPrayer) {
  Service s(place("Dubai", "UAE"), [](const Request&) {
    return Response::json(
        R"({"data":{"timings":{"isha":"1","Isha":"19:31","Maghrib":"18:16","Dhuhr":"12:22","Fajr":"05:12"},)"
        R"("date":{"hijri":{"date":"H"},"gregorian":{"date":"G"}}}})");
  });
  Reply r = s.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, R"({"city":"Dubai","country":"UAE","method":2,"date":"G","hijri_date":"H","timings":[)"
                R"({"name":"Fajr","time":"05:12"},{"name":"Dhuhr","time":"12:22"},)"
                R"({"name":"Maghrib","time":"18:16"},{"name":"Isha","time":"19:31"}]})");
}

TEST(PrayerTimesClient, StatusErrors) {
  struct Case {
    int status;
    const char* reason;
    const char* text;
  };
  // 4xx is called a client error and 5xx a server error. The server's reason is quoted if it is
  // valid UTF-8 without control characters; otherwise the standard phrase for the code takes its
  // place. 599 has no standard phrase, so the number stands alone.
  const Case cases[] = {
      {404, "Not Found", "HTTP status client error (404 Not Found)"},
      {400, "Bad Request", "HTTP status client error (400 Bad Request)"},
      {503, "Service Unavailable", "HTTP status server error (503 Service Unavailable)"},
      {599, "", "HTTP status server error (599)"},
      {404, "Nicht gefunden \xC3\xBC", "HTTP status client error (404 Nicht gefunden \xC3\xBC)"},
      {404, "Nicht\xFF gefunden", "HTTP status client error (404 Not Found)"},
      {503, "\x1B[31mdown", "HTTP status server error (503 Service Unavailable)"},
      {599, "next\xC2\x85line", "HTTP status server error (599)"},
  };
  for (const auto& c : cases) {
    Service s(place("Dubai", "UAE"), [&](const Request&) {
      Response r = Response::json(R"({"code":404,"data":"Not found"})", c.status, c.reason);
      r.send_only = 3;  // a broken body does not matter: the head decides
      return r;
    });
    Reply r = s.get();
    ASSERT_FALSE(r);
    // The address in the message is the full one with its query, so it shows which place and
    // method were asked for.
    EXPECT_EQ(r.error(), std::string("Prayer times request returned an error: ") + c.text + " for url (" +
                             s.server.base_url() + "/v1/timingsByCity?city=Dubai&country=UAE&method=2)");
  }
}

TEST(PrayerTimesClient, BodiesThatAreNoAnswer) {
  const std::string answer = testdata::kDubaiAnswer;
  // Each of these arrives with a success status, so the fault lies in the body alone. The parser's
  // details do not reach the page: one fixed text covers them all.
  std::vector<Response> bodies = {
      Response::html("<html><body>Maintenance</body></html>"),
      Response::json(""),
      Response::json(answer + "trailing"),
      Response::json("\xEF\xBB\xBF" + answer),
      Response::json(R"({"data":{"timings":{"Fajr":5},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}})"),
      Response::json(R"({"data":{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}},"data":{}})"),
      no_content(),
  };
  Response truncated = Response::json(answer);
  // Only the first 40 bytes are sent, so the connection breaks off inside a body that is valid as
  // a whole.
  truncated.send_only = 40;
  bodies.push_back(truncated);
  for (const auto& body : bodies) {
    Service s(place("Dubai", "UAE"), [&](const Request&) { return body; });
    Reply r = s.get();
    ASSERT_FALSE(r) << body.body;
    EXPECT_EQ(r.error(), "Failed to parse prayer times: error decoding response body") << body.body;
  }
}

// The objects may also come as arrays, with members told apart by position: "G" stands first in
// date and so is the Gregorian date, "H" the Hijri one. Sunrise is not one of the five prayers,
// which leaves an empty list and not an error.
TEST(PrayerTimesClient, EmptyTimingsIsAnEmptyList) {
  Service s(place("Dubai", "UAE"),
            [](const Request&) { return Response::json(R"([{"timings":{"Sunrise":"06:28"},"date":[["G"],["H"]]}])"); });
  Reply r = s.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, R"({"city":"Dubai","country":"UAE","method":2,"date":"G","hijri_date":"H","timings":[]})");
}

TEST(PrayerTimesClient, ServiceUnreachable) {
  std::string base;
  {
    FakeServer gone;
    // The server is destroyed at the end of this block, so the address is well formed but nothing
    // listens there any more.
    base = gone.base_url();
  }
  Endpoints e;
  e.prayer = base;
  shell::HeadlessApp app(e);
  app.manage_default_state(place("Dubai", "UAE"));
  Reply r = app.invoke("get_prayer_times");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Prayer times request failed: error sending request for url (" + base +
                           "/v1/timingsByCity?city=Dubai&country=UAE&method=2)");
}

TEST(PrayerTimesClient, FollowsARedirect) {
  FakeServer server;
  // Set after construction because the redirect needs the server's own address.
  server.set_handler([&](const Request& r) {
    // Only the first address is redirected; /moved gets the answer, so following the redirect
    // cannot loop.
    if (r.target.rfind("/v1/", 0) == 0) {
      Response moved;
      moved.status = 302;
      moved.reason = "Found";
      moved.headers = {{"Location", server.base_url() + "/moved"}};
      return moved;
    }
    return Response::json(testdata::kDubaiAnswer);
  });
  Endpoints e;
  e.prayer = server.base_url();
  shell::HeadlessApp app(e);
  app.manage_default_state(place("Dubai", "UAE"));
  Reply r = app.invoke("get_prayer_times");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(server.targets(),
            (std::vector<std::string>{"/v1/timingsByCity?city=Dubai&country=UAE&method=2", "/moved"}));
}

// The fragments are pasted in without a check, which lets the tests build broken JSON as easily as
// valid JSON.
std::string body_with(const std::string& timings,
                      const std::string& date = R"({"gregorian":{"date":"G"},"hijri":{"date":"H"}})") {
  return R"({"data":{"timings":)" + timings + R"(,"date":)" + date + "}}";
}

TEST(AladhanResponse, RealShapedAnswer) {
  auto r = parse_aladhan_response(testdata::kDubaiAnswer);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->data.date.gregorian.date, "14-03-2026");
  EXPECT_EQ(r->data.date.hijri.date, "24-09-1447");
  // The parser keeps all eleven timings; picking out the five prayers is a later step.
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
  // A member the reader uses may appear only once, while unknown ones may repeat, nest and hold
  // anything. An array may stand in for an object only with the right number of elements, and
  // never for timings, whose names are free. White space around the value is accepted; a
  // byte-order mark, a comment or a second value is not.
  const Case cases[] = {
      {"plain object", good, true},
      {"trailing line break and blanks", good + "\r\n \t", true},
      {"leading white space", " \n" + good, true},
      {"members beside data, nested deep",
       R"({"x":[[[{"y":{"z":[1,2,{"w":null}]}}]]],"data":{"q":1,"timings":{},"date":{"gregorian":{"date":"G","n":[true]},"hijri":{"date":"H"}}},"code":200})",
       true},
      {"unknown member repeated",
       R"({"code":1,"code":2,"data":{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}})", true},
      {"top level as a one-element array", R"([{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}])",
       true},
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
      {"data twice",
       R"({"data":{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}},"data":{"timings":{},"date":{"gregorian":{"date":"G"},"hijri":{"date":"H"}}}})",
       false},
      {"date twice in gregorian", body_with("{}", R"({"gregorian":{"date":"G","date":"G2"},"hijri":{"date":"H"}})"),
       false},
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
      {"invalid UTF-8 in a date", body_with("{}", "{\"gregorian\":{\"date\":\"\xFF\"},\"hijri\":{\"date\":\"H\"}}"),
       false},
      {"unpaired surrogate", body_with("{}", R"({"gregorian":{"date":"\ud800"},"hijri":{"date":"H"}})"), false},
  };
  for (const auto& c : cases) {
    auto r = parse_aladhan_response(c.body);
    // The parser's message is added only when there is one, since reading the error of a
    // successful result is not allowed.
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
  // The map sorts by name, so walking through it would give Dhuhr before Fajr and Isha before
  // Maghrib. The expected order therefore has to come from the fixed list of prayers.
  std::map<std::string, std::string> timings{{"Isha", "19:31"},    {"Sunrise", "06:28"}, {"fajr", "05:12"},
                                             {"Maghrib", "18:16"}, {"Dhuhr", "12:22"},   {"Fajr", "05:12"}};
  auto list = keep_five_prayers(timings);
  ASSERT_EQ(list.size(), 4u);  // no Asr; "fajr" is not "Fajr"
  const char* names[] = {"Fajr", "Dhuhr", "Maghrib", "Isha"};
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].name, names[i]);
  EXPECT_EQ(list[2].time, "18:16");
}

TEST(PrayerTimesJson, CompactKeysInOrder) {
  // The largest 32-bit method checks that the number is written as unsigned; blanks in the city
  // are kept.
  PrayerTimes t{" Dubai ", "UAE", 4294967295u, "14-03-2026", "24-09-1447", {{"Fajr", "05:12"}, {"Asr", "15:47 (+04)"}}};
  EXPECT_EQ(prayer_times_to_json(t),
            R"({"city":" Dubai ","country":"UAE","method":4294967295,"date":"14-03-2026","hijri_date":"24-09-1447",)"
            R"J("timings":[{"name":"Fajr","time":"05:12"},{"name":"Asr","time":"15:47 (+04)"}]})J");
  // A quote in the city has to be escaped, and empty texts and an empty list are still written
  // out, so the page finds each key in any case.
  PrayerTimes empty{"a\"b", "c", 0, "", "", {}};
  EXPECT_EQ(prayer_times_to_json(empty),
            R"({"city":"a\"b","country":"c","method":0,"date":"","hijri_date":"","timings":[]})");
}

}  // namespace
}  // namespace vt::prayer
