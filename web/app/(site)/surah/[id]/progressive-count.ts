/**
 * Items in the first slice: the first screen of a window 800 px high. Fewer blocks in the first
 * commit keep that commit and the page's first frame short; the rest of a taller screen follows
 * in the next task.
 */
export const FIRST_CHUNK = 4;
/**
 * Script and style that one further slice may cost, in ms: its own task, timed with the engine's
 * style pass for the new items brought into it (`settle`).
 */
export const CHUNK_BUDGET_MS = 8;
const MAX_CHUNK = 80;
/** Longest wait for a frame before a deferred run starts anyway. */
const FRAME_WAIT_MS = 500;

export interface SliceOptions {
  /** Items of the first slice, run at once. */
  first?: number;
  /** At most this many slices follow the first. */
  maxSlices?: number;
  /** The first slice waits for the next frame, so the task that starts the run stays short. */
  deferred?: boolean;
  /**
   * Runs after each later slice, inside its task: brings the engine's work for the new items
   * (a style read) into the slice, where it is timed and bounded, instead of the next frame.
   */
  settle?: () => void;
}

/**
 * Runs `run(from, to)` over the items 0 to total - 1 in order: the first slice at once (or after
 * the next frame when deferred), then one slice a task, without waiting for frames (the engine
 * draws between tasks when a frame is due; a frame that is slow to come, or a hidden window that
 * draws none, holds nothing up). Each later slice queues behind the work already waiting (a
 * timer, then a message), so that input and the page's other tasks run between two slices. Each
 * slice is sized from what the last one cost so that no task of the page thread grows long.
 * Returns the action that stops it.
 */
export function runInSlices(
  total: number,
  run: (from: number, to: number) => void,
  { first = FIRST_CHUNK, maxSlices = Infinity, deferred = false, settle }: SliceOptions = {},
): () => void {
  let done = deferred ? 0 : Math.min(total, first);
  if (done > 0) run(0, done);
  let size = Math.max(first, 1);
  let live = true;
  let started = !deferred;
  // message tasks run in order and soon; the engine may dispatch several at once, so each slice
  // is posted from a timer, behind what is already queued
  const next = new MessageChannel();
  let hop: ReturnType<typeof setTimeout> | undefined;
  const begin = () => {
    if (started || !live) return;
    started = true;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    post();
  };
  // a deferred run starts after the next frame, or without one when none comes (a hidden window)
  const frame = deferred ? requestAnimationFrame(begin) : 0;
  const fallback = deferred ? setTimeout(begin, FRAME_WAIT_MS) : undefined;
  const stop = () => {
    live = false;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    clearTimeout(hop);
    next.port1.close();
  };
  function post() {
    if (!live) return;
    if (done >= total) return stop();
    next.port2.postMessage(0);
  }
  const postLater = () => {
    hop = setTimeout(post, 0);
  };
  next.port1.onmessage = () => {
    if (!live) return;
    // a deferred first slice is the size of the first
    if (done > 0) size = Math.max(size, Math.ceil((total - first) / maxSlices), 1);
    const start = performance.now();
    const to = Math.min(total, done + size);
    run(done, to);
    if (done > 0) settle?.();
    const spent = performance.now() - start;
    if (done > 0)
      size = Math.min(MAX_CHUNK, size * 2, Math.max(1, Math.round((size * CHUNK_BUDGET_MS) / Math.max(spent, 1))));
    done = to;
    postLater();
  };
  if (started) postLater();
  return stop;
}
