import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommandName } from "@/lib/commands";

const invokeMock = vi.fn();
vi.mock("@/lib/bridge", () => ({ invoke: (...a: unknown[]) => invokeMock(...a) }));

type CacheModule = typeof import("@/lib/cache");
const T0 = Date.UTC(2025, 0, 1, 12, 0, 0);
const FIVE_MIN = 300_000;

const chapter = (name: string) => ({ id: 1, name_simple: name, name_arabic: "الفاتحة", verses_count: 7, translated_name: null });
const OLD = [chapter("old")];
const NEW = [chapter("new")];

/** A fresh module instance: what a reload of the document gives. */
async function freshCache(): Promise<CacheModule> {
  vi.resetModules();
  return import("@/lib/cache");
}

function store(key: string, entry: unknown) {
  localStorage.setItem(key, typeof entry === "string" ? entry : JSON.stringify(entry));
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
  localStorage.clear();
  invokeMock.mockReset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("cacheKey", () => {
  it.each([
    ["get_chapters", undefined, "vanto_cache_get_chapters::"],
    ["get_chapters", {}, "vanto_cache_get_chapters::{}"],
    ["get_verses_by_chapter", { chapterId: 2 }, 'vanto_cache_get_verses_by_chapter::{"chapterId":2}'],
    ["get_chapter_audio", { chapterId: 1, reciterId: 7001 }, 'vanto_cache_get_chapter_audio::{"chapterId":1,"reciterId":7001}'],
    ["get_chapter_audio", { reciterId: 7001, chapterId: 1 }, 'vanto_cache_get_chapter_audio::{"reciterId":7001,"chapterId":1}'],
    ["search_verses", { query: "light ñ" }, 'vanto_cache_search_verses::{"query":"light ñ"}'],
  ])("%s %j -> %s", async (cmd, args, key) => {
    const { cacheKey } = await freshCache();
    expect(cacheKey(cmd as CommandName, args as Record<string, unknown> | undefined)).toBe(key);
  });
});

describe("cachedInvoke lookups", () => {
  // age: how old the entry is when asked; ttl: the caller's lifetime.
  it.each([
    { layer: "memory", age: 0, ttl: FIVE_MIN, hit: true },
    { layer: "memory", age: FIVE_MIN - 1, ttl: FIVE_MIN, hit: true },
    { layer: "memory", age: FIVE_MIN, ttl: FIVE_MIN, hit: false },
    { layer: "memory", age: 10 * 365 * 86_400_000, ttl: Infinity, hit: true },
    { layer: "storage", age: 1_000, ttl: FIVE_MIN, hit: true },
    { layer: "storage", age: FIVE_MIN - 1, ttl: FIVE_MIN, hit: true },
    { layer: "storage", age: FIVE_MIN, ttl: FIVE_MIN, hit: false },
    { layer: "storage", age: 6 * 60_000, ttl: Infinity, hit: true },
  ])("$layer entry aged $age ms with lifetime $ttl: hit=$hit", async ({ layer, age, ttl, hit }) => {
    const cache = await freshCache();
    const key = cache.cacheKey("get_chapters");
    if (layer === "memory") {
      invokeMock.mockResolvedValueOnce(OLD);
      await cache.cachedInvoke("get_chapters", undefined, ttl);
      localStorage.clear(); // only the memory layer can answer now
    } else {
      store(key, { data: OLD, storedAt: T0 });
    }
    vi.setSystemTime(T0 + age);
    invokeMock.mockResolvedValueOnce(NEW);

    const result = await cache.cachedInvoke("get_chapters", undefined, ttl);

    expect(result).toEqual(hit ? OLD : NEW);
    expect(invokeMock).toHaveBeenCalledTimes(layer === "memory" ? (hit ? 1 : 2) : hit ? 0 : 1);
    if (!hit) expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ data: NEW, storedAt: T0 + age });
  });

  it.each([
    ["no storedAt", { data: [1] }],
    ["text storedAt", { data: [1], storedAt: String(T0) }],
    ["not JSON", "{data:"],
    ["JSON null", "null"],
  ])("a stored entry with %s is a miss", async (_name, entry) => {
    const cache = await freshCache();
    store(cache.cacheKey("get_chapters"), entry);
    invokeMock.mockResolvedValueOnce(["fresh"]);
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(["fresh"]);
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });

  it("passes the command and the arguments object to the host unchanged", async () => {
    const cache = await freshCache();
    invokeMock.mockResolvedValue(null);
    await cache.cachedInvoke("get_chapter_audio", { chapterId: 1, reciterId: 7001 }, cache.FOREVER_TTL);
    await cache.cachedInvoke("get_chapters");
    expect(invokeMock.mock.calls).toEqual([
      ["get_chapter_audio", { chapterId: 1, reciterId: 7001 }],
      ["get_chapters", undefined],
    ]);
  });

  it("after a restart answers from storage and copies the entry into memory", async () => {
    let cache = await freshCache();
    invokeMock.mockResolvedValueOnce([{ verse_key: "2:1", arabic: "a", translation: "" }]);
    await cache.cachedInvoke("get_verses_by_chapter", { chapterId: 2 }, cache.FOREVER_TTL);

    cache = await freshCache();
    vi.setSystemTime(T0 + 86_400_000);
    await expect(cache.cachedInvoke("get_verses_by_chapter", { chapterId: 2 }, cache.FOREVER_TTL)).resolves.toEqual([
      { verse_key: "2:1", arabic: "a", translation: "" },
    ]);
    localStorage.clear();
    await expect(cache.cachedInvoke("get_verses_by_chapter", { chapterId: 2 }, cache.FOREVER_TTL)).resolves.toEqual([
      { verse_key: "2:1", arabic: "a", translation: "" },
    ]);
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });

  it("a shorter lifetime refetches and overwrites; the forever caller then answers the new entry", async () => {
    const cache = await freshCache();
    const key = cache.cacheKey("get_chapters");
    invokeMock.mockResolvedValueOnce(["v1"]);
    await cache.cachedInvoke("get_chapters", undefined, cache.FOREVER_TTL);

    vi.setSystemTime(T0 + 6 * 60_000);
    invokeMock.mockResolvedValueOnce(["v2"]);
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(["v2"]);
    expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ data: ["v2"], storedAt: T0 + 6 * 60_000 });

    await expect(cache.cachedInvoke("get_chapters", undefined, cache.FOREVER_TTL)).resolves.toEqual(["v2"]);
    expect(invokeMock).toHaveBeenCalledTimes(2);
  });
});

