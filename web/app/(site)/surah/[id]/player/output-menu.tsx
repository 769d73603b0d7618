"use client";

import { AnimatePresence } from "motion/react";
import { Mic, Speaker } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { reportFailure } from "@/lib/report";
import { cn } from "@/lib/utils";
import { ChosenDot, MenuBox, MenuButton, ROW } from "./controls";

interface Output {
  deviceId: string;
  groupId: string;
  kind: string;
  label: string;
}

const FALLBACK_OUTPUT: Output = { deviceId: "default", groupId: "", kind: "audiooutput", label: "Default" };

const mediaDevices = () => (typeof navigator !== "undefined" ? navigator.mediaDevices : undefined);

export interface OutputMenuProps {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  /** The element that outputs are tested and chosen for: it changes when the verse list comes. */
  audio: HTMLAudioElement | null;
  canSwitch: () => boolean;
  switchOutput: (deviceId: string) => Promise<void>;
}

/** "Choose audio output": the outputs found, read when shown, when opened and on device changes. */
export function OutputMenu({ open, onToggle, onClose, audio, canSwitch, switchOutput }: OutputMenuProps) {
  const [outputs, setOutputs] = useState<Output[]>([]);
  const [selected, setSelected] = useState("default");
  const [switchable, setSwitchable] = useState(false);

  const readOutputs = useCallback(() => {
    setSwitchable(canSwitch());
    const media = mediaDevices();
    if (!media?.enumerateDevices) return;
    media.enumerateDevices().then(
      (list) =>
        setOutputs(
          list
            .filter((d) => d.kind === "audiooutput")
            .map((d) => ({ deviceId: d.deviceId, groupId: d.groupId, kind: d.kind, label: d.label })),
        ),
      (err: unknown) => reportFailure("Failed to enumerate audio outputs:", err),
    );
  }, [canSwitch]);

  useEffect(() => {
    readOutputs();
    const media = mediaDevices();
    if (!media?.addEventListener) return;
    media.addEventListener("devicechange", readOutputs);
    return () => media.removeEventListener("devicechange", readOutputs);
  }, [readOutputs, audio]);

  const choose = (deviceId: string) => {
    const id = deviceId || "default";
    switchOutput(id).then(
      () => {
        setSelected(id);
        onClose();
      },
      (err: unknown) => reportFailure("Failed to switch audio output:", err),
    );
  };

  const allowDeviceNames = () => {
    const media = mediaDevices();
    if (!media?.getUserMedia) return;
    media.getUserMedia({ audio: true }).then(
      (stream) => {
        for (const t of stream.getTracks()) t.stop();
        readOutputs();
      },
      (err: unknown) => reportFailure("Failed to request audio output access:", err),
    );
  };

  const listed = outputs.length ? outputs : [FALLBACK_OUTPUT];
  return (
    <>
      <MenuButton
        label="Choose audio output"
        open={open}
        onToggle={() => {
          if (!open) readOutputs();
          onToggle();
        }}
      >
        <Speaker size={16} />
      </MenuButton>
      <AnimatePresence>
        {open && (
          <MenuBox label="Audio output" className="w-64">
            <p className="border-b px-3 py-2 text-xs font-medium">Audio output</p>
            {switchable ? (
              <div className="max-h-64 overflow-y-auto p-1">
                {listed.some((o) => o.label === "") && (
                  <button type="button" role="menuitem" className={ROW} onClick={allowDeviceNames}>
                    <Mic size={14} /> Allow device names
                  </button>
                )}
                {listed.map((o, k) => {
                  const chosen = (o.deviceId || "default") === selected;
                  return (
                    <button
                      type="button"
                      role="menuitemradio"
                      aria-checked={chosen}
                      key={`${o.deviceId}-${k}`}
                      className={cn(ROW, chosen && "text-gold")}
                      onClick={() => choose(o.deviceId)}
                    >
                      <span className="truncate">{o.label || `Output ${k + 1}`}</span>
                      <ChosenDot chosen={chosen} />
                    </button>
                  );
                })}
              </div>
            ) : (
              <p className="px-3 py-3 text-xs text-muted-foreground">
                Output switching is not available in this WebView.
              </p>
            )}
          </MenuBox>
        )}
      </AnimatePresence>
    </>
  );
}
