import { describe, expect, it } from "vitest";
import { snapValue } from "@/app/(site)/settings/slider";
import { camelKey, readMinutes } from "@/lib/settings";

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
