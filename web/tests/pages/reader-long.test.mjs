import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { firstRenderSettled, hostCalls } from "./harness.mjs";
import { READER_CALLS, readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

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
});
