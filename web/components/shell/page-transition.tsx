"use client";

import { AnimatePresence, motion } from "motion/react";
import { usePathname } from "next/navigation";
import { createContext, startTransition, useContext, useEffect, useState, type ReactNode } from "react";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { useScrollLock } from "@/hooks/use-scroll-lock";
import { FrozenRoute } from "./frozen-route";

/** How long the spinner stands after the latest change of the route path. */
export const PAGE_TRANSITION_MS = 600;

const PageStays = createContext(true);

/**
 * Whether the page shown is the one that stays: false only for the document's first render,
 * which the first transition's spinner replaces at once.
 */
export function usePageStays(): boolean {
  return useContext(PageStays);
}

const hidden = () => document.visibilityState === "hidden";

export function PageTransition({ children }: { children: ReactNode }) {
  const pathname = usePathname();
  const [loading, setLoading] = useState(false);
  const [first, setFirst] = useState(true);
  // A path change shows the spinner in the same commit, so the new page never shows (and mounts)
  // before its spinner. The first render keeps the prerendered page until the effect below.
  const [renderedPath, setRenderedPath] = useState(pathname);
  if (renderedPath !== pathname) {
    setRenderedPath(pathname);
    setLoading(true);
  }

  // A hidden view draws no frames and may hold its timers back: there the spinner is left out
  // (or cut short when the window is hidden while it stands) and the page mounts at once.
  useEffect(() => {
    if (hidden()) {
      setLoading(false);
      setFirst(false);
      return;
    }
    startTransition(() => {
      setLoading(true);
      setFirst(false);
    });
    const timer = setTimeout(() => setLoading(false), PAGE_TRANSITION_MS);
    const onVisibility = () => {
      if (!hidden()) return;
      clearTimeout(timer);
      setLoading(false);
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [pathname]);

  // The document stays still under the spinner.
  useScrollLock(loading, { fixBody: true });

  if (loading) {
    return (
      <div className="flex h-screen items-center justify-center" data-page-loading="">
        <BarsSpinner size={26} />
      </div>
    );
  }

  // A new path always passes through the spinner above, so the presence below never waits for
  // an exit animation (which would run on frames) before it shows the next page.
  return (
    <AnimatePresence mode="wait">
      <motion.div
        key={pathname}
        className="relative flex min-h-0 flex-1 flex-col"
        initial={{ opacity: 0, scale: 0.98 }}
        animate={{ opacity: 1, scale: 1 }}
        exit={{ opacity: 0, scale: 0.98 }}
        transition={{ duration: 0.4, ease: "easeInOut" }}
      >
        <PageStays.Provider value={!first}>
          <FrozenRoute>{children}</FrozenRoute>
        </PageStays.Provider>
      </motion.div>
    </AnimatePresence>
  );
}
