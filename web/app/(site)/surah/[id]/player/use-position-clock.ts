import { useCallback, useEffect, useRef, useState } from "react";

const POSITION_EVERY_MS = 250;

/**
 * The position and duration the bar shows, from the element's own events: the position at most
 * four times a second. A new title (another recording, or the same one renamed) starts the clock
 * again from the element as it stands.
 */
export function usePositionClock(el: HTMLAudioElement | null, title: string) {
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const lastUpdate = useRef(Number.NEGATIVE_INFINITY);

  const readDuration = useCallback(() => {
    setDuration(el && Number.isFinite(el.duration) ? el.duration : 0);
  }, [el]);

  useEffect(() => {
    if (!el) return;
    const readTime = () => {
      const now = performance.now();
      if (now - lastUpdate.current < POSITION_EVERY_MS) return;
      lastUpdate.current = now;
      setPosition(el.currentTime);
    };
    const ended = () => {
      setPosition(0);
      readDuration();
    };
    readDuration();
    setPosition(el.currentTime);
    el.addEventListener("durationchange", readDuration);
    el.addEventListener("loadedmetadata", readDuration);
    el.addEventListener("timeupdate", readTime);
    el.addEventListener("seeking", readTime);
    el.addEventListener("ended", ended);
    return () => {
      el.removeEventListener("durationchange", readDuration);
      el.removeEventListener("loadedmetadata", readDuration);
      el.removeEventListener("timeupdate", readTime);
      el.removeEventListener("seeking", readTime);
      el.removeEventListener("ended", ended);
    };
  }, [el, readDuration]);

  const titleSeen = useRef(title);
  useEffect(() => {
    if (titleSeen.current === title) return;
    titleSeen.current = title;
    setPosition(0);
    lastUpdate.current = Number.NEGATIVE_INFINITY;
    // The events that gave the duration may have fired already: it is read again now (0 while
    // the new source has no metadata yet; its own events follow).
    readDuration();
  }, [title, readDuration]);

  /** A position chosen on the seek bar is shown at once. */
  const showPosition = useCallback((t: number) => setPosition(t), []);
  return { position, duration, showPosition };
}

/** The fill of the seek bar in percent: never past the end, whatever the estimate of the duration. */
export function progressPercent(position: number, duration: number): number {
  if (!(duration > 0) || !(position > 0)) return 0;
  return Math.min(100, (position / duration) * 100);
}
