// Chapters recorded by the built-in reciters whose recordings are incomplete. A reciter
// without a row has all 114 chapters.

const NOT_RECORDED: Readonly<Record<number, readonly number[]>> = {
  7003: [2, 3, 4, 5, 7, 9, 10, 11, 16, 23, 24, 26, 27, 28, 46, 48, 58, 59, 60, 62, 64, 65, 66],
  7010: [
    3, 4, 5, 6, 7, 8, 9, 44, 49, 55, 58, 59, 60, 61, 62, 63, 64, 65, 66, 68, 69, 70, 72, 74, 75, 83, 84, 85, 87, 88, 92,
    94, 96, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 113, 114,
  ],
};

function recordedChapters(missing: readonly number[]): readonly number[] {
  const gone = new Set(missing);
  return Array.from({ length: 114 }, (_, i) => i + 1).filter((n) => !gone.has(n));
}

/** Reciter id to the chapters it recorded, for the reciters whose recordings are incomplete. */
export const ReciterAvailability: Readonly<Record<number, readonly number[]>> = Object.freeze(
  Object.fromEntries(
    Object.entries(NOT_RECORDED).map(([id, missing]) => [Number(id), Object.freeze(recordedChapters(missing))]),
  ),
);

const RECORDED_SETS = new Map<number, Set<number>>(
  Object.entries(ReciterAvailability).map(([id, chapters]) => [Number(id), new Set(chapters)]),
);

/** True when the reciter has no row, otherwise whether the chapter is among its recorded ones. */
export function isChapterRecorded(reciterId: number, chapter: number): boolean {
  const recorded = RECORDED_SETS.get(reciterId);
  return recorded === undefined || recorded.has(chapter);
}
