// The progress shown by the download dialog, outside React state: events arrive by the
// thousand during a download, and only the dialog's panel reads them (at most once a frame).
import { useEffect, useState } from "react";
import type { DownloadProgress } from "./types";

type Listener = () => void;

export class ProgressStore {
  private value: DownloadProgress | null = null;
  private readonly listeners = new Set<Listener>();

  get(): DownloadProgress | null {
    return this.value;
  }

  set(next: DownloadProgress | null): void {
    if (next === this.value) return;
    this.value = next;
    for (const l of [...this.listeners]) l();
  }

  /**
   * Applies a back-end event: once a progress is held, only events of its chapter and reciter
   * replace it.
   */
  offer(p: DownloadProgress): void {
    const held = this.value;
    if (held && (held.chapter_id !== p.chapter_id || held.reciter_id !== p.reciter_id)) return;
    this.set(p);
  }

  subscribe(l: Listener): () => void {
    this.listeners.add(l);
    return () => {
      this.listeners.delete(l);
    };
  }
}

/** The store's value, re-read at most once per animation frame. */
export function useFrameProgress(store: ProgressStore): DownloadProgress | null {
  const [value, setValue] = useState(() => store.get());
  useEffect(() => {
    let frame = 0;
    const unsubscribe = store.subscribe(() => {
      // A cleared progress shows at once (a dialog opening afresh never shows the old one).
      if (store.get() === null) {
        if (frame) cancelAnimationFrame(frame);
        frame = 0;
        setValue(null);
        return;
      }
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setValue(store.get());
      });
    });
    setValue(store.get());
    return () => {
      unsubscribe();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [store]);
  return value;
}

/** True when the payload has the shape of a progress event. */
export function isDownloadProgress(p: unknown): p is DownloadProgress {
  if (typeof p !== "object" || p === null) return false;
  const o = p as Record<string, unknown>;
  return (
    typeof o.chapter_id === "number" &&
    typeof o.reciter_id === "number" &&
    typeof o.downloaded === "number" &&
    typeof o.status === "string"
  );
}
