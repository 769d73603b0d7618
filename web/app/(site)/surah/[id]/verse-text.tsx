"use client";

import { memo, useCallback, type PointerEvent, type MouseEvent } from "react";
import { verseHtml } from "@/lib/reader-text";
import styles from "./reader.module.css";

export type WordClick = (verseKey: string, position: number) => void;

const HOVER_COLOUR = "rgba(181, 144, 67, 1)";

function wordOf(target: EventTarget | null, root: Element): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const word = target.closest<HTMLElement>("span[data-word-position]");
  return word && root.contains(word) ? word : null;
}

/**
 * A verse's Arabic with clickable words. The HTML is built once per text and verse key; the
 * word actions are delegated to this element, so words added later need nothing attached.
 */
export const VerseText = memo(function VerseText({
  html,
  verseKey,
  onWordClick,
}: {
  html: string;
  verseKey: string;
  onWordClick?: WordClick;
}) {
  const click = useCallback(
    (e: MouseEvent<HTMLSpanElement>) => {
      const word = wordOf(e.target, e.currentTarget);
      if (word && onWordClick) onWordClick(verseKey, Number(word.getAttribute("data-word-position")));
    },
    [verseKey, onWordClick],
  );
  const over = useCallback((e: PointerEvent<HTMLSpanElement>) => {
    const word = wordOf(e.target, e.currentTarget);
    if (word && !word.contains(e.relatedTarget as Node | null)) word.style.color = HOVER_COLOUR;
  }, []);
  const out = useCallback((e: PointerEvent<HTMLSpanElement>) => {
    const word = wordOf(e.target, e.currentTarget);
    if (word && !word.contains(e.relatedTarget as Node | null)) {
      word.style.backgroundColor = "";
      word.style.color = "";
    }
  }, []);
  return (
    <span
      dir="rtl"
      className={`${styles.verseText} quran-text`}
      data-verse-text={verseKey}
      onClick={click}
      onPointerOver={over}
      onPointerOut={out}
      dangerouslySetInnerHTML={{ __html: verseHtml(html, verseKey) }}
    />
  );
});
