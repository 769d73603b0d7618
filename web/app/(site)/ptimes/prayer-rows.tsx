"use client";

import { Clock, Moon, Sun, Sunrise, Sunset, type LucideIcon } from "lucide-react";
import { motion } from "motion/react";
import { memo, useCallback, useMemo, useSyncExternalStore, type ReactNode } from "react";
import {
  currentPrayerName,
  formatCountdown,
  nextPrayer,
  secondsOfDay,
  stripTimeSuffix,
  timingSeconds,
  type PrayerEntry,
} from "@/lib/prayer-times";
import { cn } from "@/lib/utils";

export const PRAYER_ICONS: Record<string, LucideIcon> = {
  Fajr: Sunrise,
  Dhuhr: Sun,
  Asr: Clock,
  Maghrib: Sunset,
  Isha: Moon,
};

// One clock for every reader: a tick asks each reader for its value and re-renders only
// those whose value changed (the countdown text every second, the marking when it moves).
const clockListeners = new Set<() => void>();
let clockTimer: ReturnType<typeof setInterval> | null = null;

function subscribeClock(listener: () => void): () => void {
  clockListeners.add(listener);
  if (clockTimer === null) clockTimer = setInterval(() => clockListeners.forEach((l) => l()), 1000);
  return () => {
    clockListeners.delete(listener);
    if (clockListeners.size === 0 && clockTimer !== null) {
      clearInterval(clockTimer);
      clockTimer = null;
    }
  };
}

/** A value worked out from the seconds since local midnight, kept current by the clock. */
function useClockValue<T extends string | null>(read: (now: number) => T): T {
  return useSyncExternalStore(
    subscribeClock,
    () => read(secondsOfDay(new Date())),
    () => null as T,
  );
}

/** The rows; the clock re-renders them only when the marked prayer changes. */
export const PrayerRows = memo(function PrayerRows({ timings }: { timings: PrayerEntry[] }) {
  const seconds = useMemo(() => timingSeconds(timings), [timings]);
  const readCurrent = useCallback((now: number) => currentPrayerName(timings, now, seconds), [timings, seconds]);
  const current = useClockValue(readCurrent);
  let marked = false;

  return timings.map((t, i) => {
    // One marked row, the first one carrying the current name.
    const isCurrent = !marked && t.name === current;
    if (isCurrent) marked = true;
    return (
      <PrayerRow
        key={`${i}-${t.name}`}
        entry={t}
        index={i}
        countdown={isCurrent ? <Countdown timings={timings} seconds={seconds} /> : null}
      />
    );
  });
});

/** The marked row's line; the only part of the page a tick re-renders as a rule. */
function Countdown({ timings, seconds }: { timings: PrayerEntry[]; seconds: (number | null)[] }) {
  const read = useCallback((now: number) => formatCountdown(nextPrayer(timings, now, seconds)), [timings, seconds]);
  const text = useClockValue(read);
  return (
    <p className="text-xs text-muted-foreground" data-countdown="">
      {text}
    </p>
  );
}

const PrayerRow = memo(function PrayerRow({
  entry,
  index,
  countdown,
}: {
  entry: PrayerEntry;
  index: number;
  countdown: ReactNode;
}) {
  const Icon = PRAYER_ICONS[entry.name] ?? Clock;
  const current = countdown !== null;
  return (
    <motion.div
      initial={{ opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay: 0.035 * index }}
      data-prayer={entry.name}
      data-current={current ? "" : undefined}
      className={cn(
        "flex items-center gap-4 rounded-2xl border px-4 py-3",
        current ? "border-gold/60 bg-gold/10" : "bg-card",
      )}
    >
      <div
        className={cn(
          "flex size-10 shrink-0 items-center justify-center rounded-xl",
          current ? "bg-gold text-white" : "bg-muted text-muted-foreground",
        )}
      >
        <Icon className="size-5" />
      </div>
      <div className="min-w-0 flex-1">
        <p className="font-medium">{entry.name}</p>
        {countdown}
      </div>
      <span className="text-xl font-semibold tabular-nums">{stripTimeSuffix(entry.time)}</span>
    </motion.div>
  );
});