describe("cachedInvoke sharing and failures", () => {
  it("identical calls in flight share one back-end call; other arguments do not", async () => {
    const cache = await freshCache();
    const call = deferred<string[]>();
    invokeMock.mockReturnValueOnce(call.promise).mockResolvedValueOnce(["other"]);

    const a = cache.cachedInvoke("get_chapters");
    const b = cache.cachedInvoke("get_chapters");
    const c = cache.cachedInvoke("get_chapters", {});
    expect(invokeMock).toHaveBeenCalledTimes(2);

    call.resolve(["list"]);
    const [ra, rb, rc] = await Promise.all([a, b, c]);
    expect(ra).toBe(rb);
    expect(ra).toEqual(["list"]);
    expect(rc).toEqual(["other"]);

    await cache.cachedInvoke("get_chapters");
    expect(invokeMock).toHaveBeenCalledTimes(2);
  });

  it("a failure reaches every sharing caller unchanged and is never cached", async () => {
    const cache = await freshCache();
    const call = deferred<never>();
    invokeMock.mockReturnValueOnce(call.promise).mockRejectedValueOnce("Failed to parse chapters: eof");

    const a = cache.cachedInvoke("get_chapters");
    const b = cache.cachedInvoke("get_chapters");
    call.reject("HTTP request failed: refused");
    await expect(a).rejects.toBe("HTTP request failed: refused");
    await expect(b).rejects.toBe("HTTP request failed: refused");

    await expect(cache.cachedInvoke("get_chapters")).rejects.toBe("Failed to parse chapters: eof");
    expect(invokeMock).toHaveBeenCalledTimes(2);
    expect(localStorage.length).toBe(0);

    invokeMock.mockResolvedValueOnce(["ok"]);
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(["ok"]);
  });
});

