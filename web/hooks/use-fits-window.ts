import { useState, type RefObject } from "react";
import { useIsoLayoutEffect } from "./use-iso-layout-effect";

/**
 * Whether the element ends within the window's height (in document coordinates), measured again
 * whenever the element or the window changes size. True until first measured.
 */
export function useFitsWindow(ref: RefObject<HTMLElement | null>): boolean {
  const [fits, setFits] = useState(true);
  useIsoLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setFits(el.getBoundingClientRect().bottom + window.scrollY <= window.innerHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [ref]);
  return fits;
}
