"use client";

import { useCallback, useEffect, useRef } from "react";
import { FOREVER_TTL, cachedInvoke } from "@/lib/cache";
import { wordAudioUrl } from "@/lib/reader-text";
import { isAbort, reportFailure } from "@/lib/report";
import type { WordClick } from "./verse-list";

interface WordAudioEntry {
  verse_key: string;
  word_position: number;
  audio_url: string;
}

/**
 * The chapter's word recordings. `load` asks for the chapter's map of word addresses and returns
 * what drops a later answer; `play` sounds one word, stopping the one before. Leaving the page
 * stops the word sounding and empties its source.
 */
export function useWordAudio(chapter: number) {
  const addresses = useRef<Map<string, Map<number, string>>>(new Map());
  const player = useRef<HTMLAudioElement | null>(null);

  const load = useCallback(() => {
    let live = true;
    cachedInvoke<WordAudioEntry[]>("get_verses_words_audio", { chapterId: chapter }, FOREVER_TTL).then(
      (entries) => {
        if (!live || !Array.isArray(entries)) return;
        const map = new Map<string, Map<number, string>>();
        for (const e of entries) {
          let words = map.get(e.verse_key);
          if (!words) map.set(e.verse_key, (words = new Map()));
          words.set(Number(e.word_position), e.audio_url);
        }
        addresses.current = map;
      },
      (e: unknown) => reportFailure("Failed to load word audio:", e),
    );
    return () => {
      live = false;
    };
  }, [chapter]);

  const play = useCallback<WordClick>((verseKey, position) => {
    const old = player.current;
    if (old) {
      old.pause();
      old.currentTime = 0;
      player.current = null;
    }
    const address = addresses.current.get(verseKey)?.get(position);
    if (!address) return;
    const url = wordAudioUrl(address);
    if (!url) return;
    const a = new Audio(url);
    player.current = a;
    a.play()?.catch((err: unknown) => {
      if (!isAbort(err)) reportFailure("Failed to play word audio:", err);
    });
  }, []);

  useEffect(
    () => () => {
      const w = player.current;
      player.current = null;
      if (w) {
        w.pause();
        w.removeAttribute("src");
        w.load();
      }
    },
    [],
  );

  return { load, play };
}
