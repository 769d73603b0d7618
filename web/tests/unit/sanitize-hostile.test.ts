import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { buildVerseHtml, cleanTranslation } from "@/lib/reader-text";
import { SERVICE_ATTRS, SERVICE_TAGS, TAJWEED_CLASSES, sanitizeServiceHtml, serviceText } from "@/lib/sanitize";

// Hostile service mark-up and what of it may survive.
const HOSTILE: [string, string, string][] = [
  ["a fixed link over the window", '<a style="position:fixed;inset:0;z-index:99999" href="https://evil.example/">كلمة</a>', "كلمة"],
  ["a fixed layer by the page's own utility classes", '<span class="fixed inset-0 z-50 bg-background">كلمة</span>', "<span>كلمة</span>"],
  [
    "a style attribute on a tajweed element",
    '<tajweed class="ghunnah" style="position:fixed;inset:0">نّ</tajweed>',
    '<tajweed class="ghunnah">نّ</tajweed>',
  ],
  ["a utility class beside a tajweed rule", '<tajweed class="ghunnah fixed inset-0">نّ</tajweed>', '<tajweed class="ghunnah">نّ</tajweed>'],
  ["an outside image", 'a<img src="https://evil.example/x.png">b', "ab"],
  ["an outside image set", 'a<img srcset="https://evil.example/x.png 1x">b', "ab"],
  ["a picture source", 'a<picture><source srcset="https://evil.example/x.png"></picture>b', "ab"],
  ["audio that starts itself", 'a<audio autoplay src="https://evil.example/a.mp3"></audio>b', "ab"],
  ["video that starts itself", 'a<video autoplay><source src="https://evil.example/v.mp4"></video>b', "ab"],
  ["an id taking a verse's place", '<span id="1:5">كلمة</span>', "<span>كلمة</span>"],
  ["a name", '<b name="location">كلمة</b>', "<b>كلمة</b>"],
  ["data attributes", '<span data-word-position="9" title="1:1:9">كلمة</span>', "<span>كلمة</span>"],
  ["aria attributes", '<span aria-hidden="true" role="dialog">كلمة</span>', "<span>كلمة</span>"],
  ["a class on a footnote", '<sup foot_note="77" class="fixed">1</sup>', '<sup foot_note="77">1</sup>'],
  ["a script element", "<script>window.__pwned=2</script>ٱللَّهِ", "ٱللَّهِ"],
  ["an image handler", '<img src="x" onerror="window.__pwned=1">', ""],
  ["a script address", '<a href="javascript:window.__pwned=3">رَبِّ</a>', "رَبِّ"],
  ["a frame with a document", '<iframe srcdoc="<script>parent.__pwned=4</script>"></iframe>كلمة', "كلمة"],
  ["a meta refresh", '<meta http-equiv="refresh" content="0;url=/home">كلمة', "كلمة"],
  ["a style sheet", "كلمة<style>body{display:none}</style>", "كلمة"],
  ["an outside style sheet", '<link rel="stylesheet" href="https://evil.example/s.css">كلمة', "كلمة"],
  ["a form, its content kept", '<form action="https://evil.example/"><input name="q"><b>x</b></form>', "<b>x</b>"],
  ["an svg with a handler", '<svg onload="window.__pwned=5"><circle r="9"></circle></svg>كلمة', "كلمة"],
  ["a handler on an allowed element", '<span class="end" onclick="x()">1</span>', '<span class="end">1</span>'],
];

/** Every element and attribute of a built verse: the service's, or the page's own word spans. */
function foreignParts(html: string): string[] {
  const t = document.createElement("template");
  t.innerHTML = html;
  const found: string[] = [];
  for (const el of t.content.querySelectorAll("*")) {
    const tag = el.tagName.toLowerCase();
    if (!SERVICE_TAGS.includes(tag)) found.push(tag);
    const pageWord = tag === "span" && el.hasAttribute("data-word-position");
    for (const a of el.getAttributeNames()) {
      if (SERVICE_ATTRS.includes(a)) continue;
      if (pageWord && (a === "data-word-position" || a === "title")) continue;
      found.push(`${tag}[${a}]`);
    }
  }
  return found;
}

describe("service mark-up by allow-list", () => {
  it.each(HOSTILE)("%s", (_n, input, output) => {
    expect(sanitizeServiceHtml(input)).toBe(output);
  });

  // The same payloads as the plain text or the tajweed text of a verse, and as a translation.
  it.each(HOSTILE)("as verse text: %s", (_n, input, output) => {
    const built = buildVerseHtml(input, "1:1");
    expect(foreignParts(built)).toEqual([]);
    if (output !== "") expect(built).toContain('data-word-position="1"');
    expect(built).toMatch(/<span class="end">١<\/span>(<\/span>)?$/);
  });

  it.each(HOSTILE)("as a translation: %s", (_n, input) => {
    expect(foreignParts(sanitizeServiceHtml(cleanTranslation(input)))).toEqual([]);
  });

  it("keeps the page's word spans and titles, built from the cleaned text", () => {
    const t = document.createElement("template");
    t.innerHTML = buildVerseHtml('<tajweed class="ghunnah" id="1:5">نّ</tajweed> <span class="end">9</span>', "1:5");
    const words = [...t.content.querySelectorAll("span[data-word-position]")];
    expect(words.map((w) => [w.getAttribute("data-word-position"), w.getAttribute("title")])).toEqual([
      ["1", "1:5:1"],
      ["2", "1:5:2"],
    ]);
    const rule = t.content.querySelector("tajweed");
    expect([rule?.getAttributeNames(), rule?.className]).toEqual([["class"], "ghunnah"]);
    expect(t.content.querySelector("[id]")).toBeNull();
    expect(words[1].querySelector("span.end")?.textContent).toBe("٥");
  });

  it("the style sheet colours no tajweed rule the sanitiser drops", () => {
    const css = readFileSync(resolve(__dirname, "../../app/globals.css"), "utf8");
    const styled = [...css.matchAll(/tajweed\.([a-z_]+)/g)].map((m) => m[1]);
    expect(styled.length).toBeGreaterThan(0);
    expect(styled.filter((c) => !TAJWEED_CLASSES.has(c))).toEqual([]);
  });
});

describe("serviceText", () => {
  it.each([
    ["tags removed, text kept", "In the <b>Name</b> of <i>Allah</i>", "In the Name of Allah"],
    ["script content dropped", "before<script>window.__pwned=2</script>after", "beforeafter"],
    ["style content dropped", "before<style>body{display:none}</style>after", "beforeafter"],
    ["entities read as text", "a &amp; b &lt;c&gt;", "a & b <c>"],
    ["footnote numbers stay text", 'word<sup foot_note="1">1</sup>', "word1"],
    ["plain text unchanged", "In the Name of Allah, 2 > 1", "In the Name of Allah, 2 > 1"],
  ])("%s", (_n, input, output) => {
    expect(serviceText(input)).toBe(output);
  });
});
