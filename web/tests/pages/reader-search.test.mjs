import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { hostCalls } from "./harness.mjs";
import { readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("verse search", () => {
  const hit = (key, text, translation) => ({
    verse_key: key,
    text,
    translations: [{ text: translation, name: "t", language_name: "english" }],
  });
  const answer = (...results) => ({ query: "q", total_results: results.length, current_page: 1, total_pages: 1, results });

  it("the latest search wins; spaces send nothing; Escape clears and hides", T, async () => {
    const fixtures = readerFixtures({
      search_verses: {
        byArgs: {
          [JSON.stringify({ query: "mercy" })]: { delayMs: 1500, then: answer(hit("3:1", "قديم", "old answer")) },
          [JSON.stringify({ query: "mercy light" })]: answer(hit("2:255", "ٱللَّهُ", "<b>Allah</b> - there is no deity")),
        },
      },
    });
    const s = await openReader("/surah/1", fixtures);
    try {
      const { page } = s;
      await verseBlocks(page).first().waitFor();
      const box = page.getByPlaceholder("Search verses...");
      await box.fill("   ");
      await page.waitForTimeout(500);
      assert.equal((await hostCalls(page)).filter((c) => c === "search_verses").length, 0);

      await box.fill("mercy");
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "search_verses"));
      await box.fill("mercy light");
      await page.locator('[data-hit="2:255"]').waitFor();
      await page.waitForTimeout(1700);
      assert.equal(await page.locator('[data-hit="3:1"]').count(), 0);
      const row = await page.locator('[data-hit="2:255"]').evaluate((el) => ({
        key: el.firstElementChild.textContent,
        end: el.querySelector("span.end").textContent,
        translation: el.lastElementChild.innerHTML,
      }));
      assert.deepEqual(row, { key: "٢:٢٥٥", end: "٢٥٥", translation: "Allah - there is no deity" });

      await box.press("Escape");
      assert.equal(await box.inputValue(), "");
      await page.waitForFunction(() => !document.querySelector("[data-search-panel]"));
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
