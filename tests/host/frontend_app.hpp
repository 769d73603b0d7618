// The application's host around the embedded front end, for the tests that drive the real pages:
// the shell and notification plugins, the command dispatcher, the back end's activity, the given
// service addresses (and discard period), and the start windows created. The application lives
// until the process ends.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "app_fixture.hpp"
#include "core/invoke.hpp"
#include "fake_server.hpp"
#include "host/application.hpp"
#include "manifest/assets.hpp"
#include "manifest/context.hpp"
#include "shell/activity.hpp"

namespace vt::testing {

// The options of the host around the embedded front end: the shell and notification plugins and
// the given service addresses.
inline host::HostOptions frontend_host_options(Endpoints endpoints) {
  host::HostOptions opts = test_host_options();
  opts.plugins = {host::Plugin::Shell, host::Plugin::Notification};
  opts.endpoints = std::move(endpoints);
  return opts;
}

// The host alone around the embedded front end, its start windows not yet created, for a test
// that sets the application's state up first.
inline Result<host::Application*> create_frontend_host(Endpoints endpoints) {
  auto ctx = manifest::build_context(manifest::embedded_assets());
  if (!ctx) return fail(ctx.error());
  auto app =
      host::Application::create(manifest::host_context(std::move(*ctx)), frontend_host_options(std::move(endpoints)));
  if (!app) return fail(app.error());
  return std::move(*app).release();
}

// renew_web_process_over: the window's renewal bound (0: no renewal).
inline Result<host::Application*> start_frontend_app(Endpoints endpoints,
                                                     std::chrono::seconds discard_hidden_after = {},
                                                     double renew_web_process_over = 0) {
  auto ctx = manifest::build_context(manifest::embedded_assets());
  if (!ctx) return fail(ctx.error());
  host::HostOptions opts = frontend_host_options(std::move(endpoints));
  opts.discard_hidden_after = discard_hidden_after;
  opts.renew_web_process_over = renew_web_process_over;
  auto app = start_test_app(shell::app_host_context(std::move(*ctx)), std::move(opts));
  if (!app) return fail(app.error());
  return std::move(*app).release();
}

// The scripture service's chapter list: chapters 1 to 114, "Chapter <n>" with verses(n) verses each.
inline std::string numbered_chapter_list(const std::function<int(int)>& verses) {
  using nlohmann::json;
  json chapters = json::array();
  for (int i = 1; i <= 114; ++i)
    chapters.push_back({{"id", i},
                        {"name_simple", "Chapter " + std::to_string(i)},
                        {"name_arabic", "سورة"},
                        {"verses_count", verses(i)},
                        {"revelation_place", "makkah"},
                        {"translated_name", {{"name", "Meaning " + std::to_string(i)}}}});
  return json{{"chapters", chapters}}.dump();
}

// The scripture service's catalogue for the pages that list chapters: 114 chapters ("Chapter <n>",
// 3 + n verses) and no recitations besides the built-in reciters; everything else is not found.
inline vt::test::Response scripture_catalogue(const vt::test::Request& r) {
  using nlohmann::json;
  if (r.target == "/api/v4/chapters?language=en") {
    json list = json::array();
    for (int i = 1; i <= 114; ++i)
      list.push_back({{"id", i},
                      {"revelation_place", "makkah"},
                      {"name_simple", "Chapter " + std::to_string(i)},
                      {"name_arabic", "x"},
                      {"verses_count", 3 + i},
                      {"translated_name", {{"language_name", "english"}, {"name", "Meaning " + std::to_string(i)}}}});
    return vt::test::Response::json(json{{"chapters", list}}.dump());
  }
  if (r.target == "/api/v4/resources/recitations?language=en") return vt::test::Response::json(R"({"recitations":[]})");
  return vt::test::Response::not_found();
}

#ifdef VT_RECORDED_CHAPTER
// Chapter 1 as recorded from the scripture service; the test target defines VT_RECORDED_CHAPTER.
inline const nlohmann::json& recorded_chapter() {
  static const nlohmann::json chapter = [] {
    std::ifstream in(VT_RECORDED_CHAPTER);
    return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  }();
  return chapter;
}

// The scripture service's answers for the recorded chapter 1 (with its tajweed text when asked),
// its chapter list and no reciters besides the built-in ones; everything else is not found.
inline vt::test::Response recorded_scripture(const vt::test::Request& r, bool with_tajweed) {
  using nlohmann::json;
  const std::string& t = r.target;
  if (t.rfind("/api/v4/chapters?", 0) == 0) {
    json list = json::array();
    for (int i = 1; i <= 114; ++i)
      list.push_back({{"id", i},
                      {"name_simple", i == 1 ? "Al-Fatihah" : "Chapter " + std::to_string(i)},
                      {"name_arabic", "الفاتحة"},
                      {"verses_count", 7},
                      {"revelation_place", "makkah"},
                      {"translated_name", {{"name", "The Opener"}}}});
    return vt::test::Response::json(json{{"chapters", list}}.dump());
  }
  if (t.rfind("/api/v4/verses/by_chapter/1?", 0) == 0 && t.find("words=false") != std::string::npos) {
    json verses = json::array();
    for (const json& v : recorded_chapter()["verses"])
      verses.push_back({{"verse_key", v["verse_key"]},
                        {"text_uthmani", v["arabic"]},
                        {"translations", json::array({{{"text", v["translation"]}}})}});
    return vt::test::Response::json(json{{"verses", verses}, {"pagination", {{"next_page", nullptr}}}}.dump());
  }
  if (with_tajweed && t.rfind("/api/v4/quran/verses/uthmani_tajweed?chapter_number=1", 0) == 0)
    return vt::test::Response::json(json{{"verses", recorded_chapter()["tajweed"]}}.dump());
  if (t.rfind("/api/v4/resources/recitations", 0) == 0) return vt::test::Response::json(R"({"recitations":[]})");
  return vt::test::Response::not_found();
}
#endif

}  // namespace vt::testing
