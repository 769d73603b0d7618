import { beforeEach, describe, expect, it } from "vitest";
import { readSkipped } from "@/app/(site)/home/skipped";
import { dropUnknownTheme } from "@/components/shell/theme-provider";
import { readStoredPrayerTimes } from "@/lib/prayer-times";
import { readStoredQueue } from "@/lib/queue";
import { storedReciter } from "@/lib/session-reciter";
import { PRAYER_TIMES_KEY, QUEUE_KEY, RECITER_KEY, SKIPPED_DOWNLOADS_KEY, THEME_KEY } from "@/lib/storage-keys";

const prayer = {
  city: "Dubai",
  country: "UAE",
  method: 2,
  date: "14-03-2026",
  hijri_date: "24-09-1447",
  timings: [{ name: "Fajr", time: "05:12" }],
};

// Every stored key but the command cache's (tests/unit/cache.test.ts): how it is read, what a
// good value reads as, what a missing or wrong one reads as, and values of wrong shapes.
const KEYS = [
  {
    key: THEME_KEY,
    store: localStorage,
    read: () => {
      dropUnknownTheme();
      return localStorage.getItem(THEME_KEY);
    },
    good: ["dark", "dark"],
    none: null,
    wrong: ["purple", "dark light", '"dark"', ""],
  },
  {
    key: PRAYER_TIMES_KEY,
    store: localStorage,
    read: () => readStoredPrayerTimes(localStorage, PRAYER_TIMES_KEY),
    good: [JSON.stringify(prayer), prayer],
    none: null,
    wrong: ["{oops", "null", "[null,5,{}]", JSON.stringify({ ...prayer, timings: [null] }), JSON.stringify({ ...prayer, city: 5 })],
  },
  {
    key: SKIPPED_DOWNLOADS_KEY,
    store: localStorage,
    read: () => [...readSkipped()],
    good: ["[2,9]", [2, 9]],
    none: [],
    wrong: ["{oops", "null", '{"2":true}', "[null,5]", "[0]", "[115]", "[2.5]", '["2"]'],
  },
  {
    key: QUEUE_KEY,
    store: sessionStorage,
    read: () => readStoredQueue(),
    good: ['[{"id":2,"title":"t","artists":"a","key":"2-k"}]', [{ id: 2, title: "t", artists: "a", key: "2-k" }]],
    none: [],
    wrong: ["{oops", "null", '{"0":{}}', '"queue"'],
  },
  {
    key: RECITER_KEY,
    store: sessionStorage,
    read: () => storedReciter(),
    good: ["7001", 7001],
    none: 7,
    wrong: ["0", "-3", "abc", "7e3", "", "1.5"],
  },
];

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe("stored values read by shape", () => {
  it.each(KEYS)("$key: a good value is read and kept", ({ key, store, read, good: [raw, value] }) => {
    store.setItem(key, raw as string);
    expect(read()).toEqual(value);
    expect(store.getItem(key)).toBe(raw);
  });

  it.each(KEYS.flatMap((k) => k.wrong.map((w) => [k.key, w, k] as const)))("%s holding %j: none, and removed", (_k, wrong, k) => {
    k.store.setItem(k.key, wrong);
    expect(k.read()).toEqual(k.none);
    expect(k.store.getItem(k.key)).toBeNull();
  });

  it("queue entries of the wrong shape are dropped one by one, the rest kept", () => {
    sessionStorage.setItem(QUEUE_KEY, '[null,{"title":"t","artists":"a","key":"k"},{"title":5}]');
    expect(readStoredQueue()).toEqual([{ title: "t", artists: "a", key: "k" }]);
  });
});
