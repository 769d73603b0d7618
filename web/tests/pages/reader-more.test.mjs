import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { pageErrors } from "./harness.mjs";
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

  it("a failing verse list shows the error view, whose reload asks again; a failing chapter hides only the heading", T, async () => {
    const s = await openReader("/surah/1", readerFixtures({ get_verses_by_chapter: { reject: "HTTP request failed: down" } }));
    try {
      const { page } = s;
      await page.getByRole("heading", { name: "Could not load surah" }).waitFor();
      assert.equal(await page.locator("[data-reader-loading]").count(), 0);
      const asked = () => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.cmd === "get_verses_by_chapter").length);
      assert.ok((await asked()) > 0);
      // the reload starts the document again, which asks for the verses anew and fails again
      await page.getByRole("button", { name: "Reload page" }).click();
      await page.waitForFunction(() => performance.getEntriesByType("navigation")[0]?.type === "reload");
      await page.getByRole("heading", { name: "Could not load surah" }).waitFor();
      assert.ok((await asked()) > 0);
      assert.deepEqual(pageErrors(s), []);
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
