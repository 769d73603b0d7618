// The chapter grid's downloads as a state machine: a pure reducer from the state and an action to
// the next state and the effects the page carries out (calls to the host, the progress store,
// storage, navigation, console reports).
import { errorText } from "@/lib/report";
import { GRID_RECITER, startingProgress, type Chapter, type DownloadProgress } from "./types";

export interface GridDownload {
  chapter: Chapter;
  reciter: number;
  /** The download dialog's download opens the chapter when it is stored; the manage dialog's does not. */
  openAfter: boolean;
}

export interface GridState {
  /** The download reciter in effect: the one both dialogs choose and the cards are marked for. */
  reciter: number;
  /** Chapters stored for `reciter`. */
  downloaded: ReadonlySet<number>;
  /** Chapters whose download the user declined. */
  skipped: ReadonlySet<number>;
  /** The chapter of the open download dialog. */
  offered: Chapter | null;
  /** The chapter of the open manage dialog, and the reciters stored for it. */
  managed: Chapter | null;
  stored: readonly number[];
  /** The one download under way; while there is one, another is not started. */
  download: GridDownload | null;
  /** The text of the last failed download, shown by the download dialog. */
  error: string | null;
  /** The card that opened the last dialog, which takes the focus back when it closes. */
  opener: number | null;
  // Answers are applied only when they answer the latest question of their kind.
  statusTicket: number;
  listTicket: number;
}

export type GridDialog = "download" | "manage";

export type GridAction =
  | { type: "mounted"; skipped: ReadonlySet<number> }
  | { type: "progress"; progress: DownloadProgress }
  | { type: "status-answer"; ticket: number; reciter: number; list: unknown }
  | { type: "status-failed"; error: unknown }
  | { type: "list-answer"; ticket: number; chapter: number; list: unknown }
  | { type: "list-failed"; error: unknown }
  | { type: "card-opened"; chapter: Chapter }
  | { type: "card-managed"; chapter: Chapter }
  | { type: "reciter-chosen"; reciter: number }
  | { type: "download-pressed"; dialog: GridDialog }
  | { type: "download-done"; chapter: number; reciter: number }
  | { type: "download-failed"; chapter: number; error: unknown }
  | { type: "not-now" }
  | { type: "delete-pressed"; reciter: number }
  | { type: "deleted"; chapter: number }
  | { type: "delete-failed"; error: unknown }
  | { type: "closed"; dialog: GridDialog };

export type GridEffect =
  | { type: "ask-status"; ticket: number; reciter: number }
  | { type: "ask-list"; ticket: number; chapter: number }
  | { type: "download"; chapter: number; reciter: number }
  | { type: "delete"; chapter: number; reciter: number }
  /** Replaces the progress shown (none: the panel starts afresh). */
  | { type: "show-progress"; progress: DownloadProgress | null }
  /** Hands a back-end event to the progress store, which keeps only the held download's. */
  | { type: "offer-progress"; progress: DownloadProgress }
  | { type: "write-skipped"; skipped: ReadonlySet<number> }
  /** Makes `reciter` the reader's reciter, then opens the chapter (if the grid is still shown). */
  | { type: "open-stored"; chapter: number; reciter: number }
  | { type: "navigate"; chapter: number }
  | { type: "report"; lead: string; error: unknown };

export interface GridTransition {
  state: GridState;
  effects: GridEffect[];
}

export function initialGridState(): GridState {
  return {
    reciter: GRID_RECITER,
    downloaded: new Set(),
    skipped: new Set(),
    offered: null,
    managed: null,
    stored: [],
    download: null,
    error: null,
    opener: null,
    statusTicket: 0,
    listTicket: 0,
  };
}

// Each helper takes the state so far, appends its effects to `out` and gives the next state.
type Out = GridEffect[];

/** Re-reads the chapters stored for the reciter in effect. */
function askStatus(s: GridState, out: Out): GridState {
  const ticket = s.statusTicket + 1;
  out.push({ type: "ask-status", ticket, reciter: s.reciter });
  return { ...s, statusTicket: ticket };
}

/** Re-reads the reciters stored for a chapter of the manage dialog. */
function askList(s: GridState, chapter: number, out: Out): GridState {
  const ticket = s.listTicket + 1;
  out.push({ type: "ask-list", ticket, chapter });
  return { ...s, listTicket: ticket };
}

/** A new reciter in effect re-reads its stored chapters. */
function setReciter(s: GridState, reciter: number, out: Out): GridState {
  return reciter === s.reciter ? s : askStatus({ ...s, reciter }, out);
}

