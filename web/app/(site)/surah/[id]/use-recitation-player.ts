"use client";

import { useRouter } from "next/navigation";
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { convertFileSrc, invoke } from "@/lib/bridge";
import { FOREVER_TTL, cachedInvoke, forgetCached } from "@/lib/cache";
import { playWhenLoaded } from "@/lib/media-start";
import { watchForStalls } from "@/lib/media-watchdog";
import {
  barShown,
  initialPlayerState,
  isLoading,
  isPlaying,
  queueMark,
  reducePlayer,
  type ChapterNames,
  type PlayerAction,
  type PlayerEffect,
  type PlayerState,
  type Track,
} from "@/lib/player-machine";
import type { QueueItem } from "@/lib/queue";
import { useQueue } from "@/lib/queue";
import { isAbort, reportFailure } from "@/lib/report";
import { RECITER_KEY, SHUFFLE_KEY } from "@/lib/storage-keys";

export type { Track };

export interface ChapterDetails extends ChapterNames {
  id: number;
  name_arabic: string;
}

const DEFAULT_RECITER = 7;

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

/** The reciter kept for this window's session: a non-zero number, else reciter 7. */
export function storedReciter(): number {
  let raw: string | null | undefined;
  try {
    raw = session()?.getItem(RECITER_KEY);
  } catch {
    raw = null;
  }
  const n = raw == null || raw.trim() === "" ? Number.NaN : Number(raw);
  return Number.isFinite(n) && n !== 0 ? n : DEFAULT_RECITER;
}

export function storeReciter(id: number): void {
  try {
    session()?.setItem(RECITER_KEY, String(id));
  } catch {
    // session storage unavailable: the reciter stays in memory
  }
}

function storedShuffle(): boolean {
  try {
    return session()?.getItem(SHUFFLE_KEY) === "true";
  } catch {
    return false;
  }
}

function isStreamAddress(url: unknown): url is string {
  if (typeof url !== "string") return false;
  try {
    const p = new URL(url).protocol;
    return p === "https:" || p === "http:";
  } catch {
    return false;
  }
}

// Downloads waiting for their answer, by chapter and reciter. A page that is rebuilt while its
// start waits (the route's transition can replace a page just shown), or a start taken again
// after a close, joins the waiting download instead of fetching the whole chapter a second time.
const downloads = new Map<string, Promise<string>>();

function storeChapter(chapterId: number, reciterId: number): Promise<string> {
  const key = `${chapterId}:${reciterId}`;
  let pending = downloads.get(key);
  if (!pending) {
    pending = invoke<string>("cache_chapter_audio", { chapterId, reciterId });
    downloads.set(key, pending);
    const done = () => downloads.delete(key);
    pending.then(done, done);
  }
  return pending;
}

async function streamAddress(chapterId: number, reciterId: number): Promise<string> {
  const a = await cachedInvoke<{ audio_url?: unknown }>("get_chapter_audio", { chapterId, reciterId }, FOREVER_TTL);
  if (!isStreamAddress(a?.audio_url)) throw new Error("Missing audio URL in response");
  return a.audio_url;
}

function useLatest<T>(value: T): MutableRefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

type SinkAudio = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

/**
 * The recitation player of one chapter page. The state machine decides; this hook carries out
 * its effects and is the only writer of the audio element's source, volume, loop and time.
 */
