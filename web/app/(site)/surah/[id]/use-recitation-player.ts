"use client";

import { useRouter } from "next/navigation";
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { convertFileSrc, invoke } from "@/lib/bridge";
import { FOREVER_TTL, cachedInvoke, forgetCached } from "@/lib/cache";
import { nextStep, previousStep, stepAfterEnd, type PlayerStep } from "@/lib/player-logic";
import type { QueueItem } from "@/lib/queue";
import { useQueue } from "@/lib/queue";
import { playWhenLoaded } from "@/lib/media-start";
import { watchForStalls } from "@/lib/media-watchdog";
import { isChapterRecorded } from "@/lib/reciter-availability";
import { isAbort, reportFailure } from "@/lib/report";
import { storeReciter, storedReciter } from "@/lib/session-reciter";
import { SHUFFLE_KEY } from "@/lib/storage-keys";

export interface Track {
  title: string;
  artists: string;
}

export interface ChapterDetails {
  id: number;
  name_simple: string;
  name_arabic: string;
  translated_name: { name?: string | null } | null;
}

/** Reciters with an id from 7000 up are stored whole before they first play. */
const STORED_RECITERS_FROM = 7000;

type Origin = "hand" | "arrival";
type Source = { src: string; kind: "local" } | { src: string; kind: "remote"; reciter: number };

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export { storedReciter, storeReciter };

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
// start waits (the route's transition can replace a page just shown) joins the waiting download
// instead of fetching the whole chapter a second time.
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

function useLatest<T>(value: T): MutableRefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

export function trackTitle(chapter: number, details: ChapterDetails | null): Track {
  return {
    title: `${chapter}. ${details?.name_simple ?? "Quran"}`,
    artists: details?.translated_name?.name || "Recitation",
  };
}

