"use client";

import Lenis from "lenis";
import { useEffect, useRef } from "react";
import { afterNextFrame } from "./after-frame";

/**
 * Eased wheel scrolling of the document while the calling component is shown (and enabled is
 * true). Returns a ref holding the running instance, for scrollTo and the like.
 */
export function useSmoothScroll(enabled = true) {
  const instance = useRef<Lenis | null>(null);
  useEffect(() => {
    if (!enabled) return;
    // Created once the next frame has been drawn: the instance measures the document when it
    // starts, which right after a large mount would force that whole layout inside the mount.
    let lenis: Lenis | null = null;
    const cancel = afterNextFrame(() => {
      lenis = new Lenis({ autoRaf: true });
      instance.current = lenis;
    });
    return () => {
      cancel();
      lenis?.destroy();
      instance.current = null;
    };
  }, [enabled]);
  return instance;
}
