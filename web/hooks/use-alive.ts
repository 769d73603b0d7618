import { useCallback, useEffect, useRef } from "react";

/**
 * Cancels what answers would do once the component has left: the returned function is true from
 * the first render until the component unmounts (and again if it is mounted anew).
 *
 *   const alive = useAlive();
 *   invoke("get_settings").then((s) => alive() && setSettings(s), report);
 */
export function useAlive(): () => boolean {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return useCallback(() => alive.current, []);
}
