// The recitation player of one chapter page as a state machine: a pure reducer from the state
// and an action to the next state and the effects the page's hook carries out (calls to the
// host, the audio element, navigation, queue marks, storage, console reports).
import { nextStep, previousStep, stepAfterEnd, type PlayerStep } from "./player-logic";
import {
  STORED_RECITERS_FROM,
  barShown,
  isPending,
  isPlaying,
  queueMark,
  trackTitle,
  type Origin,
  type Phase,
  type PlayerAction,
  type PlayerEffect,
  type PlayerState,
  type Source,
  type Transition,
} from "./player-state";
import type { QueueItem } from "./queue";
import { isChapterRecorded } from "./reciter-availability";

export * from "./player-state";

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

/** The play button: pauses what plays, resumes what is loaded, else starts the chapter. */
function press(t: Step, origin: Origin) {
  if (!takesStart(t, t.s.reciter, origin)) return;
  if (isPlaying(t.s)) {
    t.emit({ type: "pause" });
    t.set({ phase: "paused" });
    return;
  }
  if (t.s.start?.source && t.s.track) {
    t.emit({ type: "resume", ticket: t.s.start.ticket });
    t.set({ phase: "playing" });
    return;
  }
  begin(t, t.s.reciter, origin);
}

/** Drops what is loaded and starts the chapter again in the reciter given. */
function restartWith(t: Step, reciter: number, origin: Origin) {
  if (!takesStart(t, reciter, origin)) return;
  if (t.s.element) {
    t.emit({ type: "empty" });
    t.set({ phase: "idle", track: null, start: null, endArmed: false });
  }
  begin(t, reciter, origin);
}

/**
 * Whether a start may be made: none while one waits, none for a chapter the reciter has not
 * recorded. A start by hand lifts the block on start on arrival and reopens a closed player.
 */
function takesStart(t: Step, reciter: number, origin: Origin): boolean {
  if (isPending(t.s)) return false;
  const arrival = origin === "hand" ? { ...t.s.arrival, blocked: false } : t.s.arrival;
  t.set({ arrival, phase: t.s.phase === "closed" ? "idle" : t.s.phase });
  return isChapterRecorded(reciter, t.s.chapter);
}

/** A new start under a new ticket: from the prefetched path when it is known, else a lookup. */
function begin(t: Step, r: number, origin: Origin) {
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
  restartWith(t, t.s.reciter, start.origin);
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

function markQueue(t: Step, queue: readonly QueueItem[], when: "opened" | "track") {
  const key = queueMark(queue, t.s.chapter, when);
  if (key !== undefined) t.emit({ type: "mark", key });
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
  if (chosen && t.s.track) restartWith(t, reciter, "hand");
}

// Which phases take each answer from the element or the host; any other phase drops it. An
// answer with a ticket is also dropped when its start is no longer the current one.
const ACCEPTS: Partial<Record<PlayerAction["type"], readonly Phase[]>> = {
  "path-resolved": ["resolving"],
  "path-failed": ["resolving"],
  "source-resolved": ["fetching", "starting"],
  "source-failed": ["fetching", "starting", "playing"],
  "play-failed": ["starting", "playing", "paused"],
  "resume-failed": ["idle", "resolving", "fetching", "starting", "playing", "paused", "closed"],
  "element-played": ["starting", "playing", "paused"],
  "element-paused": ["starting", "playing"],
  "stall-restart": ["starting", "playing"],
  "restart-failed": ["playing"],
};

// Answers about a start's source: one for a start whose reciter is no longer in effect starts again.
const SOURCE_ANSWERS: ReadonlySet<PlayerAction["type"]> = new Set([
  "path-resolved",
  "path-failed",
  "source-resolved",
  "source-failed",
]);

/** Whether the action is taken: an answer in a phase that accepts it, for the current start. */
function accepted(t: Step, a: PlayerAction): boolean {
  const phases = ACCEPTS[a.type];
  if (!phases) return true;
  if (!phases.includes(t.s.phase)) return false;
  if ("ticket" in a && !current(t.s, a.ticket)) return false;
  return !(SOURCE_ANSWERS.has(a.type) && superseded(t));
}

function apply(t: Step, a: PlayerAction) {
  if (!accepted(t, a)) return;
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
        if (!isPending(s))
          t.set({ phase: s.phase === "closed" ? "closed" : "idle", track: null, start: null, endArmed: false });
      }
      return;
    case "verses-failed":
      t.set({ arrival: { ...s.arrival, blocked: true } });
      return;
    case "details": {
      t.set({ names: a.names });
      const n = a.names;
      if (n && s.track && !s.track.title.includes(n.name_simple))
        t.set({
          track: { title: `${s.chapter}. ${n.name_simple}`, artists: n.translated_name?.name || s.track.artists },
        });
      return;
    }
    case "play-pressed":
      press(t, "hand");
      return;
    case "path-resolved":
      if (a.path) startSource(t, { kind: "local", path: a.path });
      else {
        const r = s.start!.reciter;
        t.set({ phase: "fetching" });
        t.emit({
          type: "fetch-source",
          ticket: a.ticket,
          chapter: s.chapter,
          reciter: r,
          stored: r >= STORED_RECITERS_FROM,
          retry: false,
        });
      }
      return;
    case "path-failed":
      fail(t);
      return;
    case "source-resolved":
      startSource(t, a.source);
      return;
    case "source-failed":
      fail(t, a.lead, a.error);
      return;
    case "play-failed": {
      const src = s.start?.source;
      if (!src) return;
      if (src.kind === "remote" && a.loadFailed) {
        // The stored address may be stale: it is not kept, and is asked for once more.
        t.emit({ type: "forget-stream", chapter: s.chapter, reciter: s.start!.reciter });
        if (!src.retried) {
          t.emit({
            type: "fetch-source",
            ticket: a.ticket,
            chapter: s.chapter,
            reciter: s.start!.reciter,
            stored: false,
            retry: true,
          });
          return;
        }
      }
      fail(t, src.kind === "local" ? "Failed to play local audio:" : "Failed to play remote audio:", a.error);
      return;
    }
    case "resume-failed":
      t.emit({ type: "report", lead: "Failed to resume audio:", error: a.error });
      if (s.phase === "playing") t.set({ phase: "paused" });
      return;
    case "element-played":
      t.set({ phase: "playing", restarting: false });
      return;
    case "element-paused":
      if (!s.restarting) t.set({ phase: "paused" });
      return;
    case "stall-restart":
      t.set({ phase: "playing", restarting: true });
      t.emit({ type: "restart" });
      return;
    case "restart-failed":
      if (s.restarting) t.set({ phase: "paused", restarting: false });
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
    case "queue":
      if (s.queue === null) markQueue(t, a.queue, "opened");
      t.set({ queue: a.queue });
      return;
  }
}