/**
 * The recitation player of one chapter page: where the recording comes from, what plays next,
 * the reciter in effect and start on arrival.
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

  const [audio, setAudio] = useState<HTMLAudioElement | null>(null);
  const audioRef = useRef<HTMLAudioElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [loading, setLoading] = useState(false);
  const [track, setTrack] = useState<Track | null>(null);
  const [closedByUser, setClosedByUser] = useState(false);
  const [volume, setVolume] = useState(0.8);
  const [shuffle, setShuffleState] = useState(storedShuffle);
  const [reciter, setReciterState] = useState(storedReciter);

  const live = useRef(true);
  const pending = useRef(false);
  const prefetched = useRef<string | null>(null);
  const endAction = useRef<(() => void) | null>(null);
  // The start waiting for its source's metadata; a pause, a new source or leaving cancels it.
  const startWait = useRef<AbortController | null>(null);
  const arrivalBlocked = useRef(false);
  const reciterRef = useLatest(reciter);
  const playingRef = useLatest(playing);
  const trackRef = useLatest(track);
  const closedRef = useLatest(closedByUser);
  const queueRef = useLatest(queue);
  const shuffleRef = useLatest(shuffle);
  const detailsRef = useLatest(details);

  // The element goes with the verse list: when it leaves, its recording stops and its source goes.
  const attachAudio = useCallback((el: HTMLAudioElement | null) => {
    const prev = audioRef.current;
    if (!el && prev) {
      if (endAction.current) prev.removeEventListener("ended", endAction.current);
      endAction.current = null;
      prev.pause();
      prev.removeAttribute("src");
      prev.load();
    }
    audioRef.current = el;
    setAudio(el);
  }, []);

  const nextStart = useCallback(() => {
    startWait.current?.abort();
    const c = new AbortController();
    startWait.current = c;
    return c.signal;
  }, []);

  const cancelStart = useCallback(() => {
    startWait.current?.abort();
    startWait.current = null;
  }, []);

  const detachEnd = useCallback(() => {
    const el = audioRef.current;
    if (el && endAction.current) el.removeEventListener("ended", endAction.current);
    endAction.current = null;
  }, []);

  const empty = useCallback(() => {
    const el = audioRef.current;
    cancelStart();
    detachEnd();
    if (!el) return;
    el.pause();
    el.removeAttribute("src");
    el.load();
  }, [cancelStart, detachEnd]);

  const setReciter = useCallback(
    (id: number) => {
      reciterRef.current = id;
      setReciterState(id);
    },
    [reciterRef],
  );

  const setShuffle = useCallback((on: boolean) => {
    setShuffleState(on);
    try {
      session()?.setItem(SHUFFLE_KEY, on ? "true" : "false");
    } catch {
      // session storage unavailable: shuffle stays in memory
    }
  }, []);

  const navigatePlaying = useCallback((c: number) => router.push(`/surah/${c}?play=true`), [router]);

  const openQueueItem = useCallback(
    (item: QueueItem) => {
      const c = Number(item.id);
      if (!Number.isFinite(c) || c === chapter) return;
      if (item.key) setActiveItem(item.key);
      navigatePlaying(c);
    },
    [chapter, setActiveItem, navigatePlaying],
  );

  const closePlayer = useCallback(() => {
    empty();
    setPlaying(false);
    setTrack(null);
    setClosedByUser(true);
    closedRef.current = true;
  }, [empty, closedRef]);

  const follow = useCallback(
    (step: PlayerStep) => {
      if (step.kind === "queue") {
        setActiveItem(step.item.key);
        openQueueItem(step.item);
      } else if (step.kind === "chapter") navigatePlaying(step.chapter);
      else if (step.kind === "close") closePlayer();
    },
    [setActiveItem, openQueueItem, navigatePlaying, closePlayer],
  );

  const advanceAfterTrackEnd = useCallback(() => {
    follow(stepAfterEnd(queueRef.current, chapter, shuffleRef.current, reciterRef.current));
  }, [follow, queueRef, chapter, shuffleRef, reciterRef]);

  const skipNext = useCallback(() => follow(nextStep(queueRef.current, chapter)), [follow, queueRef, chapter]);
  const skipPrevious = useCallback(() => follow(previousStep(queueRef.current, chapter)), [follow, queueRef, chapter]);

  // Plays a source on the page's element; a stream that fails to load is asked for once more.
  const startSource = useCallback(
    (source: Source, origin: Origin, retried = false) => {
      const el = audioRef.current;
      if (!el) return;
      el.src = source.src;
      setTrack(trackTitle(chapter, detailsRef.current));
      detachEnd();
      const onEnd = () => {
        el.removeEventListener("ended", onEnd);
        if (endAction.current === onEnd) endAction.current = null;
        setPlaying(false);
        setTrack(null);
        advanceAfterTrackEnd();
      };
      const playRequest = playWhenLoaded(el, nextStart());
      setPlaying(true);
      endAction.current = onEnd;
      el.addEventListener("ended", onEnd);
      playRequest.catch((err: unknown) => {
        if (isAbort(err) || !live.current || el.getAttribute("src") !== source.src) return;
        const code = el.error?.code;
        const failedToLoad = code === 2 || code === 3 || code === 4;
        if (source.kind === "remote" && failedToLoad) {
          // The stored address may be stale: it is not kept, and is fetched once more.
          const args = { chapterId: chapter, reciterId: source.reciter };
          forgetCached("get_chapter_audio", args);
          if (!retried) {
            cachedInvoke<{ audio_url?: unknown }>("get_chapter_audio", args, FOREVER_TTL).then(
              (a) => {
                if (!live.current || el.getAttribute("src") !== source.src) return;
                if (!isStreamAddress(a?.audio_url)) throw new Error("Missing audio URL in response");
                startSource({ ...source, src: a.audio_url }, origin, true);
              },
              (e: unknown) => {
                if (!live.current || el.getAttribute("src") !== source.src) return;
                reportFailure("Failed to fetch remote chapter audio:", e);
                detachEnd();
                setPlaying(false);
                setTrack(null);
                if (origin === "arrival") arrivalBlocked.current = true;
              },
            ).catch((e: unknown) => {
              reportFailure("Failed to play remote audio:", e);
              detachEnd();
              setPlaying(false);
              setTrack(null);
              if (origin === "arrival") arrivalBlocked.current = true;
            });
            return;
          }
        }
        reportFailure(source.kind === "local" ? "Failed to play local audio:" : "Failed to play remote audio:", err);
        detachEnd();
        setPlaying(false);
        setTrack(null);
        if (origin === "arrival") arrivalBlocked.current = true;
      });
    },
    [chapter, detailsRef, nextStart, detachEnd, advanceAfterTrackEnd],
  );

  const togglePlayback = useCallback(
    async (given?: number, origin: Origin = "hand"): Promise<void> => {
      if (pending.current) return;
      if (origin === "hand") arrivalBlocked.current = false;
      setClosedByUser(false);
      closedRef.current = false;
      const r = given ?? reciterRef.current;
      if (!isChapterRecorded(r, chapter)) return;
      const el = audioRef.current;
      if (playingRef.current && given === undefined) {
        cancelStart();
        el?.pause();
        setPlaying(false);
        return;
      }
      if (given !== undefined && el) {
        empty();
        setPlaying(false);
        setTrack(null);
        trackRef.current = null;
      }
      if (el && el.getAttribute("src") && !playingRef.current && trackRef.current && given === undefined) {
        playWhenLoaded(el, nextStart()).catch((err: unknown) => {
          if (!isAbort(err)) reportFailure("Failed to resume audio:", err);
        });
        setPlaying(true);
        return;
      }

      pending.current = true;
      // Once the reciter in effect is no longer r (the settings' answer, or a choice in the menu,
      // arrived while this start waited), what r's path, download or address gave is dropped.
      const superseded = () => reciterRef.current !== r;
      let failed = false;
      const fetchSource = async (): Promise<Source | null> => {
        let path: string | null = null;
        if (r === reciterRef.current && prefetched.current) path = prefetched.current;
        else {
          try {
            path = await invoke<string | null>("get_chapter_audio_path", { chapterId: chapter, reciterId: r });
          } catch {
            failed = !superseded();
            return null;
          }
        }
        if (!live.current || superseded()) return null;
        if (path) {
          try {
            return { src: convertFileSrc(path), kind: "local" };
          } catch (err) {
            reportFailure("Failed to fetch audio bytes:", err);
            setPlaying(false);
            setTrack(null);
            failed = true;
            return null;
          }
        }
        setLoading(true);
        try {
          if (r >= STORED_RECITERS_FROM) {
            const stored = await storeChapter(chapter, r);
            return { src: convertFileSrc(stored), kind: "local" };
          }
          const a = await cachedInvoke<{ audio_url?: unknown }>(
            "get_chapter_audio",
            { chapterId: chapter, reciterId: r },
            FOREVER_TTL,
          );
          if (!isStreamAddress(a?.audio_url)) throw new Error("Missing audio URL in response");
          return { src: a.audio_url, kind: "remote", reciter: r };
        } catch (err) {
          if (live.current && !superseded()) {
            reportFailure("Failed to fetch remote chapter audio:", err);
            failed = true;
          }
          return null;
        } finally {
          if (live.current) setLoading(false);
        }
      };
      let source: Source | null = null;
      try {
        source = await fetchSource();
      } finally {
        pending.current = false;
        if (failed && origin === "arrival") arrivalBlocked.current = true;
      }
      if (!live.current) return;
      if (superseded()) {
        // Start again in the voice now in effect.
        void togglePlayback(reciterRef.current, origin);
        return;
      }
      if (!source) return;
      startSource(source, origin);
    },
    [chapter, closedRef, reciterRef, playingRef, trackRef, empty, startSource, nextStart, cancelStart],
  );

  const changeReciter = useCallback(
    (id: number) => {
      setReciter(id);
      storeReciter(id);
      invoke("save_settings", { settings: { reciterId: id } }).catch((err: unknown) =>
        reportFailure("Failed to save reciter:", err),
      );
      if (trackRef.current) void togglePlayback(id);
    },
    [setReciter, trackRef, togglePlayback],
  );

  // Start on arrival: evaluated by the page at open, when the verses come to be shown and when
  // the state it depends on changes. After one refused or failed start it waits for a hand start.
  const evaluateArrival = useCallback(() => {
    if (!playOnArrival || arrivalBlocked.current) return;
    if (!(chapter > 0) || playingRef.current || trackRef.current || closedRef.current || pending.current) return;
    void togglePlayback(undefined, "arrival");
  }, [playOnArrival, chapter, playingRef, trackRef, closedRef, togglePlayback]);

  const arrivalSeen = useRef(false);
  useEffect(() => {
    if (!arrivalSeen.current) {
      arrivalSeen.current = true;
      return; // the page evaluates the rule itself when it opens
    }
    evaluateArrival();
  }, [audio, playing, track, closedByUser, details, reciter, evaluateArrival]);

  // The element's own play and pause events keep `playing` in step with it.
  useEffect(() => {
    if (!audio) return;
    audio.volume = volume;
    const onPlay = () => setPlaying(true);
    const onPause = () => setPlaying(false);
    audio.addEventListener("play", onPlay);
    audio.addEventListener("pause", onPause);
    return () => {
      audio.removeEventListener("play", onPlay);
      audio.removeEventListener("pause", onPause);
    };
    // volume is applied by its own effect
  }, [audio]);

  useEffect(() => {
    if (audio) audio.volume = volume;
  }, [audio, volume]);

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

  // Queue marks when the page opens: the chapter's first item, or no mark at all.
  useEffect(() => {
    const item = queueRef.current.find((q) => Number(q.id) === chapter);
    if (item) {
      if (!item.active) setActiveItem(item.key);
    } else if (queueRef.current.some((q) => q.active)) setActiveItem(null);
  }, [chapter, queueRef, setActiveItem]);

  // Queue marks: the chapter's item is marked active while its recording is loaded.
  useEffect(() => {
    if (!track) return;
    const item = queue.find((q) => Number(q.id) === chapter);
    if (item && !item.active) setActiveItem(item.key);
  }, [queue, track, chapter, setActiveItem]);

  // Track title: the chapter's name once its details arrive.
  useEffect(() => {
    if (!details) return;
    setTrack((t) => {
      if (!t || t.title.includes(details.name_simple)) return t;
      const artists = details.translated_name?.name;
      return { title: `${chapter}. ${details.name_simple}`, artists: artists || t.artists };
    });
  }, [details, chapter]);

  // Leaving the page: the recording stops and its source goes.
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      empty();
    };
  }, [empty]);

  return {
    audioRef,
    audio,
    attachAudio,
    playing,
    loading,
    track,
    volume,
    setVolume,
    shuffle,
    setShuffle,
    reciter,
    setReciter,
    prefetched,
    togglePlayback,
    skipNext,
    skipPrevious,
    openQueueItem,
    closePlayer,
    changeReciter,
    evaluateArrival,
    resetPlayer: useCallback(() => {
      empty();
      setPlaying(false);
      setTrack(null);
      setClosedByUser(false);
      prefetched.current = null;
    }, [empty]),
  };
}
