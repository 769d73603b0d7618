// Every page of the real front end in the real host at three window sizes, 640 x 480 up to the
// start size 1280 x 800, against loopback fakes of the scripture and prayer services: each page
// is whole, nothing of it under the title bar or the home button, and what is taller than the
// window can be scrolled into view. With VT_PAGES_SHOTS=<dir> it writes <page>-<w>x<h>.png there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fake_server.hpp"
#include "frontend_app.hpp"
#include "gtk_support.hpp"
#include "host/window.hpp"
#include "shell/setup_state.hpp"

using namespace std::chrono_literals;
using nlohmann::json;
using vt::testing::run_js;

namespace {

// Seven times are answered here, while the prayer page counts as shown with exactly five
// data-prayer rows, so not each entry becomes a row.
constexpr const char* kPrayerAnswer =
    R"J({"code":200,"status":"OK","data":{"timings":{"Fajr":"04:58","Sunrise":"06:20","Dhuhr":"12:07","Asr":"15:31","Sunset":"17:55","Maghrib":"17:55","Isha":"19:13"},)J"
    R"J("date":{"readable":"14 Mar 2026","hijri":{"date":"24-09-1447"},"gregorian":{"date":"14-03-2026"}},"meta":{"method":{"id":5}}}})J";

// The chapter list, chapter 1's verses and no reciters besides the built-in ones; the prayer times.
vt::test::Response services(const vt::test::Request& r) {
  // rfind from position 0 is a prefix test, so the query after the question mark is ignored and
  // each city gets the same times.
  if (r.target.rfind("/v1/timingsByCity?", 0) == 0) return vt::test::Response::json(kPrayerAnswer);
  return vt::testing::recorded_scripture(r, false);
}

// Shared by the checks below: boxes of the page and whether two of them overlap.
constexpr const char* kBoxes = R"JS(
  const box = (el) => el && el.getBoundingClientRect();
  const overlap = (a, b) => !!a && !!b && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const titleBottom = document.querySelector('header').getBoundingClientRect().bottom;
  const home = box(document.querySelector('img[alt="vantorelle"][width="30"]'));
  const problems = [];
  const scrollTo = (y) => { document.scrollingElement.scrollTop = y; return document.scrollingElement.scrollTop; };
  const scrollEnd = () => scrollTo(document.scrollingElement.scrollHeight);
  // A page taller than the window must let the user scroll (a script could scroll even a locked one).
  const scrolls = () => {
    const locked = [document.documentElement, document.body].some((e) => getComputedStyle(e).overflowY === 'hidden');
    if (locked && document.scrollingElement.scrollHeight > innerHeight + 1)
      problems.push(`${document.scrollingElement.scrollHeight} px high in a ${innerHeight} px window, and it cannot scroll`);
  };
)JS";

// Both scripts are function bodies. shown needs its own return, because open() wraps it in a
// function. check runs behind kBoxes in one script, so it can use box, overlap, scrolls and
// problems, and it must not return, because the test appends the return of problems.
struct Page {
  std::string route;
  std::string name;
  std::string shown;  // an expression, true once the page stands
  std::string check;  // a script that fills `problems`
};

