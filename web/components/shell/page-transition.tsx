"use client";

import { AnimatePresence, motion } from "motion/react";
import { usePathname } from "next/navigation";
import { startTransition, useEffect, useState, type ReactNode } from "react";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { useScrollLock } from "@/hooks/use-scroll-lock";
import { FrozenRoute } from "./frozen-route";

/** How long the spinner stands after the latest change of the route path. */
export const PAGE_TRANSITION_MS = 600;

export function PageTransition({ children }: { children: ReactNode }) {
  const pathname = usePathname();
  const [loading, setLoading] = useState(false);
  // A path change shows the spinner in the same commit, so the new page never shows (and mounts)
  // before its spinner. The first render keeps the prerendered page until the effect below.
  const [renderedPath, setRenderedPath] = useState(pathname);
  if (renderedPath !== pathname) {
    setRenderedPath(pathname);
    setLoading(true);
  }

  useEffect(() => {
    startTransition(() => setLoading(true));
    const timer = setTimeout(() => setLoading(false), PAGE_TRANSITION_MS);
    return () => clearTimeout(timer);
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
        <FrozenRoute>{children}</FrozenRoute>
      </motion.div>
    </AnimatePresence>
  );
}
