// The day's prayer times as get_prayer_times answers them, and the clock arithmetic of the
// prayer-times page: display times, the current prayer and the countdown to the next one.
import * as v from "valibot";
import { PRAYER_TIMES_SHAPE, readStoredValue } from "./stored-shapes";

export interface PrayerEntry {
  name: string;
  time: string;
}

export interface PrayerTimes {
  city: string;
  country: string;
  method: number;
  date: string;
  hijri_date: string;
  timings: PrayerEntry[];
}

export interface NextPrayer {
  name: string;
  secondsUntil: number;
}

export const DAY_SECONDS = 86_400;

/** Whether a parsed value has the shape of a PrayerTimes record. */
export function isPrayerTimes(value: unknown): value is PrayerTimes {
  return v.is(PRAYER_TIMES_SHAPE, value);
}

/** The record kept under a storage key, or null when it is missing or unreadable; one of another shape is removed. */
export function readStoredPrayerTimes(
  storage: Pick<Storage, "getItem" | "removeItem"> | null,
  key: string,
): PrayerTimes | null {
  return readStoredValue(storage, key, PRAYER_TIMES_SHAPE);
}

/** The time without a trailing parenthesised part: "05:12 (+04)" gives "05:12". */
export function stripTimeSuffix(time: string): string {
  const open = time.indexOf("(");
  if (open < 0) return time;
  const tail = time.slice(open);
  if (!/^\([^]+\)\s*$/.test(tail)) return time;
  return time.slice(0, open).replace(/\s+$/, "");
}

// Decimal digits with white space around them.
const NUMBER = /^\s*\d+\s*$/;

/** Seconds since midnight of "hh:mm…", or null when the hour or minute does not read. */
export function timeToSeconds(time: string): number | null {
  const parts = stripTimeSuffix(time).split(":");
  if (parts.length < 2 || !NUMBER.test(parts[0]) || !NUMBER.test(parts[1])) return null;
  return Number(parts[0].trim()) * 3600 + Number(parts[1].trim()) * 60;
}

/**
 * The timings' seconds in list order, unknown ones null. From the first known time that is
 * earlier than the known time before it (a prayer after midnight), that time and every later
 * one count as the next day's.
 */
export function timingSeconds(timings: readonly PrayerEntry[]): (number | null)[] {
  let previous: number | null = null;
  let nextDay = false;
  return timings.map(({ time }) => {
    const s = timeToSeconds(time);
    if (s === null) return null;
    if (previous !== null && s < previous) nextDay = true;
    previous = s;
    return nextDay ? s + DAY_SECONDS : s;
  });
}

/** Seconds since the local midnight of a date. */
export function secondsOfDay(date: Date): number {
  return date.getHours() * 3600 + date.getMinutes() * 60 + date.getSeconds();
}

/** The last prayer in list order whose time has come; before the first, the first one. */
export function currentPrayerName(
  timings: readonly PrayerEntry[],
  now: number,
  seconds: readonly (number | null)[] = timingSeconds(timings),
): string | null {
  if (timings.length === 0) return null;
  let name = timings[0].name;
  timings.forEach((t, i) => {
    const s = seconds[i];
    if (s !== null && s <= now) name = t.name;
  });
  return name;
}

/** The first prayer whose time is still to come; after the last, tomorrow's first. */
export function nextPrayer(
  timings: readonly PrayerEntry[],
  now: number,
  seconds: readonly (number | null)[] = timingSeconds(timings),
): NextPrayer | null {
  if (timings.length === 0) return null;
  for (let i = 0; i < timings.length; i++) {
    const s = seconds[i];
    if (s !== null && s > now) return { name: timings[i].name, secondsUntil: s - now };
  }
  const first = seconds[0];
  if (first === null) return null;
  return { name: timings[0].name, secondsUntil: DAY_SECONDS - now + first };
}

/** "1h 2m 5s till Asr", "2m 5s till Asr", "5s till Asr", or "Next prayer unavailable". */
export function formatCountdown(next: NextPrayer | null): string {
  if (!next) return "Next prayer unavailable";
  const n = Math.max(0, Math.trunc(next.secondsUntil));
  const hours = Math.floor(n / 3600);
  const minutes = Math.floor((n % 3600) / 60);
  const seconds = n % 60;
  const left =
    hours > 0 ? `${hours}h ${minutes}m ${seconds}s` : minutes > 0 ? `${minutes}m ${seconds}s` : `${seconds}s`;
  return `${left} till ${next.name}`;
}
