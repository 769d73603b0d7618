/**
 * Items in the first slice: the first screen of a window 800 px high. Fewer blocks in the first
 * commit keep that commit and the page's first frame short; the rest of a taller screen follows
 * a frame later.
 */
export const FIRST_CHUNK = 4;
/**
 * Script, style, layout and paint that one further slice and the frame after it may cost, in ms:
 * timed from the slice's end to a task after that frame, since the engine styles and lays out
 * new content before the frame's callbacks run.
 */
export const CHUNK_BUDGET_MS = 40;
const MAX_CHUNK = 80;
/** Longest wait for a frame before the next slice goes in anyway. */
const FRAME_WAIT_MS = 500;

export interface SliceOptions {
  /** Items of the first slice, run at once. */
  first?: number;
  /** At most this many slices follow the first (each frame also costs a walk of the page). */
  maxSlices?: number;
  /** The first slice too waits for the next frame, so the task that starts the run stays short. */
  deferred?: boolean;
}

/**
 * Runs `run(from, to)` over the items 0 to total - 1 in order: the first slice at once (or after
 * the next frame when deferred), then
 * one slice after each drawn frame, sized from what the last one cost (its own time and that of
 * the frame after it) so that no task of the page thread grows long. Returns the action that
 * stops it.
 */
export function runInSlices(
  total: number,
  run: (from: number, to: number) => void,
  { first = FIRST_CHUNK, maxSlices = Infinity, deferred = false }: SliceOptions = {},
): () => void {
  let done = deferred ? 0 : Math.min(total, first);
  if (done > 0) run(0, done);
  let size = Math.max(first, 1);
  let live = true;
  let scriptMs = -1;
  let sliceEnd = 0;
  let viaFrame = false;
  let frame = 0;
  let fallback: ReturnType<typeof setTimeout> | undefined;
  let posted = false;
  // A message task after the frame that lays out and draws the slice just run (timers can wait
  // behind a busy page thread; messages run in order).
  const after = new MessageChannel();
  const stop = () => {
    live = false;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    after.port1.close();
  };
  const post = (drawn: boolean) => {
    if (posted || !live) return;
    posted = true;
    viaFrame = drawn;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    after.port2.postMessage(0);
  };
  const schedule = () => {
    if (done >= total) return stop();
    posted = false;
    frame = requestAnimationFrame(() => post(true));
    // frames may not come (a hidden window, a thread kept busy): go on without one, at the
    // same size (no frame, no measure)
    fallback = setTimeout(() => post(false), FRAME_WAIT_MS);
  };
  after.port1.onmessage = () => {
    if (!live) return;
    if (scriptMs >= 0 && viaFrame) {
      const spent = scriptMs + (performance.now() - sliceEnd);
      size = Math.min(MAX_CHUNK, Math.round((size * CHUNK_BUDGET_MS) / Math.max(spent, 1)), size * 2);
    }
    // a deferred first slice is the size of the first
    if (done > 0) size = Math.max(size, Math.ceil((total - first) / maxSlices), 1);
    const start = performance.now();
    const to = Math.min(total, done + size);
    run(done, to);
    done = to;
    sliceEnd = performance.now();
    scriptMs = sliceEnd - start;
    schedule();
  };
  schedule();
  return stop;
}
