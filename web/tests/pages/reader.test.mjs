import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { hostCalls } from "./harness.mjs";
import { READER_CALLS, readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("chapter reader", () => {
  it("opens chapter 1: the calls in order, heading, words, markers, cleaned translations, footer", T, async () => {
    const s = await openReader("/surah/1", readerFixtures());
    try {
      const { page } = s;
      await verseBlocks(page).nth(6).waitFor();
      const calls = (await hostCalls(page)).filter((c) => !c.startsWith("plugin:"));
      assert.deepEqual(calls.slice(0, READER_CALLS.length), READER_CALLS);
      assert.deepEqual(await page.evaluate(() => window.__fakeHost.calls.find((c) => c.cmd === "get_chapter_audio_path").args), {
        chapterId: 1,
        reciterId: 7,
      });
      await page.getByRole("heading", { name: "1. Al-Fatihah" }).waitFor();
      assert.equal(await page.getByText("The Opener").count(), 1);

      const first = await page.locator('[id="1:1"]').evaluate((el) => {
        const words = [...el.querySelectorAll("span[data-word-position]")];
        return {
          key: el.querySelector("span.text-xs").textContent,
          titles: words.map((w) => w.title),
          end: el.querySelector("[data-verse-text] > .end-join > span.end").textContent,
          endInsideWord: !!el.querySelector("span[data-word-position] span.end"),
          translation: el.querySelector("[data-translation]").innerHTML,
          // the marker's ornament, with the reset rules' pseudo-elements kept out of verse blocks
          ornament: getComputedStyle(el.querySelector("span.end"), "::before").content,
          resetOutside: getComputedStyle(document.querySelector("h1"), "::before").boxSizing,
          resetInside: getComputedStyle(el.querySelector("span[data-word-position]"), "::before").boxSizing,
        };
      });
      assert.equal(first.ornament, '"۝"');
      assert.equal(first.resetOutside, "border-box");
      assert.equal(first.resetInside, "content-box");
      assert.equal(first.key, "١:١");
      assert.deepEqual(first.titles, ["1:1:1", "1:1:2", "1:1:3", "1:1:4"]);
      assert.equal(first.end, "١");
      assert.equal(first.endInsideWord, false);
      assert.equal(first.translation, "In the Name of Allah, the Most Merciful, ever Merciful indeed");

      assert.equal(await page.getByRole("button", { name: "← Previous" }).count(), 0);
      await page.getByRole("button", { name: "Next →" }).waitFor();
      await page.getByRole("button", { name: /Jump to/ }).waitFor();
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("tajweed: the service's own marker becomes the last word; the switch is saved", T, async () => {
    const s = await openReader("/surah/1", readerFixtures());
    try {
      const { page } = s;
      await verseBlocks(page).first().waitFor();
      await page.getByRole("switch").click();
      await page.locator('[id="1:1"] tajweed.ham_wasl').waitFor();
      const v = await page.locator('[id="1:1"] [data-verse-text]').evaluate((el) => {
        const words = [...el.querySelectorAll(":scope > span[data-word-position], :scope > .end-join > span[data-word-position]")];
        return { count: words.length, last: words.at(-1).innerHTML, ends: el.querySelectorAll("span.end").length };
      });
      assert.deepEqual(v, { count: 3, last: '<span class="end">١</span>', ends: 1 });
      // A tajweed verse without a marker gets one appended outside the words.
      const second = await page
        .locator('[id="1:2"] [data-verse-text]')
        .evaluate((el) => el.lastElementChild.matches(".end-join") && el.lastElementChild.lastElementChild.matches("span.end"));
      assert.equal(second, true);
      const saved = await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "save_settings").map((c) => c.args));
      assert.deepEqual(saved, [{ settings: { tajweedEnabled: true } }]);

      await page.getByRole("button", { name: "Hide translations" }).click();
      await page.getByRole("button", { name: "Show translations" }).waitFor();
      await page.waitForFunction(() => document.querySelector('[id="1:1"] [data-open]').getAttribute("data-open") === "false");
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
