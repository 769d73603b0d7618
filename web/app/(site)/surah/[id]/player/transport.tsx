"use client";

import { motion } from "motion/react";
import { Pause, Play, Repeat, Shuffle, SkipBack, SkipForward } from "lucide-react";
import { useState } from "react";
import { formatTime } from "@/lib/player-logic";
import { IconButton } from "./controls";
import { progressPercent, usePositionClock } from "./use-position-clock";
import { useStallSign } from "./use-stall-sign";

export interface TransportProps {
  audio: HTMLAudioElement | null;
  title: string;
  playing: boolean;
  shuffle: boolean;
  repeat: boolean;
  onPlayPause: () => void;
  onSkipNext: () => void;
  onSkipPrev: () => void;
  onShuffleChange: (on: boolean) => void;
  onToggleRepeat: () => void;
  onSeek: (seconds: number) => void;
}

/** The bar's centre: shuffle, previous, play, next and repeat over the seek row. */
export function Transport(props: TransportProps) {
  const { audio, playing, shuffle, repeat } = props;
  const stuck = useStallSign(audio);
  const waiting = playing && stuck;
  return (
    <div className="flex w-[40%] flex-col items-center gap-1">
      <div className="flex items-center gap-5">
        <IconButton
          label="Shuffle"
          aria-pressed={shuffle}
          onClick={() => props.onShuffleChange(!shuffle)}
          className={shuffle ? "text-gold" : "text-muted-foreground"}
        >
          <Shuffle size={16} />
        </IconButton>
        <IconButton label="Previous" onClick={props.onSkipPrev} className="text-muted-foreground">
          <SkipBack size={18} />
        </IconButton>
        <IconButton
          label={playing ? "Pause" : "Play"}
          onClick={props.onPlayPause}
          aria-busy={waiting}
          className="relative size-8 rounded-full bg-foreground text-background hover:text-background"
        >
          {waiting && (
            // Playing but without sound: the element waits for its data.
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
        <IconButton label="Next" onClick={props.onSkipNext} className="text-muted-foreground">
          <SkipForward size={18} />
        </IconButton>
        <IconButton
          label="Repeat current track"
          aria-pressed={repeat}
          onClick={props.onToggleRepeat}
          className={repeat ? "text-gold" : "text-muted-foreground"}
        >
          <Repeat size={16} />
        </IconButton>
      </div>
      <SeekRow audio={audio} title={props.title} onSeek={props.onSeek} />
    </div>
  );
}

function SeekRow({
  audio,
  title,
  onSeek,
}: {
  audio: HTMLAudioElement | null;
  title: string;
  onSeek: (s: number) => void;
}) {
  const { position, duration, showPosition } = usePositionClock(audio, title);
  const [holding, setHolding] = useState(false);
  const seek = (t: number) => {
    showPosition(t);
    onSeek(t);
  };
  return (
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
          data-progress=""
          style={{
            width: `${progressPercent(position, duration)}%`,
            transition: holding ? "none" : "width 0.1s linear",
          }}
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
  );
}