describe("cachedInvoke with storage trouble", () => {
  it("storage full: clears every cache entry (and no other key), then writes once more", async () => {
    const cache = await freshCache();
    store("theme", "dark");
    store("vantorelle_skipped_downloads", "[2]");
    store("vanto_cache_get_recitations::", { data: [], storedAt: T0 });
    store('vanto_cache_get_chapter::{"id":1}', { data: {}, storedAt: T0 });
    const key = cache.cacheKey("get_chapters");
    const realSetItem = Storage.prototype.setItem;
    let refused = 0;
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, k, v) {
      if (k === key && refused++ === 0) throw new DOMException("quota", "QuotaExceededError");
      return realSetItem.call(this, k, v);
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    invokeMock.mockResolvedValueOnce(["list"]);

    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(["list"]);

    expect(warn).toHaveBeenCalledWith("Cache storage full, clearing old entries:", expect.any(DOMException));
    expect(Object.keys(localStorage).sort()).toEqual([key, "theme", "vantorelle_skipped_downloads"].sort());
    expect(setItem.mock.calls.filter(([k]) => k === key)).toHaveLength(2);
  });

  it("a second failed write is ignored: the result is answered and kept in memory", async () => {
    const cache = await freshCache();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    invokeMock.mockResolvedValueOnce({ id: 1 });

    await expect(cache.cachedInvoke("get_chapter", { id: 1 })).resolves.toEqual({ id: 1 });
    await expect(cache.cachedInvoke("get_chapter", { id: 1 })).resolves.toEqual({ id: 1 });
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });

  it("works from memory alone when storage cannot be reached", async () => {
    const cache = await freshCache();
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    invokeMock.mockResolvedValueOnce(["list"]);
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(["list"]);
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(["list"]);
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });
});

// A real answer of every cached command, and values of wrong shapes for it.
const verse = { verse_key: "1:1", arabic: "بِسْمِ", translation: "In the Name" };
const GOOD: Record<string, [Record<string, unknown> | undefined, unknown]> = {
  get_chapters: [undefined, [chapter("Al-Fatihah"), { ...chapter("Al-Baqarah"), id: 2, translated_name: { name: "The Cow" } }]],
  get_chapter: [{ id: 1 }, chapter("Al-Fatihah")],
  get_verses_by_chapter: [{ chapterId: 1 }, [verse]],
  get_verses_tajweed: [{ chapterId: 1 }, [{ verse_key: "1:1", text_uthmani_tajweed: "<tajweed>x</tajweed>" }]],
  get_verses_tajweed_batch: [{ verseKeys: ["1:1"] }, [{ verse_key: "1:1", text_uthmani_tajweed: "x" }]],
  get_verses_words_audio: [{ chapterId: 1 }, [{ verse_key: "1:1", word_position: 1, audio_url: "wbw/1.mp3" }]],
  search_verses: [
    { query: "light" },
    { query: "light", results: [{ verse_key: "24:35", text: "نور", translations: [{ text: "Light" }] }] },
  ],
  get_recitations: [undefined, [{ id: 7001, reciter_name: "A", translated_name: null, name: null, style: null }, { id: 7 }]],
  get_chapter_audio: [
    { chapterId: 1, reciterId: 7 },
    { audio_url: "https://audio.example/1.mp3", is_tolvan: false },
  ],
  get_azan_list: [undefined, ["Makkah", "Madinah"]],
};
const ANY_WRONG = ["null", "5", '"x"', "{}", '[null,5,"x"]'];
const NEAR_MISS: Record<string, unknown> = {
  get_chapters: [chapter("a"), null],
  get_chapter: { ...chapter("a"), id: "1" },
  get_verses_by_chapter: [verse, { ...verse, arabic: null }],
  get_verses_tajweed: [{ verse_key: "1:1" }],
  get_verses_tajweed_batch: [{ verse_key: 1, text_uthmani_tajweed: "x" }],
  get_verses_words_audio: [{ verse_key: "1:1", word_position: "1", audio_url: "wbw/1.mp3" }],
  search_verses: { results: [{ verse_key: "1:1", text: null }] },
  get_recitations: [{ id: 7001, translated_name: "A" }],
  get_chapter_audio: { audio_url: 5 },
  get_azan_list: [null, 5, {}],
};

