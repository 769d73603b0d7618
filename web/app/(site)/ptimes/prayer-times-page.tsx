"use client";

import {
  AlertCircle,
  Clock,
  MapPin,
  Moon,
  Play,
  RefreshCw,
  Settings as Gear,
  Square,
  Sun,
  Sunrise,
  Sunset,
  Volume2,
  type LucideIcon,
} from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import {
  memo,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { Button } from "@/components/ui/button";
import { AzanSelect } from "@/components/prayer/azan-select";
import { Toggle } from "@/components/ui/toggle";
import { invoke, subscribe } from "@/lib/bridge";
import { cachedInvoke } from "@/lib/cache";
import {
  currentPrayerName,
  errorText,
  formatCountdown,
  nextPrayer,
  readStoredPrayerTimes,
  secondsOfDay,
  stripTimeSuffix,
  timingSeconds,
  type PrayerEntry,
  type PrayerTimes,
} from "@/lib/prayer-times";
import { AZAN_LIST_COMMAND, getSettings, saveSettings, type Config } from "@/lib/settings";
import { PRAYER_TIMES_KEY } from "@/lib/storage-keys";
import { cn } from "@/lib/utils";
import { localStore } from "@/lib/storage";

const useIsoLayoutEffect = typeof window === "undefined" ? useEffect : useLayoutEffect;

export const PRAYER_ICONS: Record<string, LucideIcon> = {
  Fajr: Sunrise,
  Dhuhr: Sun,
  Asr: Clock,
  Maghrib: Sunset,
  Isha: Moon,
};

const GOLD = "#b59043";

function lockDocumentScroll(locked: boolean) {
  const value = locked ? "hidden" : "unset";
  document.body.style.overflow = value;
  document.documentElement.style.overflow = value;
}

export function PrayerTimesPage() {
  const [data, setData] = useState<PrayerTimes | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [settings, setSettings] = useState<Config | null>(null);
  const [azanNames, setAzanNames] = useState<string[]>([]);
  const [playing, setPlaying] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const mounted = useRef(true);

  // The stored copy, before the first paint. Read here rather than in the state's initial value
  // so the prerendered document hydrates without a mismatch.
  useIsoLayoutEffect(() => {
    const stored = readStoredPrayerTimes(localStore(), PRAYER_TIMES_KEY);
    if (stored) setData((d) => d ?? stored);
  }, []);

  const loadPrayerTimes = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      const result = await invoke<PrayerTimes>("get_prayer_times");
      if (!mounted.current) return;
      setData(result);
      try {
        localStore()!.setItem(PRAYER_TIMES_KEY, JSON.stringify(result));
      } catch (err) {
        setError(errorText(err));
      }
    } catch (err) {
      if (mounted.current) setError(errorText(err));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void loadPrayerTimes();
    getSettings().then(
      (s) => mounted.current && setSettings(s),
      (err) => console.warn("Failed to load settings:", err),
    );
    cachedInvoke<string[]>(AZAN_LIST_COMMAND).then(
      (names) => mounted.current && setAzanNames(Array.isArray(names) ? names : []),
      (err) => console.warn("Failed to load azan list:", err),
    );
    const onSubscribeError = (err: unknown) => console.warn("Failed to follow the azan:", err);
    const stopStarted = subscribe("azan-started", () => setPlaying(true), onSubscribeError);
    const stopStopped = subscribe("azan-stopped", () => setPlaying(false), onSubscribeError);
    // After the route transition has released its own lock.
    lockDocumentScroll(true);
    return () => {
      mounted.current = false;
      stopStarted();
      stopStopped();
    };
  }, [loadPrayerTimes]);

  // Released in the commit that removes the page, before the next route's transition locks.
  useIsoLayoutEffect(() => () => lockDocumentScroll(false), []);

  const updateSetting = useCallback(<K extends keyof Config>(key: K, value: Config[K]) => {
    setSettings((s) => (s ? { ...s, [key]: value } : s));
    saveSettings({ [key]: value } as Partial<Config>)
      .then(() => getSettings())
      .then(
        (s) => mounted.current && setSettings(s),
        (err) => console.warn("Failed to save setting:", err),
      );
  }, []);

  const toggleAzanPreview = useCallback(() => {
    if (playing) {
      invoke("stop_azan").then(
        () => undefined,
        (err) => console.warn("Failed to stop azan:", err),
      );
      setPlaying(false);
      return;
    }
    setPlaying(true);
    invoke("preview_azan", { azanName: settings?.selected_azan ?? "" }).catch((err) => {
      console.warn("Failed to preview azan:", err);
      if (mounted.current) setPlaying(false);
    });
  }, [playing, settings]);

  const testNotification = useCallback(() => {
    invoke("trigger_test_notification").catch((err) => console.warn("Failed to send test notification:", err));
  }, []);

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-5 px-4 py-5 sm:px-6">
      <motion.div
        initial={{ opacity: 0, y: 8 }}
        animate={{ opacity: 1, y: 0 }}
        className="flex items-center justify-between gap-4"
      >
        <div className="flex min-w-0 items-center gap-4">
          <img src="/icon.ico" alt="Vantorelle" width={80} height={80} draggable={false} className="size-20" />
          <div className="min-w-0">
            <h1 className="font-heading text-2xl font-semibold">Prayer Times</h1>
            <div className="flex flex-wrap items-center gap-3 text-sm text-muted-foreground" data-testid="location">
              <span className="flex items-center gap-1">
                <MapPin className="size-3.5" />
                <span>{data ? `${data.city}, ${data.country}` : "Loading location"}</span>
              </span>
              {data && <span>{data.date}</span>}
              {data && <span>{`${data.hijri_date} AH`}</span>}
            </div>
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-2">
          <Button
            variant="outline"
            size="icon"
            aria-label="Notification settings"
            aria-pressed={panelOpen}
            // The outline look has a background of its own in each theme: both give way while open.
            className={cn(panelOpen && "bg-accent dark:bg-accent")}
            onClick={() => setPanelOpen((o) => !o)}
          >
            <Gear />
          </Button>
          <Button
            variant="outline"
            size="icon"
            aria-label="Refresh prayer times"
            disabled={loading}
            onClick={() => void loadPrayerTimes()}
          >
            {loading ? <BarsSpinner size={16} /> : <RefreshCw />}
          </Button>
        </div>
      </motion.div>

      <AnimatePresence initial={false}>
        {panelOpen && settings && (
          <motion.section
            key="panel"
            aria-label="Azan & Notifications"
            initial={{ height: 0, opacity: 0, marginBottom: 0 }}
            animate={{ height: "auto", opacity: 1, marginBottom: 20 }}
            exit={{ height: 0, opacity: 0, marginBottom: 0 }}
            transition={{ duration: 0.4, ease: [0.04, 0.62, 0.23, 0.98] }}
            className="overflow-hidden"
          >
            <AzanPanel
              settings={settings}
              azanNames={azanNames}
              playing={playing}
              onSetting={updateSetting}
              onTest={testNotification}
              onPreview={toggleAzanPreview}
            />
          </motion.section>
        )}
      </AnimatePresence>

      <AnimatePresence initial={false}>
        {error !== null && (
          <motion.div
            key="error"
            role="alert"
            initial={{ height: 0, opacity: 0, y: -6 }}
            animate={{ height: "auto", opacity: 1, y: 0 }}
            exit={{ height: 0, opacity: 0, y: -6 }}
            transition={{
              height: { duration: 0.25, ease: [0.4, 0, 0.2, 1] },
              opacity: { duration: 0.2, ease: "easeOut" },
              y: { duration: 0.2, ease: "easeOut" },
            }}
            className="overflow-hidden"
          >
            <div className="flex items-center gap-2 rounded-xl border border-destructive/30 bg-destructive/10 px-4 py-3 text-sm text-destructive">
              <AlertCircle className="size-4 shrink-0" />
              <span>{error}</span>
            </div>
          </motion.div>
        )}
      </AnimatePresence>

      <section className="flex flex-col gap-2" aria-label="Prayer times" aria-busy={loading}>
        {data ? (
          <PrayerRows timings={data.timings} />
        ) : (
          loading &&
          Array.from({ length: 5 }, (_, i) => (
            <div key={i} data-placeholder="" className="h-[72px] animate-pulse rounded-2xl border bg-muted/30" />
          ))
        )}
      </section>
    </div>
  );
}

