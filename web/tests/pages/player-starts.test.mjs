import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startHarness } from "./harness.mjs";
import { callsOf, chapterAudio, openPlayer, path } from "./player-support.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 60_000 };
const bar = (page) => page.locator("[data-player-bar]");
const key = (chapterId, reciterId) => JSON.stringify({ chapterId, reciterId });

describe("starts of the recitation", () => {
  it("a start on arrival that the element refuses is not retried until a start by hand", T, async () => {
    const s = await openPlayer(h, "/surah/1?play=true", { get_chapter_audio_path: "/data/vantorelle/audio/001_7001-broken.mp3" });
    try {
      const { page } = s;
      await page.locator("[data-verse]").first().waitFor();
      await page.waitForTimeout(2000);
      // One lookup for the start, one for the prefetch; nothing downloaded, nothing shown.
      assert.equal((await callsOf(page, "get_chapter_audio_path")).length, 2);
      assert.equal(await bar(page).count(), 0);
      await page.getByRole("button", { name: "Play", exact: true }).click();
      await page.waitForFunction(() => window.__media.length >= 1);
      await page.waitForTimeout(1000);
      assert.ok((await page.evaluate(() => window.__media.length)) <= 2);
      assert.equal((await callsOf(page, "cache_chapter_audio")).length, 0);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("a failed download on arrival is made once; reciter 7003 on chapter 2 does nothing", T, async () => {
    const s = await openPlayer(h, "/surah/1?play=true", { cache_chapter_audio: { reject: "Audio fetch error: 404" } });
    try {
      const { page } = s;
      await page.locator("[data-verse]").first().waitFor();
      await page.waitForTimeout(1500);
      assert.deepEqual(await callsOf(page, "cache_chapter_audio"), [{ chapterId: 1, reciterId: 7001 }]);
      assert.equal(await bar(page).count(), 0);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
    const t = await openPlayer(h, "/surah/2", { get_settings: { reciter_id: 7003, tajweed_enabled: false, translations_enabled: true } });
    try {
      const { page } = t;
      await page.locator("[data-verse]").first().waitFor();
      await page.getByRole("button", { name: "Play", exact: true }).click();
      await page.waitForTimeout(500);
      assert.equal((await callsOf(page, "cache_chapter_audio")).length, 0);
      assert.equal(await bar(page).count(), 0);
    } finally {
      await t.close();
    }
  });

  it("a reciter change during a pending download drops its result and starts in the new voice", T, async () => {
    const s = await openPlayer(h, "/surah/1?play=true", {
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
      await page.waitForFunction(() => (document.querySelector("[data-reader] audio").getAttribute("src") || "").includes("7002"));
      await page.waitForFunction(() => document.querySelector("[data-reader] audio").currentTime > 0.2);
      assert.deepEqual(await callsOf(page, "save_settings"), [{ settings: { reciterId: 7002 } }]);
      assert.equal(await page.evaluate(() => sessionStorage.getItem("surah_reciter_id")), "7002");
      assert.equal((await callsOf(page, "cache_chapter_audio")).length, 1);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("a stream that fails to load is not kept in the cache and is asked for once more", T, async () => {
    const s = await openPlayer(h, "/surah/1?play=true", {
      get_settings: { reciter_id: 7, tajweed_enabled: false, translations_enabled: true },
      get_chapter_audio: { audio_url: "http://127.0.0.1:9/stream/gone.mp3", is_tolvan: false },
    });
    try {
      const { page } = s;
      await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.cmd === "get_chapter_audio").length === 2);
      await page.waitForTimeout(1000);
      assert.equal((await callsOf(page, "get_chapter_audio")).length, 2);
      const stored = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes("get_chapter_audio")));
      assert.deepEqual(stored, []);
      assert.equal(await bar(page).count(), 0);
      assert.equal((await chapterAudio(page)).paused, true);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
