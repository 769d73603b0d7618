/*
 * Tests the path of a command from its name and JSON arguments to its reply. Invocation turns
 * arguments into typed values or rejection texts; the handler finds the command in the table, runs
 * its body and answers through the call's respond function. The tests take these layers in turn:
 * decoding alone, the table and its copy in the page's source, the shell commands, the threading
 * of asynchronous bodies, and lastly decoding through the real bodies. Rejection texts are
 * compared word for word, so a change of wording must be made here too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/invoke.hpp"
#include "shell/dispatch.hpp"
#include "shell/headless_app.hpp"

namespace vt::shell {
namespace {

struct DecodeCase {
  const char* args;
  const char* expect;  // "ok:<value>" or the rejection text
};

// Folds both outcomes into one string so the table needs a single column: 5 gives ok:5, a
// rejection gives its own text. The command name passed in matters just for that text, as no body
// runs.
std::string decode_u32(const char* args) {
  HeadlessApp app;
  Invocation inv(app, "get_chapter", nlohmann::json::parse(args), nullptr);
  auto r = inv.u32("id");
  return r ? "ok:" + std::to_string(*r) : r.error();
}

TEST(Decode, U32Table) {
  // Both ends of the range pass, 0 and 4294967295, and one more is refused as an invalid value.
  // The number's JSON form counts, not its value: 5.0 and 1e2 are floating point and are refused
  // although they are whole. Keys are case sensitive, so ID does not supply id.
  const DecodeCase cases[] = {
      {R"({"id":5})", "ok:5"},
      {R"({"id":0})", "ok:0"},
      {R"({"id":4294967295})", "ok:4294967295"},
      {R"({"id":5.0})",
       "invalid args `id` for command `get_chapter`: invalid type: floating point `5.0`, expected u32"},
      {R"({"id":1e2})",
       "invalid args `id` for command `get_chapter`: invalid type: floating point `100.0`, expected u32"},
      {R"({"id":-1})", "invalid args `id` for command `get_chapter`: invalid value: integer `-1`, expected u32"},
      {R"({"id":4294967296})",
       "invalid args `id` for command `get_chapter`: invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"5"})", "invalid args `id` for command `get_chapter`: invalid type: string \"5\", expected u32"},
      {R"({"id":true})", "invalid args `id` for command `get_chapter`: invalid type: boolean `true`, expected u32"},
      {R"({"id":null})", "invalid args `id` for command `get_chapter`: invalid type: null, expected u32"},
      {R"({"id":[5]})", "invalid args `id` for command `get_chapter`: invalid type: sequence, expected u32"},
      {R"({})", "command get_chapter missing required key id"},
      {R"({"ID":5})", "command get_chapter missing required key id"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_u32(c.args), c.expect) << c.args;
}

TEST(Decode, OtherKinds) {
  HeadlessApp app;
  Invocation inv(app, "search_verses",
                 nlohmann::json::parse(R"({"query":"mercy","page":null,"n":3,"keys":["1:1","2:255"],"bad":["a",1],
                                           "enabled":1,"flag":false})"),
                 nullptr);
  EXPECT_EQ(*inv.text("query"), "mercy");
  // For an optional number, null and an absent key mean the same. The generic any() below does
  // tell them apart: null is a value, a missing key is an error.
  EXPECT_FALSE(inv.opt_u32("page")->has_value());
  EXPECT_FALSE(inv.opt_u32("absent")->has_value());
  EXPECT_EQ(inv.opt_u32("n")->value(), 3u);
  EXPECT_EQ(inv.texts("keys")->size(), 2u);
  // The text names the type of the offending element, here the integer 1, and not its position in
  // the list.
  EXPECT_EQ(inv.texts("bad").error(),
            "invalid args `bad` for command `search_verses`: invalid type: integer `1`, expected a string");
  // No coercion takes place: 1 is not accepted for true.
  EXPECT_EQ(inv.boolean("enabled").error(),
            "invalid args `enabled` for command `search_verses`: invalid type: integer `1`, expected a boolean");
  EXPECT_FALSE(*inv.boolean("flag"));
  EXPECT_EQ(inv.text("n").error(),
            "invalid args `n` for command `search_verses`: invalid type: integer `3`, expected a string");
  EXPECT_TRUE(inv.any("page")->is_null());
  EXPECT_EQ(inv.any("missing").error(), "command search_verses missing required key missing");
}

TEST(Decode, BytesPayloadAndInjected) {
  HeadlessApp app;
  // Passing nullopt for the arguments stands for a call whose payload was raw bytes, which has no
  // keys to look up.
  Invocation inv(app, "get_chapter", std::nullopt, nullptr);
  EXPECT_EQ(inv.u32("id").error(),
            "command get_chapter expected a value for key id but the IPC call used a bytes payload");
  // Asking for state before it is registered gives a rejection, and the same invocation succeeds
  // once the app has registered it.
  EXPECT_EQ(inv.state<vt::config::Settings>().error(),
            "state not registered for field `state` on command `get_chapter`");
  EXPECT_FALSE(inv.window().has_value());
  app.manage_default_state();
  EXPECT_TRUE(inv.state<vt::config::Settings>().has_value());
}

TEST(Dispatch, ExactNamesOnly) {
  HeadlessApp app;
  // Besides case, a trailing space and a cut-off name, the list has names shorter than 8 and
  // longer than 31 characters, outside the lengths found in the table.
  for (const char* name : {"Get_settings", "get_settings ", "get_setting", "", "quit", "plugin:window|close",
                           "get_verses_tajweed_batch_extra_long_name_x"}) {
    Call c;
    c.command = name;
    // For an unknown name the handler returns false and must leave the call unanswered; a reply
    // from here would make the test fail.
    c.respond = [](Reply) { ADD_FAILURE() << "answered"; };
    EXPECT_FALSE(invoke_handler(app, std::move(c))) << name;
  }
  // The not-found text comes from the app's invoke, since the handler itself gave no answer.
  EXPECT_EQ(app.invoke("get_setting").error(), "Command get_setting not found");
}

// The page's typed list of commands names the table's commands, in the table's order.
TEST(Dispatch, PageCommandListMatchesTable) {
  std::ifstream in(VT_PAGE_COMMANDS);
  ASSERT_TRUE(in) << VT_PAGE_COMMANDS;
  std::stringstream text;
  text << in.rdbuf();
  const std::string src = text.str();
  const auto open = src.find("COMMANDS = [");
  // If the opening mark is missing, this search starts at npos and finds nothing either. Both
  // results are asserted before substr, which would throw on such a position.
  const auto close = src.find("] as const", open);
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // Cutting out the list first keeps quoted strings elsewhere in the source from being taken for
  // commands.
  const std::string list = src.substr(open, close - open);
  std::vector<std::string> page;
  // The capture group holds the name without its quotes. Escaped quotes are not handled, which is
  // enough for plain command names.
  const std::regex quoted("\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
    page.push_back((*it)[1].str());
  std::vector<std::string> table;
  for (const auto& c : command_table()) table.emplace_back(c.name);
  // Comparing vectors makes order count as well as content, so a command added on one side must be
  // added at the same place on the other.
  EXPECT_EQ(page, table);
}

TEST(Dispatch, TableHasEveryName) {
  std::set<std::string_view> names;
  int sync = 0;
  for (const auto& c : command_table()) {
    names.insert(c.name);
    // The comparison yields 0 or 1, so this counts the synchronous commands.
    sync += c.mode == Mode::Sync;
    EXPECT_GE(c.name.size(), 8u);
    EXPECT_LE(c.name.size(), 31u);
    // Comparing addresses shows that the lookup returns this very entry. A second entry with the
    // same name would fail here, since one lookup cannot return both.
    EXPECT_EQ(find_command(c.name), &c);
  }
  // Adding or removing a command means changing these totals, and the length bounds above if its
  // name falls outside them.
  EXPECT_EQ(names.size(), 38u);
  EXPECT_EQ(sync, 13);
}

TEST(Dispatch, ShellCommands) {
  HeadlessApp app;
  EXPECT_EQ(*app.invoke("on_app_opening"), "null");
  // Keys the command does not know are ignored and do not reject the call.
  EXPECT_EQ(*app.invoke("on_focus_quran_reader", R"({"ignored":1})"), "null");
  EXPECT_EQ(app.invoke("update_reminder_schedule").error(),
            "command update_reminder_schedule missing required key data");
  // The key has to be present, but its value is free: null and a nested object are both accepted.
  EXPECT_EQ(*app.invoke("update_reminder_schedule", R"({"data":null})"), "null");
  EXPECT_EQ(*app.invoke("update_reminder_schedule", R"({"data":{"a":[1,2]}})"), "null");
  // The exit code is unset until quit_app runs, so the check below cannot pass on a default of
  // zero.
  EXPECT_FALSE(app.exit_code().has_value());
  EXPECT_EQ(*app.invoke("quit_app"), "null");
  EXPECT_EQ(app.exit_code(), 0);
}

// A window whose visibility is a public flag. With fail_hide set, hide reports an error before
// touching the flag, so a test can tell a refused hide from a done one.
class FakeWindow : public WindowHandle {
 public:
  std::string label() const override { return "main"; }
  Result<bool> is_visible() override { return visible; }
  Result<void> show() override {
    visible = true;
    return {};
  }
  Result<void> hide() override {
    if (fail_hide) return fail("hide refused");
    visible = false;
    return {};
  }
  Result<void> set_focus() override { return {}; }
  bool visible = true;
  bool fail_hide = false;
};

TEST(Dispatch, MinimizeToOrbHidesCallingWindow) {
  HeadlessApp app;
  EXPECT_FALSE(app.invoke("minimize_to_orb").has_value());  // no calling window
  auto w = std::make_shared<FakeWindow>();
  app.window = w;
  EXPECT_EQ(*app.invoke("minimize_to_orb"), "null");
  EXPECT_FALSE(w->visible);
  w->fail_hide = true;
  // The window's own error text must reach the caller unchanged, with no prefix added.
  EXPECT_EQ(app.invoke("minimize_to_orb").error(), "hide refused");
}

TEST(Dispatch, AsyncBodiesRunAsTasksAndAnswerOnMainThread) {
  HeadlessApp app;
  auto main_id = std::this_thread::get_id();
  std::thread::id answered_on;
  std::optional<Reply> got;
  Call c;
  c.command = "get_chapters";  // asynchronous
  // Records the thread and the reply. Whether the command succeeds does not matter here, just
  // where and when it answers.
  c.respond = [&](Reply r) {
    answered_on = std::this_thread::get_id();
    got.emplace(std::move(r));
  };
  ASSERT_TRUE(invoke_handler(app, std::move(c)));
  EXPECT_FALSE(got.has_value());  // not answered inside the dispatcher call
  // The answer is delivered while the app is pumped, so the loop has to run on this thread. It
  // stops at the first reply and gives up after 100 rounds of 50 ms, about five seconds.
  for (int i = 0; i < 100 && !got; ++i) app.pump(std::chrono::milliseconds(50));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(answered_on, main_id);
}

}  // namespace
}  // namespace vt::shell

namespace vt::shell {
namespace {

// Decoding through the real bodies: the first failing key (in table order)
// rejects the call before any I/O. The service base points at a closed
// loopback port, so a body that does run fails fast and locally.
TEST(DispatchRealBodies, RejectionsInTableOrder) {
  Endpoints ep;
  ep.scripture = "http://127.0.0.1:9";
  ep.word_audio = ep.prayer = ep.scripture;
  ep.reciters = ep.azan = ep.scripture;
  HeadlessApp app(ep);
  // Registers the settings state, so a missing-state rejection for it cannot take the place of the
  // argument error a row expects.
  app.manage_default_state();
  // The get_chapter_audio_path row shows the order: reciterId has the wrong type, yet the missing
  // chapterId is reported because it is decoded first.
  struct {
    const char* command;
    const char* args;
    const char* rejection;
  } cases[] = {
      {"get_chapter", R"({"id":5.0})",
       "invalid args `id` for command `get_chapter`: invalid type: floating point `5.0`, expected u32"},
      {"get_chapter", R"({"id":-1})",
       "invalid args `id` for command `get_chapter`: invalid value: integer `-1`, expected u32"},
      {"get_chapter", R"({"id":4294967296})",
       "invalid args `id` for command `get_chapter`: invalid value: integer `4294967296`, expected u32"},
      {"get_chapter", R"({"id":"5"})",
       "invalid args `id` for command `get_chapter`: invalid type: string \"5\", expected u32"},
      {"get_verses_audio", "{}", "command get_verses_audio missing required key chapterId"},
      {"get_verses_audio", R"({"reciterId":7})", "command get_verses_audio missing required key chapterId"},
      {"get_verses_audio", R"({"chapterId":1})", "command get_verses_audio missing required key reciterId"},
      {"get_chapter_audio_path", R"({"reciterId":"x"})",
       "command get_chapter_audio_path missing required key chapterId"},
      {"download_chapter_audio", R"({"chapterId":1,"reciterId":1.5})",
       "invalid args `reciterId` for command `download_chapter_audio`: invalid type: floating point `1.5`, expected "
       "u32"},
      {"search_verses", R"({"page":1})", "command search_verses missing required key query"},
      {"search_verses", R"({"query":"x","page":"2"})",
       "invalid args `page` for command `search_verses`: invalid type: string \"2\", expected u32"},
      {"get_verses_tajweed_batch", R"({"verseKeys":"1:1"})",
       "invalid args `verseKeys` for command `get_verses_tajweed_batch`: invalid type: string \"1:1\", expected a "
       "sequence"},
      {"set_startup_setting", R"({"enabled":1})",
       "invalid args `enabled` for command `set_startup_setting`: invalid type: integer `1`, expected a boolean"},
      {"set_startup_setting", R"({"enabled":"true"})",
       "invalid args `enabled` for command `set_startup_setting`: invalid type: string \"true\", expected a "
       "boolean"},
      {"preview_azan", "{}", "command preview_azan missing required key azanName"},
      {"save_settings", "{}", "command save_settings missing required key settings"},
      {"fetch_json", R"({"url":null})",
       "invalid args `url` for command `fetch_json`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = app.invoke(c.command, c.args);
    // Asserted first because error() may be read just on a failed reply; the message names the
    // command and arguments of the row.
    ASSERT_FALSE(r.has_value()) << c.command << " " << c.args;
    EXPECT_EQ(r.error(), c.rejection) << c.command << " " << c.args;
  }
  // A bytes payload is refused at the first key.
  EXPECT_EQ(app.invoke("get_chapter", "", true).error(),
            "command get_chapter expected a value for key id but the IPC call used a bytes payload");
}

TEST(DispatchRealBodies, LargestIdIsDecodedAndTheBodyRuns) {
  Endpoints ep;
  ep.scripture = "http://127.0.0.1:9";
  HeadlessApp app(ep);
  // The largest 32-bit value passes decoding, so the failure has to come from the request that the
  // body then tries to send.
  auto r = app.invoke("get_chapter", R"({"id":4294967295})");
  ASSERT_FALSE(r.has_value());
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. The
  // rest of the text is left open.
  EXPECT_EQ(r.error().rfind("HTTP request failed: error sending request", 0), 0u) << r.error();
  // A null page counts as absent, so this call also gets past decoding and fails in the request,
  // with the search command's own prefix.
  auto s = app.invoke("search_verses", R"({"query":"x","page":null})");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().rfind("Search request failed: ", 0), 0u) << s.error();
}

}  // namespace
}  // namespace vt::shell