export function useRecitationPlayer({
  chapter,
  details,
  playOnArrival,
}: {
  chapter: number;
  details: ChapterDetails | null;
  playOnArrival: boolean;
}) {
  const router = useRouter();
  const { queue, setActiveItem } = useQueue();
  const [state, setState] = useState<PlayerState>(() =>
    initialPlayerState(chapter, storedReciter(), { shuffle: storedShuffle(), playOnArrival }),
  );
  const machine = useRef(state);
  const [audio, setAudio] = useState<HTMLAudioElement | null>(null);
  const element = useRef<HTMLAudioElement | null>(null);
  const live = useRef(true);
  // The start waiting for its source's metadata; a pause, a new source or leaving cancels it.
  const startWait = useRef<AbortController | null>(null);
  const inbox = useRef<PlayerAction[]>([]);
  const busy = useRef(false);
  const queueRef = useLatest(queue);
  const routerRef = useLatest(router);
  const markRef = useLatest(setActiveItem);

  const cancelStart = () => {
    startWait.current?.abort();
    startWait.current = null;
  };
  const nextStart = () => {
    cancelStart();
    const c = new AbortController();
    startWait.current = c;
    return c.signal;
  };

  // Actions are reduced one at a time, in order; one raised by an effect waits its turn.
  const dispatch = useCallback((action: PlayerAction) => {
    inbox.current.push(action);
    if (busy.current) return;
    busy.current = true;
    try {
      for (let a = inbox.current.shift(); a; a = inbox.current.shift()) {
        const { state: next, effects } = reducePlayer(machine.current, a);
        machine.current = next;
        for (const e of effects) run(e);
      }
    } finally {
      busy.current = false;
    }
    if (live.current) setState(machine.current);
    // run is rebuilt each render but reads only refs
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const answer = (action: PlayerAction) => {
    if (live.current) dispatch(action);
  };

  function run(e: PlayerEffect) {
    const el = element.current;
    switch (e.type) {
      case "resolve-path":
      case "prefetch-path":
        invoke<string | null>("get_chapter_audio_path", { chapterId: e.chapter, reciterId: e.reciter }).then(
          (p) => {
            const path = typeof p === "string" && p ? p : null;
            answer(e.type === "resolve-path" ? { type: "path-resolved", ticket: e.ticket, path } : { type: "prefetched", ticket: e.ticket, path });
          },
          () => {
            if (e.type === "resolve-path") answer({ type: "path-failed", ticket: e.ticket });
          },
        );
        return;
      case "fetch-source": {
        const got = e.stored
          ? storeChapter(e.chapter, e.reciter).then((path) => ({ kind: "local" as const, path }))
          : streamAddress(e.chapter, e.reciter).then((url) => ({ kind: "remote" as const, url, retried: e.retry }));
        got.then(
          (source) => answer({ type: "source-resolved", ticket: e.ticket, source }),
          (error: unknown) => answer({ type: "source-failed", ticket: e.ticket, lead: "Failed to fetch remote chapter audio:", error }),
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
          answer({ type: "source-failed", ticket: e.ticket, lead: "Failed to fetch audio bytes:", error });
          return;
        }
        el.src = src;
        playWhenLoaded(el, nextStart()).catch((error: unknown) => {
          if (isAbort(error)) return;
          const code = el.error?.code;
          answer({ type: "play-failed", ticket: e.ticket, error, loadFailed: code === 2 || code === 3 || code === 4 });
        });
        return;
      }
      case "resume":
        if (!el) return;
        playWhenLoaded(el, nextStart()).catch((error: unknown) => {
          if (!isAbort(error)) answer({ type: "resume-failed", ticket: e.ticket, error });
        });
        return;
      case "pause":
        cancelStart();
        el?.pause();
        return;
      case "empty":
        cancelStart();
        if (!el) return;
        el.pause();
        el.removeAttribute("src");
        el.load();
        return;
      case "seek":
        if (el) el.currentTime = e.time;
        return;
      case "navigate":
        routerRef.current.push(`/surah/${e.chapter}?play=true`);
        return;
      case "mark":
        markRef.current(e.key);
        return;
      case "save-reciter":
        storeReciter(e.reciter);
        invoke("save_settings", { settings: { reciterId: e.reciter } }).catch((err: unknown) =>
          reportFailure("Failed to save reciter:", err),
        );
        return;
      case "store-shuffle":
        try {
          session()?.setItem(SHUFFLE_KEY, e.on ? "true" : "false");
        } catch {
          // session storage unavailable: shuffle stays in memory
        }
        return;
      case "report":
        reportFailure(e.lead, e.error);
        return;
    }
  }

  // The element goes with the verse list: when it leaves, its recording stops and its source goes.
  const attachAudio = useCallback(
    (el: HTMLAudioElement | null) => {
      if (el) {
        element.current = el;
        setAudio(el);
        dispatch({ type: "element", present: true });
      } else if (element.current) {
        dispatch({ type: "element", present: false });
        element.current = null;
        setAudio(null);
      }
    },
    [dispatch],
  );

  // play=true seen after the page opened (the first one is in the initial state).
  useEffect(() => {
    if (playOnArrival && !machine.current.arrival.wanted) dispatch({ type: "arrival-wanted" });
  }, [playOnArrival, dispatch]);

  useEffect(() => {
    dispatch({ type: "details", names: details });
  }, [details, dispatch]);

  // The element's own play, pause and end drive the machine; volume and loop follow it.
  useEffect(() => {
    if (!audio) return;
    const onPlay = () => dispatch({ type: "element-played" });
    const onPause = () => dispatch({ type: "element-paused" });
    const onEnded = () => dispatch({ type: "ended", queue: queueRef.current });
    audio.addEventListener("play", onPlay);
    audio.addEventListener("pause", onPause);
    audio.addEventListener("ended", onEnded);
    return () => {
      audio.removeEventListener("play", onPlay);
      audio.removeEventListener("pause", onPause);
      audio.removeEventListener("ended", onEnded);
    };
  }, [audio, dispatch, queueRef]);

  const { volume, muted, repeat } = state;
  useEffect(() => {
    if (!audio) return;
    audio.volume = muted ? 0 : volume;
    audio.muted = false;
  }, [audio, volume, muted]);
  useEffect(() => {
    if (audio) audio.loop = repeat;
  }, [audio, repeat]);

  // A recording that stalls with its data at hand is nudged on; the element keeps the count.
  useEffect(() => {
    if (!audio) return;
    let total = 0;
    return watchForStalls(audio, {
      onNudge: () => {
        total += 1;
        audio.dataset.stallNudges = String(total);
      },
    });
  }, [audio]);

  // Queue marks when the page opens, and while a track is loaded.
  useEffect(() => {
    const key = queueMark(queueRef.current, chapter, "opened");
    if (key !== undefined) setActiveItem(key);
  }, [chapter, queueRef, setActiveItem]);
  const loaded = state.track !== null;
  useEffect(() => {
    if (!loaded) return;
    const key = queueMark(queue, chapter, "track");
    if (key !== undefined) setActiveItem(key);
  }, [queue, loaded, state.track, chapter, setActiveItem]);

  // Leaving the page: the recording stops and its source goes.
  const mounted = useRef(false);
  useEffect(() => {
    live.current = true;
    if (mounted.current) dispatch({ type: "returned" });
    mounted.current = true;
    return () => {
      dispatch({ type: "left" });
      live.current = false;
    };
  }, [dispatch]);

  // Output devices: the one call on the element that is not a property of the machine's.
  const canSwitchOutput = useCallback(() => typeof (element.current as SinkAudio | null)?.setSinkId === "function", []);
  const switchOutput = useCallback((deviceId: string): Promise<void> => {
    const el = element.current as SinkAudio | null;
    if (!el?.setSinkId) return Promise.reject(new Error("Output switching is not available"));
    return el.setSinkId(deviceId);
  }, []);

  return {
    audio,
    attachAudio,
    playing: isPlaying(state),
    loading: isLoading(state),
    barShown: barShown(state),
    track: state.track,
    volume,
    muted,
    repeat,
    shuffle: state.shuffle,
    reciter: state.reciter,
    canSwitchOutput,
    switchOutput,
    /** The page opens: the chapter's stored file is looked up for the reciter in effect. */
    open: useCallback(() => dispatch({ type: "opened" }), [dispatch]),
    /** The settings' reciter, answered when the page opens. */
    settleReciter: useCallback((id: number) => dispatch({ type: "reciter-settled", reciter: id }), [dispatch]),
    togglePlayback: useCallback(() => dispatch({ type: "play-pressed" }), [dispatch]),
    skipNext: useCallback(() => dispatch({ type: "next", queue: queueRef.current }), [dispatch, queueRef]),
    skipPrevious: useCallback(() => dispatch({ type: "previous", queue: queueRef.current }), [dispatch, queueRef]),
    openQueueItem: useCallback((item: QueueItem) => dispatch({ type: "queue-item", item }), [dispatch]),
    closePlayer: useCallback(() => dispatch({ type: "closed" }), [dispatch]),
    changeReciter: useCallback((id: number) => dispatch({ type: "reciter-changed", reciter: id }), [dispatch]),
    setShuffle: useCallback((on: boolean) => dispatch({ type: "set-shuffle", on }), [dispatch]),
    setVolume: useCallback((v: number) => dispatch({ type: "set-volume", volume: v }), [dispatch]),
    toggleMute: useCallback(() => dispatch({ type: "toggle-mute" }), [dispatch]),
    toggleRepeat: useCallback(() => dispatch({ type: "toggle-repeat" }), [dispatch]),
    seek: useCallback((t: number) => dispatch({ type: "seek", time: t }), [dispatch]),
  };
}

export type RecitationPlayer = ReturnType<typeof useRecitationPlayer>;
