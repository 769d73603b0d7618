// What the recitation player does next: pure decisions over the queue, the chapter, shuffle
// and the reciter, carried out by the reader page.
import type { QueueItem } from "./queue";
import { isChapterRecorded } from "./reciter-availability";

export const LAST_CHAPTER = 114;

export type PlayerStep =
  { kind: "queue"; item: QueueItem } | { kind: "chapter"; chapter: number } | { kind: "close" } | { kind: "none" };

function activeIndex(queue: readonly QueueItem[]): number {
  return queue.findIndex((q) => q.active === true);
}

function queueForward(queue: readonly QueueItem[]): PlayerStep | null {
  if (queue.length === 0) return null;
  const i = activeIndex(queue);
  if (i < queue.length - 1) return { kind: "queue", item: queue[i + 1] };
  return { kind: "queue", item: queue[0] };
}

function nextInOrder(chapter: number): PlayerStep {
  const c = chapter + 1;
  return c > LAST_CHAPTER ? { kind: "close" } : { kind: "chapter", chapter: c };
}

/** The bar's "Next": along the queue from its active item, else the following chapter. */
export function nextStep(queue: readonly QueueItem[], chapter: number): PlayerStep {
  return queueForward(queue) ?? nextInOrder(chapter);
}

/**
 * A shuffled chapter: drawn until it differs from the current one and the reciter recorded it,
 * or 114 draws were made (the last draw is kept).
 */
export function shuffledChapter(current: number, reciterId: number, random: () => number = Math.random): number {
  let c = current;
  for (let draws = 0; draws < LAST_CHAPTER; draws++) {
    c = Math.min(LAST_CHAPTER, Math.floor(random() * LAST_CHAPTER) + 1);
    if (c !== current && isChapterRecorded(reciterId, c)) break;
  }
  return c;
}

/** What follows the end of a recording: the queue, then shuffle, then the following chapter. */
export function stepAfterEnd(
  queue: readonly QueueItem[],
  chapter: number,
  shuffle: boolean,
  reciterId: number,
  random: () => number = Math.random,
): PlayerStep {
  const fromQueue = queueForward(queue);
  if (fromQueue) return fromQueue;
  if (shuffle) return { kind: "chapter", chapter: shuffledChapter(chapter, reciterId, random) };
  return nextInOrder(chapter);
}

/** The bar's "Previous": back along the queue, else the chapter before; nothing before the first. */
export function previousStep(queue: readonly QueueItem[], chapter: number): PlayerStep {
  if (queue.length > 0) {
    const i = activeIndex(queue);
    return i > 0 ? { kind: "queue", item: queue[i - 1] } : { kind: "none" };
  }
  const c = chapter - 1;
  return c >= 1 ? { kind: "chapter", chapter: c } : { kind: "none" };
}

/** Minutes, ":", seconds of the minute in two digits; minutes neither padded nor wrapped. */
export function formatTime(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export interface Recitation {
  id: number;
  reciter_name?: string | null;
  translated_name?: { name?: string | null } | null;
  name?: string | null;
  style?: string | null;
}

export interface ReciterOption {
  id: number;
  label: string;
  available: boolean;
}

/** The reciter menu's rows, in the order of the recitations list. */
export function reciterOptions(recitations: readonly Recitation[], chapter: number): ReciterOption[] {
  return recitations.map((r) => {
    let label = r.reciter_name || r.translated_name?.name || `Reciter ${r.id}`;
    if (r.style) label = `${label} - ${r.style}`;
    return { id: r.id, label, available: isChapterRecorded(r.id, chapter) };
  });
}
