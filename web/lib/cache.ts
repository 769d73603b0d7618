// Cached command calls: results kept in memory for the life of the document and in local
// storage across restarts; identical calls in flight share one back-end call.
import { invoke } from "./bridge";
import type { CommandName } from "./commands";
import { CACHE_PREFIX } from "./storage-keys";
import { cacheEntryShape, readStoredValue } from "./stored-shapes";
import { localStore } from "./storage";

export { CACHE_PREFIX };
export const DEFAULT_TTL = 300_000;
/** A lifetime under which an entry never expires. */
export const FOREVER_TTL = Number.POSITIVE_INFINITY;

export interface CacheEntry<T = unknown> {
  data: T;
  /** Milliseconds since the Unix epoch. */
  storedAt: number;
}

type Args = Record<string, unknown>;

const memory = new Map<string, CacheEntry>();
const inFlight = new Map<string, Promise<unknown>>();

/** Prefix, command, "::" and the arguments' JSON (in the caller's property order) when given. */
export function cacheKey(cmd: CommandName, args?: Args): string {
  return `${CACHE_PREFIX}${cmd}::${args === undefined ? "" : JSON.stringify(args)}`;
}

/** Younger than ttl; an entry stored "later" than now counts as expired. */
function isFresh(entry: CacheEntry, ttl: number, now: number): boolean {
  const age = now - entry.storedAt;
  return age >= 0 && age < ttl;
}

/** The stored entry of key when it has the entry's and the command's answer's shape; others are removed. */
function readStored(cmd: CommandName, key: string): CacheEntry | null {
  return readStoredValue(localStore(), key, cacheEntryShape(cmd));
}

function writeStored(key: string, entry: CacheEntry): void {
  const store = localStore();
  if (!store) return;
  try {
    store.setItem(key, JSON.stringify(entry));
  } catch (err) {
    console.warn("Cache storage full, clearing old entries:", err);
    try {
      const stale: string[] = [];
      for (let i = 0; i < store.length; i++) {
        const k = store.key(i);
        if (k !== null && k.startsWith(CACHE_PREFIX)) stale.push(k);
      }
      for (const k of stale) store.removeItem(k);
      store.setItem(key, JSON.stringify(entry));
    } catch {
      // the result stays in memory only
    }
  }
}

/**
 * Calls a command through the host, answering from memory or local storage when an entry
 * younger than ttl exists. When the call fails, an older entry of the right shape answers
 * instead; without one the failure is passed on unchanged. Failures are never cached.
 */
export function cachedInvoke<T = unknown>(cmd: CommandName, args?: Args, ttl: number = DEFAULT_TTL): Promise<T> {
  const key = cacheKey(cmd, args);
  const now = Date.now();

  // An entry too old for this caller still answers when the call fails (stale if error).
  let stale: CacheEntry | null = null;
  const held = memory.get(key);
  if (held) {
    if (isFresh(held, ttl, now)) return Promise.resolve(held.data as T);
    memory.delete(key);
    stale = held;
  }

  const stored = readStored(cmd, key);
  if (stored) {
    if (isFresh(stored, ttl, now)) {
      const entry: CacheEntry = { data: stored.data, storedAt: stored.storedAt };
      memory.set(key, entry);
      return Promise.resolve(entry.data as T);
    }
    if (!stale || stored.storedAt > stale.storedAt) stale = stored;
  }

  const shared = inFlight.get(key);
  if (shared) return shared as Promise<T>;

  const fallback = stale;
  const pending = invoke<T>(cmd, args).then(
    (data) => {
      const entry: CacheEntry = { data, storedAt: Date.now() };
      memory.set(key, entry);
      writeStored(key, entry);
      return data;
    },
    (err: unknown) => {
      if (fallback) return fallback.data as T;
      throw err;
    },
  );
  inFlight.set(key, pending);
  const settle = () => {
    if (inFlight.get(key) === pending) inFlight.delete(key);
  };
  pending.then(settle, settle);
  return pending;
}

/** Drops the entry of one call from memory and local storage, so the next call asks the host. */
export function forgetCached(cmd: CommandName, args?: Args): void {
  const key = cacheKey(cmd, args);
  memory.delete(key);
  try {
    localStore()?.removeItem(key);
  } catch {
    // storage unavailable: nothing stored to remove
  }
}
