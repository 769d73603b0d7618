"use client";

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import * as v from "valibot";
import { QUEUE_KEY } from "./storage-keys";
import { QUEUE_ITEM_SHAPE, QUEUE_SHAPE, readStoredValue } from "./stored-shapes";
import { randomUuid } from "./uuid";
import { sessionStore } from "./storage";

export const QUEUE_STORAGE_KEY = QUEUE_KEY;
export const QUEUE_SAVE_DELAY_MS = 300;

export interface QueueItem {
  /** Chapter number, 1 to 114. */
  id?: number;
  title: string;
  artists: string;
  /** Unique per entry: id (or title), "-", a random UUID. */
  key: string;
  active?: boolean;
}

export type NewQueueItem = Omit<QueueItem, "key" | "active"> & Partial<Pick<QueueItem, "key" | "active">>;

export interface QueueContextValue {
  queue: QueueItem[];
  addToQueue: (entry: NewQueueItem) => void;
  removeFromQueue: (key: string) => void;
  setActiveItem: (key: string | null) => void;
  clearQueue: () => void;
}

const QueueContext = createContext<QueueContextValue | null>(null);

/**
 * The queue kept in session storage. Missing, empty or unparsable data gives an empty queue, and
 * a value that is not a list is removed; entries that are not queue items (or repeat a key) are
 * dropped.
 */
export function readStoredQueue(): QueueItem[] {
  const stored = readStoredValue(sessionStore(), QUEUE_STORAGE_KEY, QUEUE_SHAPE) ?? [];
  const seen = new Set<string>();
  const items: QueueItem[] = [];
  for (const entry of stored) {
    if (!v.is(QUEUE_ITEM_SHAPE, entry) || seen.has(entry.key)) continue;
    seen.add(entry.key);
    items.push(entry);
  }
  return items;
}

export function QueueProvider({ children }: { children: ReactNode }) {
  const [queue, setQueue] = useState<QueueItem[]>(readStoredQueue);

  // One write 300 ms after the last change (and once after the start).
  useEffect(() => {
    const timer = setTimeout(() => {
      try {
        sessionStore()?.setItem(QUEUE_STORAGE_KEY, JSON.stringify(queue));
      } catch {
        // storage full or unavailable: the stored queue stays as it was
      }
    }, QUEUE_SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [queue]);

  const addToQueue = useCallback((entry: NewQueueItem) => {
    const key = `${entry.id ?? entry.title}-${randomUuid()}`;
    setQueue((q) => [...q, { ...entry, key }]);
  }, []);

  const removeFromQueue = useCallback((key: string) => {
    setQueue((q) => (q.some((e) => e.key === key) ? q.filter((e) => e.key !== key) : q));
  }, []);

  const setActiveItem = useCallback((key: string | null) => {
    setQueue((q) => q.map((e) => ({ ...e, active: e.key === key })));
  }, []);

  const clearQueue = useCallback(() => {
    setQueue([]);
    try {
      sessionStore()?.removeItem(QUEUE_STORAGE_KEY);
    } catch {
      // nothing stored to remove
    }
  }, []);

  const value = useMemo(
    () => ({ queue, addToQueue, removeFromQueue, setActiveItem, clearQueue }),
    [queue, addToQueue, removeFromQueue, setActiveItem, clearQueue],
  );

  return <QueueContext.Provider value={value}>{children}</QueueContext.Provider>;
}

export function useQueue(): QueueContextValue {
  const ctx = useContext(QueueContext);
  if (!ctx) throw new Error("useQueue must be used within a QueueProvider");
  return ctx;
}
