"use client";

import { type ComponentType, useEffect, useState } from "react";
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
  const [Reader, setReader] = useState<Reader | null>(null);
  useEffect(() => {
    let live = true;
    // On a document load the page area is replaced by the route's spinner right after its
    // first render; the reader waits a frame and a task so that instance never opens the chapter.
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    loadReader().then(
      (m) => {
        if (!live) return;
        frame = requestAnimationFrame(() => {
          timer = setTimeout(() => live && setReader(() => m.default), 0);
        });
      },
      (e: unknown) => console.error("Failed to load the reader:", e),
    );
    return () => {
      live = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
  return Reader ? <Reader /> : null;
}
