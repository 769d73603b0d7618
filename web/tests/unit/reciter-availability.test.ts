import { describe, expect, it } from "vitest";
import { ReciterAvailability, isChapterRecorded } from "@/lib/reciter-availability";

describe("ReciterAvailability", () => {
  it.each([
    { id: 7003, count: 91 },
    { id: 7010, count: 65 },
  ])("reciter $id recorded $count chapters, all within 1..114 and ascending", ({ id, count }) => {
    const chapters = ReciterAvailability[id];
    expect(chapters).toHaveLength(count);
    expect(chapters.every((n, i) => n >= 1 && n <= 114 && (i === 0 || n > chapters[i - 1]))).toBe(true);
  });

  it("has rows for the two incomplete reciters only", () => {
    expect(Object.keys(ReciterAvailability).map(Number).sort()).toEqual([7003, 7010]);
  });
});

describe("isChapterRecorded", () => {
  it.each([
    [7003, 1, true],
    [7003, 2, false],
    [7003, 66, false],
    [7003, 67, true],
    [7003, 114, true],
    [7010, 1, true],
    [7010, 3, false],
    [7010, 112, true],
    [7010, 113, false],
    [7010, 114, false],
    [7001, 2, true],
    [7, 114, true],
    [7003, 0, false],
    [7003, 115, false],
  ])("reciter %i chapter %i: %s", (reciter, chapter, expected) => {
    expect(isChapterRecorded(reciter, chapter)).toBe(expected);
  });
});
