/** Items in the first slice: enough to fill the view above the fold. */
export const FIRST_CHUNK = 8;
const MAX_CHUNK = 80;
/** Longest wait for a frame before the next slice goes in anyway. */
const FRAME_WAIT_MS = 500;
/** Script time of one slice (its style included where the slice forces it), in ms. */
export const SLICE_MS = 12;
/** Without a frame for this long, the next slice waits for one. */
const FRAME_DUE_MS = 40;

export interface SliceOptions {
  /** Items of the first slice, run at once. */
  first?: number;
  /** At most this many slices follow the first (each frame also costs a walk of the page). */
  maxSlices?: number;
}

/**
 * Runs `run(from, to)` over the items 0 to total - 1 in order: the first slice at once, then
 * further slices in tasks of their own, each sized from what the last one cost so that no task
 * of the page thread grows long. A slice waits for a frame only when one is due, so frames and
 * input go between slices without the slices waiting for every frame. Returns the action that
 * stops it.
 */
export function runInSlices(
  total: number,
  run: (from: number, to: number) => void,
  { first = FIRST_CHUNK, maxSlices = Infinity }: SliceOptions = {},
): () => void {
  let done = Math.min(total, first);
  if (done > 0) run(0, done);
  let size = Math.max(first, 1);
  let live = true;
  let scriptMs = -1;
  let frame = 0;
  let fallback: ReturnType<typeof setTimeout> | undefined;
  let posted = false;
  // When the last frame was drawn; the first slice is drawn before the next one runs.
  let lastFrame = -Infinity;
  let ticker = 0;
  const tick = () => {
    lastFrame = performance.now();
    if (live) ticker = requestAnimationFrame(tick);
  };
  ticker = requestAnimationFrame(tick);
  // Slices run in message tasks (timers can wait behind a busy page thread; messages run in order).
  const after = new MessageChannel();
  const stop = () => {
    live = false;
    cancelAnimationFrame(frame);
    cancelAnimationFrame(ticker);
    clearTimeout(fallback);
    after.port1.close();
  };
  const post = () => {
    if (posted || !live) return;
    posted = true;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    after.port2.postMessage(0);
  };
  const schedule = () => {
    if (done >= total) return stop();
    posted = false;
    // slices follow one another while frames keep coming
    if (performance.now() - lastFrame < FRAME_DUE_MS) return post();
    frame = requestAnimationFrame(post);
    // frames may not come (a hidden window, a thread kept busy): go on without one
    fallback = setTimeout(post, FRAME_WAIT_MS);
  };
  after.port1.onmessage = () => {
    if (!live) return;
    if (scriptMs >= 0) {
      size = Math.min(MAX_CHUNK, Math.round((size * SLICE_MS) / Math.max(scriptMs, 1)), size * 2);
    }
    size = Math.max(size, Math.ceil((total - first) / maxSlices), 1);
    const start = performance.now();
    const to = Math.min(total, done + size);
    run(done, to);
    done = to;
    scriptMs = performance.now() - start;
    schedule();
  };
  schedule();
  return stop;
}
