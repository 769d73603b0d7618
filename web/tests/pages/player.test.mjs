import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { bar, callsOf, chapterAudio, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 60_000 };

describe("recitation player", () => {
  it("play=true plays the stored file: title, times, pause, resume, seek, then the end opens chapter 2", T, async () => {
    const s = await player.open("/surah/1?play=true", {
      get_chapter_audio_path: { byArgs: { [JSON.stringify({ chapterId: 1, reciterId: 7001 })]: path(1, 7001, 30) }, otherwise: null },
    });
    // Thirty seconds: on a loaded machine the steps before the seek must not outlast the recording.
    try {
      const { page } = s;
      await bar(page).waitFor();
      await page.waitForFunction(() => document.querySelector("[data-reader] audio")?.currentTime > 0.3);
      assert.equal(await page.locator("[data-track-title]").textContent(), "1. Al-Fatihah");
      assert.equal(await page.locator("[data-track-artists]").textContent(), "The Opener");
      await page.waitForFunction(() => document.querySelector("[data-total]").textContent === "0:30");
      assert.match((await chapterAudio(page)).src, /^http:\/\/127\.0\.0\.1:9\/secret\/.*001_7001-30s\.wav$/);

      await bar(page).getByRole("button", { name: "Pause", exact: true }).click();
      const paused = await chapterAudio(page);
      assert.equal(paused.paused, true);
      await page.waitForTimeout(400);
      assert.equal((await chapterAudio(page)).time, paused.time);
      await bar(page).getByRole("button", { name: "Play", exact: true }).click();
      await page.waitForFunction((t) => document.querySelector("[data-reader] audio")?.currentTime > t + 0.1, paused.time);

      await page.locator('input[aria-label="Seek"]').evaluate((el) => {
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        set.call(el, "29.5");
        el.dispatchEvent(new Event("input", { bubbles: true }));
      });
      assert.ok((await chapterAudio(page)).time >= 29.4);
      await page.waitForURL((u) => u.pathname === "/surah/2" && u.searchParams.get("play") === "true", { timeout: 15_000 });
      // Only the one start of chapter 1 asked for the file; the prefetch asked once more.
      assert.equal((await callsOf(page, "cache_chapter_audio")).filter((a) => a.chapterId === 1).length, 0);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
