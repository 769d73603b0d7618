/**
 * Runs `run` in a task of its own after the next frame has been drawn, so what the current
 * change shows is on screen first. A hidden document draws no frames: there (and once the
 * document is hidden before the frame came) `run` goes in the next task instead. Returns what
 * cancels it while it has not run.
 *
 *   useEffect(() => afterNextFrame(() => setSmooth(true)), []);
 */
export function afterNextFrame(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame = 0;
  // a message task: a hidden page may hold its timers back
  let task: MessagePort | null = null;
  const onVisibility = () => {
    if (document.visibilityState === "hidden") inNextTask();
  };
  const unwatch = () => document.removeEventListener("visibilitychange", onVisibility);
  function inNextTask() {
    cancelAnimationFrame(frame);
    unwatch();
    const channel = new MessageChannel();
    task = channel.port1;
    task.onmessage = () => {
      task?.close();
      task = null;
      run();
    };
    channel.port2.postMessage(0);
  }
  if (document.visibilityState === "hidden") inNextTask();
  else {
    frame = requestAnimationFrame(() => {
      unwatch();
      timer = setTimeout(run, 0);
    });
    document.addEventListener("visibilitychange", onVisibility);
  }
  return () => {
    cancelAnimationFrame(frame);
    unwatch();
    if (timer !== undefined) clearTimeout(timer);
    task?.close();
    task = null;
  };
}
