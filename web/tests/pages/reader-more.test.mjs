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
