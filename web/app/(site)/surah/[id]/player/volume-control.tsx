"use client";

import { motion } from "motion/react";
import { Volume2, VolumeX } from "lucide-react";
import { IconButton } from "./controls";

/** The mute button and the volume slider; the slider shows 0 while muted. */
export function VolumeControl({
  volume,
  muted,
  onToggleMute,
  onVolumeChange,
}: {
  volume: number;
  muted: boolean;
  onToggleMute: () => void;
  onVolumeChange: (volume: number) => void;
}) {
  const silent = muted || volume === 0;
  const shown = muted ? 0 : volume;
  return (
    <>
      <IconButton label={silent ? "Unmute" : "Mute"} onClick={onToggleMute}>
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
        <div className="absolute inset-y-0 left-0 rounded-full bg-foreground" style={{ width: `${shown * 100}%` }} />
        <input
          type="range"
          aria-label="Volume"
          min={0}
          max={1}
          step={0.01}
          value={shown}
          onChange={(e) => onVolumeChange(Number(e.target.value))}
          className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
        />
      </div>
    </>
  );
}
