import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { firstRenderSettled } from "./harness.mjs";
import { readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("chapter reader, long chapter and palette", () => {
  it("chapter 2 with verse=2:286 scrolls to the last verse; entrances wait at most 1 s", T, async () => {
    const s = await openReader("/surah/2?verse=2:286", readerFixtures());
    try {
      const { page } = s;
      // A document load mounts the reader twice (hydration, then the first render's transition).
      await firstRenderSettled(page);
      await verseBlocks(page).nth(285).waitFor({ timeout: 30_000 });
      assert.equal(await page.locator("[data-verse] span[data-word-position]").count(), 286 * 21);
      await page.waitForFunction(
        () => {
          const r = document.getElementById("2:286")?.getBoundingClientRect();
          return !!r && r.top >= 0 && r.bottom <= innerHeight;
        },
        null,
        { timeout: 30_000 },
      );
      // Each key line enters 0.04 s times its index (at most 1 s) after the list's first frame: a
      // block built later has both its lines' delays shortened by the time it came late.
      const timing = await page.evaluate(() =>
        ["2:1", "2:4", "2:11", "2:26", "2:286"].map((k) => {
          const [key, arabic] = document.getElementById(k).children;
          const late = arabic.style.animationDelay ? -parseFloat(arabic.style.animationDelay) : 0;
          return { late, entrance: Math.round((parseFloat(key.style.animationDelay) + late) * 1000) / 1000 };
        }),
      );
      assert.deepEqual(
        timing.map((t) => t.entrance),
        [0, 0.12, 0.4, 1, 1],
      );
      assert.deepEqual(
        timing.slice(0, 2).map((t) => t.late),
        [0, 0],
      );
      for (const t of timing) assert.ok(t.late >= 0 && t.late < 1.3, JSON.stringify(timing));
      // once the entrances have ended every line stands in its final state, also those of blocks
      // never styled yet (off the screen), which would otherwise enter when first shown
      await page.waitForFunction(() => document.querySelectorAll("[data-verse] > [data-entered]").length === 2 * 286, null, {
        timeout: 10_000,
      });
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("the tajweed switch reaches every verse of chapter 2, also when flipped back at once", T, async () => {
    const s = await openReader("/surah/2", readerFixtures());
    try {
      const { page } = s;
      await verseBlocks(page).nth(285).waitFor({ state: "attached", timeout: 30_000 });
      // blocks built far below the view stand in their final state: no entrance runs unseen
      assert.deepEqual(
        await page.evaluate(() =>
          [...document.getElementById("2:200").children]
            .slice(0, 2)
            .map((line) => `${line.hasAttribute("data-entered")}|${line.getAnimations().length}`),
        ),
        ["true|0", "true|0"],
      );
      const tajweedBlocks = () => page.evaluate(() => document.querySelectorAll("[data-verse] tajweed").length);
      const toggle = page.getByRole("switch");
      // from the middle of the chapter: the blocks in view first, then those below and above
      await page.evaluate(() => document.getElementById("2:150").scrollIntoView({ block: "center" }));
      await page.waitForFunction(() => document.getElementById("2:150").checkVisibility({ contentVisibilityAuto: true }));
      await toggle.evaluate((b) => b.click());
      await page.waitForFunction(() => document.querySelectorAll("[data-verse] tajweed").length === 286, null, { timeout: 30_000 });
      // every block has its words, its marker and its key line once, the key line first
      const shapes = await page.evaluate(() =>
        [...document.querySelectorAll("[data-verse]")].map(
          (b) =>
            `${b.children.length}|${b.firstElementChild.style.animationDelay !== ""}|${b.querySelectorAll("[data-verse-text]").length}|${b.querySelectorAll("span.end").length}`,
        ),
      );
      assert.deepEqual([...new Set(shapes)], ["3|true|1|1"]);
      // off again and straight back on and off: no block is left in the tajweed text
      await toggle.click();
      await toggle.click();
      await toggle.click();
      await page.waitForFunction(() => document.querySelectorAll("[data-verse] tajweed").length === 0, null, { timeout: 30_000 });
      await page.waitForTimeout(500);
      assert.equal(await tajweedBlocks(), 0);
      assert.equal(await page.locator("[data-verse] span[data-word-position]").count(), 286 * 21);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
