/*
 * Runs a table of facts through release_step and compares each returned step with the expected
 * one, with no window or web process needed.
 */
#include <gtest/gtest.h>

#include "host/window.hpp"

namespace {

using vt::host::ReleaseFacts;
using vt::host::ReleaseStep;

TEST(ReleaseRule, AHiddenPageIsReleasedOnlyWhenNothingHoldsIt) {
  // Hidden for the period, on the app's page, silent, the application idle: the page is asked.
  ReleaseFacts idle;
  // page_keeps stays unset in this baseline, which stands for a page not asked yet; only then is
  // AskPage expected.
  idle.hidden_for_period = true;
  idle.app_page = true;
  struct Case {
    const char* name;
    ReleaseFacts facts;
    ReleaseStep want;
  };
  // Changes a copy, so each row differs from idle only in the fields its lambda sets and no row
  // affects another.
  auto with = [&](auto change) {
    ReleaseFacts f = idle;
    change(f);
    return f;
  };
  // Rows pairing page_keeps = false with one blocking fact show that this fact alone holds the
  // page: false by itself gives Release, with playing_audio = true it gives Keep.
  const Case cases[] = {
      {"idle, not asked yet", idle, ReleaseStep::AskPage},
      {"idle, the page lets go", with([](auto& f) { f.page_keeps = false; }), ReleaseStep::Release},
      {"the page marks keep-alive (or gave no answer)", with([](auto& f) { f.page_keeps = true; }), ReleaseStep::Keep},
      {"shown before the period ended", with([](auto& f) { f.hidden_for_period = false, f.page_keeps = false; }),
       ReleaseStep::Keep},
      {"another origin or no page", with([](auto& f) { f.app_page = false, f.page_keeps = false; }), ReleaseStep::Keep},
      {"playing audio", with([](auto& f) { f.playing_audio = true, f.page_keeps = false; }), ReleaseStep::Keep},
      {"the application busy", with([](auto& f) { f.app_keeps = true, f.page_keeps = false; }), ReleaseStep::Keep},
      // Anything that holds the page answers before the page is asked.
      {"the application busy, not asked yet", with([](auto& f) { f.app_keeps = true; }), ReleaseStep::Keep},
      {"playing audio, not asked yet", with([](auto& f) { f.playing_audio = true; }), ReleaseStep::Keep},
      {"shown, not asked yet", with([](auto& f) { f.hidden_for_period = false; }), ReleaseStep::Keep},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(vt::host::release_step(c.facts), c.want) << c.name;
}

}  // namespace
