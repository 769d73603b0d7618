// The recitation player of one chapter page as a state machine: a pure reducer from the state
// and an action to the next state and the effects the page's hook carries out (calls to the
// host, the audio element, navigation, queue marks, storage, console reports).
import { nextStep, previousStep, stepAfterEnd, type PlayerStep } from "./player-logic";
import type { QueueItem } from "./queue";
import { isChapterRecorded } from "./reciter-availability";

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
  /** Start on arrival: asked by the route; blocked after a failed arrival start; off while leaving. */
  arrival: { wanted: boolean; blocked: boolean; leaving: boolean };
  shuffle: boolean;
  volume: number;
  muted: boolean;
  repeat: boolean;
}

export type PlayerAction =
  | { type: "opened" }
  | { type: "arrival-wanted" }
  | { type: "element"; present: boolean }
  | { type: "details"; names: ChapterNames | null }
  | { type: "play-pressed"; reciter?: number; origin?: Origin }
  | { type: "path-resolved"; ticket: number; path: string | null }
  | { type: "path-failed"; ticket: number }
  | { type: "source-resolved"; ticket: number; source: Source }
  | { type: "source-failed"; ticket: number; lead: string; error: unknown }
  | { type: "play-failed"; ticket: number; error: unknown; loadFailed: boolean }
  | { type: "resume-failed"; ticket: number; error: unknown }
  | { type: "element-played" }
  | { type: "element-paused" }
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
  | { type: "set-shuffle"; on: boolean };

export type PlayerEffect =
  | { type: "resolve-path"; ticket: number; chapter: number; reciter: number }
  | { type: "prefetch-path"; ticket: number; chapter: number; reciter: number }
  /** A download into the audio cache (stored) or the stream address (forgotten first on a retry). */
  | { type: "fetch-source"; ticket: number; chapter: number; reciter: number; stored: boolean; retry: boolean }
  | { type: "forget-stream"; chapter: number; reciter: number }
  | { type: "play-source"; ticket: number; source: Source }
  | { type: "resume"; ticket: number }
  | { type: "pause" }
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

// One transition under construction: the state so far and the effects in order.
class Step {
  effects: PlayerEffect[] = [];
  constructor(public s: PlayerState) {}
  set(patch: Partial<PlayerState>) {
    this.s = { ...this.s, ...patch };
  }
  emit(e: PlayerEffect) {
    this.effects.push(e);
  }
}

const current = (s: PlayerState, ticket: number) => s.start !== null && s.start.ticket === ticket;

/** Ends a start that failed: nothing loaded; an arrival start waits for a start by hand. */
function fail(t: Step, lead?: string, error?: unknown) {
  if (lead) t.emit({ type: "report", lead, error });
  const arrival = t.s.start?.origin === "arrival";
  t.set({
    phase: "idle",
    track: null,
    endArmed: false,
    arrival: arrival ? { ...t.s.arrival, blocked: true } : t.s.arrival,
  });
}

function closePlayer(t: Step) {
  t.emit({ type: "empty" });
  t.set({ phase: "closed", track: null, start: null, endArmed: false });
}

function togglePlayback(t: Step, given: number | undefined, origin: Origin) {
  if (isPending(t.s)) return;
  const arrival = origin === "hand" ? { ...t.s.arrival, blocked: false } : t.s.arrival;
  t.set({ arrival, phase: t.s.phase === "closed" ? "idle" : t.s.phase });
  const r = given ?? t.s.reciter;
  if (!isChapterRecorded(r, t.s.chapter)) return;
  if (isPlaying(t.s) && given === undefined) {
    t.emit({ type: "pause" });
    t.set({ phase: "paused" });
    return;
  }
  if (given !== undefined && t.s.element) {
    t.emit({ type: "empty" });
    t.set({ phase: "idle", track: null, start: null, endArmed: false });
  }
  if (t.s.start?.source && !isPlaying(t.s) && t.s.track && given === undefined) {
    t.emit({ type: "resume", ticket: t.s.start.ticket });
    t.set({ phase: "playing" });
    return;
  }
  const ticket = t.s.ticket + 1;
  t.set({ ticket, start: { ticket, reciter: r, origin, source: null }, endArmed: false });
  // The prefetched path counts only for the reciter it was asked for.
  const known = r === t.s.reciter && t.s.prefetched?.reciter === r ? t.s.prefetched.path : null;
  if (known) startSource(t, { kind: "local", path: known });
  else {
    t.set({ phase: "resolving" });
    t.emit({ type: "resolve-path", ticket, chapter: t.s.chapter, reciter: r });
  }
}

