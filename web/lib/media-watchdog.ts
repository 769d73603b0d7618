/**
 * Gets a media element going again when it stalls with its data at hand.
 *
 * WebKitGTK's media back end can pause its pipeline "for buffering" on a stale level report just
 * after a start or a seek and then never resume: the element stays unpaused below
 * HAVE_FUTURE_DATA, its current time still, although what it has buffered covers that time. A
 * seek restarts the back end's level check, so a seek of 1 ms usually gets it going again. When
 * the seeks do not, a pause and a play a moment later take the pipeline through its states anew.
 * The element is written by the watchdog itself unless the caller takes the seek and the restart.
 */

/** How long the time must stand still before a nudge. */
export const STALL_MS = 3000;
/** How often a playing element is looked at. */
export const CHECK_EVERY_MS = 500;
/** Nudges per source; the count starts again once the time moves or a new source is set. */
export const MAX_NUDGES = 3;
/** The pause between the pause and the play of a restart. */
export const RESTART_GAP_MS = 300;

const NUDGE_S = 0.001;
// A nudge moves the time by NUDGE_S; playing moves it by about CHECK_EVERY_MS between two looks.
const MOVED_S = 0.01;

export interface StallWatchOptions {
  stallMs?: number;
  checkEveryMs?: number;
  maxNudges?: number;
  /** Called after each nudge with the count for the current source. */
  onNudge?: (count: number) => void;
  /** Called when the nudges have not helped and the element is paused and played again. */
  onRestart?: () => void;
  /** Sets the element's time for a nudge, in place of the watchdog. */
  seek?: (time: number) => void;
  /** Restarts the element (see pauseAndPlay), in place of the watchdog. */
  restart?: () => void;
}

/**
 * Pauses el and plays it again after RESTART_GAP_MS, unless the signal aborts first or el plays
 * or ends meanwhile; refused is called when el refuses the play. Returns the function that drops
 * the play.
 */
export function pauseAndPlay(
  el: HTMLMediaElement,
  { signal, refused }: { signal?: AbortSignal; refused?: () => void } = {},
): () => void {
  el.pause();
  const timer = setTimeout(() => {
    signal?.removeEventListener("abort", drop);
    if (!el.paused || el.ended) return;
    void el.play()?.catch(() => {
      // no source any more, or the page left: the element stays paused
      refused?.();
    });
  }, RESTART_GAP_MS);
  const drop = () => {
    clearTimeout(timer);
    signal?.removeEventListener("abort", drop);
  };
  if (signal?.aborted) drop();
  else signal?.addEventListener("abort", drop);
  return drop;
}

/** Whether one of the ranges holds t. */
export function rangesCover(ranges: TimeRanges, t: number): boolean {
  for (let i = 0; i < ranges.length; i++) if (ranges.start(i) <= t && t <= ranges.end(i)) return true;
  return false;
}

/**
 * Watches el while it plays (not paused, not ended) and nudges it when it has stood still for
 * stallMs below HAVE_FUTURE_DATA with its current time buffered. Returns the function that stops
 * watching; no timer runs while the element is paused, ended or emptied.
 */
export function watchForStalls(el: HTMLMediaElement, options: StallWatchOptions = {}): () => void {
  const stallMs = options.stallMs ?? STALL_MS;
  const checkEveryMs = options.checkEveryMs ?? CHECK_EVERY_MS;
  const maxNudges = options.maxNudges ?? MAX_NUDGES;
  const looksToStall = Math.max(1, Math.ceil(stallMs / checkEveryMs));

  let timer: ReturnType<typeof setInterval> | null = null;
  let nudges = 0;
  let restarted = false;
  // The play that ends a restart; dropped when anything else plays, pauses or loads first.
  let resume: (() => void) | null = null;
  let still = 0;
  let lastTime = 0;

  const dropResume = () => {
    resume?.();
    resume = null;
  };

  const restart = () => {
    restarted = true;
    if (options.restart) options.restart();
    else resume = pauseAndPlay(el);
    options.onRestart?.();
  };

  const disarm = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };

  const look = () => {
    if (el.paused || el.ended) {
      disarm();
      return;
    }
    const t = el.currentTime;
    if (Math.abs(t - lastTime) > MOVED_S) {
      lastTime = t;
      still = 0;
      nudges = 0;
      restarted = false;
      return;
    }
    still += 1;
    if (still < looksToStall || restarted) return;
    if (el.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA || !rangesCover(el.buffered, t)) return;
    still = 0;
    if (nudges >= maxNudges) {
      restart();
      return;
    }
    nudges += 1;
    const to = t >= NUDGE_S ? t - NUDGE_S : t + NUDGE_S;
    if (options.seek) options.seek(to);
    else el.currentTime = to;
    lastTime = el.currentTime;
    options.onNudge?.(nudges);
  };

  const arm = () => {
    dropResume();
    if (el.paused || el.ended) return;
    lastTime = el.currentTime;
    still = 0;
    if (timer === null) timer = setInterval(look, checkEveryMs);
  };

  const newSource = () => {
    disarm();
    dropResume();
    nudges = 0;
    restarted = false;
  };

  const armOn = ["play", "playing"] as const;
  const disarmOn = ["pause", "ended"] as const;
  for (const e of armOn) el.addEventListener(e, arm);
  for (const e of disarmOn) el.addEventListener(e, disarm);
  el.addEventListener("emptied", newSource);
  el.addEventListener("loadstart", newSource);
  arm();

  return () => {
    disarm();
    dropResume();
    for (const e of armOn) el.removeEventListener(e, arm);
    for (const e of disarmOn) el.removeEventListener(e, disarm);
    el.removeEventListener("emptied", newSource);
    el.removeEventListener("loadstart", newSource);
  };
}
