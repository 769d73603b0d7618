"use client";

import { type ComponentType, useEffect, useState } from "react";
import { usePageStays } from "@/components/shell/page-transition";
import { afterNextFrame } from "@/lib/after-frame";
import { preloadArabicFont } from "@/lib/font-preloads";
import { copyVersesWithoutJoiners } from "@/lib/tajweed-joiners";

// The reader is its own chunk, fetched as soon as the route's code runs (while the page
// transition is still showing) and rendered into the page area once it has mounted. It is
// not rendered through a suspending lazy component: revealing suspended content would be
// held back for a while after its fallback showed.
type Reader = ComponentType;
let readerModule: Promise<{ default: Reader }> | null = null;
function loadReader() {
  readerModule ??= import("./surah-reader-page");
  return readerModule;
}
if (typeof window !== "undefined") {
  void loadReader();
  copyVersesWithoutJoiners(document);
}

export function SurahReaderSlot() {
  preloadArabicFont();
  const stays = usePageStays();
  const [Reader, setReader] = useState<Reader | null>(null);
  // The document's first render is replaced by the route's spinner at once: only the page that
  // stays opens the chapter. Its code in, the reader waits for the page area's first frame, or
  // only for the next task in a hidden window, which draws none.
  useEffect(() => {
    if (!stays) return;
    let live = true;
    let cancel = () => {};
    loadReader().then(
      (m) => {
        if (live) cancel = afterNextFrame(() => setReader(() => m.default));
      },
      (e: unknown) => console.error("Failed to load the reader:", e),
    );
    return () => {
      live = false;
      cancel();
    };
  }, [stays]);
  return Reader ? <Reader /> : null;
}
