import { describe, expect, it } from "vitest";
import { formatTime, nextStep, previousStep, reciterOptions, shuffledChapter, stepAfterEnd } from "@/lib/player-logic";
import type { QueueItem } from "@/lib/queue";
import { isChapterRecorded } from "@/lib/reciter-availability";

const item = (id: number, active = false): QueueItem => ({ id, title: `c${id}`, artists: "Surah", key: `${id}-k`, active });

describe("player decisions", () => {
  it.each([
    ["next, empty queue", nextStep([], 5), { kind: "chapter", chapter: 6 }],
    ["next on 114, empty queue, closes", nextStep([], 114), { kind: "close" }],
    ["next, no active item, opens the first", nextStep([item(9), item(10)], 5), { kind: "queue", item: item(9) }],
    ["next from the middle", nextStep([item(9, true), item(10)], 9), { kind: "queue", item: item(10) }],
    ["next from the last wraps", nextStep([item(9), item(10, true)], 10), { kind: "queue", item: item(9) }],
    ["previous on 1, empty queue, nothing", previousStep([], 1), { kind: "none" }],
    ["previous, empty queue", previousStep([], 5), { kind: "chapter", chapter: 4 }],
    ["previous on the first item, nothing", previousStep([item(9, true), item(10)], 9), { kind: "none" }],
    ["previous with no active item, nothing", previousStep([item(9), item(10)], 3), { kind: "none" }],
    ["previous from the second", previousStep([item(9), item(10, true)], 10), { kind: "queue", item: item(9) }],
    ["end of 114, no queue, no shuffle, closes", stepAfterEnd([], 114, false, 7), { kind: "close" }],
    ["end with a queue ignores shuffle", stepAfterEnd([item(9)], 3, true, 7), { kind: "queue", item: item(9) }],
  ])("%s", (_n, got, want) => {
    expect(got).toEqual(want);
  });

  it("shuffle with 7010 draws only its recorded chapters and never the current one", () => {
    let seed = 1;
    const random = () => {
      seed = (seed * 16807) % 2147483647;
      return (seed - 1) / 2147483646;
    };
    for (let i = 0; i < 500; i++) {
      const c = shuffledChapter(1, 7010, random);
      expect(c).not.toBe(1);
      expect(isChapterRecorded(7010, c)).toBe(true);
    }
  });

  it("shuffle keeps the last draw after 114 failed draws", () => {
    let draws = 0;
    expect(shuffledChapter(5, 7, () => (draws++, 4 / 114))).toBe(5);
    expect(draws).toBe(114);
  });

  it("formats times without wrapping minutes", () => {
    expect([0, 75.9, 3725, Number.NaN].map(formatTime)).toEqual(["0:00", "1:15", "62:05", "0:00"]);
  });

  it("labels reciters by name, translated name or id, with the style", () => {
    const opts = reciterOptions(
      [{ id: 7003, reciter_name: "A" }, { id: 5, reciter_name: null, translated_name: { name: "B" }, style: "Mujawwad" }, { id: 6 }],
      2,
    );
    expect(opts).toEqual([
      { id: 7003, label: "A", available: false },
      { id: 5, label: "B - Mujawwad", available: true },
      { id: 6, label: "Reciter 6", available: true },
    ]);
  });
});