describe("cachedInvoke reads stored entries by shape", () => {
  const cases = Object.keys(GOOD).flatMap((cmd) => [
    ...ANY_WRONG.map((data) => [cmd, data] as const),
    [cmd, JSON.stringify(NEAR_MISS[cmd])] as const,
  ]);

  it.each(Object.keys(GOOD))("a stored answer of the right shape answers %s", async (cmd) => {
    const cache = await freshCache();
    const [args, data] = GOOD[cmd];
    store(cache.cacheKey(cmd as CommandName, args), { data, storedAt: T0 - 1000 });
    await expect(cache.cachedInvoke(cmd as CommandName, args, cache.FOREVER_TTL)).resolves.toEqual(data);
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it.each(cases)("%s with stored data %s: no entry, removed, asked again", async (cmd, data) => {
    const cache = await freshCache();
    const [args, good] = GOOD[cmd];
    const key = cache.cacheKey(cmd as CommandName, args);
    store(key, `{"data":${data},"storedAt":${T0 - 1000}}`);
    invokeMock.mockRejectedValueOnce("HTTP request failed: refused");
    // A failing call has no stale entry to fall back on: the wrong one is gone.
    await expect(cache.cachedInvoke(cmd as CommandName, args, cache.FOREVER_TTL)).rejects.toBe("HTTP request failed: refused");
    expect(localStorage.getItem(key)).toBeNull();
    invokeMock.mockResolvedValueOnce(good);
    await expect(cache.cachedInvoke(cmd as CommandName, args, cache.FOREVER_TTL)).resolves.toEqual(good);
    expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ data: good, storedAt: T0 });
  });

  it.each([
    ["a forever caller", Infinity],
    ["a five-minute caller", FIVE_MIN],
  ])("an entry stored in the future counts as expired for %s", async (_n, ttl) => {
    const cache = await freshCache();
    const key = cache.cacheKey("get_chapters");
    store(key, { data: OLD, storedAt: T0 + 3_600_000 });
    invokeMock.mockResolvedValueOnce(NEW);
    await expect(cache.cachedInvoke("get_chapters", undefined, ttl)).resolves.toEqual(NEW);
    expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ data: NEW, storedAt: T0 });
  });
});

describe("cachedInvoke stale if error", () => {
  it.each(["memory", "storage"])("an expired %s entry answers when the call fails; back online a fresh call replaces it", async (layer) => {
    const cache = await freshCache();
    const key = cache.cacheKey("get_chapters");
    if (layer === "memory") {
      invokeMock.mockResolvedValueOnce(OLD);
      await cache.cachedInvoke("get_chapters");
      localStorage.clear();
    } else {
      store(key, { data: OLD, storedAt: T0 });
    }
    vi.setSystemTime(T0 + 6 * 60_000);
    const call = deferred<never>();
    invokeMock.mockReturnValueOnce(call.promise);
    const a = cache.cachedInvoke("get_chapters");
    const b = cache.cachedInvoke("get_chapters");
    call.reject("HTTP request failed: refused");
    await expect(a).resolves.toEqual(OLD);
    await expect(b).resolves.toEqual(OLD);
    expect(invokeMock).toHaveBeenCalledTimes(layer === "memory" ? 2 : 1);

    // Still expired: the next caller asks the host again, and its answer replaces the entry.
    invokeMock.mockResolvedValueOnce(NEW);
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(NEW);
    expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ data: NEW, storedAt: T0 + 6 * 60_000 });
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(NEW);
  });

  it("the newer of an expired memory and storage entry answers", async () => {
    const cache = await freshCache();
    const key = cache.cacheKey("get_chapters");
    invokeMock.mockResolvedValueOnce(OLD);
    await cache.cachedInvoke("get_chapters");
    vi.setSystemTime(T0 + 60_000);
    store(key, { data: NEW, storedAt: T0 + 60_000 });
    vi.setSystemTime(T0 + 10 * 60_000);
    invokeMock.mockRejectedValueOnce("offline");
    await expect(cache.cachedInvoke("get_chapters")).resolves.toEqual(NEW);
  });

  it("without an entry the failure reaches the caller; a forever entry never asks the host", async () => {
    const cache = await freshCache();
    invokeMock.mockRejectedValue("offline");
    await expect(cache.cachedInvoke("get_chapters")).rejects.toBe("offline");
    const [args, data] = GOOD.get_verses_by_chapter;
    store(cache.cacheKey("get_verses_by_chapter", args), { data, storedAt: T0 - 10 * 365 * 86_400_000 });
    await expect(cache.cachedInvoke("get_verses_by_chapter", args, cache.FOREVER_TTL)).resolves.toEqual(data);
    expect(invokeMock).toHaveBeenCalledTimes(1);
  });
});
