// The reader's reciter in effect for this window's session, kept in session storage.
import { RECITER_KEY } from "./storage-keys";
import { RECITER_SHAPE, readStoredValue } from "./stored-shapes";

export const DEFAULT_RECITER = 7;

function session(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

/** The reciter kept for this window's session: a non-zero number, else reciter 7 (and a stored value of another form is removed). */
export function storedReciter(): number {
  const raw = readStoredValue(session(), RECITER_KEY, RECITER_SHAPE, { raw: true });
  return raw === null ? DEFAULT_RECITER : Number(raw);
}

export function storeReciter(id: number): void {
  try {
    session()?.setItem(RECITER_KEY, String(id));
  } catch {
    // session storage unavailable: the reciter stays in memory
  }
}
