// The chapters whose download the user declined ("Not now"), kept in local storage.
import { SKIPPED_DOWNLOADS_KEY } from "@/lib/storage-keys";

function isChapterNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isInteger(v) && v >= 1 && v <= 114;
}

function local(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

/**
 * The stored set, in insertion order. Only a JSON array of chapter numbers is valid; any other
 * stored value is removed and gives an empty set.
 */
export function readSkipped(): Set<number> {
  const store = local();
  if (!store) return new Set();
  let raw: string | null;
  try {
    raw = store.getItem(SKIPPED_DOWNLOADS_KEY);
  } catch {
    return new Set();
  }
  if (raw === null) return new Set();
  try {
    const parsed: unknown = JSON.parse(raw);
    if (Array.isArray(parsed) && parsed.every(isChapterNumber)) return new Set(parsed);
  } catch {
    // not JSON: removed below
  }
  try {
    store.removeItem(SKIPPED_DOWNLOADS_KEY);
  } catch {
    // storage refused: the set is empty in memory either way
  }
  return new Set();
}

/** Writes the whole set as a JSON array; a refused write leaves the set in memory only. */
export function writeSkipped(set: ReadonlySet<number>): void {
  try {
    local()?.setItem(SKIPPED_DOWNLOADS_KEY, JSON.stringify([...set]));
  } catch {
    // storage full or unavailable
  }
}
