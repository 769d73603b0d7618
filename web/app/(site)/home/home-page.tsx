"use client";

import { motion } from "motion/react";
import { useRouter } from "next/navigation";
import { useCallback, useEffect, useRef, useState } from "react";
import { useAlive } from "@/hooks/use-alive";
import { useKeepAlive } from "@/hooks/use-keep-alive";
import { useLatest } from "@/hooks/use-latest";
import { invoke, subscribe } from "@/lib/bridge";
import { cachedInvoke } from "@/lib/cache";
import { reportFailure } from "@/lib/report";
import { saveReciter } from "@/lib/settings";
import { useSmoothScroll } from "@/lib/smooth-scroll";
import { ChapterGrid } from "./chapter-card";
import { DownloadDialog } from "./download-dialog";
import { initialGridState, reduceGrid, type GridAction, type GridEffect } from "./download-machine";
import { ManageRecitersDialog } from "./manage-reciters-dialog";
import { ProgressStore, isDownloadProgress } from "./progress-store";
import { readSkipped, writeSkipped } from "./skipped";
import { PROGRESS_EVENT, type Chapter, type Recitation } from "./types";

/** What the grid's effects reach. */
interface GridIo {
  dispatch: (a: GridAction) => void;
  progressStore: ProgressStore;
  navigate: (chapter: number) => void;
  alive: () => boolean;
}

function runGridEffect(e: GridEffect, io: GridIo) {
  const { dispatch } = io;
  switch (e.type) {
    case "ask-status":
      invoke<number[]>("get_bulk_chapter_audio_status", { reciterId: e.reciter }).then(
        (list) => dispatch({ type: "status-answer", ticket: e.ticket, reciter: e.reciter, list }),
        (error: unknown) => dispatch({ type: "status-failed", error }),
      );
      return;
    case "ask-list":
      invoke<number[]>("get_downloaded_chapter_reciters", { chapterId: e.chapter }).then(
        (list) => dispatch({ type: "list-answer", ticket: e.ticket, chapter: e.chapter, list }),
        (error: unknown) => dispatch({ type: "list-failed", error }),
      );
      return;
    case "download":
      invoke("download_chapter_audio", { chapterId: e.chapter, reciterId: e.reciter }).then(
        () => dispatch({ type: "download-done", chapter: e.chapter, reciter: e.reciter }),
        (error: unknown) => dispatch({ type: "download-failed", chapter: e.chapter, error }),
      );
      return;
    case "delete":
      invoke("delete_chapter_audio", { chapterId: e.chapter, reciterId: e.reciter }).then(
        () => dispatch({ type: "deleted", chapter: e.chapter }),
        (error: unknown) => dispatch({ type: "delete-failed", error }),
      );
      return;
    case "show-progress":
      io.progressStore.set(e.progress);
      return;
    case "offer-progress":
      io.progressStore.offer(e.progress);
      return;
    case "write-skipped":
      writeSkipped(e.skipped);
      return;
    case "open-stored":
      // A grid that has left opens no chapter when its save or download ends.
      if (!io.alive()) return;
      saveReciter(e.reciter)
        .catch((err: unknown) => reportFailure("Failed to save the reciter:", err))
        .then(() => {
          if (io.alive()) io.navigate(e.chapter);
        });
      return;
    case "navigate":
      io.navigate(e.chapter);
      return;
    case "report":
      reportFailure(e.lead, e.error);
      return;
  }
}

export default function HomePage() {
  const router = useRouter();
  const [chapters, setChapters] = useState<Chapter[]>([]);
  const [reciters, setReciters] = useState<Recitation[]>([]);
  const [progressStore] = useState(() => new ProgressStore());
  const [state, setState] = useState(initialGridState);
  const machine = useRef(state);
  const alive = useAlive();
  const routerRef = useLatest(router);
  // A download in progress is not cut off by a reload while the window is hidden.
  useKeepAlive(state.download !== null);

  // Effects answer only later (through the host's promises), so each action is reduced and its
  // effects run before the next one arrives.
  const io = useRef<GridIo>(null as unknown as GridIo);
  const dispatch = useCallback(
    (action: GridAction) => {
      const { state: next, effects } = reduceGrid(machine.current, action);
      machine.current = next;
      if (alive()) setState(next);
      for (const e of effects) runGridEffect(e, io.current);
    },
    [alive],
  );
  io.current ??= {
    dispatch,
    progressStore,
    navigate: (chapter) => routerRef.current.push(`/surah/${chapter}`),
    alive,
  };

  const lenis = useSmoothScroll(true);
  const dialogOpen = state.offered !== null || state.managed !== null;
  useEffect(() => {
    if (dialogOpen) lenis.current?.stop();
    else lenis.current?.start();
  }, [dialogOpen, lenis]);

  useEffect(() => {
    cachedInvoke<Chapter[]>("get_chapters").then(
      (list) => {
        if (Array.isArray(list)) setChapters(list);
      },
      (err) => reportFailure("Failed to load chapters:", err),
    );
    invoke<Recitation[]>("get_recitations").then(
      (list) => {
        if (Array.isArray(list)) setReciters(list);
      },
      (err) => reportFailure("Failed to load reciters:", err),
    );
    const unsubscribe = subscribe<unknown>(
      PROGRESS_EVENT,
      (p) => {
        if (isDownloadProgress(p)) dispatch({ type: "progress", progress: p });
      },
      (err) => reportFailure("Failed to listen for download progress:", err),
    );
    dispatch({ type: "mounted", skipped: readSkipped() });
    return unsubscribe;
  }, [dispatch]);

  // The card that opened the dialog takes the focus back when it closes.
  const returnFocus = useCallback((e: Event) => {
    e.preventDefault();
    const id = machine.current.opener;
    if (id !== null) document.querySelector<HTMLElement>(`[data-chapter="${id}"]`)?.focus();
  }, []);

  const onOpen = useCallback((c: Chapter) => dispatch({ type: "card-opened", chapter: c }), [dispatch]);
  const onManage = useCallback((c: Chapter) => dispatch({ type: "card-managed", chapter: c }), [dispatch]);
  const chooseReciter = (id: number) => dispatch({ type: "reciter-chosen", reciter: id });
  const busy = state.download !== null;

  return (
    <motion.div
      className="p-4"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.3, ease: [0.25, 0.1, 0.35, 1] }}
    >
      <ChapterGrid
        chapters={chapters}
        downloaded={state.downloaded}
        reciterId={state.reciter}
        onOpen={onOpen}
        onManage={onManage}
      />

      <DownloadDialog
        chapter={state.offered}
        reciters={reciters}
        reciterId={state.reciter}
        busy={busy}
        error={state.error}
        progressStore={progressStore}
        onReciterChange={chooseReciter}
        onDownload={() => dispatch({ type: "download-pressed", dialog: "download" })}
        onNotNow={() => dispatch({ type: "not-now" })}
        onClose={() => dispatch({ type: "closed", dialog: "download" })}
        onCloseAutoFocus={returnFocus}
      />

      <ManageRecitersDialog
        chapter={state.managed}
        reciters={reciters}
        stored={state.stored}
        reciterId={state.reciter}
        busy={busy}
        onReciterChange={chooseReciter}
        onDownload={() => dispatch({ type: "download-pressed", dialog: "manage" })}
        onDelete={(id) => dispatch({ type: "delete-pressed", reciter: id })}
        onClose={() => dispatch({ type: "closed", dialog: "manage" })}
        onCloseAutoFocus={returnFocus}
      />
    </motion.div>
  );
}
