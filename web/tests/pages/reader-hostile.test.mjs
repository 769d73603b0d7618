import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { hostCalls } from "./harness.mjs";
import { READER_CALLS, readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("chapter reader, hostile mark-up and word audio", () => {
  it("hostile service HTML never reaches the document", T, async () => {
    const hostile = [
      'بِسْمِ <img src="x" onerror="window.__pwned=1">',
      '<script>window.__pwned=2</script>ٱللَّهِ',
      '<a href="javascript:window.__pwned=3">رَبِّ</a>',
      '<iframe srcdoc="<script>parent.__pwned=4</script>"></iframe>كلمة',
      '<meta http-equiv="refresh" content="0;url=/home">كلمة',
      'كلمة<style>body{display:none}</style>',
      '<form action="https://evil.example/"><input name="q"></form>كلمة',
    ];
    const verses = hostile.map((arabic, i) => ({ verse_key: `1:${i + 1}`, arabic, translation: arabic }));
    const fixtures = readerFixtures({ get_verses_by_chapter: verses });
    const s = await openReader("/surah/1", fixtures);
    try {
      const { page } = s;
      await verseBlocks(page).nth(hostile.length - 1).waitFor();
      await page.waitForTimeout(300);
      const found = await page.evaluate(() => ({
        pwned: window.__pwned,
        path: location.pathname,
        bad: [...document.querySelectorAll("[data-reader] iframe, [data-reader] script, [data-reader] meta, [data-reader] style, [data-reader] form")].map(
          (e) => e.tagName,
        ),
        handlers: [...document.querySelectorAll("[data-reader] [onerror], [data-reader] [onclick]")].length,
        scriptLinks: [...document.querySelectorAll("[data-reader] a")].filter((a) => (a.getAttribute("href") || "").includes("javascript")).length,
        display: getComputedStyle(document.body).display,
      }));
      assert.deepEqual(found, { pwned: undefined, path: "/surah/1", bad: [], handlers: 0, scriptLinks: 0, display: "block" });
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("word audio: https after the prefixing rules; other addresses and words without one do nothing", T, async () => {
    const s = await openReader("/surah/1", readerFixtures());
    try {
      const { page } = s;
      await verseBlocks(page).first().waitFor();
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "get_verses_words_audio"));
      await page.waitForTimeout(100);
      for (const pos of [1, 2, 3, 4]) await page.locator(`[id="1:1"] span[data-word-position="${pos}"]`).click();
      await page.locator('[id="1:2"] span[data-word-position="1"]').click();
      assert.deepEqual(await page.evaluate(() => window.__audioUrls), [
        "https://verses.quran.com/wbw/001_001_001.mp3",
        "https://audio.example.org/wbw/001_001_002.mp3",
        "https://audio.example.org/wbw/001_001_003.mp3",
      ]);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
