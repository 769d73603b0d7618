// What a chapter page leaves for a later load of its document (a crash, the host's release of a
// hidden window): the address without the start it asked for, and the verse that was in view.
import type { HostLoad } from "@/lib/bridge";
import { READING_PLACE_KEY } from "@/lib/storage-keys";
import { sessionStore } from "@/lib/storage";

function entryName(entry: string): string {
  const name = entry.split("=")[0].replace(/\+/g, " ");
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
}

/** A query ("?a=1&play=true") without its `play` entries; the others stay as written. */
export function searchWithoutPlay(search: string): string {
  const kept = search
    .replace(/^\?/, "")
    .split("&")
    .filter((e) => e !== "" && entryName(e) !== "play");
  return kept.length > 0 ? `?${kept.join("&")}` : "";
}

/** Replaces the address with itself without `play`, so no later load of it starts a recitation. */
export function consumePlayParam(): void {
  const { pathname, search, hash } = window.location;
  const next = searchWithoutPlay(search);
  if (next !== search) window.history.replaceState(null, "", pathname + next + hash);
}

const VERSE_KEY = /^(\d{1,3}):\d{1,3}$/;

/** A route's path as the router shows it: no trailing slash, no ".html". */
export function routeOf(path: string): string {
  const p = path.replace(/(\/index)?\.html$/, "").replace(/\/+$/, "");
  return p === "" ? "/" : p;
}

/** The stored places, route to verse key; anything unreadable counts as none. */
export function parsePlaces(raw: string | null): Record<string, string> {
  if (!raw) return {};
  try {
    const value: unknown = JSON.parse(raw);
    if (!value || typeof value !== "object" || Array.isArray(value)) return {};
    const places: Record<string, string> = {};
    for (const [route, key] of Object.entries(value)) if (typeof key === "string") places[route] = key;
    return places;
  } catch {
    return {};
  }
}

/**
 * The verse to bring back into view when a chapter page opens: only for the first chapter page
 * of a document loaded at that page's own route (a reload), never for a page reached by a
 * navigation, within the document or one the host made in a fresh document; and only a verse
 * of the page's chapter.
 */
export function placeToRestore({
  route,
  chapter,
  documentPath,
  firstInDocument,
  hostLoad,
  places,
}: {
  route: string;
  chapter: number;
  documentPath: string | null;
  firstInDocument: boolean;
  hostLoad: HostLoad | null;
  places: Record<string, string>;
}): string | null {
  if (!firstInDocument || hostLoad === "navigation") return null;
  if (documentPath === null || routeOf(documentPath) !== routeOf(route)) return null;
  const key = places[routeOf(route)];
  const m = key ? VERSE_KEY.exec(key) : null;
  return m && Number(m[1]) === chapter ? key : null;
}

let chapterPageOpened = false;

/** True for the first chapter page that opens in this document, false for every later one. */
export function firstChapterPageOfDocument(): boolean {
  const first = !chapterPageOpened;
  chapterPageOpened = true;
  return first;
}

/** The path the document was loaded at (its navigation entry), or null when unknown. */
export function documentPath(): string | null {
  try {
    const entry = performance.getEntriesByType("navigation")[0];
    return entry ? new URL(entry.name).pathname : null;
  } catch {
    return null;
  }
}

export function storedPlaces(): Record<string, string> {
  try {
    return parsePlaces(sessionStore()?.getItem(READING_PLACE_KEY) ?? null);
  } catch {
    return {};
  }
}

/** Keeps (or, with null, forgets) the verse in view of a route. */
export function storePlace(route: string, verseKey: string | null): void {
  try {
    const places = storedPlaces();
    const at = routeOf(route);
    if (verseKey === null) {
      if (!(at in places)) return;
      delete places[at];
    } else {
      if (places[at] === verseKey) return;
      places[at] = verseKey;
    }
    sessionStore()?.setItem(READING_PLACE_KEY, JSON.stringify(places));
  } catch {
    // session storage unavailable or full: the place is not kept
  }
}

/** The verse block at the middle of the view, among the list's blocks in order, or null. */
export function verseAtMiddle(blocks: ArrayLike<Element>, middle: number): string | null {
  let lo = 0;
  let hi = blocks.length - 1;
  if (hi < 0) return null;
  // the first block whose bottom is below the middle
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].getBoundingClientRect().bottom < middle) lo = mid + 1;
    else hi = mid;
  }
  return blocks[lo].getAttribute("data-verse");
}
