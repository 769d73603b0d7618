// The azan commands through the real dispatcher, with the recordings served
// from loopback and the audio channel read by the test.
#include <gtest/gtest.h>

#include <string>

#include "fake_server.hpp"
#include "prayer/azan.hpp"
#include "prayer/prayer_times.hpp"
#include "shell/headless_app.hpp"

namespace vt::prayer {
namespace {

using test::FakeServer;
using test::Request;
using test::Response;

// The content only has to come out of the audio channel as it went into the server; nothing in
// these tests decodes it.
const std::string kRecording = "ID3\x04\x00 not really audio";

// A command runs in the app, downloads from the server and leaves its audio command in the
// channel, where rx stands in for the audio thread. The server is declared first because the app
// needs its address, and so it also outlives the app.
struct Azan {
  FakeServer server;
  shell::HeadlessApp app;
  AudioReceiver rx;

  // Hands over to the private constructor so that audio_channel() is called once and both ends of
  // the same channel are at hand: the sender goes to the app, the receiver stays here.
  explicit Azan(
      config::Config cfg = {}, FakeServer::Handler handler =
                                   [](const Request&) {
                                     Response r;
                                     r.headers = {{"Content-Type", "audio/mpeg"}};
                                     r.body = kRecording;
                                     return r;
                                   })
      : Azan(std::move(cfg), std::move(handler), audio_channel()) {}

  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : app.events()) n += e.first == event;
    return n;
  }
  // The commands sent to the audio thread so far.
  std::vector<AudioCommand> sent() {
    // A wait of zero takes what is already queued and ends at the first miss. That is enough
    // because the commands queue their work before they reply. Reading empties the queue, so a
    // second call returns only what came later.
    std::vector<AudioCommand> out;
    while (auto c = rx.recv_for(std::chrono::milliseconds(0))) out.push_back(std::move(*c));
    return out;
  }

 private:
  Azan(config::Config cfg, FakeServer::Handler handler, std::pair<AudioSender, AudioReceiver> ch)
      : server(std::move(handler)), app(endpoints(server)), rx(std::move(ch.second)) {
    // Without this the azan commands are rejected because their state is not registered, as a test
    // below shows.
    app.manage_default_state(std::move(cfg), std::move(ch.first));
  }
  static Endpoints endpoints(const FakeServer& s) {
    Endpoints e;
    // Both services share one server, so its request count covers any request to either.
    e.azan = s.base_url();
    e.prayer = s.base_url();
    return e;
  }
};

TEST(AzanCommands, ListIsTheThreeNamesInOrder) {
  shell::HeadlessApp app;
  // Asked twice to show that the answer does not change between calls. No state is registered, so
  // the list needs neither settings nor audio.
  for (int i = 0; i < 2; ++i) {
    Reply r = app.invoke("get_azan_list");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, R"(["Makkah","Madinah","Egypt"])");
  }
}

TEST(AzanCommands, RecordingsAreHttpsAddresses) {
  for (const AzanSource& s : AZAN_SOURCES) EXPECT_EQ(s.url.substr(0, 8), "https://") << s.name;
  shell::HeadlessApp app;  // no azan host: the compiled-in addresses
  EXPECT_EQ(azan_address(app, AZAN_SOURCES[1]), AZAN_SOURCES[1].url);
}

TEST(AzanCommands, StopSendsStopAndAnswersNull) {
  Azan a;
  Reply r = a.app.invoke("stop_azan");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "null");
  auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<StopCommand>(sent[0]));
}

TEST(AzanCommands, StopWithTheAudioThreadGoneStillAnswersNull) {
  shell::HeadlessApp app;
  // Sending on such a sender cannot succeed; the command still answers null, so the page sees no
  // error when there is nothing left to stop.
  app.manage_default_state({}, AudioSender());  // a sender with no channel behind it
  Reply r = app.invoke("stop_azan");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "null");
}

TEST(AzanCommands, PreviewUnknownNameMakesNoRequest) {
  // The names differ from a real one in case, by a trailing blank, by being empty or altogether,
  // so the look-up has to be an exact match. It also has to come before the download, as the
  // request count shows.
  for (const char* name : {"makkah", "Makkah ", "", "Cairo"}) {
    Azan a;
    // The name is pasted into the JSON unescaped, so a new case must not contain quotes or
    // backslashes.
    Reply r = a.app.invoke("preview_azan", std::string(R"({"azanName":")") + name + R"("})");
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "Azan not found");
    EXPECT_EQ(a.server.request_count(), 0u);
    EXPECT_TRUE(a.sent().empty());
    EXPECT_EQ(a.count("azan-started"), 0);
  }
}

