"use client";

import { AnimatePresence, motion } from "motion/react";
import { X } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import type { ReciterOption } from "@/lib/player-logic";
import type { Track } from "@/lib/player-machine";
import type { RecitationPlayer } from "../use-recitation-player";
import { IconButton } from "./controls";
import { OutputMenu } from "./output-menu";
import { QueueMenu } from "./queue-menu";
import { ReciterMenu } from "./reciter-menu";
import { Transport } from "./transport";
import { useOutsideClose } from "./use-outside-close";
import { VolumeControl } from "./volume-control";

type Menu = "output" | "reciter" | "queue";

export interface AudioPlayerBarProps {
  /** The page's player: its state, and the requests the bar sends it. */
  player: RecitationPlayer;
  /** The track, or "Loading..." while a start loads without one; none hides the bar. */
  track: Track | null;
  surahs: { id: number; name: string }[];
  reciters: ReciterOption[];
}

/** The player bar at the bottom of the window, shown while a track is loaded or loading. */
export function AudioPlayerBar({ track, ...rest }: AudioPlayerBarProps) {
  return (
    <AnimatePresence>
      {track && (
        <motion.div
          key="bar"
          data-player-bar=""
          className="fixed inset-x-0 bottom-0 z-40 flex h-18 items-center border-t bg-background px-4"
          initial={{ y: 80, opacity: 0 }}
          animate={{ y: 0, opacity: 1 }}
          exit={{ y: 80, opacity: 0 }}
          transition={{ type: "spring", stiffness: 260, damping: 28 }}
        >
          <BarBody track={track} {...rest} />
        </motion.div>
      )}
    </AnimatePresence>
  );
}

function BarBody({ player, track, surahs, reciters }: AudioPlayerBarProps & { track: Track }) {
  const [menu, setMenu] = useState<Menu | null>(null);
  const boxes = useRef<Record<Menu, HTMLDivElement | null>>({ output: null, reciter: null, queue: null });
  const closeMenu = useCallback(() => setMenu(null), []);
  useOutsideClose(menu, boxes, closeMenu);
  const menuProps = (m: Menu) => ({
    open: menu === m,
    onToggle: () => setMenu((cur) => (cur === m ? null : m)),
    onClose: closeMenu,
  });
  const box = (m: Menu) => (n: HTMLDivElement | null) => void (boxes.current[m] = n);

  return (
    <div className="flex w-full items-center">
      <TrackInfo track={track} />
      <Transport
        audio={player.audio}
        title={track.title}
        playing={player.playing}
        shuffle={player.shuffle}
        repeat={player.repeat}
        onPlayPause={player.togglePlayback}
        onSkipNext={player.skipNext}
        onSkipPrev={player.skipPrevious}
        onShuffleChange={player.setShuffle}
        onToggleRepeat={player.toggleRepeat}
        onSeek={player.seek}
      />
      <div className="flex w-[30%] items-center justify-end gap-3 text-muted-foreground">
        <div className="relative" ref={box("output")}>
          <OutputMenu
            {...menuProps("output")}
            audio={player.audio}
            canSwitch={player.canSwitchOutput}
            switchOutput={player.switchOutput}
          />
        </div>
        {reciters.length > 0 && (
          <div className="relative" ref={box("reciter")}>
            <ReciterMenu
              {...menuProps("reciter")}
              reciters={reciters}
              selectedReciterId={player.reciter}
              onReciterChange={player.changeReciter}
            />
          </div>
        )}
        <div className="relative" ref={box("queue")}>
          <QueueMenu {...menuProps("queue")} surahs={surahs} onQueueItemSelect={player.openQueueItem} />
        </div>
        <VolumeControl
          volume={player.volume}
          muted={player.muted}
          onToggleMute={player.toggleMute}
          onVolumeChange={player.setVolume}
        />
        <IconButton label="Close audio player" onClick={player.closePlayer}>
          <X size={16} />
        </IconButton>
      </div>
    </div>
  );
}

function TrackInfo({ track }: { track: Track }) {
  return (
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
  );
}