/** Sets the source on the element and starts it; without an element nothing starts. */
function startSource(t: Step, source: Source) {
  const start = t.s.start;
  if (!start) return;
  if (!t.s.element) {
    t.set({ phase: "idle", start: null });
    return;
  }
  t.set({
    phase: "starting",
    track: trackTitle(t.s.chapter, t.s.names),
    start: { ...start, source },
    endArmed: true,
  });
  t.emit({ type: "play-source", ticket: start.ticket, source });
}

/** A start whose reciter is no longer in effect is dropped and taken again in the reciter now in effect. */
function superseded(t: Step): boolean {
  const start = t.s.start;
  if (!start || start.reciter === t.s.reciter) return false;
  t.set({ phase: "idle", start: null });
  togglePlayback(t, t.s.reciter, start.origin);
  return true;
}

function openQueueItem(t: Step, item: QueueItem) {
  const c = Number(item.id);
  if (!Number.isFinite(c) || c === t.s.chapter) return;
  if (item.key) t.emit({ type: "mark", key: item.key });
  navigate(t, c);
}

function navigate(t: Step, chapter: number) {
  t.emit({ type: "navigate", chapter });
  // The page is left: start on arrival waits for the next chapter's page.
  if (chapter !== t.s.chapter) t.set({ arrival: { ...t.s.arrival, leaving: true } });
}

function follow(t: Step, step: PlayerStep) {
  if (step.kind === "queue") {
    t.emit({ type: "mark", key: step.item.key });
    const c = Number(step.item.id);
    if (Number.isFinite(c) && c !== t.s.chapter) navigate(t, c);
  } else if (step.kind === "chapter") navigate(t, step.chapter);
  else if (step.kind === "close") closePlayer(t);
}

function changeReciter(t: Step, reciter: number, chosen: boolean) {
  const changed = reciter !== t.s.reciter;
  t.set({ reciter });
  if (chosen) t.emit({ type: "save-reciter", reciter });
  if (changed) {
    const ticket = t.s.prefetchTicket + 1;
    t.set({ prefetched: null, prefetchTicket: ticket });
    t.emit({ type: "prefetch-path", ticket, chapter: t.s.chapter, reciter });
  }
  if (chosen && t.s.track) togglePlayback(t, reciter, "hand");
}

