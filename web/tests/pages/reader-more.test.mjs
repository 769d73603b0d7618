import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("chapter reader, more", () => {
  it("chapter 114 has no Next; an empty verse list shows its line and no footer", T, async () => {
    const s = await openReader("/surah/114", readerFixtures({ get_verses_by_chapter: [] }));
    try {
      const { page } = s;
      await page.getByText("No verses found.").waitFor();
      await page.getByRole("heading", { name: "114. An-Nas" }).waitFor();
      assert.equal(await page.locator("footer button").count(), 0);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
    const t = await openReader("/surah/114", readerFixtures());
    try {
      await verseBlocks(t.page).first().waitFor();
      await t.page.getByRole("button", { name: "← Previous" }).waitFor();
      assert.equal(await t.page.getByRole("button", { name: "Next →" }).count(), 0);
    } finally {
      await t.close();
    }
  });

  it("a failing verse list keeps the spinner; a failing chapter hides only the heading", T, async () => {
    const s = await openReader("/surah/1", readerFixtures({ get_verses_by_chapter: { reject: "HTTP request failed: down" } }));
    try {
      const { page } = s;
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "get_chapters"));
      await page.waitForTimeout(700);
      assert.equal(await page.locator("[data-reader-loading]").count(), 1);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
    const t = await openReader("/surah/1", readerFixtures({ get_chapter: { reject: "Chapter 1 not found" } }));
    try {
      await verseBlocks(t.page).first().waitFor();
      assert.equal(await t.page.getByRole("heading").count(), 0);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });
});
