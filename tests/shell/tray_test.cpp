// The main window's toggle and the tray menu's handler against a stand-in
// window; no display needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/headless_app.hpp"
#include "shell/tray.hpp"

namespace {

// Records what the toggle asks of it, in order.
class ScriptedWindow : public vt::WindowHandle {
 public:
  std::string label() const override { return "main"; }
  // The call is recorded before the failure is decided, so a failed question still shows in the
  // list. The visible flag keeps its value then, which lets a test set a window that is visible
  // but cannot say so.
  vt::Result<bool> is_visible() override {
    calls.push_back("is_visible");
    if (question_fails) return vt::fail("no answer");
    return visible;
  }
  vt::Result<void> show() override {
    calls.push_back("show");
    visible = true;
    return {};
  }
  vt::Result<void> hide() override {
    calls.push_back("hide");
    visible = false;
    return {};
  }
  vt::Result<void> set_focus() override {
    // The failure comes back on each focus request, so the tests also cover a refused focus after
    // showing.
    calls.push_back("set_focus");
    return vt::fail("focus refused");  // ignored by the toggle
  }
  bool visible = true;
  bool question_fails = false;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(ToggleMainWindow, HidesAVisibleWindowAndShowsThenFocusesAHiddenOne) {
  const struct {
    bool visible;
    bool question_fails;
    Calls calls;
  } cases[] = {
      {true, false, {"is_visible", "hide"}},
      {false, false, {"is_visible", "show", "set_focus"}},
      // A failed question counts as not visible.
      {true, true, {"is_visible", "show", "set_focus"}},
  };
  // A new app and window for each case keep the visible flag and the recorded calls of one case
  // out of the next.
  for (const auto& c : cases) {
    vt::shell::HeadlessApp app;
    auto w = std::make_shared<ScriptedWindow>();
    w->visible = c.visible;
    w->question_fails = c.question_fails;
    app.window = w;
    vt::shell::toggle_main_window(app);
    EXPECT_EQ(w->calls, c.calls) << c.visible << c.question_fails;
  }
}

// The window must not even be asked whether it is visible, hence the check for an empty list and
// not just for a missing hide or show.
TEST(ToggleMainWindow, OnlyTheWindowLabelledMain) {
  struct Other : ScriptedWindow {
    std::string label() const override { return "other"; }
  };
  vt::shell::HeadlessApp app;
  auto w = std::make_shared<Other>();
  app.window = w;
  vt::shell::toggle_main_window(app);
  vt::shell::on_tray_menu_event(app, {"show"});
  EXPECT_TRUE(w->calls.empty());
  EXPECT_FALSE(app.exit_code());
}

TEST(TrayMenu, QuitEndsWithZeroShowTogglesOthersDoNothing) {
  vt::shell::HeadlessApp app;
  auto w = std::make_shared<ScriptedWindow>();
  app.window = w;
  // Ids are matched exactly: another case, a trailing space, an empty id or a text like a menu
  // label must do nothing.
  for (const char* id : {"Quit", "quit ", "Show", "show/hide", "", "Show/Hide"})
    vt::shell::on_tray_menu_event(app, {id});
  EXPECT_TRUE(w->calls.empty());
  EXPECT_FALSE(app.exit_code());

  // The window starts visible, so the first event hides it. That clears the flag, and the second
  // event shows and focuses it.
  vt::shell::on_tray_menu_event(app, {"show"});
  vt::shell::on_tray_menu_event(app, {"show"});
  EXPECT_EQ(w->calls, (Calls{"is_visible", "hide", "is_visible", "show", "set_focus"}));
  EXPECT_FALSE(app.exit_code());

  vt::shell::on_tray_menu_event(app, {"quit"});
  EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
