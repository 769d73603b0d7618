"use client";

import { motion } from "motion/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTheme } from "@/components/shell/theme-provider";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { useAlive } from "@/hooks/use-alive";
import { afterNextFrame } from "@/lib/after-frame";
import { invoke } from "@/lib/bridge";
import { cachedInvoke } from "@/lib/cache";
import { reportFailure } from "@/lib/report";
import { AZAN_LIST_COMMAND, getSettings, saveSettings, type Config } from "@/lib/settings";
import { useSmoothScroll } from "@/lib/smooth-scroll";
import { AboutCard, AdvancedCard, AzanCard, GeneralCard, ReaderCard } from "./cards";

/** How long after the last keystroke in the city or country field the location is saved. */
export const LOCATION_SAVE_DELAY_MS = 500;

interface StartupStatus {
  enabled: boolean;
  supported: boolean;
}

export function SettingsPage() {
  const { setTheme } = useTheme();
  const [settings, setSettings] = useState<Config | null>(null);
  const [azanNames, setAzanNames] = useState<string[]>([]);
  const [configPath, setConfigPath] = useState("");
  const [resetOpen, setResetOpen] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [startupSupported, setStartupSupported] = useState(false);
  const [startupEnabled, setStartupEnabled] = useState(false);
  const [startupBusy, setStartupBusy] = useState(false);
  const [notices, setNotices] = useState<string[]>([]);
  const showMessage = useCallback((text: string) => setNotices((q) => [...q, text]), []);
  const latest = useRef<Config | null>(null);
  const locationTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useAlive();

  // Eased scrolling starts once the controls have been drawn: measuring the page is not
  // allowed to hold up their first showing.
  const [smooth, setSmooth] = useState(false);
  const loaded = settings !== null;
  useEffect(() => {
    if (!loaded) return;
    return afterNextFrame(() => setSmooth(true));
  }, [loaded]);
  useSmoothScroll(smooth);

  const apply = useCallback((next: Config) => {
    latest.current = next;
    setSettings(next);
  }, []);

  const reload = useCallback(() => {
    getSettings().then(
      (s) => alive() && apply(s),
      () => undefined, // a failing reload shows nothing
    );
  }, [alive, apply]);

  // Only the minutes are taken from what is stored: a city or country typed meanwhile, whose
  // save is still pending, stays as typed. A failing read leaves the field as it is.
  const readBackMinutes = useCallback(
    () =>
      getSettings().then(
        (s) => {
          if (alive() && latest.current) apply({ ...latest.current, reminder_minutes: s.reminder_minutes });
        },
        () => undefined,
      ),
    [alive, apply],
  );

  const askReset = useCallback(() => setResetOpen(true), []);

  const saveLocation = useCallback(() => {
    locationTimer.current = null;
    const s = latest.current;
    if (!s) return;
    saveSettings({ city: s.city, country: s.country }).catch((err) => {
      reportFailure("Failed to save location:", err);
      if (alive()) reload();
    });
  }, [alive, reload]);

  useEffect(() => {
    getSettings().then(
      (s) => alive() && apply(s),
      (err) => reportFailure("Failed to load settings:", err),
    );
    cachedInvoke<string[]>(AZAN_LIST_COMMAND).then(
      (names) => alive() && setAzanNames(Array.isArray(names) ? names : []),
      (err) => reportFailure("Failed to load azan list:", err),
    );
    invoke<string>("get_config_path").then(
      (p) => alive() && setConfigPath(typeof p === "string" ? p : ""),
      (err) => reportFailure("Failed to load config path:", err),
    );
    invoke<StartupStatus>("get_startup_setting").then(
      (st) => {
        if (!alive()) return;
        setStartupEnabled(Boolean(st?.enabled));
        setStartupSupported(Boolean(st?.supported));
      },
      () => undefined, // no launch-at-startup row
    );
    return () => {
      // A location typed just before leaving is saved now rather than dropped.
      if (locationTimer.current !== null) {
        clearTimeout(locationTimer.current);
        saveLocation();
      }
    };
  }, [alive, apply, saveLocation]);

  // Message boxes open one after another, each after the change behind it has been drawn
  // (the next frame).
  const notice = notices.length > 0 ? notices[0] : null;
  useEffect(() => {
    if (notice === null) return;
    return afterNextFrame(() => {
      window.alert(notice);
      setNotices((q) => q.slice(1));
    });
  }, [notice, notices]);

  const updateSetting = useCallback(
    <K extends keyof Config>(key: K, value: Config[K]) => {
      if (latest.current) apply({ ...latest.current, [key]: value });
      if (key === "city" || key === "country") {
        if (locationTimer.current !== null) clearTimeout(locationTimer.current);
        locationTimer.current = setTimeout(saveLocation, LOCATION_SAVE_DELAY_MS);
        return;
      }
      saveSettings({ [key]: value } as Partial<Config>).catch((err) => {
        reportFailure("Failed to save setting:", err);
        if (alive()) reload();
      });
    },
    [alive, apply, reload, saveLocation],
  );

  const resetToDefaults = useCallback(async () => {
    setResetOpen(false);
    setResetting(true);
    try {
      const defaults = await invoke<Config>("reset_settings");
      if (!alive()) return;
      apply(defaults);
      setTheme(defaults.theme);
      showMessage("Settings have been reset to default.");
    } catch (err) {
      reportFailure("Failed to reset settings:", err);
      if (alive()) showMessage("Failed to reset settings.");
    } finally {
      if (alive()) setResetting(false);
    }
  }, [alive, apply, setTheme, showMessage]);

  // The answer comes once the opener has started or failed (within about 2 s); the button waits disabled until then.
  const [openingFolder, setOpeningFolder] = useState(false);
  const openFolder = useCallback(() => {
    setOpeningFolder(true);
    invoke("open_config_folder")
      .catch((err) => {
        reportFailure("Failed to open folder:", err);
        if (alive()) showMessage("Failed to open folder.");
      })
      .finally(() => {
        if (alive()) setOpeningFolder(false);
      });
  }, [alive, showMessage]);

  const setStartup = useCallback(
    (enabled: boolean) => {
      setStartupBusy(true);
      invoke<StartupStatus>("set_startup_setting", { enabled })
        .then(
          (st) => alive() && setStartupEnabled(Boolean(st?.enabled)),
          (err) => reportFailure("Failed to set startup setting:", err),
        )
        .finally(() => alive() && setStartupBusy(false));
    },
    [alive],
  );

  if (!settings) {
    return (
      <div className="flex h-[calc(100vh-36px)] items-center justify-center" data-settings-loading="">
        <BarsSpinner size={28} />
      </div>
    );
  }

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-8 px-4 pt-5 pb-20 sm:px-6">
      <motion.div initial={{ opacity: 0, y: 8 }} animate={{ opacity: 1, y: 0 }} className="flex items-center gap-4">
        <div className="flex size-12 items-center justify-center rounded-xl bg-gold/10">
          <img src="/icon.ico" alt="icon" width={40} height={40} draggable={false} className="size-10" />
        </div>
        <div>
          <h1 className="font-heading text-2xl font-semibold">Settings</h1>
          <p className="text-sm text-muted-foreground">Configure Vantorelle just how you like it</p>
        </div>
      </motion.div>

      <div className="flex flex-col gap-6">
        <GeneralCard settings={settings} onSetting={updateSetting} />
        <ReaderCard settings={settings} onSetting={updateSetting} />
        <AzanCard
          settings={settings}
          azanNames={azanNames}
          onSetting={updateSetting}
          readBackMinutes={readBackMinutes}
        />
        <AdvancedCard
          configPath={configPath}
          resetting={resetting}
          startupSupported={startupSupported}
          startupEnabled={startupEnabled}
          startupBusy={startupBusy}
          openingFolder={openingFolder}
          onOpenFolder={openFolder}
          onAskReset={askReset}
          onStartup={setStartup}
        />
        <AboutCard />
      </div>

      <Dialog open={resetOpen} onOpenChange={setResetOpen}>
        <DialogContent showCloseButton={false} className="sm:max-w-sm">
          <DialogHeader>
            <DialogTitle>Reset Settings</DialogTitle>
            <DialogDescription>
              Are you sure you want to reset all settings to default? This action cannot be undone.
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" onClick={() => setResetOpen(false)}>
              Cancel
            </Button>
            <Button variant="destructive" disabled={resetting} onClick={() => void resetToDefaults()}>
              {resetting ? "Resetting..." : "Reset"}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}
