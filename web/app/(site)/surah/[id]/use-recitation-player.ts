"use client";

import { useRouter } from "next/navigation";
import { useCallback, useEffect, useRef, useState } from "react";
import { keepAliveAcrossNavigation, takeOverKeepAlive, useKeepAlive } from "@/hooks/use-keep-alive";
import { useLatest } from "@/hooks/use-latest";
import { watchForStalls } from "@/lib/media-watchdog";
import {
  arrivalPending,
  initialPlayerState,
  isLoading,
  isPlaying,
  reducePlayer,
  type ChapterNames,
  type PlayerAction,
  type PlayerState,
  type Track,
} from "@/lib/player-machine";
import type { QueueItem } from "@/lib/queue";
import { useQueue } from "@/lib/queue";
import { storeReciter, storedReciter, storedShuffle } from "./player/player-storage";
import { runEffect, type EffectIo } from "./player/run-effect";

export { storeReciter, storedReciter };

export type { Track };

export interface ChapterDetails extends ChapterNames {
  id: number;
  name_arabic: string;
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
  versesFailed,
}: {
  chapter: number;
  details: ChapterDetails | null;
  playOnArrival: boolean;
  /** The page's verses could not be read: the element that comes with them will not. */
  versesFailed: boolean;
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

  // Actions are reduced one at a time, in order; one raised by an effect waits its turn.
  const dispatch = useCallback((action: PlayerAction) => {
    inbox.current.push(action);
    if (busy.current) return;
    busy.current = true;
    try {
      for (let a = inbox.current.shift(); a; a = inbox.current.shift()) {
        const { state: next, effects } = reducePlayer(machine.current, a);
        machine.current = next;
        for (const e of effects) runEffect(e, io.current);
      }
    } finally {
      busy.current = false;
    }
    if (live.current) setState(machine.current);
  }, []);

  // What the effects reach: read through refs, so one io serves the page's whole life.
  const io = useRef<EffectIo>(null as unknown as EffectIo);
  io.current ??= {
    get element() {
      return element.current;
    },
    answer: (action) => {
      if (live.current) dispatch(action);
    },
    nextStart: () => {
      startWait.current?.abort();
      const c = new AbortController();
      startWait.current = c;
      return c.signal;
    },
    cancelStart: () => {
      startWait.current?.abort();
      startWait.current = null;
    },
    // A chained start: the process is kept until the next chapter's page holds it itself.
    navigate: (href) => {
      keepAliveAcrossNavigation();
      routerRef.current.push(href);
    },
    mark: (key) => markRef.current(key),
  };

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

  useEffect(() => {
    if (versesFailed) dispatch({ type: "verses-failed" });
  }, [versesFailed, dispatch]);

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

  // A recording that stalls with its data at hand is nudged on, through the machine; the element
  // keeps the count.
  useEffect(() => {
    if (!audio) return;
    let total = 0;
    return watchForStalls(audio, {
      seek: (time) => dispatch({ type: "seek", time }),
      restart: () => dispatch({ type: "stall-restart" }),
      onNudge: () => {
        total += 1;
        audio.dataset.stallNudges = String(total);
      },
      onRestart: () => {
        audio.dataset.stallRestarts = String(Number(audio.dataset.stallRestarts ?? 0) + 1);
      },
    });
  }, [audio, dispatch]);

  // The machine marks the queue when the page opens, and while a track is loaded.
  useEffect(() => {
    dispatch({ type: "queue", queue });
  }, [queue, dispatch]);
  const loaded = state.track !== null;
  // A loaded recording, playing or paused, or one on its way from the route, is not lost to a
  // reload while the window is hidden.
  useKeepAlive(loaded || arrivalPending(state));
  useEffect(() => takeOverKeepAlive(), []);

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
