import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("jump palette", () => {
  it("the jump palette filters chapters and opens the chosen one", T, async () => {
    const s = await openReader("/surah/1", readerFixtures());
    try {
      const { page } = s;
      await verseBlocks(page).first().waitFor();
      await page.getByRole("button", { name: /Jump to/ }).click();
      const input = page.getByPlaceholder("Search surah by number, name, or Arabic...");
      await input.waitFor();
      assert.equal(await page.locator("[cmdk-item]").count(), 15);
      await input.fill("baqarah");
      await page.waitForFunction(() => document.querySelectorAll("[cmdk-item]").length === 1);
      await input.fill("zzzz");
      await page.getByText("No surah found.").waitFor();
      await input.fill("baqarah");
      await page.locator("[cmdk-item]").first().click();
      await page.waitForURL("**/surah/2");
      await verseBlocks(page).nth(285).waitFor({ timeout: 30_000 });
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