/** A start asked by the route, not given up or left, for a chapter, with nothing loaded or closed. */
function arrivalOpen(s: PlayerState): boolean {
  const { wanted, blocked, leaving } = s.arrival;
  return wanted && !blocked && !leaving && s.chapter > 0 && !s.track && s.phase !== "closed";
}

/** Start on arrival: asked by the route, with nothing playing, loaded, closed or waiting. */
function arrivalStarts(s: PlayerState): boolean {
  return arrivalOpen(s) && !isPlaying(s) && !isPending(s);
}

/**
 * A start asked by the route that is still on its way: made and waiting for its path or source,
 * or waiting for the element, for a chapter the reciter in effect has recorded. Not once it is
 * loaded, given up (it failed, or the verses did), closed or left, nor while a start by hand
 * waits or nothing more comes to start it. The page holds on to its process meanwhile.
 */
export function arrivalPending(s: PlayerState): boolean {
  if (!arrivalOpen(s) || !isChapterRecorded(s.reciter, s.chapter)) return false;
  return isPending(s) ? s.start?.origin === "arrival" : !s.element;
}

// What start on arrival watches: the element's arrival, playing, the track, the closed flag, the
// chapter details and the reciter in effect.
const watched = (s: PlayerState) => [s.element, isPlaying(s), s.track, s.phase === "closed", s.names, s.reciter];

// Actions that give start on arrival a look whatever they change.
const ARRIVAL_LOOKS: ReadonlySet<PlayerAction["type"]> = new Set(["opened", "arrival-wanted", "returned"]);

/** Whether start on arrival looks after the action: one of its own, or one that changed a watched value. */
function arrivalLooks(before: PlayerState, after: PlayerState, action: PlayerAction): boolean {
  if (ARRIVAL_LOOKS.has(action.type)) return true;
  const was = watched(before);
  return watched(after).some((v, i) => v !== was[i]);
}

export function reducePlayer(state: PlayerState, action: PlayerAction): Transition {
  const t = new Step(state);
  apply(t, action);
  if (arrivalLooks(state, t.s, action) && arrivalStarts(t.s)) press(t, "arrival");
  // While a track is loaded, the queue marks the chapter's item.
  if (t.s.track && t.s.queue && (t.s.track !== state.track || t.s.queue !== state.queue))
    markQueue(t, t.s.queue, "track");
  // A restart's play is dropped once anything else pauses, starts or empties the element.
  if (t.s.restarting && t.s.phase !== "playing") t.set({ restarting: false });
  // The bar's mute and repeat last as long as the bar is shown.
  if (!barShown(t.s) && (t.s.muted || t.s.repeat)) t.set({ muted: false, repeat: false });
  return { state: t.s, effects: t.effects };
}
