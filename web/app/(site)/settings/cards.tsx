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
} from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { memo, useState } from "react";
import { useTheme } from "@/components/shell/theme-provider";
import { AzanSelect } from "@/components/prayer/azan-select";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { readMinutes, type Config } from "@/lib/settings";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./dropdown-menu";
import { Field, Kbd, Label, Row, SettingsCard, SwitchRow, type OnSetting } from "./parts";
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

// The cards are memoised: an answer that arrives for one card leaves the others alone.
export const GeneralCard = memo(function GeneralCard({
  settings,
  onSetting,
}: {
  settings: Config;
  onSetting: OnSetting;
}) {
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

export const ReaderCard = memo(function ReaderCard({
  settings,
  onSetting,
}: {
  settings: Config;
  onSetting: OnSetting;
}) {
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

export const AzanCard = memo(function AzanCard({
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
          <span className="font-mono text-xs text-gold" data-testid="volume-label">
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

export const AdvancedCard = memo(function AdvancedCard({
  configPath,
  resetting,
  startupSupported,
  startupEnabled,
  startupBusy,
  openingFolder,
  onOpenFolder,
  onAskReset,
  onStartup,
}: {
  configPath: string;
  resetting: boolean;
  startupSupported: boolean;
  startupEnabled: boolean;
  startupBusy: boolean;
  openingFolder: boolean;
  onOpenFolder: () => void;
  onAskReset: () => void;
  onStartup: (enabled: boolean) => void;
}) {
  return (
    <SettingsCard title="Advanced" delay={0.4}>
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0 flex-1">
          <p className="flex items-center gap-2 font-medium">
            <FileText className="size-4 text-gold" />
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
              <Button
                variant="outline"
                size="icon"
                className="rounded-full"
                aria-label="Open Folder"
                disabled={openingFolder}
                aria-busy={openingFolder}
                onClick={onOpenFolder}
              >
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

export const AboutCard = memo(function AboutCard() {
  return (
    <motion.section
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay: 0.5 }}
      className="rounded-[16px] border bg-card p-6 shadow-sm"
    >
      <h2 className="mb-3 flex items-center gap-2 font-semibold">
        <img src="/icon.ico" alt="About Vantorelle" width={24} height={24} draggable={false} className="size-6" />
        About Vantorelle
      </h2>
      <div className="flex flex-col gap-2 text-sm text-muted-foreground">
        <p>Version 0.1.0</p>
        <p>
          A modern Quran and prayer-times application for the desktop, built with GTK and WebKitGTK and a Next.js front
          end.
        </p>
      </div>
    </motion.section>
  );
});
