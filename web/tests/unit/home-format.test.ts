import { afterEach, describe, expect, it, vi } from "vitest";
import { formatBytes, percentText, reciterLabel, statusWord } from "@/app/(site)/home/format";
import { ProgressStore, isDownloadProgress } from "@/app/(site)/home/progress-store";
import { readSkipped, writeSkipped } from "@/app/(site)/home/skipped";
import type { DownloadProgress } from "@/app/(site)/home/types";
import { SKIPPED_DOWNLOADS_KEY } from "@/lib/storage-keys";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [512.25, "512.25 B"],
    [1024, "1.00 KB"],
    [1536, "1.50 KB"],
    [15360, "15.0 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.00 MB"],
    [2.5 * 1048576, "2.50 MB"],
    [1073741824, "1.00 GB"],
    [2048 * 1073741824, "2048.0 GB"],
  ])("%d gives %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe("reciterLabel", () => {
  it.each([
    [{ id: 7, reciter_name: "A", translated_name: { name: "B" }, style: null }, "A"],
    [{ id: 7, reciter_name: null, translated_name: { name: "B" }, style: null }, "B"],
    [{ id: 7, reciter_name: null, translated_name: null, style: null }, "Reciter 7"],
    [{ id: 7, reciter_name: "A", translated_name: null, style: "Murattal" }, "A \u2014 Murattal"],
    [{ id: 9, reciter_name: null, translated_name: null, style: "" }, "Reciter 9"],
  ])("%j gives %s", (r, text) => {
    expect(reciterLabel(r)).toBe(text);
  });
});

describe("progress texts", () => {
  it.each([
    [null, "Unknown"],
    [0, "0.0%"],
    [42.06, "42.1%"],
    [100.4, "100.0%"],
  ])("percent %j reads %s", (p, text) => {
    expect(percentText(p)).toBe(text);
  });
  it("capitalises the status word", () => {
    expect(["starting", "downloading", "complete"].map(statusWord)).toEqual(["Starting", "Downloading", "Complete"]);
  });
});

describe("ProgressStore", () => {
  const p = (chapter: number, reciter: number, downloaded: number): DownloadProgress => ({
    chapter_id: chapter,
    reciter_id: reciter,
    downloaded,
    total: null,
    percent: null,
    bytes_per_second: null,
    status: "downloading",
  });

  it("takes any event while empty, then only those of the held chapter and reciter", () => {
    const store = new ProgressStore();
    const seen: number[] = [];
    store.subscribe(() => seen.push(store.get()?.downloaded ?? -1));
    store.offer(p(2, 7001, 1));
    store.offer(p(3, 7001, 2));
    store.offer(p(2, 7003, 3));
    store.offer(p(2, 7001, 4));
    expect(store.get()).toEqual(p(2, 7001, 4));
    store.set(null);
    store.offer(p(3, 7001, 5));
    expect(seen).toEqual([1, 4, -1, 5]);
  });

  it("recognises progress payloads only", () => {
    expect(isDownloadProgress(p(1, 1, 0))).toBe(true);
    for (const bad of [null, "x", 3, {}, { chapter_id: "1", reciter_id: 1, downloaded: 0, status: "starting" }])
      expect(isDownloadProgress(bad)).toBe(false);
  });
});

describe("skipped set in local storage", () => {
  afterEach(() => localStorage.clear());

  it("round-trips in insertion order", () => {
    writeSkipped(new Set([9, 2, 114]));
    expect(localStorage.getItem(SKIPPED_DOWNLOADS_KEY)).toBe("[9,2,114]");
    expect([...readSkipped()]).toEqual([9, 2, 114]);
  });

  it("absent gives an empty set and writes nothing", () => {
    expect(readSkipped().size).toBe(0);
    expect(localStorage.getItem(SKIPPED_DOWNLOADS_KEY)).toBeNull();
  });

  it.each(["not json", "{}", '"2"', "2", "null", "[0]", "[115]", "[2.5]", '["2"]', "[1,null]", "[true]"])(
    "%s is removed and gives an empty set",
    (stored) => {
      localStorage.setItem(SKIPPED_DOWNLOADS_KEY, stored);
      expect(readSkipped().size).toBe(0);
      expect(localStorage.getItem(SKIPPED_DOWNLOADS_KEY)).toBeNull();
    },
  );

  it("a refused write keeps quiet", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => writeSkipped(new Set([1]))).not.toThrow();
  });
});
