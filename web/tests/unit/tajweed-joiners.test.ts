import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { buildMarkedVerseHtml } from "@/lib/reader-text";
import { copiedText, joinAcrossTajweed, joinTajweedHtml } from "@/lib/tajweed-joiners";

// "+" stands for U+200D in the expected mark-up (no "+" occurs in the Arabic texts).
const shown = (html: string) => html.replace(/\u200d/g, "+");

function joined(html: string): string {
  const t = document.createElement("template");
  t.innerHTML = html;
  joinAcrossTajweed(t.content);
  const d = document.createElement("div");
  d.appendChild(t.content);
  return shown(d.innerHTML);
}

const T = (cls: string, text: string) => `<tajweed class="${cls}">${text}</tajweed>`;

describe("joiners at tajweed edges", () => {
  it.each([
    [
      "alef wasla joins nothing after it; lam to ra, ha to ya, ya to mim join (1:1, fourth word)",
      `${T("ham_wasl", "ٱ")}${T("laam_shamsiyah", "ل")}رَّح${T("madda_permissible", "ِي")}مِ`,
      `${T("ham_wasl", "ٱ")}${T("laam_shamsiyah", "ل+")}+رَّح+${T("madda_permissible", "+ِي+")}+مِ`,
    ],
    ["a tatweel joins on both sides", `رَّحْمَ${T("madda_normal", "ـٰ")}نِ`, `رَّحْمَ+${T("madda_normal", "+ـٰ+")}+نِ`],
    ["an edge after a right-joining letter gets none", `${T("ham_wasl", "ٱ")}هْدِنَا`, `${T("ham_wasl", "ٱ")}هْدِنَا`],
    ["an element at a word's start gets none before it", `بِسْمِ ${T("ham_wasl", "ٱ")}للَّهِ`, `بِسْمِ ${T("ham_wasl", "ٱ")}للَّهِ`],
    ["an element at a word's end gets none after it", `مِ${T("ghunnah", "نّ")} بِ`, `مِ+${T("ghunnah", "+نّ")} بِ`],
    [
      "marks at the edge are passed over (1:7, last word: dad to alef joins, alef to lam does not)",
      `ضّ${T("madda_necessary", "َا")}ٓلّ`,
      `ضّ+${T("madda_necessary", "+َا")}ٓلّ`,
    ],
    [
      "an element over two words joins at both of its ends (2:2)",
      `هُ${T("idgham_wo_ghunnah", "دًى ل")}ِّلْمُتَّق`,
      `هُ+${T("idgham_wo_ghunnah", "+دًى ل+")}+ِّلْمُتَّق`,
    ],
    ["hamza joins nothing", `${T("qalaqah", "ء")}بِ`, `${T("qalaqah", "ء")}بِ`],
    ["edges of other elements are left alone", `نَ<span class="end">١</span>`, `نَ<span class="end">١</span>`],
    ["joiners already there are not doubled", `ب\u200d${T("x", "\u200dب")}`, `ب+${T("x", "+ب")}`],
    ["Latin text is left alone", `a${T("x", "b")}c`, `a${T("x", "b")}c`],
  ])("%s", (_name, input, output) => {
    expect(joined(input)).toBe(output);
  });

  it("joins a search hit's tajweed mark-up given as text", () => {
    const hit = `${T("ham_wasl", "ٱ")}${T("laam_shamsiyah", "ل")}رَّح${T("madda_permissible", "ِي")}مِ <span class="end">١</span>`;
    expect(shown(joinTajweedHtml(hit))).toBe(joined(hit));
    expect(joinTajweedHtml("بِسْمِ")).toBe("بِسْمِ");
  });
});

describe("the verse HTML with joiners", () => {
  const chapter = JSON.parse(readFileSync("tests/recorded/chapter-1.json", "utf8")) as {
    verses: { verse_key: string; arabic: string }[];
    tajweed: { verse_key: string; text_uthmani_tajweed: string }[];
  };

  it("keeps every word's position, title and letters (chapter 1, as the service sends it)", () => {
    for (const { verse_key, text_uthmani_tajweed } of chapter.tajweed) {
      const d = document.createElement("div");
      d.innerHTML = buildMarkedVerseHtml(text_uthmani_tajweed, verse_key);
      const words = [...d.querySelectorAll("span[data-word-position]")];
      const plain = text_uthmani_tajweed.replace(/<[^>]*>/g, "").split(" ");
      expect(words.map((w) => w.getAttribute("title"))).toEqual(plain.map((_, i) => `${verse_key}:${i + 1}`));
      expect(words.map((w) => w.textContent!.replace(/\u200d/g, ""))).toEqual(plain);
    }
  });

  it("puts the joiners into 1:1's coloured words only", () => {
    const d = document.createElement("div");
    d.innerHTML = buildMarkedVerseHtml(chapter.tajweed[0].text_uthmani_tajweed, "1:1");
    const words = [...d.querySelectorAll("span[data-word-position]")].map((w) => shown(w.textContent!));
    expect(words).toEqual(["بِسْمِ", "ٱللَّهِ", "ٱل++رَّحْمَ++ـٰ++نِ", "ٱل++رَّح++ِي++مِ", "١"]);
  });
});

describe("copying verse text", () => {
  function select(html: string, from: string, to = from): Selection {
    document.body.innerHTML = html;
    const range = document.createRange();
    range.setStartBefore(document.querySelector(from)!);
    range.setEndAfter(document.querySelector(to)!);
    const s = document.getSelection()!;
    s.removeAllRanges();
    s.addRange(range);
    return s;
  }
  const verse =
    '<p id="v"><span data-verse-text="1:1"><span>ٱل\u200d<tajweed>\u200dرَّح</tajweed></span> <span class="end">١</span></span></p>';

  it.each([
    ["a verse gives its letters without the joiners", verse, "#v", "#v", "ٱلرَّح ١"],
    ["a verse and the translation below it", `${verse}<p id="t">In the Name</p>`, "#v", "#t", "ٱلرَّح ١In the Name"],
    ["a translation's own joiners keep every joiner", `${verse}<p id="t">क्\u200dष</p>`, "#v", "#t", null],
    ["text without joiners is left to the browser", '<p id="t">In the Name</p>', "#t", "#t", null],
  ])("%s", (_name, html, from, to, expected) => {
    expect(copiedText(select(html, from, to))).toBe(expected);
  });

  it("a collapsed selection is left to the browser", () => {
    const s = select(verse, "#v");
    s.collapseToStart();
    expect(copiedText(s)).toBeNull();
  });
});
