import { useRef, type MutableRefObject } from "react";

/**
 * Keeps the latest value of a render for callbacks that outlive the render that made them.
 *
 *   const reciterRef = useLatest(reciterId);
 *   const onOpen = useCallback(() => open(reciterRef.current), [reciterRef]);
 */
export function useLatest<T>(value: T): MutableRefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
