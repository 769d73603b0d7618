import type { Recitation } from "./types";

const UNITS = ["KB", "MB", "GB"] as const;

/** A size (or a rate in bytes per second) as text: "512.25 B", "1.50 KB", "15.0 MB". */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value.toFixed(value >= 10 ? 1 : 2)} ${UNITS[unit]}`;
}

/** The text shown for a reciter in the grid's selects and lists. */
export function reciterLabel(r: Recitation): string {
  const name = r.reciter_name ?? r.translated_name?.name ?? `Reciter ${r.id}`;
  return r.style ? `${name} \u2014 ${r.style}` : name;
}

/** The progress's percentage as shown: one decimal, at most 100, or "Unknown". */
export function percentText(percent: number | null): string {
  return percent === null ? "Unknown" : `${Math.min(percent, 100).toFixed(1)}%`;
}

/** "Starting", "Downloading", "Complete". */
export function statusWord(status: string): string {
  return status.charAt(0).toUpperCase() + status.slice(1);
}
