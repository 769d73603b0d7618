// The chapters whose download the user declined ("Not now"), kept in local storage.
import { SKIPPED_DOWNLOADS_KEY } from "@/lib/storage-keys";
import { SKIPPED_SHAPE, readStoredValue } from "@/lib/stored-shapes";
import { localStore } from "@/lib/storage";

/**
 * The stored set, in insertion order. Only a JSON array of chapter numbers is valid; any other
 * stored value is removed and gives an empty set.
 */
export function readSkipped(): Set<number> {
  return new Set(readStoredValue(localStore(), SKIPPED_DOWNLOADS_KEY, SKIPPED_SHAPE) ?? []);
}

/** Writes the whole set as a JSON array; a refused write leaves the set in memory only. */
export function writeSkipped(set: ReadonlySet<number>): void {
  try {
    localStore()?.setItem(SKIPPED_DOWNLOADS_KEY, JSON.stringify([...set]));
  } catch {
    // storage full or unavailable
  }
}
