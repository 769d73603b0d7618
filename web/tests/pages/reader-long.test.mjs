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
      const delays = await page.evaluate(() =>
        ["2:1", "2:11", "2:26", "2:286"].map((k) => document.getElementById(k).firstElementChild.style.animationDelay),
      );
      assert.deepEqual(delays, ["0s", "0.4s", "1s", "1s"]);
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
