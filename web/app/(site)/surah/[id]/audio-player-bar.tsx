"use client";

import { AnimatePresence, motion } from "motion/react";
import {
  ListMusic,
  Mic,
  Pause,
  Play,
  Plus,
  Repeat,
  Shuffle,
  SkipBack,
  SkipForward,
  Speaker,
  Trash2,
  UserRound,
  Volume2,
  VolumeX,
  X,
} from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import {
  Command,
  CommandDialog,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
} from "@/components/ui/command";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { formatTime, type ReciterOption } from "@/lib/player-logic";
import { useQueue, type QueueItem } from "@/lib/queue";
import { reportFailure } from "@/lib/report";
import { cn } from "@/lib/utils";
import type { Track } from "./use-recitation-player";

type Menu = "output" | "reciter" | "queue" | null;

interface Output {
  deviceId: string;
  groupId: string;
  kind: string;
  label: string;
}

const FALLBACK_OUTPUT: Output = { deviceId: "default", groupId: "", kind: "audiooutput", label: "Default" };
const POSITION_EVERY_MS = 250;

type SinkAudio = HTMLAudioElement & { setSinkId?: (id: string) => Promise<void> };

export interface AudioPlayerBarProps {
  track: Track | null;
  audioRef: RefObject<HTMLAudioElement | null>;
  /** The same element as audioRef, as state, so the bar follows its arrival. */
  audioElement: HTMLAudioElement | null;
  playing: boolean;
  onPlayPause: () => void;
  current?: number;
  duration?: number;
  onSeek: (seconds: number) => void;
  volume: number;
  onVolumeChange: (volume: number) => void;
  onSkipNext: () => void;
  onSkipPrev: () => void;
  shuffle: boolean;
  onShuffleChange: (on: boolean) => void;
  surahs: { id: number; name: string }[];
  onQueueItemSelect: (item: QueueItem) => void;
  onClose: () => void;
  reciters: ReciterOption[];
  selectedReciterId: number;
  onReciterChange: (id: number) => void;
}

/** The player bar at the bottom of the window, shown while a track is loaded or loading. */
export function AudioPlayerBar(props: AudioPlayerBarProps) {
  return (
    <AnimatePresence>
      {props.track && (
        <motion.div
          key="bar"
          data-player-bar=""
          className="fixed inset-x-0 bottom-0 z-40 flex h-18 items-center border-t bg-background px-4"
          initial={{ y: 80, opacity: 0 }}
          animate={{ y: 0, opacity: 1 }}
          exit={{ y: 80, opacity: 0 }}
          transition={{ type: "spring", stiffness: 260, damping: 28 }}
        >
          <BarBody {...props} track={props.track} />
        </motion.div>
      )}
    </AnimatePresence>
  );
}

function IconButton({
  label,
  onClick,
  className,
  children,
  ...rest
}: {
  label: string;
  onClick?: () => void;
  className?: string;
  children: ReactNode;
  "aria-expanded"?: boolean;
  "aria-pressed"?: boolean;
  "aria-busy"?: boolean;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className={cn("flex items-center justify-center transition-colors hover:text-foreground", className)}
      {...rest}
    >
      {children}
    </button>
  );
}

const STUCK_EVENTS = [
  "play",
  "playing",
  "pause",
  "waiting",
  "stalled",
  "canplay",
  "canplaythrough",
  "loadstart",
  "emptied",
  "loadedmetadata",
  "loadeddata",
  "seeking",
  "seeked",
  "timeupdate",
  "ended",
  "error",
] as const;

/** Whether the element gives no sound for want of data: paused before its start, or waiting below HAVE_FUTURE_DATA. */
function useMediaStuck(el: HTMLAudioElement | null): boolean {
  const [stuck, setStuck] = useState(false);
  useEffect(() => {
    if (!el) {
      setStuck(false);
      return;
    }
    const read = () => setStuck(!el.ended && (el.paused || el.readyState < HTMLMediaElement.HAVE_FUTURE_DATA));
    read();
    for (const e of STUCK_EVENTS) el.addEventListener(e, read);
    return () => {
      for (const e of STUCK_EVENTS) el.removeEventListener(e, read);
    };
  }, [el]);
  return stuck;
}

function MenuBox({ className, children, label }: { className?: string; children: ReactNode; label: string }) {
  return (
    <motion.div
      role="menu"
      aria-label={label}
      className={cn(
        "absolute right-0 bottom-full mb-3 overflow-hidden rounded-xl border bg-popover text-popover-foreground shadow-2xl",
        className,
      )}
      initial={{ opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: 8 }}
      transition={{ duration: 0.15 }}
    >
      {children}
    </motion.div>
  );
}

