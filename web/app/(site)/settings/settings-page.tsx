"use client";

import {
  EllipsisVertical,
  FileText,
  FolderOpen,
  Globe,
  Keyboard,
  Languages,
  MapPin,
  Palette,
  PanelTop,
  RotateCcw,
  Sparkles,
  Volume2,
  type LucideIcon,
} from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { memo, useCallback, useEffect, useId, useRef, useState, type ReactNode } from "react";
import { useTheme } from "@/components/shell/theme-provider";
import { AzanSelect } from "@/components/prayer/azan-select";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { Toggle } from "@/components/ui/toggle";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { invoke } from "@/lib/bridge";
import { cachedInvoke } from "@/lib/cache";
import { AZAN_LIST_COMMAND, getSettings, readMinutes, saveSettings, type Config } from "@/lib/settings";
import { useSmoothScroll } from "@/lib/smooth-scroll";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./dropdown-menu";
import { Slider } from "./slider";

export const CALCULATION_METHODS: readonly { value: number; label: string }[] = [
  { value: 1, label: "University of Islamic Sciences, Karachi" },
  { value: 2, label: "Islamic Society of North America (ISNA)" },
  { value: 3, label: "Muslim World League (MWL)" },
  { value: 4, label: "Umm Al-Qura University, Makkah" },
  { value: 5, label: "Egyptian General Authority of Survey" },
  { value: 8, label: "Gulf Region" },
  { value: 9, label: "Kuwait" },
  { value: 10, label: "Qatar" },
  { value: 11, label: "Majlis Ugama Islam Singapura, Singapore" },
  { value: 12, label: "Union Organization islamic de France" },
  { value: 13, label: "Diyanet İşleri Başkanlığı, Turkey" },
  { value: 14, label: "Spiritual Administration of Muslims of Russia" },
];

const THEMES = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "system", label: "System" },
] as const;

/** How long after the last keystroke in the city or country field the location is saved. */
export const LOCATION_SAVE_DELAY_MS = 500;

const GOLD = "#b59043";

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
  const mounted = useRef(true);

  // Eased scrolling starts once the controls have been drawn: measuring the page is not
  // allowed to hold up their first showing.
  const [smooth, setSmooth] = useState(false);
  const loaded = settings !== null;
  useEffect(() => {
    if (!loaded) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setSmooth(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [loaded]);
  useSmoothScroll(smooth);

  const apply = useCallback((next: Config) => {
    latest.current = next;
    setSettings(next);
  }, []);

  const reload = useCallback(() => {
    getSettings().then(
      (s) => mounted.current && apply(s),
      () => undefined, // a failing reload shows nothing
    );
  }, [apply]);

  // Only the minutes are taken from what is stored: a city or country typed meanwhile, whose
  // save is still pending, stays as typed. A failing read leaves the field as it is.
  const readBackMinutes = useCallback(
    () =>
      getSettings().then(
        (s) => {
          if (mounted.current && latest.current) apply({ ...latest.current, reminder_minutes: s.reminder_minutes });
        },
        () => undefined,
      ),
    [apply],
  );

  const askReset = useCallback(() => setResetOpen(true), []);

  const saveLocation = useCallback(() => {
    locationTimer.current = null;
    const s = latest.current;
    if (!s) return;
    saveSettings({ city: s.city, country: s.country }).catch((err) => {
      console.warn("Failed to save location:", err);
      if (mounted.current) reload();
    });
  }, [reload]);

  useEffect(() => {
    mounted.current = true;
    getSettings().then(
      (s) => mounted.current && apply(s),
      (err) => console.warn("Failed to load settings:", err),
    );
    cachedInvoke<string[]>(AZAN_LIST_COMMAND).then(
      (names) => mounted.current && setAzanNames(Array.isArray(names) ? names : []),
      (err) => console.warn("Failed to load azan list:", err),
    );
    invoke<string>("get_config_path").then(
      (p) => mounted.current && setConfigPath(typeof p === "string" ? p : ""),
      (err) => console.warn("Failed to load config path:", err),
    );
    invoke<StartupStatus>("get_startup_setting").then(
      (st) => {
        if (!mounted.current) return;
        setStartupEnabled(Boolean(st?.enabled));
        setStartupSupported(Boolean(st?.supported));
      },
      () => undefined, // no launch-at-startup row
    );
    return () => {
      mounted.current = false;
      // A location typed just before leaving is saved now rather than dropped.
      if (locationTimer.current !== null) {
        clearTimeout(locationTimer.current);
        saveLocation();
      }
    };
  }, [apply, saveLocation]);

  // Message boxes open one after another, each after the change behind it has been drawn
  // (the next frame).
  const notice = notices.length > 0 ? notices[0] : null;
  useEffect(() => {
    if (notice === null) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        window.alert(notice);
        setNotices((q) => q.slice(1));
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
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
        console.warn("Failed to save setting:", err);
        if (mounted.current) reload();
      });
    },
    [apply, reload, saveLocation],
  );

  const resetToDefaults = useCallback(async () => {
    setResetOpen(false);
    setResetting(true);
    try {
      const defaults = await invoke<Config>("reset_settings");
      if (!mounted.current) return;
      apply(defaults);
      setTheme(defaults.theme);
      showMessage("Settings have been reset to default.");
    } catch (err) {
      console.warn("Failed to reset settings:", err);
      if (mounted.current) showMessage("Failed to reset settings.");
    } finally {
      if (mounted.current) setResetting(false);
    }
  }, [apply, setTheme, showMessage]);

  const openFolder = useCallback(() => {
    invoke("open_config_folder").catch((err) => {
      console.warn("Failed to open folder:", err);
      if (mounted.current) showMessage("Failed to open folder.");
    });
  }, [showMessage]);

  const setStartup = useCallback((enabled: boolean) => {
    setStartupBusy(true);
    invoke<StartupStatus>("set_startup_setting", { enabled })
      .then(
        (st) => mounted.current && setStartupEnabled(Boolean(st?.enabled)),
        (err) => console.warn("Failed to set startup setting:", err),
      )
      .finally(() => mounted.current && setStartupBusy(false));
  }, []);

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
        <div className="flex size-12 items-center justify-center rounded-xl bg-[#b59043]/10">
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
        <AzanCard settings={settings} azanNames={azanNames} onSetting={updateSetting} readBackMinutes={readBackMinutes} />
        <AdvancedCard
          configPath={configPath}
          resetting={resetting}
          startupSupported={startupSupported}
          startupEnabled={startupEnabled}
          startupBusy={startupBusy}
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

