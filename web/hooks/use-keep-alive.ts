import { useEffect } from "react";

const ATTRIBUTE = "data-keep-alive";
let holders = 0;

/** Adds a holder of the mark; answers what removes it (once). */
function hold(): () => void {
  holders += 1;
  document.documentElement.setAttribute(ATTRIBUTE, "");
  let held = true;
  return () => {
    if (!held) return;
    held = false;
    holders -= 1;
    if (holders === 0) document.documentElement.removeAttribute(ATTRIBUTE);
  };
}

/**
 * Marks the document's root element data-keep-alive while `active` is true and the component is
 * mounted: the host then keeps this page's process when the window has been hidden long, instead
 * of ending it and loading the page again. Counted, so holders do not clear each other's mark.
 */
export function useKeepAlive(active: boolean): void {
  useEffect(() => (active ? hold() : undefined), [active]);
}

/** How long a mark carried across a navigation waits for the next page to take it over. */
export const HAND_OVER_MS = 60_000;

let handOver: { release: () => void; timer: ReturnType<typeof setTimeout> } | null = null;

/**
 * Keeps the mark from now until the next page takes it over (`takeOverKeepAlive`), for a
 * navigation whose page goes on with what this one did; it lapses after HAND_OVER_MS when no
 * page takes it.
 */
export function keepAliveAcrossNavigation(): void {
  takeOverKeepAlive();
  const release = hold();
  handOver = { release, timer: setTimeout(takeOverKeepAlive, HAND_OVER_MS) };
}

/** Ends the mark carried across a navigation: the page calling it holds its own from now on. */
export function takeOverKeepAlive(): void {
  if (!handOver) return;
  clearTimeout(handOver.timer);
  handOver.release();
  handOver = null;
}