// The pages are visited in this order inside one document, each by navigation from the one before.
// A check that scrolls to the end goes back to the top, so the first snapshot shows the start of
// the page. The half pixel of tolerance allows for fractional layout positions.
const Page kPages[] = {
    {"/", "landing", "return !!document.querySelector('[data-link-row]');",
     R"JS(
      const icon = box(document.querySelector('main img[alt="Vantorelle"]'));
      if (icon.top < titleBottom) problems.push(`icon top ${icon.top} under the title bar (${titleBottom})`);
      const links = box(document.querySelector('[data-link-row]'));
      if (links.bottom > innerHeight) problems.push(`link row bottom ${links.bottom} below the window`);
     )JS"},
    {"/ptimes", "prayer", "return document.querySelectorAll('[data-prayer]').length === 5;",
     R"JS(
      const rows = [...document.querySelectorAll('[data-prayer]')];
      scrolls();
      scrollEnd();
      rows.forEach((r) => {
        if (overlap(box(r.firstElementChild), home)) problems.push(`the home button covers ${r.dataset.prayer}'s icon when scrolled to the end`);
      });
      const last = box(rows[4]);
      if (last.bottom > innerHeight + 0.5) problems.push(`Isha's row ends at ${last.bottom}, below the window, when scrolled to the end`);
      scrollTo(0);
     )JS"},
    {"/settings", "settings",
     "return [...document.querySelectorAll('h1')].some(h => h.textContent.trim() === 'Settings');",
     R"JS(
      scrolls();
      scrollEnd();
      const last = box(document.querySelector('main').lastElementChild);
      if (last.bottom > innerHeight + 0.5) problems.push(`the page ends at ${last.bottom}, below the window, when scrolled to the end`);
      scrollTo(0);
     )JS"},
    {"/home", "home", "return document.querySelectorAll('[data-chapter]').length === 114;",
     R"JS(
      scrolls();
      scrollEnd();
      const cards = document.querySelectorAll('[data-chapter]');
      const last = box(cards[cards.length - 1]);
      if (last.bottom > innerHeight + 0.5) problems.push(`chapter 114 ends at ${last.bottom}, below the window, when scrolled to the end`);
      scrollTo(0);
     )JS"},
    {"/surah/1", "reader",
     "return document.querySelectorAll('[data-verse-text]').length === 7 && !!document.querySelector('main h1');",
     R"JS(
      scrolls();
      const search = box(document.querySelector('input[aria-label="Search verses"]'));
      const heading = document.querySelector('main h1');
      const [names, switches] = heading.parentElement.parentElement.parentElement.children;
      for (const el of [...names.children, switches]) {
        const b = box(el);
        if (overlap(search, b)) problems.push(`the search box overlaps the heading's ${el.tagName.toLowerCase()} (${JSON.stringify(b)})`);
      }
      if (search.top < titleBottom) problems.push(`the search box is under the title bar`);
     )JS"},
};

// The inner size of the page, as innerWidth and innerHeight must report it.
struct Size {
  int width;
  int height;
};

// All sizes share one host, one window and one fake server, kept in static members. A size
// therefore starts on whatever page the previous one ended on, and only the resize and the
// navigation in the test bring it to a known state.
class WindowSizesTest : public ::testing::TestWithParam<Size> {
 protected:
  // The user directories are redirected before GTK and the host start, so nothing started later
  // runs with the real ones. A failed assertion leaves this function at once, and the members not
  // yet set stay null.
  static void SetUpTestSuite() {
    vt::testing::isolate_user_dirs("host-window-sizes");
    ASSERT_TRUE(vt::host::init_gtk().has_value());
    server_ = new vt::test::FakeServer(services);
    vt::Endpoints endpoints = vt::testing::closed_endpoints();
    // Both services get the same base address, which is why services() has to tell them apart by
    // the request's path.
    endpoints.scripture = endpoints.prayer = server_->base_url();
    auto app = vt::testing::create_frontend_host(std::move(endpoints));
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = *app;  // lives for the whole process
    vt::shell::init_app_state(*app_);
    ASSERT_TRUE(app_->create_start_windows().has_value());
    win_ = app_->window("main");
    ASSERT_TRUE(win_);
    view_ = win_->web_view();
    // Placed before the load is awaited, so that a transition starting during the load is not
    // missed when first_render_settled asks for it.
    vt::testing::watch_first_transition(view_);
    ASSERT_TRUE(vt::testing::wait_loaded(view_));
    ASSERT_TRUE(vt::testing::first_render_settled(view_));
    // From here on the page's console output appears in the test's output, which helps to explain
    // a page that never stands.
    g_object_set(webkit_web_view_get_settings(view_), "enable-write-console-messages-to-stdout", TRUE, nullptr);
  }

