// The verse text of chapter 1, as the service sends it, is drawn by the shipped Arabic face
// alone: no character of any word, verse-end number or ornament falls back to another font.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { pageErrors } from "./harness.mjs";
import { SETTINGS, readerFixtures, readerHarness, verseBlocks } from "./reader-fixtures.mjs";

const T = { timeout: 90_000 };
const openReader = readerHarness();
const FACE = "Scheherazade New";
const chapter = JSON.parse(readFileSync(new URL("../recorded/chapter-1.json", import.meta.url), "utf8"));

function fixtures(tajweed) {
  return readerFixtures({
    get_settings: { ...SETTINGS, tajweed_enabled: tajweed, translations_enabled: false },
    get_verses_by_chapter: { byArgs: { [JSON.stringify({ chapterId: 1 })]: chapter.verses } },
    get_verses_tajweed: { byArgs: { [JSON.stringify({ chapterId: 1 })]: chapter.tajweed } },
  });
}

/**
 * Every element of the verse texts, with its pseudo-elements, as DevTools nodes; gaps: its own
 * text is only the white space between words (drawn in the sans stack, as every space is).
 */
function textElements(root) {
  const out = [];
  const visit = (node, inVerse) => {
    const attrs = node.attributes ?? [];
    const here = inVerse || attrs.some((a, i) => i % 2 === 0 && a === "data-verse-text");
    if (here && node.nodeType === 1) {
      const own = (node.children ?? [])
        .filter((c) => c.nodeType === 3)
        .map((c) => c.nodeValue)
        .join("");
      out.push({ id: node.nodeId, what: `<${node.localName} ${attrs.join(" ")}>`, gaps: own.trim() === "" });
      for (const p of node.pseudoElements ?? [])
        out.push({ id: p.nodeId, what: `::${p.pseudoType} of <${node.localName} ${attrs.join(" ")}>` });
    }
    for (const child of node.children ?? []) visit(child, here);
  };
  visit(root, false);
  return out;
}

/** The fonts Chromium drew each text element's characters with, other than the face. */
async function fallbacks(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("DOM.enable");
  await cdp.send("CSS.enable");
  const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
  const found = [];
  let glyphs = 0;
  const elements = textElements(root);
  for (const { id, what, gaps } of elements) {
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId: id });
    for (const f of fonts) {
      if (f.familyName === FACE && f.isCustomFont) glyphs += f.glyphCount;
      else if (!gaps) found.push(`${what}: ${f.familyName} (${f.glyphCount} glyphs)`);
    }
  }
  await cdp.detach();
  return { found, glyphs, elements: elements.length };
}

// Chapter 1 open with its seven verses shown (with their tajweed marks when on) and the shipped
// face loaded; closed again when it does not get there.
async function openChapterOne(tajweed) {
  const s = await openReader("/surah/1", fixtures(tajweed));
  try {
    const { page } = s;
    await verseBlocks(page).nth(6).waitFor();
    if (tajweed) await page.locator("[data-verse-text] tajweed").first().waitFor();
    await page.evaluate(async (face) => {
      await document.fonts.load(`30px "${face}"`, "\u0671");
      await document.fonts.ready;
    }, FACE);
  } catch (e) {
    await s.close();
    throw e;
  }
  return s;
}

describe("the verse text's face", () => {
  for (const tajweed of [false, true]) {
    it(`chapter 1 with tajweed ${tajweed ? "on" : "off"}: every character in the shipped face`, T, async () => {
      const s = await openChapterOne(tajweed);
      try {
        const { page } = s;
        const { found, glyphs, elements } = await fallbacks(page);
        assert.deepEqual(found, []);
        // 7 verses: their words, numbers and ornaments (at least one glyph per letter of 1:1 alone).
        assert.ok(elements >= 7 * 3, `only ${elements} text elements`);
        assert.ok(glyphs > 100, `only ${glyphs} glyphs in the face`);
        assert.deepEqual(pageErrors(s), []);
      } finally {
        await s.close();
      }
    });
  }
});

describe("the verse-end ornament", () => {
  for (const tajweed of [false, true]) {
    it(`stays on the line of its verse's last word, tajweed ${tajweed ? "on" : "off"}, at four window widths`, T, async () => {
      const s = await openChapterOne(tajweed);
      try {
        const { page } = s;
        // 1280 is the window's start width: there, 1:7 wrapped just before its ornament
        for (const width of [1280, 1000, 800, 640]) {
          await page.setViewportSize({ width, height: 800 });
          const apart = await page.evaluate(() =>
            [...document.querySelectorAll("[data-verse-text]")]
              .filter((text) => {
                const words = text.querySelectorAll(":scope > [data-word-position]:not(:has(> span.end))");
                const word = words[words.length - 1].getBoundingClientRect();
                const end = text.querySelector("span.end").getBoundingClientRect();
                return Math.abs((end.top + end.bottom) / 2 - (word.top + word.bottom) / 2) > word.height / 2;
              })
              .map((text) => text.dataset.verseText),
          );
          assert.deepEqual(apart, [], `at ${width} px`);
        }
        assert.deepEqual(pageErrors(s), []);
      } finally {
        await s.close();
      }
    });
  }
});
