import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("verse search hits", () => {
  const hit = (key, text, translation) => ({
    verse_key: key,
    text,
    translations: [{ text: translation, name: "t", language_name: "english" }],
  });
  const answer = (...results) => ({ query: "q", total_results: results.length, current_page: 1, total_pages: 1, results });

  it("a hit in this chapter scrolls without changing the route; one elsewhere opens it at the verse", T, async () => {
    const fixtures = readerFixtures({
      search_verses: {
        byArgs: {
          [JSON.stringify({ query: "here" })]: answer(hit("2:200", "هنا", "here")),
          [JSON.stringify({ query: "there" })]: answer(hit("1:7", "هناك <img src=x onerror=window.__pwned=1>", "there")),
        },
      },
    });
    const s = await openReader("/surah/2", fixtures);
    try {
      const { page } = s;
      await verseBlocks(page).nth(285).waitFor({ timeout: 30_000 });
      const box = page.getByPlaceholder("Search verses...");
      await box.fill("here");
      await page.locator('[data-hit="2:200"]').click();
      await page.waitForFunction(
        () => {
          const r = document.getElementById("2:200").getBoundingClientRect();
          return r.top >= 0 && r.bottom <= innerHeight;
        },
        null,
        { timeout: 30_000 },
      );
      assert.equal(new URL(page.url()).pathname, "/surah/2");
      // the focus has left the box: End and Home move the page
      assert.equal(await box.evaluate((el) => el === document.activeElement), false);
      // (pressed again while the page still brings the hit back into view, for up to 2 s)
      const pressUntil = async (key, reached) => {
        for (let done = false; !done;) {
          await page.keyboard.press(key);
          done = await page.waitForFunction(reached, null, { timeout: 1000 }).then(
            () => true,
            () => false,
          );
        }
      };
      await pressUntil("End", () => document.scrollingElement.scrollTop > document.getElementById("2:286").offsetTop - 2 * innerHeight);
      await pressUntil("Home", () => document.scrollingElement.scrollTop === 0);

      await box.fill("there");
      await page.locator('[data-hit="1:7"]').waitFor();
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      await page.locator('[data-hit="1:7"]').click();
      await page.waitForURL((u) => u.pathname === "/surah/1" && u.searchParams.get("verse") === "1:7");
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
