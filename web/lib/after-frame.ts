/**
 * Runs `run` in a task of its own after the next frame has been drawn, so what the current
 * change shows is on screen first. Returns what cancels it while it has not run.
 *
 *   useEffect(() => afterNextFrame(() => setSmooth(true)), []);
 */
export function afterNextFrame(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}
