import { describe, expect, it } from "vitest";
import {
  buildMarkedVerseHtml,
  buildVerseHtml,
  cleanTranslation,
  toArabicDigits,
  verseEntranceDelay,
  wordAudioUrl,
} from "@/lib/reader-text";
import { retryDelay } from "@/app/(site)/surah/[id]/scroll-verse";

describe("reader text", () => {
  it("writes Arabic-Indic digits and keeps other characters", () => {
    expect(toArabicDigits("2:255")).toBe("٢:٢٥٥");
    expect(toArabicDigits("a9")).toBe("a٩");
  });

  it.each([
    ["footnote sup", 'Allah<sup foot_note="1">1</sup>,', "Allah,"],
    ["bracketed number", "Merciful[2]", "Merciful"],
    ["digits glued to a word", "Lord3 of", "Lord of"],
    ["number after a space", "worlds 12", "worlds"],
    ["other mark-up stays", "<i>the</i> day", "<i>the</i> day"],
  ])("cleans translations: %s", (_n, input, output) => {
    expect(cleanTranslation(input)).toBe(output);
  });

  it.each([
    ["wbw/001_001_001.mp3", "https://verses.quran.com/wbw/001_001_001.mp3"],
    ["//cdn.example/x.mp3", "https://cdn.example/x.mp3"],
    ["https://cdn.example/y.mp3", "https://cdn.example/y.mp3"],
    ["http://cdn.example/y.mp3", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["", null],
  ])("word address %s", (input, output) => {
    expect(wordAudioUrl(input)).toBe(output);
  });

  it("caps the entrance delay at 1 s", () => {
    expect([0, 10, 25, 285].map(verseEntranceDelay)).toEqual([0, 0.4, 1, 1]);
  });

  it("groups words at white space; elements with inner spaces stay one word; 2:255's third word", () => {
    const html = buildVerseHtml('ٱللَّهُ لَآ <tajweed class="x">إِلَـٰهَ إِلَّا</tajweed> هُوَ', "2:255");
    const d = document.createElement("div");
    d.innerHTML = html;
    const words = [...d.querySelectorAll<HTMLElement>(":scope > span[data-word-position]")];
    expect(words.map((w) => w.getAttribute("data-word-position"))).toEqual(["1", "2", "3", "4"]);
    expect(words[2].title).toBe("2:255:3");
    expect(words[2].querySelector("tajweed")?.textContent).toBe("إِلَـٰهَ إِلَّا");
    expect(d.lastElementChild?.outerHTML).toBe('<span class="end-join"> <span class="end">٢٥٥</span></span>');
  });

  it("a key without a colon gives an empty marker", () => {
    const d = document.createElement("div");
    d.innerHTML = buildVerseHtml("كلمة", "7");
    expect(d.querySelector("span.end")?.textContent).toBe("");
  });

  it("retries 49 times at once, 50 times at 16 ms, 101 times at 50 ms, then stops", () => {
    const delays = Array.from({ length: 201 }, (_, i) => retryDelay(i));
    expect(delays.filter((d) => d === 0)).toHaveLength(49);
    expect(delays.filter((d) => d === 16)).toHaveLength(50);
    expect(delays.filter((d) => d === 50)).toHaveLength(101);
    expect(delays[200]).toBeNull();
  });
});

describe("plain verse text", () => {
  it.each([
    ["words", "بِسْمِ ٱللَّهِ ٱلرَّحْمَـٰنِ", "1:1"],
    ["runs of spaces, leading and trailing", "  a\t b  ", "2:255"],
    ["a greater-than sign and a no-break space", "x > y\u00a0z", "3:7"],
    ["no colon in the key", "one two", "7"],
    ["empty", "", "1:2"],
  ])("is built as the parsing form builds it: %s", (_n, text, key) => {
    expect(buildVerseHtml(text, key)).toBe(buildMarkedVerseHtml(text, key));
  });
});

describe("the verse-end marker's join", () => {
  it.each([
    ["plain text", "كلمة أخرى", 2, 0],
    ["mark-up, the marker added", 'كلمة <tajweed class="ghunnah">أخرى</tajweed>', 2, 0],
    ["the service's own marker, a word of its own", 'كلمة أخرى <span class="end">٧</span>', 2, 1],
  ])("%s: the marker and the space before it in an end-join box, the words as they were", (_n, text, words, inJoin) => {
    const d = document.createElement("div");
    d.innerHTML = buildVerseHtml(text, "1:1");
    const join = d.lastElementChild!;
    expect(join.className).toBe("end-join");
    expect(join.firstChild?.nodeValue).toBe(" ");
    expect(join.querySelector("span.end")?.textContent).toBe("١");
    expect(join.querySelectorAll("[data-word-position]")).toHaveLength(inJoin);
    expect(d.querySelectorAll(":scope > span[data-word-position]")).toHaveLength(words);
    expect(d.textContent).toBe("كلمة أخرى ١");
  });

  it("a marker glued to its word or standing first gets no join", () => {
    for (const text of ['كلمة<span class="end">٧</span>', '<span class="end">٧</span> كلمة']) {
      const d = document.createElement("div");
      d.innerHTML = buildVerseHtml(text, "1:1");
      expect(d.querySelector(".end-join")).toBeNull();
    }
  });
});
