import { lockScroll } from "@/lib/scroll-lock";
import { useIsoLayoutEffect } from "./use-iso-layout-effect";

/**
 * Holds the document's scroll lock while `active` is true and the component is shown. Taken and
 * let go in layout effects, so the document never paints in between.
 */
export function useScrollLock(active: boolean, { fixBody = false, noBounce = false } = {}) {
  useIsoLayoutEffect(() => {
    if (!active) return;
    return lockScroll({ fixBody, noBounce });
  }, [active, fixBody, noBounce]);
}
