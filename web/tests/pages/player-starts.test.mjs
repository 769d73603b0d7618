import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { pageErrors } from "./harness.mjs";
import { readerFixtures } from "./reader-fixtures.mjs";
import { bar, callsOf, path, playerHarness } from "./player-support.mjs";

const player = playerHarness();

const T = { timeout: 60_000 };

describe("starts of the recitation", () => {
  // Counts taken twice, 1.5 s apart, once the page has settled: a start rule that fires again
  // after a refusal or a failure keeps them growing.
  async function settledCounts(page, cmds) {
    const take = () =>
      page.evaluate((names) => [window.__plays, ...names.map((c) => window.__fakeHost.calls.filter((x) => x.cmd === c).length)], cmds);
    await page.locator("[data-verse]").first().waitFor();
    await page.waitForTimeout(1500);
    const first = await take();
    await page.waitForTimeout(1500);
    return [first, await take()];
  }

  it("a start on arrival that the element refuses is not retried until a start by hand", T, async () => {
    const s = await player.open("/surah/1?play=true", { get_chapter_audio_path: "/data/vantorelle/audio/001_7001-broken.mp3" });
    try {
      const { page } = s;
      const [before, later] = await settledCounts(page, ["get_chapter_audio_path", "cache_chapter_audio"]);
      assert.deepEqual(later, before);
      assert.ok(before[0] >= 1, "the arrival tried to play");
      assert.equal(before[2], 0);
      // the bar the refused start showed animates out
      await bar(page).waitFor({ state: "detached" });
      await page.getByRole("button", { name: "Play", exact: true }).click();
      // The hand start tries again (and lets the rule try once more); then all is quiet again.
      await page.waitForFunction((n) => window.__plays > n, before[0]);
      await page.waitForTimeout(1000);
      const after = await page.evaluate(() => window.__plays);
      assert.ok(after <= before[0] + 2, `plays after the hand start: ${after - before[0]}`);
      await page.waitForTimeout(1500);
      assert.equal(await page.evaluate(() => window.__plays), after);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("a failed download on arrival is not repeated; reciter 7003 on chapter 2 does nothing", T, async () => {
    const s = await player.open("/surah/1?play=true", { cache_chapter_audio: { reject: "Audio fetch error: 404" } });
    try {
      const { page } = s;
      const [before, later] = await settledCounts(page, ["cache_chapter_audio"]);
      assert.deepEqual(later, before);
      assert.ok(before[1] >= 1 && before[1] <= 2, `downloads: ${before[1]}`);
      assert.equal(await bar(page).count(), 0);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
    const t = await player.open("/surah/2", { get_settings: { reciter_id: 7003, tajweed_enabled: false, translations_enabled: true } });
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

  it("a chained start into a chapter whose verses fail shows the error view and ends its hold", T, async () => {
    const verses = readerFixtures().get_verses_by_chapter;
    const s = await player.open("/surah/1?play=true", {
      // Chapter 1 ends within a second; chapter 2's recording is stored, its verses fail.
      get_chapter_audio_path: {
        byArgs: {
          [JSON.stringify({ chapterId: 1, reciterId: 7001 })]: path(1, 7001, 1),
          [JSON.stringify({ chapterId: 2, reciterId: 7001 })]: path(2, 7001, 30),
        },
        otherwise: null,
      },
      get_verses_by_chapter: {
        byArgs: { ...verses.byArgs, [JSON.stringify({ chapterId: 2 })]: { reject: "HTTP request failed: down" } },
      },
    });
    try {
      const { page } = s;
      await page.waitForURL((u) => u.pathname === "/surah/2");
      await page.getByRole("heading", { name: "Could not load surah" }).waitFor();
      assert.ok(
        (await callsOf(page, "get_chapter_audio_path")).some((a) => a.chapterId === 2),
        "the start looked for its file",
      );
      await page.waitForFunction(() => !document.documentElement.hasAttribute("data-keep-alive"), null, { timeout: 10_000 });
      assert.equal(await page.locator("audio").count(), 0);
      assert.deepEqual(pageErrors(s), []);
    } finally {
      await s.close();
    }
  });
});
