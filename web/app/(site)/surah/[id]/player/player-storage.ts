// What the player keeps for the window's session: the reciter in effect and shuffle.
import { SHUFFLE_KEY } from "@/lib/storage-keys";
import { sessionStore } from "@/lib/storage";

// The reciter in effect is shared with the chapter grid, which hands over its own.
export { storeReciter, storedReciter } from "@/lib/session-reciter";

export function storedShuffle(): boolean {
  try {
    return sessionStore()?.getItem(SHUFFLE_KEY) === "true";
  } catch {
    return false;
  }
}

export function storeShuffle(on: boolean): void {
  try {
    sessionStore()?.setItem(SHUFFLE_KEY, on ? "true" : "false");
  } catch {
    // session storage unavailable: shuffle stays in memory
  }
}
