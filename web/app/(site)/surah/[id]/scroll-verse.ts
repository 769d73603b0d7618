// Scrolls a verse block into view as soon as it is in the document.

/** Delay before timed check n + 1, after n failed retries; null once the attempt is over. */
export function retryDelay(retries: number): number | null {
  if (retries < 49) return 0;
  if (retries < 99) return 16;
  if (retries < 200) return 50;
  return null;
}

const FIRST_CHECK_MS = 50;
/** Frames the target must keep its place before its position is judged. */
const STILL_FRAMES = 3;
/** How far the target's middle may end from the view's middle, in px. */
const LANDED_PX = 2;
/** Further scrolls after the first one, at most. */
const MAX_CORRECTIONS = 4;
/** The corrections end after this long in any case, in ms. */
const CORRECTION_LIMIT_MS = 8000;
/** Input by which the user takes the scrolling over. */
const USER_SCROLL_EVENTS = ["wheel", "touchstart", "keydown", "pointerdown"] as const;

/**
 * Looks for the element whose id is the verse key after every change of the document and on a
 * schedule of timed checks, scrolls it to the middle of the view once found, and returns the
 * action that cancels the attempt.
 *
 * Blocks above the target that are laid out for the first time while the view passes them
 * (they hold an estimated size until then) move the target: once the scrolling has come to
 * rest, the target is scrolled to the middle again, until it stays there, the page cannot
 * scroll further that way, or the user scrolls.
 *
 * With `lookForMs`, the look-up is abandoned after that long if the target has not been found;
 * `behavior` is how the view moves ("smooth" unless given).
 */
export function scrollVerseIntoView(
  verseKey: string,
  options: { lookForMs?: number; behavior?: ScrollBehavior } = {},
): () => void {
  const behavior = options.behavior ?? "smooth";
  let done = false;
  let found = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let frame: number | null = null;
  let retries = 0;

  const stopCorrecting = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    for (const type of USER_SCROLL_EVENTS) window.removeEventListener(type, finish, true);
  };
  const finish = () => {
    done = true;
    observer.disconnect();
    if (timer !== null) clearTimeout(timer);
    timer = null;
    stopCorrecting();
  };

  const correct = (el: HTMLElement) => {
    const end = performance.now() + CORRECTION_LIMIT_MS;
    let corrections = 0;
    let lastTop = Number.NaN;
    let still = 0;
    for (const type of USER_SCROLL_EVENTS) window.addEventListener(type, finish, { capture: true, passive: true });
    const step = () => {
      frame = null;
      if (done || !el.isConnected || performance.now() > end) return finish();
      const box = el.getBoundingClientRect();
      still = Math.abs(box.top - lastTop) < 0.5 ? still + 1 : 0;
      lastTop = box.top;
      if (still >= STILL_FRAMES) {
        const off = box.top + box.height / 2 - window.innerHeight / 2;
        const root = document.scrollingElement ?? document.documentElement;
        const blocked = off > 0 ? window.scrollY + window.innerHeight >= root.scrollHeight - 1 : window.scrollY <= 0;
        if (Math.abs(off) <= LANDED_PX || blocked || corrections >= MAX_CORRECTIONS) return finish();
        corrections += 1;
        still = 0;
        el.scrollIntoView({ behavior, block: "center" });
      }
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
  };

  const check = (): boolean => {
    if (done || found) return false;
    const el = document.getElementById(verseKey);
    if (!el) return false;
    found = true;
    el.scrollIntoView({ behavior, block: "center" });
    observer.disconnect();
    if (timer !== null) clearTimeout(timer);
    timer = null;
    correct(el);
    return true;
  };
  const observer = new MutationObserver(() => {
    check();
  });
  observer.observe(document.body, { childList: true, subtree: true });

  const timed = () => {
    timer = null;
    if (check() || done || found) return;
    const delay = retryDelay(retries);
    if (delay === null) {
      finish();
      return;
    }
    retries += 1;
    timer = setTimeout(timed, delay);
  };
  timer = setTimeout(timed, FIRST_CHECK_MS);
  // A limit on the look-up only: a target found in time is still brought to rest in the middle.
  if (options.lookForMs !== undefined) {
    setTimeout(() => {
      if (!found) finish();
    }, options.lookForMs);
  }

  return finish;
}
