// What the player keeps for the window's session: the reciter in effect and shuffle.
import { RECITER_KEY, SHUFFLE_KEY } from "@/lib/storage-keys";

const DEFAULT_RECITER = 7;

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

/** The reciter kept for this window's session: a non-zero number, else reciter 7. */
export function storedReciter(): number {
  let raw: string | null | undefined;
  try {
    raw = session()?.getItem(RECITER_KEY);
  } catch {
    raw = null;
  }
  const n = raw == null || raw.trim() === "" ? Number.NaN : Number(raw);
  return Number.isFinite(n) && n !== 0 ? n : DEFAULT_RECITER;
}

export function storeReciter(id: number): void {
  try {
    session()?.setItem(RECITER_KEY, String(id));
  } catch {
    // session storage unavailable: the reciter stays in memory
  }
}

export function storedShuffle(): boolean {
  try {
    return session()?.getItem(SHUFFLE_KEY) === "true";
  } catch {
    return false;
  }
}

export function storeShuffle(on: boolean): void {
  try {
    session()?.setItem(SHUFFLE_KEY, on ? "true" : "false");
  } catch {
    // session storage unavailable: shuffle stays in memory
  }
}
