"use client";

import { AlertCircle, MapPin, RefreshCw, Settings as Gear } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { Button } from "@/components/ui/button";
import { useAlive } from "@/hooks/use-alive";
import { useIsoLayoutEffect } from "@/hooks/use-iso-layout-effect";
import { useFitsWindow } from "@/hooks/use-fits-window";
import { useScrollLock } from "@/hooks/use-scroll-lock";
import { invoke, subscribe } from "@/lib/bridge";
import { cachedInvoke } from "@/lib/cache";
import { readStoredPrayerTimes, type PrayerTimes } from "@/lib/prayer-times";
import { errorText, reportFailure } from "@/lib/report";
import { AZAN_LIST_COMMAND, getSettings, saveSettings, type Config } from "@/lib/settings";
import { localStore } from "@/lib/storage";
import { PRAYER_TIMES_KEY } from "@/lib/storage-keys";
import { cn } from "@/lib/utils";
import { AzanPanel } from "./azan-panel";
import { PrayerRows } from "./prayer-rows";

export function PrayerTimesPage() {
  const [data, setData] = useState<PrayerTimes | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [settings, setSettings] = useState<Config | null>(null);
  const [azanNames, setAzanNames] = useState<string[]>([]);
  const [playing, setPlaying] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const alive = useAlive();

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
      if (!alive()) return;
      setData(result);
      try {
        localStore()!.setItem(PRAYER_TIMES_KEY, JSON.stringify(result));
      } catch (err) {
        setError(errorText(err));
      }
    } catch (err) {
      if (alive()) setError(errorText(err));
    } finally {
      if (alive()) setLoading(false);
    }
  }, [alive]);

  useEffect(() => {
    void loadPrayerTimes();
    getSettings().then(
      (s) => alive() && setSettings(s),
      (err) => reportFailure("Failed to load settings:", err),
    );
    cachedInvoke<string[]>(AZAN_LIST_COMMAND).then(
      (names) => alive() && setAzanNames(Array.isArray(names) ? names : []),
      (err) => reportFailure("Failed to load azan list:", err),
    );
    const onSubscribeError = (err: unknown) => reportFailure("Failed to follow the azan:", err);
    // Stop lives in the panel: an azan that starts, or sounds as the page starts listening (a
    // page loaded again hears it at once), opens it. One event per azan, so a panel closed
    // while it sounds stays closed.
    const onStarted = () => {
      setPlaying(true);
      setPanelOpen(true);
    };
    const stopStarted = subscribe("azan-started", onStarted, onSubscribeError);
    const stopStopped = subscribe("azan-stopped", () => setPlaying(false), onSubscribeError);
    return () => {
      stopStarted();
      stopStopped();
    };
  }, [alive, loadPrayerTimes]);

  // The page does not scroll while it fits in the window. Taller (a low window, the panel open),
  // it scrolls, with room below its last row for the home button.
  const pageBody = useRef<HTMLDivElement>(null);
  const fits = useFitsWindow(pageBody);
  useScrollLock(fits);

  const updateSetting = useCallback(
    <K extends keyof Config>(key: K, value: Config[K]) => {
      setSettings((s) => (s ? { ...s, [key]: value } : s));
      saveSettings({ [key]: value } as Partial<Config>)
        .then(() => getSettings())
        .then(
          (s) => alive() && setSettings(s),
          (err) => reportFailure("Failed to save setting:", err),
        );
    },
    [alive],
  );

  const toggleAzanPreview = useCallback(() => {
    if (playing) {
      invoke("stop_azan").then(
        () => undefined,
        (err) => reportFailure("Failed to stop azan:", err),
      );
      setPlaying(false);
      return;
    }
    setPlaying(true);
    invoke("preview_azan", { azanName: settings?.selected_azan ?? "" }).catch((err) => {
      reportFailure("Failed to preview azan:", err);
      if (alive()) setPlaying(false);
    });
  }, [alive, playing, settings]);

  const testNotification = useCallback(() => {
    invoke("trigger_test_notification").catch((err) => reportFailure("Failed to send test notification:", err));
  }, []);

  return (
    <div
      ref={pageBody}
      className={cn("mx-auto flex w-full max-w-3xl flex-col gap-5 px-4 pt-5 sm:px-6", fits ? "pb-5" : "pb-16")}
    >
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
            // The outline look has a background of its own in each theme, and a hover fill: all give way while open.
            className={cn(panelOpen && "bg-accent hover:bg-accent dark:bg-accent dark:hover:bg-accent")}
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