interface AzanPanelProps {
  settings: Config;
  azanNames: string[];
  playing: boolean;
  onSetting: <K extends keyof Config>(key: K, value: Config[K]) => void;
  onTest: () => void;
  onPreview: () => void;
}

function AzanPanel({ settings, azanNames, playing, onSetting, onTest, onPreview }: AzanPanelProps) {
  const id = useId();
  return (
    <div className="rounded-2xl border bg-card p-5 shadow-sm">
      <h2 className="mb-4 flex items-center gap-2 font-semibold">
        <Volume2 className="size-4" style={{ color: GOLD }} />
        Azan &amp; Notifications
      </h2>
      <div className="flex flex-col gap-6">
        <div className="flex items-center justify-between gap-4">
          <div>
            <p className="font-medium" id={`${id}-title`}>
              Prayer Notifications
            </p>
            <p className="text-xs text-muted-foreground" id={`${id}-description`}>
              Receive a notification and play azan at prayer times
            </p>
          </div>
          <div className="flex items-center gap-3">
            <Button variant="outline" size="sm" className="h-8 text-xs" onClick={onTest}>
              Test
            </Button>
            <Toggle
              checked={settings.prayer_notifications_enabled}
              onCheckedChange={(v) => onSetting("prayer_notifications_enabled", v)}
              aria-labelledby={`${id}-title`}
              aria-describedby={`${id}-description`}
            />
          </div>
        </div>
        <div className="flex flex-col gap-2">
          <p className="text-sm font-medium">Select Azan</p>
          <div className="flex items-center gap-3">
            <AzanSelect
              value={settings.selected_azan}
              names={azanNames}
              onValueChange={(v) => onSetting("selected_azan", v)}
              label="Select Azan"
              placeholder="Choose azan"
              className="flex-1"
              style={{ color: GOLD }}
            />
            {/* One width for both labels, so the select beside it stays put. */}
            <Button variant="outline" size="sm" className="w-26" onClick={onPreview}>
              {playing ? <Square className="fill-current" /> : <Play className="fill-current" />}
              {playing ? " Stop" : " Preview"}
            </Button>
          </div>
        </div>
      </div>
    </div>
  );
}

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
const PrayerRows = memo(function PrayerRows({ timings }: { timings: PrayerEntry[] }) {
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
        current ? "border-[#b59043]/60 bg-[#b59043]/10" : "bg-card",
      )}
    >
      <div
        className={cn(
          "flex size-10 shrink-0 items-center justify-center rounded-xl",
          current ? "bg-[#b59043] text-white" : "bg-muted text-muted-foreground",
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