function BarBody({
  track,
  audioRef,
  audioElement,
  playing,
  onPlayPause,
  onSeek,
  volume,
  onVolumeChange,
  onSkipNext,
  onSkipPrev,
  shuffle,
  onShuffleChange,
  surahs,
  onQueueItemSelect,
  onClose,
  reciters,
  selectedReciterId,
  onReciterChange,
}: AudioPlayerBarProps & { track: Track }) {
  const { queue, addToQueue, clearQueue } = useQueue();
  const [muted, setMuted] = useState(false);
  const [repeat, setRepeat] = useState(false);
  const [holding, setHolding] = useState(false);
  const [menu, setMenu] = useState<Menu>(null);
  const [addOpen, setAddOpen] = useState(false);
  const [outputs, setOutputs] = useState<Output[]>([]);
  const [selectedOutput, setSelectedOutput] = useState("default");
  const [canSwitch, setCanSwitch] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const lastUpdate = useRef(Number.NEGATIVE_INFINITY);
  const stuck = useMediaStuck(audioElement);
  const waiting = playing && stuck;
  const menuRefs = useRef<Record<Exclude<Menu, null>, HTMLDivElement | null>>({ output: null, reciter: null, queue: null });

  // Position and duration from the element's own events, the position four times a second.
  useEffect(() => {
    const el = audioElement;
    if (!el) return;
    const readDuration = () => {
      if (Number.isFinite(el.duration)) setDuration(el.duration);
    };
    const readTime = () => {
      const now = performance.now();
      if (now - lastUpdate.current < POSITION_EVERY_MS) return;
      lastUpdate.current = now;
      setPosition(el.currentTime);
    };
    const ended = () => {
      setPosition(0);
      readDuration();
    };
    readDuration();
    setPosition(el.currentTime);
    el.addEventListener("durationchange", readDuration);
    el.addEventListener("loadedmetadata", readDuration);
    el.addEventListener("timeupdate", readTime);
    el.addEventListener("seeking", readTime);
    el.addEventListener("ended", ended);
    return () => {
      el.removeEventListener("durationchange", readDuration);
      el.removeEventListener("loadedmetadata", readDuration);
      el.removeEventListener("timeupdate", readTime);
      el.removeEventListener("seeking", readTime);
      el.removeEventListener("ended", ended);
    };
  }, [audioElement]);

  const titleSeen = useRef(track.title);
  useEffect(() => {
    if (titleSeen.current === track.title) return;
    titleSeen.current = track.title;
    setPosition(0);
    setDuration(0);
    lastUpdate.current = Number.NEGATIVE_INFINITY;
  }, [track.title]);

  // Repeat: the element loops while it is on (and not once the bar is gone).
  useEffect(() => {
    const el = audioElement;
    if (!el) return;
    el.loop = repeat;
  }, [audioElement, repeat]);
  useEffect(() => {
    const el = audioElement;
    return () => {
      if (el) el.loop = false;
    };
  }, [audioElement]);

  // Outputs: read when the bar is shown, on "Choose audio output" and on every device change.
  const readOutputs = useCallback(() => {
    const el = audioRef.current as SinkAudio | null;
    setCanSwitch(!!el && typeof el.setSinkId === "function");
    const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
    if (!media?.enumerateDevices) return;
    media.enumerateDevices().then(
      (list) =>
        setOutputs(
          list
            .filter((d) => d.kind === "audiooutput")
            .map((d) => ({ deviceId: d.deviceId, groupId: d.groupId, kind: d.kind, label: d.label })),
        ),
      (err: unknown) => reportFailure("Failed to enumerate audio outputs:", err),
    );
  }, [audioRef]);
  useEffect(() => {
    readOutputs();
    const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
    if (!media?.addEventListener) return;
    media.addEventListener("devicechange", readOutputs);
    return () => media.removeEventListener("devicechange", readOutputs);
  }, [readOutputs, audioElement]);

  // A pointer pressed outside the open menu and its button closes it.
  useEffect(() => {
    if (!menu) return;
    const onDown = (e: PointerEvent) => {
      const box = menuRefs.current[menu];
      if (box && e.target instanceof Node && box.contains(e.target)) return;
      setMenu(null);
    };
    document.addEventListener("pointerdown", onDown);
    return () => document.removeEventListener("pointerdown", onDown);
  }, [menu]);

  const toggleMenu = (m: Exclude<Menu, null>) => {
    if (m === "output" && menu !== "output") readOutputs();
    setMenu((cur) => (cur === m ? null : m));
  };

  const chooseOutput = (deviceId: string) => {
    const el = audioRef.current as SinkAudio | null;
    if (!el?.setSinkId) return;
    const id = deviceId || "default";
    el.setSinkId(id).then(
      () => {
        setSelectedOutput(id);
        setMenu(null);
      },
      (err: unknown) => reportFailure("Failed to switch audio output:", err),
    );
  };

  const allowDeviceNames = () => {
    const media = navigator.mediaDevices;
    if (!media?.getUserMedia) return;
    media.getUserMedia({ audio: true }).then(
      (stream) => {
        for (const t of stream.getTracks()) t.stop();
        readOutputs();
      },
      (err: unknown) => reportFailure("Failed to request audio output access:", err),
    );
  };

  const toggleMute = () => {
    const el = audioRef.current;
    if (!el) return;
    const next = !muted;
    setMuted(next);
    el.volume = next ? 0 : volume;
  };

  const changeVolume = (v: number) => {
    onVolumeChange(v);
    const el = audioRef.current;
    if (el) el.volume = v;
    setMuted(v === 0);
  };

  // The page applies the volume on every change; a muted element stays at 0.
  useEffect(() => {
    const el = audioElement;
    if (el && muted) el.volume = 0;
  }, [audioElement, muted, volume]);

  const seek = (t: number) => {
    setPosition(t);
    onSeek(t);
  };

  const progress = duration > 0 ? (position / duration) * 100 : 0;
  const silent = muted || volume === 0;
  const listed = outputs.length ? outputs : [FALLBACK_OUTPUT];

  return (
    <div className="flex w-full items-center">
      <div className="flex w-[30%] min-w-0 items-center gap-3">
        <motion.img
          src="/icon.ico"
          alt={track.title}
          width={48}
          height={48}
          className="size-12 rounded-md"
          draggable={false}
          initial={{ opacity: 0, scale: 0.85 }}
          animate={{ opacity: 1, scale: 1 }}
          transition={{ duration: 0.2 }}
        />
        <AnimatePresence mode="wait">
          <motion.div
            key={track.title}
            className="min-w-0"
            initial={{ opacity: 0, x: -8 }}
            animate={{ opacity: 1, x: 0 }}
            exit={{ opacity: 0, x: 8 }}
            transition={{ duration: 0.2 }}
          >
            <p className="truncate text-sm font-medium" data-track-title="">
              {track.title}
            </p>
            <p className="truncate text-xs text-muted-foreground" data-track-artists="">
              {track.artists}
            </p>
          </motion.div>
        </AnimatePresence>
      </div>

      <div className="flex w-[40%] flex-col items-center gap-1">
        <div className="flex items-center gap-5">
          <IconButton
            label="Shuffle"
            aria-pressed={shuffle}
            onClick={() => onShuffleChange(!shuffle)}
            className={shuffle ? "text-gold" : "text-muted-foreground"}
          >
            <Shuffle size={16} />
          </IconButton>
          <IconButton label="Previous" onClick={onSkipPrev} className="text-muted-foreground">
            <SkipBack size={18} />
          </IconButton>
          <IconButton
            label={playing ? "Pause" : "Play"}
            onClick={onPlayPause}
            aria-busy={waiting}
            className="relative size-8 rounded-full bg-foreground text-background hover:text-background"
          >
            {waiting && (
              // Playing but without sound yet: the element waits for its data.
              <motion.span
                aria-hidden
                data-player-waiting=""
                className="pointer-events-none absolute -inset-1 animate-spin rounded-full border-2 border-gold border-t-transparent"
                initial={{ opacity: 0 }}
                animate={{ opacity: 1 }}
                transition={{ delay: 0.25, duration: 0.15 }}
              />
            )}
            <motion.span
              key={playing ? "pause" : "play"}
              className="flex"
              initial={{ scale: 0.6, opacity: 0 }}
              animate={{ scale: 1, opacity: 1 }}
              transition={{ duration: 0.12 }}
            >
              {playing ? <Pause size={15} fill="currentColor" /> : <Play size={15} fill="currentColor" />}
            </motion.span>
          </IconButton>
          <IconButton label="Next" onClick={onSkipNext} className="text-muted-foreground">
            <SkipForward size={18} />
          </IconButton>
          <IconButton
            label="Repeat current track"
            aria-pressed={repeat}
            onClick={() => setRepeat((r) => !r)}
            className={repeat ? "text-gold" : "text-muted-foreground"}
          >
            <Repeat size={16} />
          </IconButton>
        </div>
        <div className="flex w-full max-w-md items-center gap-2">
          <span className="w-8 text-right text-[0.625rem] text-muted-foreground tabular-nums" data-elapsed="">
            {formatTime(position)}
          </span>
          <div
            className="relative h-1 flex-1 rounded-full bg-muted-foreground/30"
            onPointerDown={() => setHolding(true)}
            onPointerUp={() => setHolding(false)}
            onPointerLeave={() => setHolding(false)}
          >
            <div
              className="absolute inset-y-0 left-0 rounded-full bg-foreground"
              style={{ width: `${progress}%`, transition: holding ? "none" : "width 0.1s linear" }}
            />
            <input
              type="range"
              aria-label="Seek"
              min={0}
              max={duration > 0 ? duration : 100}
              step={0.1}
              value={position}
              onChange={(e) => seek(Number(e.target.value))}
              className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
            />
          </div>
          <span className="w-8 text-[0.625rem] text-muted-foreground tabular-nums" data-total="">
            {formatTime(duration)}
          </span>
        </div>
      </div>

      <div className="flex w-[30%] items-center justify-end gap-3 text-muted-foreground">
        <div className="relative" ref={(n) => void (menuRefs.current.output = n)}>
          <IconButton
            label="Choose audio output"
            aria-expanded={menu === "output"}
            onClick={() => toggleMenu("output")}
            className={menu === "output" ? "text-foreground" : undefined}
          >
            <Speaker size={16} />
          </IconButton>
          <AnimatePresence>
            {menu === "output" && (
              <MenuBox label="Audio output" className="w-64">
                <p className="border-b px-3 py-2 text-xs font-medium">Audio output</p>
                {canSwitch ? (
                  <div className="max-h-64 overflow-y-auto p-1">
                    {listed.some((o) => o.label === "") && (
                      <button type="button" role="menuitem" className={ROW} onClick={allowDeviceNames}>
                        <Mic size={14} /> Allow device names
                      </button>
                    )}
                    {listed.map((o, k) => {
                      const selected = (o.deviceId || "default") === selectedOutput;
                      return (
                        <button
                          type="button"
                          role="menuitemradio"
                          aria-checked={selected}
                          key={`${o.deviceId}-${k}`}
                          className={cn(ROW, selected && "text-gold")}
                          onClick={() => chooseOutput(o.deviceId)}
                        >
                          <span className="truncate">{o.label || `Output ${k + 1}`}</span>
                          {selected && <span className="ml-auto size-1.5 rounded-full bg-gold" />}
                        </button>
                      );
                    })}
                  </div>
                ) : (
                  <p className="px-3 py-3 text-xs text-muted-foreground">
                    Output switching is not available in this WebView.
                  </p>
                )}
              </MenuBox>
            )}
          </AnimatePresence>
        </div>

        {reciters.length > 0 && (
          <div className="relative" ref={(n) => void (menuRefs.current.reciter = n)}>
            <IconButton
              label="Choose reciter"
              aria-expanded={menu === "reciter"}
              onClick={() => toggleMenu("reciter")}
              className={menu === "reciter" ? "text-foreground" : undefined}
            >
              <UserRound size={16} />
            </IconButton>
            <AnimatePresence>
              {menu === "reciter" && (
                <MenuBox label="Reciter" className="w-80">
                  <div className="max-h-80 overflow-y-auto p-1">
                    {reciters.map((r) => {
                      const selected = r.id === selectedReciterId;
                      const row = (
                        <button
                          type="button"
                          role="menuitemradio"
                          aria-checked={selected}
                          aria-disabled={!r.available}
                          data-reciter={r.id}
                          className={cn(
                            ROW,
                            "h-8",
                            selected && "text-gold",
                            !r.available && "cursor-not-allowed opacity-40",
                          )}
                          onClick={() => {
                            if (!r.available) return;
                            setMenu(null);
                            onReciterChange(r.id);
                          }}
                        >
                          <span className="truncate">{r.label}</span>
                          {selected && <span className="ml-auto size-1.5 rounded-full bg-gold" />}
                        </button>
                      );
                      return r.available ? (
                        <div key={r.id}>{row}</div>
                      ) : (
                        <Tooltip key={r.id}>
                          <TooltipTrigger asChild>{row}</TooltipTrigger>
                          <TooltipContent side="left">This reciter doesn&apos;t have this surah recorded</TooltipContent>
                        </Tooltip>
                      );
                    })}
                  </div>
                </MenuBox>
              )}
            </AnimatePresence>
          </div>
        )}

        <div className="relative" ref={(n) => void (menuRefs.current.queue = n)}>
          <IconButton
            label="Open queue"
            aria-expanded={menu === "queue"}
            onClick={() => toggleMenu("queue")}
            className={menu === "queue" ? "text-foreground" : undefined}
          >
            <ListMusic size={16} />
          </IconButton>
          <AnimatePresence>
            {menu === "queue" && (
              <MenuBox label="Queue" className="w-72">
                <div className="flex items-center border-b px-3 py-2">
                  <span className="text-xs font-medium">Queue</span>
                  <div className="ml-auto flex items-center gap-2">
                    {queue.length > 0 && (
                      <IconButton
                        label="Clear queue"
                        onClick={() => {
                          clearQueue();
                          setMenu(null);
                        }}
                      >
                        <Trash2 size={14} />
                      </IconButton>
                    )}
                    <IconButton
                      label="Add to queue"
                      onClick={() => {
                        setAddOpen(true);
                        setMenu(null);
                      }}
                    >
                      <Plus size={14} />
                    </IconButton>
                  </div>
                </div>
                {queue.length === 0 ? (
                  <p className="px-3 py-4 text-center text-xs text-muted-foreground">Queue is empty</p>
                ) : (
                  <div className="max-h-72 overflow-y-auto p-1">
                    {queue.map((item, i) => (
                      <button
                        type="button"
                        role="menuitem"
                        key={item.key}
                        data-queue-row={item.key}
                        data-active={item.active === true}
                        className={cn(
                          ROW,
                          "h-11 border-l-2 border-transparent",
                          item.active && "border-gold bg-gold/10",
                        )}
                        onClick={() => {
                          setMenu(null);
                          onQueueItemSelect(item);
                        }}
                      >
                        <span className="w-4 text-[0.625rem] text-muted-foreground tabular-nums">{i + 1}</span>
                        <span className="flex min-w-0 flex-col items-start">
                          <span className={cn("truncate text-xs font-medium", item.active && "text-gold")}>
                            {item.title}
                          </span>
                          <span className="truncate text-[11px] text-muted-foreground">{item.artists}</span>
                        </span>
                      </button>
                    ))}
                  </div>
                )}
              </MenuBox>
            )}
          </AnimatePresence>
        </div>

        <IconButton label={silent ? "Unmute" : "Mute"} onClick={toggleMute}>
          <motion.span
            key={silent ? "off" : "on"}
            className="flex"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            transition={{ duration: 0.1 }}
          >
            {silent ? <VolumeX size={16} /> : <Volume2 size={16} />}
          </motion.span>
        </IconButton>
        <div className="relative h-1 w-24 rounded-full bg-muted-foreground/30">
          <div className="absolute inset-y-0 left-0 rounded-full bg-foreground" style={{ width: `${muted ? 0 : volume * 100}%` }} />
          <input
            type="range"
            aria-label="Volume"
            min={0}
            max={1}
            step={0.01}
            value={muted ? 0 : volume}
            onChange={(e) => changeVolume(Number(e.target.value))}
            className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
          />
        </div>
        <IconButton label="Close audio player" onClick={onClose}>
          <X size={16} />
        </IconButton>
      </div>

      <CommandDialog
        open={addOpen}
        onOpenChange={setAddOpen}
        title="Add to queue"
        description="Search for a surah to add to your queue"
      >
        <Command className="rounded-none bg-transparent p-0">
          <CommandInput placeholder="Search surah..." />
          <CommandList>
            <CommandEmpty>No results found.</CommandEmpty>
            <CommandGroup heading="Surahs">
              {surahs.map((s) => (
                <CommandItem
                  key={s.id}
                  value={`${s.id} ${s.name}`}
                  className="data-[selected=true]:bg-gold/15"
                  onSelect={() => {
                    addToQueue({ id: s.id, title: s.name, artists: "Surah" });
                    setAddOpen(false);
                  }}
                >
                  {s.name}
                </CommandItem>
              ))}
            </CommandGroup>
          </CommandList>
        </Command>
      </CommandDialog>
    </div>
  );
}

const ROW = "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-muted";
