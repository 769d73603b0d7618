import { describe, expect, it } from "vitest";
import {
  currentPrayerName,
  formatCountdown,
  isPrayerTimes,
  nextPrayer,
  readStoredPrayerTimes,
  stripTimeSuffix,
  timeToSeconds,
  type PrayerEntry,
} from "@/lib/prayer-times";

const hms = (h: number, m: number, s = 0) => h * 3600 + m * 60 + s;
const day = (...times: string[]): PrayerEntry[] =>
  ["Fajr", "Dhuhr", "Asr", "Maghrib", "Isha"].slice(0, times.length).map((name, i) => ({ name, time: times[i] }));
const normal = day("05:12", "13:00", "16:30", "19:05", "20:30");

describe("stripTimeSuffix and timeToSeconds", () => {
  it.each([
    ["05:12", "05:12", hms(5, 12)],
    ["05:12 (+04)", "05:12", hms(5, 12)],
    ["05:12(+04)  ", "05:12", hms(5, 12)],
    ["05:12 ()", "05:12 ()", null], // nothing between the parentheses: kept, and the minute does not read
    ["05:12 (+04) x", "05:12 (+04) x", null], // does not end with ")"
    ["05:12 (a) (b)", "05:12", hms(5, 12)], // from the first "("
    [" 5 : 7 ", " 5 : 7 ", hms(5, 7)],
    ["05:12:30", "05:12:30", hms(5, 12)],
    ["25:75", "25:75", hms(25, 75)], // no range check
    ["05", "05", null],
    ["05:xx", "05:xx", null],
    ["--:--", "--:--", null],
    ["", "", null],
    ["-5:10", "-5:10", null],
  ])("%j shows %j and counts %j seconds", (time, shown, seconds) => {
    expect(stripTimeSuffix(time)).toBe(shown);
    expect(timeToSeconds(time)).toBe(seconds);
  });
});

describe("current prayer, next prayer and the countdown line", () => {
  const line = (timings: PrayerEntry[], now: number) => ({
    current: currentPrayerName(timings, now),
    line: currentPrayerName(timings, now) === null ? null : formatCountdown(nextPrayer(timings, now)),
  });

  it.each([
    ["02:00, before Fajr", normal, hms(2, 0), "Fajr", "3h 12m 0s till Fajr"],
    ["exactly at Dhuhr", normal, hms(13, 0), "Dhuhr", "3h 30m 0s till Asr"],
    ["one second before Dhuhr", normal, hms(12, 59, 59), "Fajr", "1s till Dhuhr"],
    ["1h 2m 5s before Asr", normal, hms(16, 30) - hms(1, 2, 5), "Dhuhr", "1h 2m 5s till Asr"],
    ["1h 0m 5s before Asr", normal, hms(16, 30) - hms(1, 0, 5), "Dhuhr", "1h 0m 5s till Asr"],
    ["65 s before Asr", normal, hms(16, 30) - 65, "Dhuhr", "1m 5s till Asr"],
    ["5 s before Asr", normal, hms(16, 30) - 5, "Dhuhr", "5s till Asr"],
    ["after Isha, to tomorrow's Fajr", normal, hms(22, 0), "Isha", "7h 12m 0s till Fajr"],
    ["a zone suffix counts as its clock time", day("05:12 (+04)", "13:00"), hms(5, 12), "Fajr", "7h 48m 0s till Dhuhr"],
    ["first time unknown, none later known", day("--:--", "x"), hms(9, 0), "Fajr", "Next prayer unavailable"],
    ["first time unknown, a later one known", day("--:--", "13:00"), hms(9, 0), "Fajr", "4h 0m 0s till Dhuhr"],
    ["an unknown time is never current nor next", day("05:12", "bad", "16:30"), hms(14, 0), "Fajr", "2h 30m 0s till Asr"],
    ["empty list", [], hms(9, 0), null, null],
  ])("%s", (_, timings, now, current, text) => {
    expect(line(timings, now)).toEqual({ current, line: text });
  });

  // Isha after midnight: it and every later time count as the next day's.
  const late = day("02:40", "13:20", "17:40", "22:30", "00:15");
  it.each([
    ["between Maghrib and midnight", hms(23, 0), "Maghrib", "1h 15m 0s till Isha"],
    ["right after Maghrib", hms(22, 30), "Maghrib", "1h 45m 0s till Isha"],
    ["afternoon, unchanged", hms(17, 0), "Dhuhr", "40m 0s till Asr"],
    ["before Fajr, unchanged", hms(1, 0), "Fajr", "1h 40m 0s till Fajr"],
  ])("Isha after midnight, %s", (_, now, current, text) => {
    expect(line(late, now)).toEqual({ current, line: text });
  });

  it("after the last prayer the wait is 86400 - now + the first prayer's seconds", () => {
    expect(nextPrayer(normal, hms(23, 59, 59))).toEqual({ name: "Fajr", secondsUntil: 1 + hms(5, 12) });
  });

  it("keeps inner zeros and never shows a negative count", () => {
    expect(formatCountdown({ name: "Asr", secondsUntil: 3600 })).toBe("1h 0m 0s till Asr");
    expect(formatCountdown({ name: "Asr", secondsUntil: 60.9 })).toBe("1m 0s till Asr");
    expect(formatCountdown({ name: "Asr", secondsUntil: -4 })).toBe("0s till Asr");
  });
});

describe("the stored copy", () => {
  const good = { city: "Dubai", country: "UAE", method: 2, date: "14-03-2026", hijri_date: "24-09-1447", timings: normal };
  const store = (raw: string | null) => ({
    raw,
    getItem() {
      return this.raw;
    },
    removeItem() {
      this.raw = null;
    },
  });

  it.each([
    ["a record", JSON.stringify(good), good],
    ["a record with no timings", JSON.stringify({ ...good, timings: [] }), { ...good, timings: [] }],
    ["missing", null, null],
    ["not JSON", "{oops", null],
    ["JSON of another shape: a list", "[1,2]", null],
    ["JSON of another shape: null", "null", null],
    ["a timing without a time", JSON.stringify({ ...good, timings: [{ name: "Fajr" }] }), null],
    ["timings not a list", JSON.stringify({ ...good, timings: {} }), null],
    ["method as text", JSON.stringify({ ...good, method: "2" }), null],
  ])("%s", (_, raw, expected) => {
    const s = store(raw);
    expect(readStoredPrayerTimes(s, "k")).toEqual(expected);
    // A value of another shape is removed; a good one stays.
    expect(s.raw).toBe(expected === null ? null : raw);
  });

  it("an unreadable storage counts as none", () => {
    const throwing = {
      getItem: () => {
        throw new Error("denied");
      },
      removeItem: () => {},
    };
    expect(readStoredPrayerTimes(throwing, "k")).toBeNull();
    expect(readStoredPrayerTimes(null, "k")).toBeNull();
    expect(isPrayerTimes(good)).toBe(true);
  });
});
