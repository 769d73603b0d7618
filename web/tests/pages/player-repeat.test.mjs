import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { firstRenderSettled } from "./harness.mjs";
import { bar, chapterAudio, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 60_000 };

describe("repeat and the last chapter", () => {
  it("repeat loops the recording: no end action, the same chapter keeps playing", T, async () => {
    // A long recording, brought near its end once repeat is on: on a loaded machine a short one
    // could end before the click.
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: path(1, 7001, 30) });
    try {
      const { page } = s;
      await bar(page).waitFor();
      await bar(page).getByRole("button", { name: "Repeat current track" }).click();
      assert.equal((await chapterAudio(page)).loop, true);
      await page.waitForFunction(() => {
        const a = document.querySelector("[data-reader] audio");
        return a.duration > 29 && !a.paused;
      });
      await page.evaluate(() => {
        const a = document.querySelector("[data-reader] audio");
        window.__wrapped = false;
        a.addEventListener("timeupdate", () => {
          if (a.currentTime < 5) window.__wrapped = true;
        });
        a.currentTime = a.duration - 0.4;
      });
      await page.waitForFunction(() => window.__wrapped);
      await page.waitForTimeout(500);
      assert.equal(new URL(page.url()).pathname, "/surah/1");
      const a = await chapterAudio(page);
      assert.equal(a.paused, false);
      assert.equal(await bar(page).count(), 1);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("chapter 114 ending with an empty queue closes the player; leaving the page stops the sound", T, async () => {
    // Arrived at by the router, as the previous chapter's end does: a document load would mount
    // the reader twice (hydration, then the first render's transition), each start on arrival.
    const s = await player.open("/surah/113", { get_chapter_audio_path: path(114, 7001, 1) });
    try {
      const { page } = s;
      await firstRenderSettled(page);
      await page.evaluate(() => window.next.router.push("/surah/114?play=true"));
      await bar(page).waitFor();
      await page.waitForFunction(() => !document.querySelector("[data-player-bar]"), null, { timeout: 10_000 });
      await page.waitForTimeout(500);
      assert.equal(new URL(page.url()).pathname, "/surah/114");
      // Closed by the end: the arrival rule does not start it again.
      assert.equal((await chapterAudio(page)).src, null);

      await page.getByRole("button", { name: "Play", exact: true }).first().click();
      await bar(page).waitFor();
      await page.getByRole("button", { name: "Back" }).click();
      await page.waitForURL("**/home");
      const media = await page.evaluate(() => window.__media.map((m) => ({ paused: m.paused, src: m.getAttribute("src") })));
      assert.ok(media.length >= 1);
      for (const m of media) assert.deepEqual(m, { paused: true, src: null });
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
