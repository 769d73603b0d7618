import { useEffect, useLayoutEffect } from "react";

/** A layout effect in the browser; a plain effect while prerendering, where layout effects warn. */
export const useIsoLayoutEffect = typeof window === "undefined" ? useEffect : useLayoutEffect;
