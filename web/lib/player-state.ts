// The recitation player's state, the actions it takes and the effects it asks for: the
// vocabulary of the reducer in player-machine.ts, and the pure rules the page reads from it.
import type { QueueItem } from "./queue";

/** Reciters with an id from 7000 up are stored whole before they first play. */
export const STORED_RECITERS_FROM = 7000;
export const START_VOLUME = 0.8;

export interface Track {
  title: string;
  artists: string;
}

export interface ChapterNames {
  name_simple: string;
  translated_name?: { name?: string | null } | null;
}

/**
 * idle: nothing loaded. resolving: a start looks up the chapter's stored file. fetching: a start
 * waits for a download or a stream address ("Loading..."). starting: the source is set and waits
 * for its metadata before it plays. playing, paused: a track is loaded. closed: the user closed
 * the player; start on arrival waits for a start by hand.
 */
export type Phase = "idle" | "resolving" | "fetching" | "starting" | "playing" | "paused" | "closed";

export type Origin = "hand" | "arrival";

export type Source = { kind: "local"; path: string } | { kind: "remote"; url: string; retried: boolean };

export interface PlayerState {
  chapter: number;
  phase: Phase;
  /** The reciter in effect. */
  reciter: number;
  track: Track | null;
  names: ChapterNames | null;
  /** Whether the page's audio element exists (it comes with the verse list). */
  element: boolean;
  /** The start under way or last made: its ticket, reciter and origin; its source once known. */
  start: { ticket: number; reciter: number; origin: Origin; source: Source | null } | null;
  /** Whether the element's end still runs the end action of the current source. */
  endArmed: boolean;
  /** The last ticket handed out; answers for an older one are dropped. */
  ticket: number;
  prefetched: { reciter: number; path: string } | null;
  prefetchTicket: number;
  /**
   * Start on arrival: asked by the route; blocked after a failed arrival start and when the
   * verses failed (no element comes); off while leaving.
   */
  arrival: { wanted: boolean; blocked: boolean; leaving: boolean };
  shuffle: boolean;
  volume: number;
  muted: boolean;
  repeat: boolean;
  /** The stall watchdog's restart is under way: its pause is no user's, and its play comes back. */
  restarting: boolean;
  /** The queue as the page last saw it, for its marks; null until the first. */
  queue: readonly QueueItem[] | null;
}

export type PlayerAction =
  | { type: "opened" }
  | { type: "arrival-wanted" }
  | { type: "element"; present: boolean }
  /** The page's verses could not be read: its audio element will not come. */
  | { type: "verses-failed" }
  | { type: "details"; names: ChapterNames | null }
  | { type: "play-pressed" }
  | { type: "path-resolved"; ticket: number; path: string | null }
  | { type: "path-failed"; ticket: number }
  | { type: "source-resolved"; ticket: number; source: Source }
  | { type: "source-failed"; ticket: number; lead: string; error: unknown }
  | { type: "play-failed"; ticket: number; error: unknown; loadFailed: boolean }
  | { type: "resume-failed"; ticket: number; error: unknown }
  | { type: "element-played" }
  | { type: "element-paused" }
  /** The stall watchdog gives up nudging and restarts the element. */
  | { type: "stall-restart" }
  | { type: "restart-failed" }
  | { type: "ended"; queue: readonly QueueItem[]; random?: () => number }
  | { type: "next"; queue: readonly QueueItem[] }
  | { type: "previous"; queue: readonly QueueItem[] }
  | { type: "queue-item"; item: QueueItem }
  | { type: "reciter-changed"; reciter: number }
  | { type: "reciter-settled"; reciter: number }
  | { type: "prefetched"; ticket: number; path: string | null }
  | { type: "closed" }
  | { type: "left" }
  /** The page's effects run again after a "left" (a development double mount). */
  | { type: "returned" }
  | { type: "set-volume"; volume: number }
  | { type: "toggle-mute" }
  | { type: "toggle-repeat" }
  | { type: "seek"; time: number }
  | { type: "set-shuffle"; on: boolean }
  /** The queue as it stands: when the page opens and whenever it changes. */
  | { type: "queue"; queue: readonly QueueItem[] };

export type PlayerEffect =
  | { type: "resolve-path"; ticket: number; chapter: number; reciter: number }
  | { type: "prefetch-path"; ticket: number; chapter: number; reciter: number }
  /** A download into the audio cache (stored) or the stream address (forgotten first on a retry). */
  | { type: "fetch-source"; ticket: number; chapter: number; reciter: number; stored: boolean; retry: boolean }
  | { type: "forget-stream"; chapter: number; reciter: number }
  | { type: "play-source"; ticket: number; source: Source }
  | { type: "resume"; ticket: number }
  | { type: "pause" }
  /** A pause and a play a moment later; a later start, pause or emptying drops the play. */
  | { type: "restart" }
  | { type: "empty" }
  | { type: "seek"; time: number }
  | { type: "navigate"; chapter: number }
  | { type: "mark"; key: string | null }
  | { type: "save-reciter"; reciter: number }
  | { type: "store-shuffle"; on: boolean }
  | { type: "report"; lead: string; error: unknown };

export interface Transition {
  state: PlayerState;
  effects: PlayerEffect[];
}

export function initialPlayerState(
  chapter: number,
  reciter: number,
  { shuffle = false, playOnArrival = false }: { shuffle?: boolean; playOnArrival?: boolean } = {},
): PlayerState {
  return {
    chapter,
    phase: "idle",
    reciter,
    track: null,
    names: null,
    element: false,
    start: null,
    endArmed: false,
    ticket: 0,
    prefetched: null,
    prefetchTicket: 0,
    arrival: { wanted: playOnArrival, blocked: false, leaving: false },
    shuffle,
    volume: START_VOLUME,
    muted: false,
    repeat: false,
    restarting: false,
    queue: null,
  };
}

/** The play buttons show pause: a source is set and starting or playing. */
export const isPlaying = (s: PlayerState) => s.phase === "starting" || s.phase === "playing";
/** A start waits for its path, download or address. */
export const isPending = (s: PlayerState) => s.phase === "resolving" || s.phase === "fetching";
/** The bar shows "Loading...": the start waits for a source that is not on disk. */
export const isLoading = (s: PlayerState) => s.phase === "fetching";
/** The bar is shown while a track is loaded or a start is loading. */
export const barShown = (s: PlayerState) => s.track !== null || isLoading(s);

export function trackTitle(chapter: number, names: ChapterNames | null): Track {
  return {
    title: `${chapter}. ${names?.name_simple ?? "Quran"}`,
    artists: names?.translated_name?.name || "Recitation",
  };
}

/**
 * The queue mark for the chapter's page: the key to mark active, null to clear the mark, or
 * undefined to leave the queue alone. An active item of the chapter keeps its mark, so a step
 * to a second item of the same chapter holds. When the page opens, the chapter's first item is
 * marked, else a mark of another chapter is cleared; while a track is loaded, the chapter's
 * first item is marked.
 */
export function queueMark(
  queue: readonly QueueItem[],
  chapter: number,
  when: "opened" | "track",
): string | null | undefined {
  const active = queue.find((q) => q.active === true);
  if (active && Number(active.id) === chapter) return undefined;
  const item = queue.find((q) => Number(q.id) === chapter);
  if (item) return item.key;
  return when === "opened" && active ? null : undefined;
}