type OnSetting = <K extends keyof Config>(key: K, value: Config[K]) => void;

// The cards are memoised: an answer that arrives for one card leaves the others alone.
const GeneralCard = memo(function GeneralCard({ settings, onSetting }: { settings: Config; onSetting: OnSetting }) {
  const { theme, setTheme } = useTheme();
  const methodValue = CALCULATION_METHODS.some((m) => m.value === settings.method) ? String(settings.method) : "";
  return (
    <SettingsCard title="General" delay={0.1}>
      <div className="grid gap-6 sm:grid-cols-2">
        <Field icon={MapPin} label="City" htmlFor="settings-city">
          <Input
            id="settings-city"
            value={settings.city}
            placeholder="e.g. Dubai"
            onChange={(e) => onSetting("city", e.target.value)}
          />
        </Field>
        <Field icon={Globe} label="Country" htmlFor="settings-country">
          <Input
            id="settings-country"
            value={settings.country}
            placeholder="e.g. UAE"
            onChange={(e) => onSetting("country", e.target.value)}
          />
        </Field>
      </div>
      <Field label="Calculation Method">
        <Select value={methodValue} onValueChange={(v) => onSetting("method", Number(v))}>
          <SelectTrigger className="w-full" aria-label="Calculation Method">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {CALCULATION_METHODS.map((m) => (
              <SelectItem key={m.value} value={String(m.value)}>
                {m.label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </Field>
      <Row
        icon={Palette}
        title="Theme"
        description={
          <>
            Pick a theme, you could also press{" "}
            <Kbd>
              <Keyboard /> D
            </Kbd>{" "}
            to toggle
          </>
        }
      >
        <Select
          value={theme ?? settings.theme}
          onValueChange={(v) => {
            onSetting("theme", v);
            setTheme(v);
          }}
        >
          <SelectTrigger className="w-[120px]" aria-label="Theme">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {THEMES.map((t) => (
              <SelectItem key={t.value} value={t.value}>
                {t.label}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </Row>
    </SettingsCard>
  );
});

const ReaderCard = memo(function ReaderCard({ settings, onSetting }: { settings: Config; onSetting: OnSetting }) {
  return (
    <SettingsCard title="Quran Reader" delay={0.2}>
      <SwitchRow
        icon={Sparkles}
        title="Tajweed"
        description="Colored tajweed text"
        checked={settings.tajweed_enabled}
        onCheckedChange={(v) => onSetting("tajweed_enabled", v)}
      />
      <SwitchRow
        icon={Languages}
        title="Translations"
        description="Show verse translations"
        checked={settings.translations_enabled}
        onCheckedChange={(v) => onSetting("translations_enabled", v)}
      />
    </SettingsCard>
  );
});

const AzanCard = memo(function AzanCard({
  settings,
  azanNames,
  onSetting,
  readBackMinutes,
}: {
  settings: Config;
  azanNames: string[];
  onSetting: OnSetting;
  readBackMinutes: () => Promise<unknown>;
}) {
  // The minutes field's own text while it is edited (it may not read as a number yet).
  const [minutesText, setMinutesText] = useState<string | null>(null);
  const volume = settings.azan_volume * 100;
  return (
    <SettingsCard title="Azan & Notifications" delay={0.3}>
      <SwitchRow
        icon={Volume2}
        title="Prayer Notifications"
        description="Alert and azan at prayer times"
        checked={settings.prayer_notifications_enabled}
        onCheckedChange={(v) => onSetting("prayer_notifications_enabled", v)}
      />
      <Field label="Azan Style">
        <AzanSelect
          value={settings.selected_azan}
          names={azanNames}
          onValueChange={(v) => onSetting("selected_azan", v)}
          label="Azan Style"
        />
      </Field>
      <div className="flex flex-col gap-3">
        <div className="flex items-center justify-between">
          <Label>Azan Volume</Label>
          <span className="font-mono text-xs" style={{ color: GOLD }} data-testid="volume-label">
            {`${Math.round(volume)}%`}
          </span>
        </div>
        <Slider
          aria-label="Azan Volume"
          value={volume}
          min={0}
          max={100}
          step={5}
          onValueChange={(v) => onSetting("azan_volume", v / 100)}
        />
      </div>
      <div className="my-2 h-px bg-border/50" />
      <SwitchRow
        icon={PanelTop}
        title="Pre-prayer Reminders"
        description="Remind me before prayer starts"
        checked={settings.reminders_enabled}
        onCheckedChange={(v) => onSetting("reminders_enabled", v)}
      />
      <AnimatePresence initial={false}>
        {settings.reminders_enabled && (
          <motion.div
            key="minutes"
            initial={{ height: 0, opacity: 0, marginTop: 0 }}
            animate={{ height: "auto", opacity: 1, marginTop: 8 }}
            exit={{ height: 0, opacity: 0, marginTop: 0 }}
            transition={{
              height: { duration: 0.25, ease: [0.4, 0, 0.2, 1] },
              marginTop: { duration: 0.25, ease: [0.4, 0, 0.2, 1] },
              opacity: { duration: 0.2, ease: "easeOut" },
            }}
            className="overflow-hidden"
          >
            <Field label="Reminder Minutes (Before)" htmlFor="settings-minutes">
              <Input
                id="settings-minutes"
                type="number"
                min="1"
                max="60"
                value={minutesText ?? String(settings.reminder_minutes ?? 10)}
                onChange={(e) => {
                  setMinutesText(e.target.value);
                  onSetting("reminder_minutes", readMinutes(e.target.value));
                }}
                onBlur={() => {
                  // Show what is stored: a value the back end skipped must not stay on screen.
                  void readBackMinutes().finally(() => setMinutesText(null));
                }}
              />
            </Field>
          </motion.div>
        )}
      </AnimatePresence>
    </SettingsCard>
  );
});

const AdvancedCard = memo(function AdvancedCard({
  configPath,
  resetting,
  startupSupported,
  startupEnabled,
  startupBusy,
  onOpenFolder,
  onAskReset,
  onStartup,
}: {
  configPath: string;
  resetting: boolean;
  startupSupported: boolean;
  startupEnabled: boolean;
  startupBusy: boolean;
  onOpenFolder: () => void;
  onAskReset: () => void;
  onStartup: (enabled: boolean) => void;
}) {
  return (
    <SettingsCard title="Advanced" delay={0.4}>
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0 flex-1">
          <p className="flex items-center gap-2 font-medium">
            <FileText className="size-4" style={{ color: GOLD }} />
            Config File Path
          </p>
          <p
            className="mt-2 rounded-lg bg-muted px-3 py-2 font-mono text-[10px] break-all text-muted-foreground"
            data-testid="config-path"
          >
            {configPath || "Loading path..."}
          </p>
        </div>
        <div className="flex shrink-0 items-center gap-2">
          <Tooltip>
            <TooltipTrigger asChild>
              <Button variant="outline" size="icon" className="rounded-full" aria-label="Open Folder" onClick={onOpenFolder}>
                <FolderOpen />
              </Button>
            </TooltipTrigger>
            <TooltipContent>Open Folder</TooltipContent>
          </Tooltip>
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="ghost" size="icon" className="rounded-full" aria-label="More options">
                <EllipsisVertical />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end" className="w-48">
              <DropdownMenuItem variant="destructive" disabled={resetting} onSelect={onAskReset}>
                <RotateCcw />
                Reset to Defaults
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
      </div>
      <div className="my-2 h-px bg-border/50" />
      {startupSupported && (
        <SwitchRow
          icon={RotateCcw}
          title="Launch at Startup"
          description="Auto-start Vantorelle when you log in"
          checked={startupEnabled}
          disabled={startupBusy}
          busy={startupBusy}
          onCheckedChange={onStartup}
        />
      )}
    </SettingsCard>
  );
});

const AboutCard = memo(function AboutCard() {
  return (
    <motion.section
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay: 0.5 }}
      className="rounded-2xl border bg-card p-6 shadow-sm"
    >
      <h2 className="mb-3 flex items-center gap-2 font-semibold">
        <img src="/icon.ico" alt="About Vantorelle" width={24} height={24} draggable={false} className="size-6" />
        About Vantorelle
      </h2>
      <div className="flex flex-col gap-2 text-sm text-muted-foreground">
        <p>Version 0.1.0</p>
        <p>
          A modern Quran and prayer-times application for the desktop, built with GTK and WebKitGTK and a
          Next.js front end.
        </p>
      </div>
    </motion.section>
  );
});

function SettingsCard({ title, delay, children }: { title: string; delay: number; children: ReactNode }) {
  return (
    <motion.section
      aria-label={title}
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay }}
      className="rounded-2xl border bg-card p-6 shadow-sm"
    >
      <h2 className="mb-4 font-mono text-sm font-bold" style={{ color: GOLD }}>
        {title}
      </h2>
      <div className="flex flex-col gap-4">{children}</div>
    </motion.section>
  );
}

function Kbd({ children }: { children: ReactNode }) {
  return (
    <kbd className="pointer-events-none relative top-0.5 inline-flex h-[22px] min-w-[22px] items-center justify-center gap-1 rounded-md bg-muted px-1 text-xs font-medium text-muted-foreground [&_svg]:size-3">
      {children}
    </kbd>
  );
}

function Label({ icon: Icon, children, htmlFor }: { icon?: LucideIcon; children: ReactNode; htmlFor?: string }) {
  return (
    <label htmlFor={htmlFor} className="flex items-center gap-1 text-xs tracking-wider text-muted-foreground uppercase">
      {Icon && <Icon className="size-3" />}
      {children}
    </label>
  );
}

function Field({
  icon,
  label,
  htmlFor,
  children,
}: {
  icon?: LucideIcon;
  label: string;
  htmlFor?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-2">
      <Label icon={icon} htmlFor={htmlFor}>
        {icon ? ` ${label}` : label}
      </Label>
      {children}
    </div>
  );
}

function Row({
  icon: Icon,
  title,
  description,
  ids,
  children,
}: {
  icon: LucideIcon;
  title: string;
  description: ReactNode;
  /** Ids for the title and the description, for the control that they name. */
  ids?: { title: string; description: string };
  children: ReactNode;
}) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="flex min-w-0 items-center gap-3">
        <div className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-muted">
          <Icon className="size-4" />
        </div>
        <div className="min-w-0">
          <p className="font-medium" id={ids?.title}>
            {title}
          </p>
          <p className="text-sm text-muted-foreground" id={ids?.description}>
            {description}
          </p>
        </div>
      </div>
      {children}
    </div>
  );
}

/** A row whose control is a switch, named by the row's title and described by its line below. */
function SwitchRow({
  icon,
  title,
  description,
  checked,
  onCheckedChange,
  disabled,
  busy,
}: {
  icon: LucideIcon;
  title: string;
  description: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  /** Marks the switch's place busy while its change is under way. */
  busy?: boolean;
}) {
  const id = useId();
  const ids = { title: `${id}-title`, description: `${id}-description` };
  const toggle = (
    <Toggle
      checked={checked}
      disabled={disabled}
      onCheckedChange={onCheckedChange}
      aria-labelledby={ids.title}
      aria-describedby={ids.description}
    />
  );
  return (
    <Row icon={icon} title={title} description={description} ids={ids}>
      {busy === undefined ? toggle : <span aria-busy={busy}>{toggle}</span>}
    </Row>
  );
}
