import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { hostCalls } from "./harness.mjs";
import { SETTINGS, readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 60_000 };
const openReader = readerHarness();

describe("chapter reader, hostile mark-up and word audio", () => {
  // Each payload as a verse's plain text, its tajweed text, its translation and a search hit.
  const HOSTILE = [
    '<a style="position:fixed;inset:0;z-index:99999;background:red" href="https://evil.example/a">بِسْمِ</a>',
    '<span class="fixed inset-0 z-50 bg-background">ٱللَّهِ</span>',
    '<tajweed class="ghunnah" style="position:fixed;inset:0;z-index:99999">نّ</tajweed>',
    'كلمة <img src="https://evil.example/i.png"><img srcset="https://evil.example/s.png 1x">',
    'كلمة <audio autoplay src="https://evil.example/a.mp3"></audio><video autoplay src="https://evil.example/v.mp4"></video>',
    '<span id="1:5">رَبِّ</span>',
    '<b name="location">كلمة</b><span data-word-position="9" aria-hidden="true">كلمة</span>',
    'بِسْمِ <img src="x" onerror="window.__pwned=1">',
    "<script>window.__pwned=2</script>ٱللَّهِ",
    '<a href="javascript:window.__pwned=3">رَبِّ</a>',
    '<iframe srcdoc="<script>parent.__pwned=4</script>"></iframe>كلمة',
    '<meta http-equiv="refresh" content="0;url=/home">كلمة',
    "كلمة<style>body{display:none}</style>",
    '<form action="https://evil.example/"><input name="q"></form>كلمة',
  ];
  const hostileVerses = HOSTILE.map((text, i) => ({ verse_key: `1:${i + 1}`, arabic: text, translation: text }));
  const hostileTajweed = HOSTILE.map((text, i) => ({ verse_key: `1:${i + 1}`, text_uthmani_tajweed: text }));
  const hostileSearch = {
    results: HOSTILE.map((text, i) => ({ verse_key: `1:${i + 1}`, text, translations: [{ text }] })),
  };

  // What the service's mark-up may leave in the document: its own elements and attributes, and
  // the page's word spans and verse blocks.
  async function inspect(page) {
    return page.evaluate(() => {
      const SERVICE = new Set(["TAJWEED", "SPAN", "SUP", "EM", "B", "I", "STRONG", "BR"]);
      const roots = [...document.querySelectorAll("[data-verse-text], [data-translation], [data-hit] > span:not(:first-child)")];
      const foreign = [];
      for (const root of roots)
        for (const el of root.querySelectorAll("*")) {
          if (!SERVICE.has(el.tagName)) foreign.push(el.tagName);
          const word = el.tagName === "SPAN" && el.hasAttribute("data-word-position") && el.closest("[data-verse]");
          for (const a of el.getAttributeNames())
            if (!["class", "foot_note"].includes(a) && !(word && (a === "data-word-position" || a === "title")))
              foreign.push(`${el.tagName}[${a}]`);
          const pos = getComputedStyle(el).position;
          if (pos === "fixed" || pos === "absolute") foreign.push(`${el.tagName} ${pos}`);
        }
      const hitLines = [...document.querySelectorAll("[data-hit] > span:last-child")].map((e) => e.textContent);
      const target = document.getElementById("1:5");
      return {
        pwned: window.__pwned,
        path: location.pathname,
        roots: roots.length,
        foreign: [...new Set(foreign)],
        target: target?.hasAttribute("data-verse") ?? false,
        scriptText: hitLines.filter((t) => /__pwned|display:none/.test(t)),
        display: getComputedStyle(document.body).display,
      };
    });
  }

  const contexts = [
    ["plain text, translation and search hit", { tajweed: false, stored: false }],
    ["tajweed text and tajweed search hit", { tajweed: true, stored: false }],
    ["answers cached before the allow-list", { tajweed: true, stored: true }],
  ];
  for (const [name, { tajweed, stored }] of contexts) {
    it(`hostile service HTML never takes over the page: ${name}`, T, async () => {
      const answers = {
        get_verses_by_chapter: hostileVerses,
        get_verses_tajweed: hostileTajweed,
        search_verses: hostileSearch,
        get_verses_tajweed_batch: hostileTajweed,
      };
      const storage = {};
      const overrides = { get_settings: { ...SETTINGS, tajweed_enabled: tajweed } };
      const keyArgs = {
        get_verses_by_chapter: { chapterId: 1 },
        get_verses_tajweed: { chapterId: 1 },
        search_verses: { query: "word" },
        get_verses_tajweed_batch: { verseKeys: hostileVerses.map((v) => v.verse_key) },
      };
      for (const [cmd, data] of Object.entries(answers)) {
        if (stored) {
          storage[`vanto_cache_${cmd}::${JSON.stringify(keyArgs[cmd])}`] = JSON.stringify({ data, storedAt: Date.now() });
          overrides[cmd] = { reject: "offline" };
        } else {
          overrides[cmd] = data;
        }
      }
      const s = await openReader("/surah/1", readerFixtures(overrides), { storage });
      try {
        const { page } = s;
        await verseBlocks(page)
          .nth(HOSTILE.length - 1)
          .waitFor();
        if (tajweed) await page.locator("[data-verse] tajweed").first().waitFor();
        await page.getByPlaceholder("Search verses...").fill("word");
        await page.locator(`[data-hit="1:${HOSTILE.length}"]`).waitFor();
        if (tajweed) await page.locator("[data-hit] tajweed").first().waitFor();
        const found = await inspect(page);
        assert.ok(found.roots >= HOSTILE.length * 3, `only ${found.roots} service texts shown`);
        delete found.roots;
        assert.deepEqual(found, {
          pwned: undefined,
          path: "/surah/1",
          foreign: [],
          target: true,
          scriptText: [],
          display: "block",
        });
        // A click in the middle of the window reaches the page, not a layer of the service.
        const atCentre = await page.evaluate(
          () => document.elementFromPoint(640, 400)?.closest("[data-verse], [data-search-panel], main")?.tagName ?? "none",
        );
        assert.notEqual(atCentre, "none");
        assert.deepEqual(
          s.blocked.filter((u) => u.includes("evil.example")),
          [],
        );
        assert.deepEqual(s.errors, []);
        if (stored) {
          const calls = await hostCalls(page);
          assert.ok(!calls.includes("get_verses_by_chapter") && !calls.includes("search_verses"), calls.join());
        }
      } finally {
        await s.close();
      }
    });
  }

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
