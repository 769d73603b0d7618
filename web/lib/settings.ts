// The back end's settings as the pages read and change them.
import { invoke } from "./bridge";
import { storeReciter } from "./session-reciter";

export interface Config {
  city: string;
  country: string;
  method: number;
  theme: string;
  reminders_enabled: boolean;
  reminder_minutes: number;
  last_surah: number;
  reciter_id: number;
  tajweed_enabled: boolean;
  translations_enabled: boolean;
  prayer_notifications_enabled: boolean;
  selected_azan: string;
  azan_volume: number;
}

export type ConfigKey = keyof Config;

/** "prayer_notifications_enabled" gives "prayerNotificationsEnabled". */
export function camelKey(key: string): string {
  return key.replace(/_([a-z])/g, (_, c: string) => c.toUpperCase());
}

/** Leading digits with an optional sign, anything after them ignored; 0 when there are none. */
export function readMinutes(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}

export function getSettings(): Promise<Config> {
  return invoke<Config>("get_settings");
}

/** Saves the given keys (snake_case) under their camelCase names. */
export function saveSettings(values: Partial<Config>): Promise<unknown> {
  const settings: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(values)) settings[camelKey(k)] = v;
  return invoke("save_settings", { settings });
}

/** Makes `id` the reader's reciter: for this window's session at once, and in the saved settings. */
export function saveReciter(id: number): Promise<unknown> {
  storeReciter(id);
  return saveSettings({ reciter_id: id });
}

export function saveTajweed(on: boolean): Promise<unknown> {
  return saveSettings({ tajweed_enabled: on });
}

export function saveTranslationsShown(on: boolean): Promise<unknown> {
  return saveSettings({ translations_enabled: on });
}

export const AZAN_LIST_COMMAND = "get_azan_list";
