"use client";

import { useEffect, useLayoutEffect, useRef, useState } from "react";

/** Items in the first commit: enough to fill the view above the fold. */
export const FIRST_CHUNK = 8;
/** Script, style, layout and paint that one further chunk may cost, in ms. */
export const CHUNK_BUDGET_MS = 50;
/** At most this many chunks after the first: every frame also costs a walk of the whole page. */
const MAX_CHUNKS = 12;
const MAX_CHUNK = 80;
/** Longest wait for a frame before the next chunk goes in anyway. */
const FRAME_WAIT_MS = 500;

/**
 * How many of `total` items to render: FIRST_CHUNK at once, then one more chunk after each
 * drawn frame until all are in, each chunk sized from what the previous one cost so that no
 * task of the page thread grows long. A new total starts over only when it shrinks below the
 * count; `onChunk(from, to)` runs in the commit of every chunk after the first.
 */
export function useProgressiveCount(total: number, onChunk?: (from: number, to: number) => void): number {
  const [count, setCount] = useState(() => Math.min(total, FIRST_CHUNK));
  const shown = Math.min(count, total);
  const size = useRef(FIRST_CHUNK);
  const asked = useRef(-1); // when the chunk now committing was asked for
  const committed = useRef(0);
  const previous = useRef(shown);
  const chunkAction = useRef(onChunk);
  chunkAction.current = onChunk;

  useLayoutEffect(() => {
    committed.current = performance.now();
    if (shown > previous.current) chunkAction.current?.(previous.current, shown);
    previous.current = shown;
  }, [shown]);

  useEffect(() => {
    if (shown >= total) return;
    let live = true;
    let frameStart = 0;
    // A message task after the frame that lays out and draws the chunk just committed (timers
    // can wait behind a busy page thread; messages run in order).
    const after = new MessageChannel();
    after.port1.onmessage = () => {
      if (!live) return;
      if (asked.current >= 0) {
        const spent = committed.current - asked.current + (performance.now() - frameStart);
        const next = Math.round((size.current * CHUNK_BUDGET_MS) / Math.max(spent, 1));
        size.current = Math.min(MAX_CHUNK, next, size.current * 2);
      }
      size.current = Math.max(size.current, Math.ceil((total - FIRST_CHUNK) / MAX_CHUNKS), 1);
      asked.current = performance.now();
      setCount(Math.min(total, shown + size.current));
    };
    let posted = false;
    const post = () => {
      if (posted) return;
      posted = true;
      frameStart = performance.now();
      after.port2.postMessage(0);
    };
    const frame = requestAnimationFrame(post);
    // frames may not come (a hidden window, a thread kept busy): go on without one
    const fallback = setTimeout(post, FRAME_WAIT_MS);
    return () => {
      live = false;
      cancelAnimationFrame(frame);
      clearTimeout(fallback);
      after.port1.close();
    };
  }, [shown, total]);

  return shown;
}
