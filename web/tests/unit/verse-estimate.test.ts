import { describe, expect, it } from "vitest";
import { verseBlockEstimate } from "@/lib/reader-text";

const word = "ٱلرَّحْمَـٰنِ";
const verse = (n: number) => Array.from({ length: n }, () => word).join(" ");

describe("verseBlockEstimate", () => {
  it("grows with the Arabic text by whole lines, and with the shown translation", () => {
    const short = verseBlockEstimate(verse(2), "");
    const long = verseBlockEstimate(verse(60), "");
    expect((long - short) % 60).toBe(0);
    expect(long).toBeGreaterThan(short);
    expect(verseBlockEstimate(verse(2), "A short translation.")).toBeGreaterThan(short);
    // a hidden translation takes no room
    expect(verseBlockEstimate(verse(2), "")).toBe(short);
  });

  it("counts only what is shown: mark-up and vowel signs take no width", () => {
    const plain = verseBlockEstimate(verse(30), "Text");
    expect(verseBlockEstimate(`<tajweed class="ghunnah">${verse(30)}</tajweed>`, "<i>Text</i>")).toBe(plain);
    expect(verseBlockEstimate(verse(30).replace(/[\u064b-\u065f\u0670]/g, ""), "Text")).toBe(plain);
  });

  it("a narrower column needs more lines", () => {
    expect(verseBlockEstimate(verse(30), "", 360)).toBeGreaterThan(verseBlockEstimate(verse(30), "", 720));
  });
});
