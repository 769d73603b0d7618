// Carries out the player machine's effects: calls to the host, the audio element, navigation,
// queue marks, session storage and console reports. Answers come back as actions.
import { convertFileSrc, invoke } from "@/lib/bridge";
import { forgetCached } from "@/lib/cache";
import { playWhenLoaded } from "@/lib/media-start";
import { pauseAndPlay } from "@/lib/media-watchdog";
import type { PlayerAction, PlayerEffect } from "@/lib/player-machine";
import { isAbort, reportFailure } from "@/lib/report";
import { saveReciter } from "@/lib/settings";
import { storeChapter, streamAddress } from "./chapter-sources";
import { storeShuffle } from "./player-storage";

export interface EffectIo {
  /** The page's audio element, when it exists. */
  element: HTMLAudioElement | null;
  /** Hands an answer back to the machine (dropped once the page has gone). */
  answer: (action: PlayerAction) => void;
  /** A signal for a new start's wait for metadata; the previous one is cancelled. */
  nextStart: () => AbortSignal;
  cancelStart: () => void;
  navigate: (href: string) => void;
  mark: (key: string | null) => void;
}

export function runEffect(e: PlayerEffect, io: EffectIo): void {
  const el = io.element;
  switch (e.type) {
    case "resolve-path":
    case "prefetch-path":
      invoke<string | null>("get_chapter_audio_path", { chapterId: e.chapter, reciterId: e.reciter }).then(
        (p) => {
          const path = typeof p === "string" && p ? p : null;
          io.answer(
            e.type === "resolve-path"
              ? { type: "path-resolved", ticket: e.ticket, path }
              : { type: "prefetched", ticket: e.ticket, path },
          );
        },
        () => {
          if (e.type === "resolve-path") io.answer({ type: "path-failed", ticket: e.ticket });
        },
      );
      return;
    case "fetch-source": {
      const got = e.stored
        ? storeChapter(e.chapter, e.reciter).then((path) => ({ kind: "local" as const, path }))
        : streamAddress(e.chapter, e.reciter).then((url) => ({ kind: "remote" as const, url, retried: e.retry }));
      got.then(
        (source) => io.answer({ type: "source-resolved", ticket: e.ticket, source }),
        (error: unknown) =>
          io.answer({ type: "source-failed", ticket: e.ticket, lead: "Failed to fetch remote chapter audio:", error }),
      );
      return;
    }
    case "forget-stream":
      forgetCached("get_chapter_audio", { chapterId: e.chapter, reciterId: e.reciter });
      return;
    case "play-source": {
      if (!el) return;
      let src: string;
      try {
        src = e.source.kind === "local" ? convertFileSrc(e.source.path) : e.source.url;
      } catch (error) {
        io.answer({ type: "source-failed", ticket: e.ticket, lead: "Failed to fetch audio bytes:", error });
        return;
      }
      el.src = src;
      playWhenLoaded(el, io.nextStart()).catch((error: unknown) => {
        if (isAbort(error)) return;
        const code = el.error?.code;
        io.answer({ type: "play-failed", ticket: e.ticket, error, loadFailed: code === 2 || code === 3 || code === 4 });
      });
      return;
    }
    case "resume":
      if (!el) return;
      playWhenLoaded(el, io.nextStart()).catch((error: unknown) => {
        if (!isAbort(error)) io.answer({ type: "resume-failed", ticket: e.ticket, error });
      });
      return;
    case "pause":
      io.cancelStart();
      el?.pause();
      return;
    case "restart":
      if (el) pauseAndPlay(el, { signal: io.nextStart(), refused: () => io.answer({ type: "restart-failed" }) });
      return;
    case "empty":
      io.cancelStart();
      if (!el) return;
      el.pause();
      el.removeAttribute("src");
      el.load();
      return;
    case "seek":
      if (el) el.currentTime = e.time;
      return;
    case "navigate":
      io.navigate(`/surah/${e.chapter}?play=true`);
      return;
    case "mark":
      io.mark(e.key);
      return;
    case "save-reciter":
      saveReciter(e.reciter).catch((err: unknown) => reportFailure("Failed to save reciter:", err));
      return;
    case "store-shuffle":
      storeShuffle(e.on);
      return;
    case "report":
      reportFailure(e.lead, e.error);
      return;
  }
}
