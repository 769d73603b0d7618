/*
 * Checks that the back end's activity follows the azan sounding flag reported through the audio
 * channel, both for keeping pages and for the standing azan-started event.
 */
#include "shell/activity.hpp"

#include <gtest/gtest.h>

#include "prayer/audio_channel.hpp"
#include "shell/headless_app.hpp"

namespace vt::shell {
namespace {

TEST(BackEndActivity, AnAzanSoundingKeepsThePagesAndStandsForItsStart) {
  HeadlessApp app;
  auto activity = back_end_activity();
  // No audio thread registered yet.
  EXPECT_FALSE(activity->keeps_pages(app));
  EXPECT_EQ(activity->standing_event(app, "azan-started"), std::nullopt);

  // The app gets the tx end; the test keeps rx and plays the audio thread's part.
  auto [tx, rx] = prayer::audio_channel();
  app.manage_default_state({}, tx);
  EXPECT_FALSE(activity->keeps_pages(app));
  EXPECT_EQ(activity->standing_event(app, "azan-started"), std::nullopt);

  rx.report_sounding(true);
  EXPECT_TRUE(activity->keeps_pages(app));
  EXPECT_EQ(activity->standing_event(app, "azan-started"), "null");
  // The name with a trailing space shows that event names are matched exactly.
  for (const char* other : {"azan-stopped", "chapter-audio-download-progress", "azan-started ", ""})
    EXPECT_EQ(activity->standing_event(app, other), std::nullopt) << other;

  rx.report_sounding(false);
  EXPECT_FALSE(activity->keeps_pages(app));
  EXPECT_EQ(activity->standing_event(app, "azan-started"), std::nullopt);
}

}  // namespace
}  // namespace vt::shell
