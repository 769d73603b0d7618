import { useEffect, type RefObject } from "react";

/** While a menu is open, a pointer pressed outside its box (the menu with its button) calls close. */
export function useOutsideClose<K extends string>(
  open: K | null,
  boxes: RefObject<Record<K, HTMLElement | null>>,
  close: () => void,
) {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const box = boxes.current?.[open];
      if (box && e.target instanceof Node && box.contains(e.target)) return;
      close();
    };
    document.addEventListener("pointerdown", onDown);
    return () => document.removeEventListener("pointerdown", onDown);
  }, [open, boxes, close]);
}
