import { beforeEach, describe, expect, it, vi } from "vitest";
import { snapValue } from "@/app/(site)/settings/slider";
import { storedReciter } from "@/lib/session-reciter";
import { camelKey, readMinutes, saveReciter, saveTajweed, saveTranslationsShown } from "@/lib/settings";

const invokeMock = vi.fn((..._: unknown[]) => Promise.resolve(null));
vi.mock("@/lib/bridge", () => ({ invoke: (...a: unknown[]) => invokeMock(...a) }));

describe("settings helpers", () => {
  it.each([
    ["prayer_notifications_enabled", "prayerNotificationsEnabled"],
    ["selected_azan", "selectedAzan"],
    ["azan_volume", "azanVolume"],
    ["city", "city"],
    ["a_1", "a_1"], // only a lower-case letter after "_" is taken up
  ])("camelKey(%j) is %j", (key, camel) => {
    expect(camelKey(key)).toBe(camel);
  });

  it.each([
    ["15", 15],
    ["", 0],
    ["abc", 0],
    ["75", 75],
    ["-5", -5],
    ["+7", 7],
    ["12abc", 12],
    ["3.9", 3],
    [" 8", 8],
  ])("reminder minutes from %j: %j", (text, n) => {
    expect(readMinutes(text)).toBe(n);
  });

  it.each([
    [55 + 5, 60],
    [53 + 5, 60],
    [53 - 5, 50],
    [102, 100],
    [-3, 0],
    [57.4, 55],
    [57.5, 60],
  ])("the slider snaps %j to %j (0 to 100 in steps of 5)", (v, snapped) => {
    expect(snapValue(v, 0, 100, 5)).toBe(snapped);
  });

  it("keeps decimal steps exact", () => {
    expect(snapValue(0.1 + 0.2, 0, 1, 0.05)).toBe(0.3);
  });
});

describe("saved values", () => {
  beforeEach(() => {
    invokeMock.mockClear();
    sessionStorage.clear();
  });

  it.each<[string, () => Promise<unknown>, Record<string, unknown>]>([
    ["the reciter", () => saveReciter(7003), { reciterId: 7003 }],
    ["tajweed on", () => saveTajweed(true), { tajweedEnabled: true }],
    ["translations hidden", () => saveTranslationsShown(false), { translationsEnabled: false }],
  ])("%s is saved under its back-end name", async (_, save, settings) => {
    await save();
    expect(invokeMock.mock.calls).toEqual([["save_settings", { settings }]]);
  });

  it("the saved reciter is the session's reciter at once, also when the save fails", async () => {
    invokeMock.mockImplementationOnce(() => Promise.reject(new Error("refused")));
    const saving = saveReciter(7001);
    expect(storedReciter()).toBe(7001);
    await expect(saving).rejects.toThrow("refused");
  });
});