TEST(AzanCommands, PreviewArgumentIsRequiredText) {
  Azan a;
  Reply missing = a.app.invoke("preview_azan", "{}");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "command preview_azan missing required key azanName");
  Reply wrong = a.app.invoke("preview_azan", R"({"azanName":1})");
  ASSERT_FALSE(wrong);
  // Searching backwards from position 0 tests for a prefix; the decoder's own wording after it is
  // left open.
  EXPECT_EQ(wrong.error().rfind("invalid args `azanName` for command `preview_azan`: ", 0), 0u) << wrong.error();
  EXPECT_EQ(a.server.request_count(), 0u);
}

TEST(AzanCommands, PreviewDownloadsAndHandsOverAtTheSettingsVolume) {
  config::Config cfg;
  cfg.azan_volume = 2.5f;
  cfg.selected_azan = "Egypt";  // the preview ignores it
  Azan a(cfg);
  Reply r = a.app.invoke("preview_azan", R"({"azanName":"Madinah"})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "null");
  // The recording follows the argument, Madinah, although the settings select Egypt; only the
  // volume comes from the settings.
  EXPECT_EQ(a.server.targets(), std::vector<std::string>{"/Madinah.mp3"});
  EXPECT_EQ(a.server.requests()[0].header("user-agent"), "vantorelle/1.0");
  auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  // std::get throws if the command is of another kind, which fails the test.
  const auto& play = std::get<PlayCommand>(sent[0]);
  EXPECT_EQ(std::string(play.data.begin(), play.data.end()), kRecording);
  EXPECT_EQ(play.volume, 2.5f);
  EXPECT_EQ(a.app.events(), (std::vector<std::pair<std::string, std::string>>{{"azan-started", "null"}}));
}

TEST(AzanCommands, TwoPreviewsSendTwoPlays) {
  Azan a;
  ASSERT_TRUE(a.app.invoke("preview_azan", R"({"azanName":"Makkah"})"));
  ASSERT_TRUE(a.app.invoke("preview_azan", R"({"azanName":"Egypt"})"));
  EXPECT_EQ(a.server.targets(), (std::vector<std::string>{"/Makkah.mp3", "/Egypt.mp3"}));
  // The second preview does not replace the first in the queue; cutting off the older sound is
  // left to the audio thread.
  EXPECT_EQ(a.sent().size(), 2u);
  EXPECT_EQ(a.count("azan-started"), 2);
}

// The command does not look at what it downloaded: the page hears azan-started even for HTML, and
// it is the audio thread that drops such a body.
TEST(AzanCommands, NonAudioBodyIsStillHandedOver) {
  Azan a({}, [](const Request&) { return Response::html("<html>moved</html>"); });
  Reply r = a.app.invoke("preview_azan", R"({"azanName":"Makkah"})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(a.sent().size(), 1u);
  EXPECT_EQ(a.count("azan-started"), 1);
}

TEST(AzanCommands, DownloadFailures) {
  Response big;
  // One byte over the limit, the smallest body that has to be refused.
  big.body = std::string(kMaxAzanBytes + 1, '\0');
  Response big_chunked = big;
  // A chunked answer announces no length, so here the limit can only be noticed while reading; the
  // plain one can be refused from its header.
  big_chunked.chunked = true;
  Response cut;
  cut.body = std::string(1000, 'x');
  // The head promises 1000 bytes and the connection delivers 10, which must count as a failure and
  // not as a short recording.
  cut.send_only = 10;
  struct Case {
    const char* what;
    Response response;
    std::string text;  // after the base address
  };
  const Case cases[] = {
      {"404", Response::not_found(), "HTTP status client error (404 Not Found) for url ("},
      {"500", Response::html("oops", 500, "Internal Server Error"),
       "HTTP status server error (500 Internal Server Error) for url ("},
      {"announced too long", big, "request or response body error for url ("},
      {"too long", big_chunked, "request or response body error for url ("},
      {"cut short", cut, "request or response body error for url ("},
  };
  for (const auto& c : cases) {
    Azan a({}, [&](const Request&) { return c.response; });
    Reply r = a.app.invoke("preview_azan", R"({"azanName":"Makkah"})");
    ASSERT_FALSE(r) << c.what;
    // The base address is added at run time because it belongs to the server made for this case.
    EXPECT_EQ(r.error(), c.text + a.server.base_url() + "/Makkah.mp3)") << c.what;
    EXPECT_TRUE(a.sent().empty()) << c.what;
    EXPECT_EQ(a.count("azan-started"), 0) << c.what;
  }
}

// The azanName argument is ignored: Egypt is passed, yet the selected Madinah is fetched. The city
// is shown with its blanks, hence the double space in the text, and a volume of 0 still sends a
// play.
TEST(AzanCommands, TestNotificationThenSelectedAzan) {
  config::Config cfg;
  cfg.city = " Abu Dhabi ";
  cfg.selected_azan = "Madinah";
  cfg.azan_volume = 0.0f;
  Azan a(cfg);
  Reply r = a.app.invoke("trigger_test_notification", R"({"azanName":"Egypt"})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "null");
  EXPECT_EQ(a.app.notifications(),
            (std::vector<std::pair<std::string, std::string>>{
                {"Test Notification", "This is a test notification from Vantorelle for  Abu Dhabi ."}}));
  EXPECT_EQ(a.server.targets(), std::vector<std::string>{"/Madinah.mp3"});
  auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<PlayCommand>(sent[0]).volume, 0.0f);
}

TEST(AzanCommands, TestNotificationFallsBackToTheFirstRecording) {
  config::Config cfg;
  cfg.city = "";
  // A selection that is not in the list falls back to the first recording, whereas a preview of an
  // unknown name is an error.
  cfg.selected_azan = "Nowhere";
  Azan a(cfg);
  ASSERT_TRUE(a.app.invoke("trigger_test_notification"));
  EXPECT_EQ(a.app.notifications()[0].second, "This is a test notification from Vantorelle for .");
  EXPECT_EQ(a.server.targets(), std::vector<std::string>{"/Makkah.mp3"});
}

TEST(AzanCommands, TestNotificationIsShownEvenWhenTheDownloadFails) {
  Azan a({}, [](const Request&) { return Response::not_found(); });
  Reply r = a.app.invoke("trigger_test_notification");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP status client error (404 Not Found) for url (" + a.server.base_url() + "/Makkah.mp3)");
  // The notification is not taken back when the download fails; only the reply carries the error.
  EXPECT_EQ(a.app.notifications().size(), 1u);
  EXPECT_TRUE(a.sent().empty());
}

TEST(AzanCommands, TestNotificationIsShownBeforeTheDownload) {
  // 99 is a value the count cannot reach here, so a handler that never ran is not mistaken for a
  // notification count.
  std::size_t shown_at_request = 99;
  // The handler has to exist before the app it looks at, so it reaches the app through this
  // pointer, which is set before the first request.
  shell::HeadlessApp* app = nullptr;
  Azan a({}, [&](const Request&) {
    shown_at_request = app->notifications().size();
    Response r;
    r.body = kRecording;
    return r;
  });
  app = &a.app;
  ASSERT_TRUE(a.app.invoke("trigger_test_notification"));
  EXPECT_EQ(shown_at_request, 1u);
}

TEST(AzanCommands, StateIsDecodedBeforeTheName) {
  FakeServer server;
  Endpoints e;
  e.prayer = server.base_url();
  e.azan = server.base_url();
  shell::HeadlessApp app(e);  // no state registered
  // The empty arguments would also fail preview_azan for its missing name, so the error shows
  // which check comes first.
  for (const char* command : {"preview_azan", "trigger_test_notification", "get_prayer_times", "stop_azan"}) {
    Reply r = app.invoke(command, "{}");
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error(), std::string("state not registered for field `state` on command `") + command + "`");
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(AzanCommands, PoisonedSettingsRejectWithAFixedText) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  // The last case sets the order: an unknown name is reported even when the settings are unusable,
  // so the name is looked up before the settings are read.
  const Case cases[] = {
      {"get_prayer_times", "{}", kSettingsUnusable},
      {"preview_azan", R"({"azanName":"Makkah"})", kSettingsUnusable},
      {"trigger_test_notification", "{}", kSettingsUnusable},
      {"preview_azan", R"({"azanName":"Cairo"})", "Azan not found"},  // the look-up comes first
  };
  for (const auto& c : cases) {
    Azan a;
    {
      // The guard sits in a block of its own so that the lock is free again before the command
      // asks for the same settings.
      auto g = a.app.state<vt::config::Settings>()->lock();
      g->poison();
    }
    Reply r = a.app.invoke(c.command, c.args);
    ASSERT_FALSE(r) << c.command;
    EXPECT_EQ(r.error(), c.error) << c.command;
    EXPECT_EQ(a.server.request_count(), 0u) << c.command;
    // The test notification takes its city from the settings, so with those unusable it must not
    // appear at all.
    EXPECT_TRUE(a.app.notifications().empty()) << c.command;
    EXPECT_TRUE(a.sent().empty()) << c.command;
  }
  Azan a;
  {
    auto g = a.app.state<vt::config::Settings>()->lock();
    g->poison();
  }
  Reply stop = a.app.invoke("stop_azan");  // needs no settings
  ASSERT_TRUE(stop);
  EXPECT_EQ(*stop, "null");
}

}  // namespace
}  // namespace vt::prayer
