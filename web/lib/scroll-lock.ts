/**
 * The document's one scroll lock, counted: every holder takes its own hold and lets go of it, in
 * any order, and the document scrolls again only once no hold is left.
 *
 *   const release = lockScroll({ fixBody: true });
 *   ...
 *   release();
 */

export interface ScrollHold {
  /** The body is also fixed in place at the full width (the route spinner's hold). */
  fixBody?: boolean;
  /** The root also neither bounces at its ends nor pans on touch (the landing page's hold). */
  noBounce?: boolean;
}

const holds = new Set<ScrollHold>();

function apply() {
  const html = document.documentElement.style;
  const body = document.body.style;
  const all = [...holds];
  const locked = all.length > 0;
  const fixed = all.some((h) => h.fixBody);
  const still = all.some((h) => h.noBounce);
  html.overflow = locked ? "hidden" : "";
  body.overflow = locked ? "hidden" : "";
  body.position = fixed ? "fixed" : "";
  body.width = fixed ? "100%" : "";
  html.overscrollBehavior = still ? "none" : "";
  html.touchAction = still ? "none" : "";
}

/** Takes a hold on the document's scrolling; the returned function lets go of it (once). */
export function lockScroll(hold: ScrollHold = {}): () => void {
  const own = { ...hold };
  holds.add(own);
  apply();
  return () => {
    if (holds.delete(own)) apply();
  };
}
