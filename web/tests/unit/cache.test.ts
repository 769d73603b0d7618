import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommandName } from "@/lib/commands";

const invokeMock = vi.fn();
vi.mock("@/lib/bridge", () => ({ invoke: (...a: unknown[]) => invokeMock(...a) }));

type CacheModule = typeof import("@/lib/cache");
const T0 = Date.UTC(2025, 0, 1, 12, 0, 0);
const FIVE_MIN = 300_000;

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
      invokeMock.mockResolvedValueOnce(["old"]);
      await cache.cachedInvoke("get_chapters", undefined, ttl);
      localStorage.clear(); // only the memory layer can answer now
    } else {
      store(key, { data: ["old"], storedAt: T0 });
    }
    vi.setSystemTime(T0 + age);
    invokeMock.mockResolvedValueOnce(["new"]);

    const result = await cache.cachedInvoke("get_chapters", undefined, ttl);

    expect(result).toEqual(hit ? ["old"] : ["new"]);
    expect(invokeMock).toHaveBeenCalledTimes(layer === "memory" ? (hit ? 1 : 2) : hit ? 0 : 1);
    if (!hit) expect(JSON.parse(localStorage.getItem(key)!)).toEqual({ data: ["new"], storedAt: T0 + age });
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
    invokeMock.mockResolvedValueOnce([{ verse_key: "2:1" }]);
    await cache.cachedInvoke("get_verses_by_chapter", { chapterId: 2 }, cache.FOREVER_TTL);

    cache = await freshCache();
    vi.setSystemTime(T0 + 86_400_000);
    await expect(cache.cachedInvoke("get_verses_by_chapter", { chapterId: 2 }, cache.FOREVER_TTL)).resolves.toEqual([
      { verse_key: "2:1" },
    ]);
    localStorage.clear();
    await expect(cache.cachedInvoke("get_verses_by_chapter", { chapterId: 2 }, cache.FOREVER_TTL)).resolves.toEqual([
      { verse_key: "2:1" },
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
