import { useEffect } from "react";

const ATTRIBUTE = "data-keep-alive";
let holders = 0;

/**
 * Marks the document's root element data-keep-alive while `active` is true and the component is
 * mounted: the host then keeps this page's process when the window has been hidden long, instead
 * of ending it and loading the page again. Counted, so holders do not clear each other's mark.
 */
export function useKeepAlive(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    holders += 1;
    document.documentElement.setAttribute(ATTRIBUTE, "");
    return () => {
      holders -= 1;
      if (holders === 0) document.documentElement.removeAttribute(ATTRIBUTE);
    };
  }, [active]);
}