function apply(t: Step, a: PlayerAction) {
  const s = t.s;
  switch (a.type) {
    case "opened": {
      const ticket = s.prefetchTicket + 1;
      t.set({ prefetched: null, prefetchTicket: ticket });
      t.emit({ type: "prefetch-path", ticket, chapter: s.chapter, reciter: s.reciter });
      return;
    }
    case "arrival-wanted":
      t.set({ arrival: { ...s.arrival, wanted: true } });
      return;
    case "element":
      if (a.present === s.element) return;
      t.set({ element: a.present });
      if (!a.present) {
        t.emit({ type: "empty" });
        if (!isPending(s)) t.set({ phase: s.phase === "closed" ? "closed" : "idle", track: null, start: null, endArmed: false });
      }
      return;
    case "details": {
      t.set({ names: a.names });
      const n = a.names;
      if (n && s.track && !s.track.title.includes(n.name_simple))
        t.set({ track: { title: `${s.chapter}. ${n.name_simple}`, artists: n.translated_name?.name || s.track.artists } });
      return;
    }
    case "play-pressed":
      togglePlayback(t, a.reciter, a.origin ?? "hand");
      return;
    case "path-resolved":
      if (!current(s, a.ticket) || s.phase !== "resolving" || superseded(t)) return;
      if (a.path) startSource(t, { kind: "local", path: a.path });
      else {
        const r = s.start!.reciter;
        t.set({ phase: "fetching" });
        t.emit({ type: "fetch-source", ticket: a.ticket, chapter: s.chapter, reciter: r, stored: r >= STORED_RECITERS_FROM, retry: false });
      }
      return;
    case "path-failed":
      if (!current(s, a.ticket) || s.phase !== "resolving" || superseded(t)) return;
      fail(t);
      return;
    case "source-resolved":
      if (!current(s, a.ticket) || (s.phase !== "fetching" && s.phase !== "starting") || superseded(t)) return;
      startSource(t, a.source);
      return;
    case "source-failed":
      if (!current(s, a.ticket) || (s.phase !== "fetching" && s.phase !== "starting" && s.phase !== "playing") || superseded(t))
        return;
      fail(t, a.lead, a.error);
      return;
    case "play-failed": {
      const src = s.start?.source;
      if (!current(s, a.ticket) || !src || !(isPlaying(s) || s.phase === "paused")) return;
      if (src.kind === "remote" && a.loadFailed) {
        // The stored address may be stale: it is not kept, and is asked for once more.
        t.emit({ type: "forget-stream", chapter: s.chapter, reciter: s.start!.reciter });
        if (!src.retried) {
          t.emit({ type: "fetch-source", ticket: a.ticket, chapter: s.chapter, reciter: s.start!.reciter, stored: false, retry: true });
          return;
        }
      }
      fail(t, src.kind === "local" ? "Failed to play local audio:" : "Failed to play remote audio:", a.error);
      return;
    }
    case "resume-failed":
      if (!current(s, a.ticket)) return;
      t.emit({ type: "report", lead: "Failed to resume audio:", error: a.error });
      if (s.phase === "playing") t.set({ phase: "paused" });
      return;
    case "element-played":
      if (s.phase === "paused" || s.phase === "starting") t.set({ phase: "playing" });
      return;
    case "element-paused":
      if (isPlaying(s)) t.set({ phase: "paused" });
      return;
    case "ended":
      if (!s.endArmed) return;
      t.set({ phase: "idle", track: null, endArmed: false });
      follow(t, stepAfterEnd(a.queue, s.chapter, s.shuffle, s.reciter, a.random));
      return;
    case "next":
      follow(t, nextStep(a.queue, s.chapter));
      return;
    case "previous":
      follow(t, previousStep(a.queue, s.chapter));
      return;
    case "queue-item":
      openQueueItem(t, a.item);
      return;
    case "reciter-changed":
      changeReciter(t, a.reciter, true);
      return;
    case "reciter-settled":
      changeReciter(t, a.reciter, false);
      return;
    case "prefetched":
      if (a.ticket === s.prefetchTicket && a.path) t.set({ prefetched: { reciter: s.reciter, path: a.path } });
      return;
    case "closed":
      closePlayer(t);
      return;
    case "left":
      t.emit({ type: "empty" });
      t.set({ phase: "idle", track: null, start: null, endArmed: false, arrival: { ...s.arrival, leaving: true } });
      return;
    case "returned":
      t.set({ arrival: { ...s.arrival, leaving: false } });
      return;
    case "set-volume":
      t.set({ volume: a.volume, muted: a.volume === 0 });
      return;
    case "toggle-mute":
      if (s.element) t.set({ muted: !s.muted });
      return;
    case "toggle-repeat":
      t.set({ repeat: !s.repeat });
      return;
    case "seek":
      if (s.element) t.emit({ type: "seek", time: a.time });
      return;
    case "set-shuffle":
      t.set({ shuffle: a.on });
      t.emit({ type: "store-shuffle", on: a.on });
      return;
  }
}

/** Start on arrival: asked by the route, with nothing playing, loaded, closed or waiting. */
function arrivalStarts(s: PlayerState): boolean {
  const { wanted, blocked, leaving } = s.arrival;
  return wanted && !blocked && !leaving && s.chapter > 0 && !isPlaying(s) && !s.track && s.phase !== "closed" && !isPending(s);
}

// What start on arrival watches: the element's arrival, playing, the track, the closed flag, the
// chapter details and the reciter in effect.
const watched = (s: PlayerState) => [s.element, isPlaying(s), s.track, s.phase === "closed", s.names, s.reciter];

export function reducePlayer(state: PlayerState, action: PlayerAction): Transition {
  const t = new Step(state);
  apply(t, action);
  const before = watched(state);
  const changed = watched(t.s).some((v, i) => v !== before[i]);
  if ((action.type === "opened" || action.type === "arrival-wanted" || action.type === "returned" || changed) && arrivalStarts(t.s))
    togglePlayback(t, undefined, "arrival");
  // The bar's mute and repeat last as long as the bar is shown.
  if (!barShown(t.s) && (t.s.muted || t.s.repeat)) t.set({ muted: false, repeat: false });
  return { state: t.s, effects: t.effects };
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
