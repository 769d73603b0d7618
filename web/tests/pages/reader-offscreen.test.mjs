// Verse blocks off the screen skip rendering until scrolled to: jumps still land, words still
// answer, and entrances neither start late nor replay.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startHarness } from "./harness.mjs";
import { readerFixtures, recordAudio, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 90_000 };

// Verses of very unequal length (a few words to several lines, short and long translations),
// so that the sizes held for blocks not yet laid out are off by different amounts.
const WORDS = ["بِسْمِ", "ٱللَّهِ", "ٱلرَّحْمَـٰنِ", "ٱلرَّحِيمِ", "ٱلْحَمْدُ", "لِلَّهِ", "رَبِّ", "ٱلْعَـٰلَمِينَ"];
const LENGTHS = [3, 40, 9, 75, 21, 2, 55];
const unequalVerses = Array.from({ length: 286 }, (_, i) => ({
  verse_key: `2:${i + 1}`,
  arabic: Array.from({ length: LENGTHS[i % LENGTHS.length] }, (_, w) => WORDS[(w + i) % WORDS.length]).join(" "),
  translation: "Translation of the verse. ".repeat(1 + ((i * 5) % 13)),
}));

// WebKitGTK keeps no scroll anchor: a block above the view that changes size moves what is shown.
function noScrollAnchoring() {
  document.addEventListener("DOMContentLoaded", () => {
    const s = document.createElement("style");
    s.textContent = "* { overflow-anchor: none !important; }";
    document.head.appendChild(s);
  });
}

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});
const open = (path, fixtures) =>
  h.open(path, {
    hostOptions: { fixtures },
    routes: async (context) => {
      await context.addInitScript(recordAudio);
      await context.addInitScript(noScrollAnchoring);
    },
  });

/** Distance of a block's middle from the view's middle, in px. */
const offCentre = (page, key) =>
  page.evaluate((k) => {
    const r = document.getElementById(k).getBoundingClientRect();
    return r.top + r.height / 2 - innerHeight / 2;
  }, key);

/** Waits until the verse's middle is within 3 px of the view's middle. */
const centred = (page, key) =>
  page.waitForFunction(
    (k) => {
      const r = document.getElementById(k).getBoundingClientRect();
      return Math.abs(r.top + r.height / 2 - innerHeight / 2) <= 3;
    },
    key,
    { timeout: 30_000 },
  );

describe("chapter reader, verse blocks off the screen", () => {
  it("verse=2:255 lands on the verse and stays there although the blocks above held estimated sizes", T, async () => {
    const s = await open("/surah/2?verse=2:255", readerFixtures({ get_verses_by_chapter: unequalVerses }));
    try {
      const { page } = s;
      await verseBlocks(page).nth(285).waitFor({ state: "attached", timeout: 30_000 });
      assert.equal(await page.locator('[id="2:255"]').evaluate((b) => getComputedStyle(b).contentVisibility), "auto");
      await centred(page, "2:255");
      // still there once everything has come to rest
      await page.waitForTimeout(1500);
      assert.ok(Math.abs(await offCentre(page, "2:255")) <= 3, `2:255 is ${await offCentre(page, "2:255")} px off the middle`);
      // blocks far above it were never laid out
      assert.equal(
        await page.locator('[id="2:20"] [data-verse-text]').evaluate((t) => t.checkVisibility({ contentVisibilityAuto: true })),
        false,
      );
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("a search hit far down the chapter ends in the middle of the view", T, async () => {
    const hit = { verse_key: "2:240", text: "هنا", translations: [{ text: "here", name: "t", language_name: "english" }] };
    const fixtures = readerFixtures({
      get_verses_by_chapter: unequalVerses,
      search_verses: { query: "q", total_results: 1, current_page: 1, total_pages: 1, results: [hit] },
    });
    const s = await open("/surah/2", fixtures);
    try {
      const { page } = s;
      await verseBlocks(page).nth(285).waitFor({ state: "attached", timeout: 30_000 });
      await page.getByPlaceholder("Search verses...").fill("here");
      await page.locator('[data-hit="2:240"]').click();
      await centred(page, "2:240");
      await page.waitForTimeout(1000);
      assert.ok(Math.abs(await offCentre(page, "2:240")) <= 3);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("the words of a block not yet laid out answer a click; a block scrolled to late shows at once", T, async () => {
    const fixtures = readerFixtures({
      get_verses_words_audio: [{ verse_key: "2:286", word_position: 3, audio_url: "wbw/002_286_003.mp3" }],
    });
    const s = await open("/surah/2", fixtures);
    try {
      const { page } = s;
      const word = page.locator('[id="2:286"] span[data-word-position="3"]');
      await word.waitFor({ state: "attached", timeout: 30_000 });
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.cmd === "get_verses_words_audio"));
      // the last block is far below the view: its words are in the document but not rendered
      assert.equal(await word.evaluate((w) => w.checkVisibility({ contentVisibilityAuto: true })), false);
      await word.evaluate((w) => w.click());
      await page.waitForFunction(() => window.__audioUrls.length > 0, null, { timeout: 10_000 });
      assert.deepEqual(await page.evaluate(() => window.__audioUrls), ["https://verses.quran.com/wbw/002_286_003.mp3"]);
      assert.equal(await page.evaluate(() => scrollY), 0);

      // well after the entrances: a block first shown now is at its end state in its first frame
      await page.waitForTimeout(2500);
      const looks = await page.evaluate(
        () =>
          new Promise((resolve) => {
            document.getElementById("2:200").scrollIntoView({ block: "center" });
            requestAnimationFrame(() => {
              const block = document.getElementById("2:200");
              const [key, arabic] = block.children;
              resolve([getComputedStyle(key).opacity, getComputedStyle(key).transform, getComputedStyle(arabic).opacity]);
            });
          }),
      );
      // the key line at full size: the end of its entrance, or no entrance for a block built after them
      if (looks[1] === "none") looks[1] = "matrix(1, 0, 0, 1, 0, 0)";
      assert.deepEqual(looks, ["1", "matrix(1, 0, 0, 1, 0, 0)", "1"]);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });
});
