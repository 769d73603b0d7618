// The reader's reciter in effect for this window's session, kept in session storage.
import { RECITER_KEY } from "./storage-keys";
import { RECITER_SHAPE, readStoredValue } from "./stored-shapes";
import { sessionStore } from "./storage";

export const DEFAULT_RECITER = 7;

/** The reciter kept for this window's session: a non-zero number, else reciter 7 (and a stored value of another form is removed). */
export function storedReciter(): number {
  const raw = readStoredValue(sessionStore(), RECITER_KEY, RECITER_SHAPE, { raw: true });
  return raw === null ? DEFAULT_RECITER : Number(raw);
}

export function storeReciter(id: number): void {
  try {
    sessionStore()?.setItem(RECITER_KEY, String(id));
  } catch {
    // session storage unavailable: the reciter stays in memory
  }
}
