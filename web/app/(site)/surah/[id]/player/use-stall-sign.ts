import { useEffect, useState } from "react";

// How far the time must move past the point where sound stopped before it counts as sound again.
const MOVED_S = 0.05;

/**
 * Whether the element gives no sound for want of data: paused before its start, or waiting,
 * seeking or newly loading below HAVE_FUTURE_DATA until its time moves on again. A readiness
 * that stays low while the time moves (a back end that reports HAVE_CURRENT_DATA during normal
 * playback after a seek) is sound.
 */
export function useStallSign(el: HTMLAudioElement | null): boolean {
  const [stuck, setStuck] = useState(false);
  useEffect(() => {
    if (!el) {
      setStuck(false);
      return;
    }
    let mark: number | null = null;
    const ready = () => el.readyState >= HTMLMediaElement.HAVE_FUTURE_DATA;
    const show = () => {
      if (el.ended) mark = null;
      else if (el.paused) mark = el.currentTime;
      setStuck(!el.ended && (el.paused || mark !== null));
    };
    const starved = () => {
      if (!ready()) mark = el.currentTime;
      show();
    };
    const fed = () => {
      if (ready()) mark = null;
      show();
    };
    const moved = () => {
      if (mark !== null && !el.seeking && !el.paused && el.currentTime > mark + MOVED_S) mark = null;
      show();
    };
    const events: [string, () => void][] = [
      ["waiting", starved],
      ["seeking", starved],
      ["loadstart", starved],
      ["emptied", starved],
      ["play", starved],
      ["pause", show],
      ["ended", show],
      ["error", show],
      ["canplay", fed],
      ["canplaythrough", fed],
      ["playing", fed],
      ["seeked", fed],
      ["loadeddata", fed],
      ["timeupdate", moved],
    ];
    if (!ready()) mark = el.currentTime;
    show();
    for (const [e, f] of events) el.addEventListener(e, f);
    return () => {
      for (const [e, f] of events) el.removeEventListener(e, f);
    };
  }, [el]);
  return stuck;
}