  // expr is a function body with its own return. The limit applies to one condition: open() waits
  // for three in turn, so with the default its waits can add up to 180 seconds.
  bool until(const std::string& expr, std::chrono::milliseconds limit = 60s) {
    return vt::testing::js_until(view_, expr, limit);
  }

  // Opens the route by a client navigation, as the pages do, and waits until it stands and its
  // entrance has ended.
  bool open(const Page& page) {
    // dump() makes a quoted and escaped JavaScript string of the route, fit for both the push and
    // the comparison with the pathname.
    const std::string to = json(page.route).dump();
    if (!run_js(view_, "window.next.router.push(" + to + "); return null;").has_value()) return false;
    // The address alone does not prove that the page is there, so the loading placeholder must be
    // gone too.
    if (!until("return location.pathname === " + to + " && !document.querySelector('[data-page-loading]');"))
      return false;
    // The function around shown keeps its return statement inside the expression that until()
    // evaluates.
    if (!until("return (() => {" + page.shown + "})();")) return false;
    // nothing of the page moves or fades any more between two frames
    return until(R"JS(
      const sample = () => [...document.querySelectorAll('main *')].slice(0, 300)
        .map((e) => { const r = e.getBoundingClientRect(); return `${r.top},${r.left},${r.width},${getComputedStyle(e).opacity}`; }).join('|');
      const before = sample();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return before === sample();
    )JS");
  }

  // Does nothing when the variable is unset or empty. It returns void because a fatal assertion
  // can only be used in such a function.
  void shot(const std::string& name) {
    const char* dir = std::getenv("VT_PAGES_SHOTS");
    if (!dir || !*dir) return;
    ASSERT_TRUE(vt::testing::write_snapshot(view_, std::filesystem::path(dir) / (name + ".png")));
  }

  static inline vt::host::Application* app_ = nullptr;
  static inline vt::test::FakeServer* server_ = nullptr;
  static inline std::shared_ptr<vt::host::HostWindow> win_;
  static inline WebKitWebView* view_ = nullptr;
};

TEST_P(WindowSizesTest, EveryPageIsWhole) {
  const Size size = GetParam();
  gtk_window_resize(win_->gtk_window(), size.width, size.height);
  // The resize is only a request. Measuring before the page reports both new dimensions would
  // check the layout of the previous size.
  ASSERT_TRUE(until("return innerWidth === " + std::to_string(size.width) +
                    " && innerHeight === " + std::to_string(size.height) + ";"))
      << "the window did not take " << size.width << "x" << size.height;
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.route);
    ASSERT_TRUE(open(page)) << page.route << " not shown";
    auto problems = run_js(view_, std::string(kBoxes) + page.check + "return problems;");
    ASSERT_TRUE(problems.has_value()) << problems.error();
    // This does not stop the test, so one run reports the problems of the remaining pages too. A
    // page that cannot be opened does stop this size.
    EXPECT_EQ(*problems, json::array()) << page.route << " at " << size.width << "x" << size.height;
    const std::string name = page.name + "-" + std::to_string(size.width) + "x" + std::to_string(size.height);
    shot(name);
    if (std::getenv("VT_PAGES_SHOTS")) {
      // The browser clamps the scroll position to the end of the page, so one large number serves
      // for pages of different heights.
      ASSERT_TRUE(run_js(view_, "document.scrollingElement.scrollTop = 1e6; return null;").has_value());
      shot(name + "-end");
      ASSERT_TRUE(run_js(view_, "document.scrollingElement.scrollTop = 0; return null;").has_value());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizesTest, ::testing::Values(Size{640, 480}, Size{800, 600}, Size{1280, 800}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           // Gives each size a readable test name, for example 640x480 as the
                           // ending, in place of a running index. Only letters, digits and
                           // underscores may appear in it.
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