function setSkipped(s: GridState, chapter: number, on: boolean, out: Out): GridState {
  const skipped = new Set(s.skipped);
  if (on) skipped.add(chapter);
  else skipped.delete(chapter);
  out.push({ type: "write-skipped", skipped });
  return { ...s, skipped };
}

/** A fresh panel: no error, no progress. */
function clearPanel(s: GridState, out: Out): GridState {
  out.push({ type: "show-progress", progress: null });
  return { ...s, error: null };
}

/** The download's end, stored or failed: the manage dialog re-reads its list either way. */
function endDownload(s: GridState, d: GridDownload, out: Out): GridState {
  const next = { ...s, download: null };
  return d.openAfter ? next : askList(next, d.chapter.id, out);
}

function apply(s: GridState, a: GridAction, out: Out): GridState {
  switch (a.type) {
    case "mounted":
      return askStatus({ ...s, skipped: a.skipped }, out);
    case "progress":
      out.push({ type: "offer-progress", progress: a.progress });
      // Every finished download marks its card, also one this page did not start (one started
      // before the page was loaded again, say).
      return a.progress.status === "complete" && a.progress.reciter_id === s.reciter ? askStatus(s, out) : s;
    case "status-answer":
      return a.ticket === s.statusTicket && a.reciter === s.reciter && Array.isArray(a.list)
        ? { ...s, downloaded: new Set(a.list as number[]) }
        : s;
    case "status-failed":
      out.push({ type: "report", lead: "Error refreshing downloaded chapters:", error: a.error });
      return s;
    case "list-answer":
      return a.ticket === s.listTicket && s.managed?.id === a.chapter && Array.isArray(a.list)
        ? { ...s, stored: a.list as number[] }
        : s;
    case "list-failed":
      out.push({ type: "report", lead: "Failed to load the downloaded reciters:", error: a.error });
      return s;
    case "card-opened": {
      const id = a.chapter.id;
      // A chapter stored for the grid's reciter opens in that voice.
      if (s.downloaded.has(id)) out.push({ type: "open-stored", chapter: id, reciter: s.reciter });
      else if (s.skipped.has(id)) out.push({ type: "navigate", chapter: id });
      else return clearPanel({ ...s, opener: id, offered: a.chapter }, out);
      return s;
    }
    case "card-managed": {
      const opened = { ...s, opener: a.chapter.id, managed: a.chapter, stored: [] };
      return askList(clearPanel(setReciter(opened, GRID_RECITER, out), out), a.chapter.id, out);
    }
    case "reciter-chosen":
      return clearPanel(setReciter(s, a.reciter, out), out);
    case "download-pressed": {
      const chapter = a.dialog === "download" ? s.offered : s.managed;
      if (!chapter || s.download) return s;
      out.push({ type: "show-progress", progress: startingProgress(chapter.id, s.reciter) });
      out.push({ type: "download", chapter: chapter.id, reciter: s.reciter });
      return { ...s, download: { chapter, reciter: s.reciter, openAfter: a.dialog === "download" }, error: null };
    }
    case "download-done": {
      const d = s.download;
      if (!d || d.chapter.id !== a.chapter || d.reciter !== a.reciter) return s;
      let next = setSkipped(askStatus(s, out), d.chapter.id, false, out);
      if (d.openAfter) {
        next = { ...next, offered: null };
        out.push({ type: "open-stored", chapter: d.chapter.id, reciter: d.reciter });
      }
      return endDownload(next, d, out);
    }
    case "download-failed": {
      const d = s.download;
      if (!d || d.chapter.id !== a.chapter) return s;
      out.push({ type: "report", lead: "Failed to download chapter audio:", error: a.error });
      return endDownload({ ...s, error: errorText(a.error) }, d, out);
    }
    case "not-now": {
      const c = s.offered;
      if (!c) return s;
      const next = setSkipped(s, c.id, true, out);
      out.push({ type: "navigate", chapter: c.id });
      return { ...next, offered: null };
    }
    case "delete-pressed":
      if (s.managed) out.push({ type: "delete", chapter: s.managed.id, reciter: a.reciter });
      return s;
    case "deleted":
      return askStatus(askList(s, a.chapter, out), out);
    case "delete-failed":
      out.push({ type: "report", lead: "Failed to delete chapter audio:", error: a.error });
      return s;
    case "closed":
      return a.dialog === "download" ? { ...s, offered: null } : { ...s, managed: null };
  }
}

export function reduceGrid(s: GridState, a: GridAction): GridTransition {
  const effects: GridEffect[] = [];
  const state = apply(s, a, effects);
  return { state, effects };
}
