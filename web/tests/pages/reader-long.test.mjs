import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { hostCalls, startHarness } from "./harness.mjs";
import { readerFixtures, recordAudio } from "./reader-fixtures.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

const T = { timeout: 60_000 };

async function openReader(path, fixtures) {
  return h.open(path, { hostOptions: { fixtures }, routes: (context) => context.addInitScript(recordAudio) });
}

const verseBlocks = (page) => page.locator("[data-verse]");
const READER_CALLS = [
  "get_settings",
  "get_verses_by_chapter",
  "get_chapter",
  "get_verses_tajweed",
  "get_chapter_audio_path",
  "get_verses_words_audio",
  "get_settings",
  "get_recitations",
  "get_chapters",
];

describe("chapter reader, long chapter and palette", () => {
  it("chapter 2 with verse=2:286 scrolls to the last verse; entrances wait at most 1 s", T, async () => {
    const s = await openReader("/surah/2?verse=2:286", readerFixtures());
    try {
      const { page } = s;
      await verseBlocks(page).nth(285).waitFor({ timeout: 30_000 });
      assert.equal(await page.locator("[data-verse] span[data-word-position]").count(), 286 * 21);
      await page.waitForFunction(
        () => {
          const r = document.getElementById("2:286").getBoundingClientRect();
          return r.top >= 0 && r.bottom <= innerHeight;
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
