"use client";

import { Play, Square, Volume2 } from "lucide-react";
import { useId } from "react";
import { AzanSelect } from "@/components/prayer/azan-select";
import { Button } from "@/components/ui/button";
import { Toggle } from "@/components/ui/toggle";
import type { Config } from "@/lib/settings";

interface AzanPanelProps {
  settings: Config;
  azanNames: string[];
  playing: boolean;
  onSetting: <K extends keyof Config>(key: K, value: Config[K]) => void;
  onTest: () => void;
  onPreview: () => void;
}

export function AzanPanel({ settings, azanNames, playing, onSetting, onTest, onPreview }: AzanPanelProps) {
  const id = useId();
  return (
    <div className="rounded-2xl border bg-card p-5 shadow-sm">
      <h2 className="mb-4 flex items-center gap-2 font-semibold">
        <Volume2 className="size-4 text-gold" />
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
              style={{ color: "var(--color-gold)" }}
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
