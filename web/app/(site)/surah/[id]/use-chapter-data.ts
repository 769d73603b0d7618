"use client";

import { useCallback, useState } from "react";
import { invoke } from "@/lib/bridge";
import { FOREVER_TTL, cachedInvoke } from "@/lib/cache";
import type { Recitation } from "@/lib/player-logic";
import { reportFailure } from "@/lib/report";
import type { ChapterDetails } from "./use-recitation-player";
import type { TajweedMap, Verse } from "./verse-list";

interface TajweedVerse {
  verse_key: string;
  text_uthmani_tajweed: string;
}

interface Settings {
  reciter_id?: number;
  tajweed_enabled?: boolean;
  translations_enabled?: boolean;
}

function tajweedMapOf(list: unknown): TajweedMap {
  const map: TajweedMap = {};
  if (Array.isArray(list)) {
    for (const v of list as TajweedVerse[]) {
      if (v && typeof v.verse_key === "string" && typeof v.text_uthmani_tajweed === "string")
        map[v.verse_key] = v.text_uthmani_tajweed;
    }
  }
  return map;
}

export interface OpeningSteps {
  /** The settings' reciter, when it is set. */
  onReciter: (id: number) => void;
  /** Calls that belong after the chapter's texts; may return what cancels their answers. */
  afterText: () => (() => void) | void;
}

/**
 * The data of one chapter page and its display switches. `open` asks for all of it at once,
 * without waiting for one another, in this order: the settings (for the reciter), then for a
 * positive chapter the verses, the details and the tajweed texts, then `afterText`'s calls, then
 * the settings again (for the switches), the recitations and the chapter list. It returns what
 * drops the answers that arrive later.
 *
 *   const data = useChapterData(chapter);
 *   useEffect(() => data.open({ onReciter, afterText }), [data.open, onReciter, afterText]);
 */
export function useChapterData(chapter: number) {
  const [verses, setVerses] = useState<Verse[] | null>(null);
  const [versesFailed, setVersesFailed] = useState(false);
  const [details, setDetails] = useState<ChapterDetails | null>(null);
  const [tajweed, setTajweed] = useState<TajweedMap>({});
  const [recitations, setRecitations] = useState<Recitation[]>([]);
  const [chapters, setChapters] = useState<ChapterDetails[]>([]);
  const [tajweedOn, setTajweedOn] = useState(false);
  const [translationsShown, setTranslationsShown] = useState(true);

  const open = useCallback(
    ({ onReciter, afterText }: OpeningSteps) => {
      let live = true;
      invoke<Settings>("get_settings").then(
        (s) => {
          if (live && s?.reciter_id) onReciter(s.reciter_id);
        },
        () => {},
      );
      if (chapter > 0) {
        cachedInvoke<Verse[]>("get_verses_by_chapter", { chapterId: chapter }, FOREVER_TTL).then(
          (v) => live && setVerses(Array.isArray(v) ? v : []),
          (e: unknown) => {
            reportFailure("Failed to load verses:", e);
            if (live) setVersesFailed(true);
          },
        );
        cachedInvoke<ChapterDetails>("get_chapter", { id: chapter }, FOREVER_TTL).then(
          (c) => live && setDetails(c),
          (e: unknown) => reportFailure("Failed to load surah:", e),
        );
        cachedInvoke<TajweedVerse[]>("get_verses_tajweed", { chapterId: chapter }, FOREVER_TTL).then(
          (t) => live && setTajweed(tajweedMapOf(t)),
          () => {},
        );
      }
      const cancelAfter = afterText();
      invoke<Settings>("get_settings").then(
        (s) => {
          if (!live || !s) return;
          setTajweedOn(Boolean(s.tajweed_enabled));
          setTranslationsShown(Boolean(s.translations_enabled));
        },
        (e: unknown) => reportFailure("Failed to load settings:", e),
      );
      cachedInvoke<Recitation[]>("get_recitations", undefined, FOREVER_TTL).then(
        (r) => live && setRecitations(Array.isArray(r) ? r : []),
        (e: unknown) => reportFailure("Failed to load recitations:", e),
      );
      cachedInvoke<ChapterDetails[]>("get_chapters", undefined, FOREVER_TTL).then(
        (c) => live && setChapters(Array.isArray(c) ? c : []),
        (e: unknown) => reportFailure("Failed to load chapters:", e),
      );
      return () => {
        live = false;
        cancelAfter?.();
      };
    },
    [chapter],
  );

  return {
    verses,
    versesFailed,
    details,
    tajweed,
    recitations,
    chapters,
    tajweedOn,
    setTajweedOn,
    translationsShown,
    setTranslationsShown,
    open,
  };
}
