import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { bar, callsOf, chapterAudio, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 180_000 };
const key = (chapterId, reciterId) => JSON.stringify({ chapterId, reciterId });

describe("reciter change and stream failure", () => {
  it("a reciter change during a pending download drops its result and starts in the new voice", T, async () => {
    const s = await player.open("/surah/1?play=true", {
      get_chapter_audio_path: { byArgs: { [key(1, 7002)]: path(1, 7002, 3) }, otherwise: null },
      cache_chapter_audio: { held: true },
    });
    try {
      const { page } = s;
      await bar(page).waitFor();
      assert.equal(await page.locator("[data-track-title]").textContent(), "Loading...");
      await page.getByRole("button", { name: "Choose reciter" }).click();
      await page.locator('[data-reciter="7002"]').click();
      await page.evaluate(() => window.__fakeHost.release("cache_chapter_audio", "/data/vantorelle/audio/001_7001-3s.wav"));
      await page.waitForFunction(() => (document.querySelector("[data-reader] audio")?.getAttribute("src") || "").includes("7002"));
      await page.waitForFunction(() => document.querySelector("[data-reader] audio")?.currentTime > 0.2);
      assert.deepEqual(await callsOf(page, "save_settings"), [{ settings: { reciterId: 7002 } }]);
      assert.equal(await page.evaluate(() => sessionStorage.getItem("surah_reciter_id")), "7002");
      // However often the page was rebuilt while it waited, the chapter was downloaded once.
      assert.equal((await callsOf(page, "cache_chapter_audio")).length, 1);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("the settings' reciter, answered while the start on arrival waits for its path, is the one that plays", T, async () => {
    // The session holds 7001 and the settings 7: the start taken with 7001 is dropped when its
    // path arrives, before it downloads anything, and the chapter starts again with 7.
    const s = await player.open("/surah/1?play=true", {
      get_settings: { reciter_id: 7, tajweed_enabled: false, translations_enabled: true },
      get_chapter_audio_path: { byArgs: { [key(1, 7)]: path(1, 7, 30) }, otherwise: null },
      cache_chapter_audio: { reject: "unreachable" },
    });
    try {
      const { page } = s;
      // One look at the element: the first render's transition may replace the reader (and its
      // element) between two looks.
      await page.waitForFunction(() => {
        const a = document.querySelector("[data-reader] audio");
        return !!a && (a.getAttribute("src") || "").includes("001_7-30s") && a.currentTime > 0.2;
      });
      assert.deepEqual(await callsOf(page, "cache_chapter_audio"), []);
      assert.equal(await page.evaluate(() => sessionStorage.getItem("surah_reciter_id")), "7");
      assert.ok(!s.messages.some((m) => m.text.startsWith("Failed to fetch remote chapter audio:")), JSON.stringify(s.messages));
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("a stream that fails to load is not kept in the cache and is asked for once more", T, async () => {
    const s = await player.open("/surah/1?play=true", {
      get_settings: { reciter_id: 7, tajweed_enabled: false, translations_enabled: true },
      get_chapter_audio: { audio_url: "http://127.0.0.1:9/stream/gone.mp3", is_tolvan: false },
    });
    try {
      const { page } = s;
      // Asked once, and once more after the failure; the page's rebuild by the route transition
      // may add one such pair. Then nothing more.
      await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.cmd === "get_chapter_audio").length >= 2, null, {
        timeout: 150_000,
      });
      await page.waitForTimeout(1500);
      const asked = (await callsOf(page, "get_chapter_audio")).length;
      await page.waitForTimeout(1500);
      assert.equal((await callsOf(page, "get_chapter_audio")).length, asked);
      assert.ok(asked <= 4, `asked ${asked} times`);
      const stored = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes("get_chapter_audio")));
      assert.deepEqual(stored, []);
      // the bar the failed start showed animates out
      await bar(page).waitFor({ state: "detached" });
      assert.equal((await chapterAudio(page)).paused, true);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
