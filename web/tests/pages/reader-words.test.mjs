import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { readerFixtures, readerHarness, versesOf, wordAudioOf } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("chapter reader, words of a long chapter", () => {
  it("the last verse's words answer a click and the pointer as soon as the verse is in the document", T, async () => {
    const fixtures = readerFixtures({
      get_verses_words_audio: [...wordAudioOf(2), { verse_key: "2:286", word_position: 21, audio_url: "wbw/002_286_021.mp3" }],
    });
    const s = await openReader("/surah/2", fixtures);
    try {
      const { page } = s;
      const last = page.locator('[id="2:286"] span[data-word-position="21"]');
      await last.waitFor({ state: "attached", timeout: 30_000 });
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "get_verses_words_audio"));
      await last.click({ timeout: 10_000 });
      await page.waitForFunction(() => window.__audioUrls.length > 0, null, { timeout: 10_000 });
      assert.deepEqual(await page.evaluate(() => window.__audioUrls), ["https://verses.quran.com/wbw/002_286_021.mp3"]);

      await last.hover();
      assert.equal(await last.evaluate((w) => w.style.color), "rgb(181, 144, 67)");
      await page.locator('[id="2:285"] span[data-word-position="1"]').hover();
      assert.equal(await last.evaluate((w) => w.style.color), "");
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("every word of the first and the last verse has the word look and its key in the title", T, async () => {
    const s = await openReader("/surah/2", readerFixtures());
    try {
      const { page } = s;
      await page.locator('[id="2:286"] span[data-word-position]').first().waitFor({ state: "attached", timeout: 30_000 });
      const looks = await page.evaluate(() =>
        ["2:1", "2:286"].map((key) =>
          [...document.getElementById(key).querySelectorAll("[data-verse-text] > span[data-word-position]")].map((w) => {
            const c = getComputedStyle(w);
            return [
              w.title,
              w.textContent,
              c.cursor,
              c.paddingLeft,
              c.paddingRight,
              c.borderTopLeftRadius,
              c.transitionProperty,
              c.transitionDuration,
            ].join("|");
          }),
        ),
      );
      const texts = versesOf(2);
      for (const [v, key] of [
        [0, "2:1"],
        [285, "2:286"],
      ]) {
        const words = texts[v].arabic.split(" ");
        assert.deepEqual(
          looks[v === 0 ? 0 : 1],
          words.map((w, i) => [`${key}:${i + 1}`, w, "pointer", "2px", "2px", "2px", "background-color", "0.15s"].join("|")),
        );
      }
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
