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
import { ManageRecitersDialog } from "./manage-reciters-dialog";
import { ProgressStore, isDownloadProgress } from "./progress-store";
import { readSkipped, writeSkipped } from "./skipped";
import { GRID_RECITER, PROGRESS_EVENT, type Chapter, type Recitation } from "./types";

const EMPTY: ReadonlySet<number> = new Set();

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export default function HomePage() {
  const router = useRouter();
  const [chapters, setChapters] = useState<Chapter[]>([]);
  const [reciters, setReciters] = useState<Recitation[]>([]);
  const [downloadChapter, setDownloadChapter] = useState<Chapter | null>(null);
  const [manageChapter, setManageChapter] = useState<Chapter | null>(null);
  const [chapterReciters, setChapterReciters] = useState<number[]>([]);
  const [reciterId, setReciterId] = useState(GRID_RECITER);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [downloaded, setDownloaded] = useState<ReadonlySet<number>>(EMPTY);
  const [progressStore] = useState(() => new ProgressStore());
  // A download in progress is not cut off by a reload while the window is hidden.
  useKeepAlive(busy);

  // A grid that has left opens no chapter when its save or download ends.
  const alive = useAlive();
  const reciterRef = useLatest(reciterId);
  const manageRef = useLatest(manageChapter);
  const skippedRef = useRef<ReadonlySet<number>>(EMPTY);
  // Answers are applied only when they are the latest for what they ask about.
  const statusSeq = useRef(0);
  const listSeq = useRef(0);

  const lenis = useSmoothScroll(true);
  const dialogOpen = downloadChapter !== null || manageChapter !== null;
  useEffect(() => {
    if (dialogOpen) lenis.current?.stop();
    else lenis.current?.start();
  }, [dialogOpen, lenis]);

  /** Re-reads the downloaded set of the download reciter in effect. */
  const refreshDownloaded = useCallback(async () => {
    const reciter = reciterRef.current;
    const seq = ++statusSeq.current;
    try {
      const list = await invoke<number[]>("get_bulk_chapter_audio_status", { reciterId: reciter });
      if (seq === statusSeq.current && reciter === reciterRef.current && Array.isArray(list))
        setDownloaded(new Set(list));
    } catch (err) {
      reportFailure("Error refreshing downloaded chapters:", err);
    }
  }, [reciterRef]);

  /** Re-reads the reciters stored for the manage chapter; an answer for another chapter is dropped. */
  const refreshChapterReciters = useCallback(
    async (chapter: Chapter) => {
      const seq = ++listSeq.current;
      try {
        const list = await invoke<number[]>("get_downloaded_chapter_reciters", { chapterId: chapter.id });
        if (seq === listSeq.current && manageRef.current?.id === chapter.id && Array.isArray(list))
          setChapterReciters(list);
      } catch (err) {
        reportFailure("Failed to load the downloaded reciters:", err);
      }
    },
    [manageRef],
  );

  useEffect(() => {
    skippedRef.current = readSkipped();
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
    return subscribe<unknown>(
      PROGRESS_EVENT,
      (p) => {
        if (!isDownloadProgress(p)) return;
        progressStore.offer(p);
        // Every finished download marks its card, also one this page did not start (one
        // started before the page was loaded again, say).
        if (p.status === "complete" && p.reciter_id === reciterRef.current) void refreshDownloaded();
      },
      (err) => reportFailure("Failed to listen for download progress:", err),
    );
  }, [progressStore, reciterRef, refreshDownloaded]);

  useEffect(() => {
    void refreshDownloaded();
  }, [reciterId, refreshDownloaded]);

  const storeSkipped = useCallback((next: Set<number>) => {
    skippedRef.current = next;
    writeSkipped(next);
  }, []);

  const openChapter = useCallback((id: number) => router.push(`/surah/${id}`), [router]);

  // A chapter stored for the grid's reciter opens in that voice: the reciter becomes the
  // reader's reciter in effect, as a choice in the player's reciter menu would make it.
  const openStored = useCallback(
    async (id: number, reciter: number) => {
      try {
        await saveReciter(reciter);
      } catch (err) {
        reportFailure("Failed to save the reciter:", err);
      }
      if (alive()) openChapter(id);
    },
    [alive, openChapter],
  );

  // The card that opened the dialog takes the focus back when it closes.
  const opener = useRef<number | null>(null);
  const returnFocus = useCallback((e: Event) => {
    e.preventDefault();
    const id = opener.current;
    if (id !== null) document.querySelector<HTMLElement>(`[data-chapter="${id}"]`)?.focus();
  }, []);

  const downloadedRef = useLatest(downloaded);
  const onOpen = useCallback(
    (c: Chapter) => {
      if (downloadedRef.current.has(c.id)) {
        void openStored(c.id, reciterRef.current);
        return;
      }
      if (skippedRef.current.has(c.id)) {
        openChapter(c.id);
        return;
      }
      opener.current = c.id;
      setError(null);
      progressStore.set(null);
      setDownloadChapter(c);
    },
    [downloadedRef, reciterRef, openChapter, openStored, progressStore],
  );

  const onManage = useCallback(
    (c: Chapter) => {
      opener.current = c.id;
      manageRef.current = c;
      setManageChapter(c);
      setChapterReciters([]);
      setReciterId(GRID_RECITER);
      reciterRef.current = GRID_RECITER;
      setError(null);
      progressStore.set(null);
      void refreshChapterReciters(c);
    },
    [manageRef, reciterRef, progressStore, refreshChapterReciters],
  );

  const busyRef = useRef(false);
  const startDownload = useCallback(
    async (c: Chapter, openAfter: boolean) => {
      if (busyRef.current) return;
      busyRef.current = true;
      const reciter = reciterRef.current;
      setBusy(true);
      setError(null);
      progressStore.set({
        chapter_id: c.id,
        reciter_id: reciter,
        downloaded: 0,
        total: null,
        percent: 0,
        bytes_per_second: null,
        status: "starting",
      });
      try {
        await invoke("download_chapter_audio", { chapterId: c.id, reciterId: reciter });
        await refreshDownloaded();
        const next = new Set(skippedRef.current);
        next.delete(c.id);
        storeSkipped(next);
        if (openAfter && alive()) {
          setDownloadChapter(null);
          await openStored(c.id, reciter);
        }
      } catch (err) {
        reportFailure("Failed to download chapter audio:", err);
        setError(errorText(err));
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [alive, reciterRef, progressStore, refreshDownloaded, storeSkipped, openStored],
  );

  const chooseReciter = (id: number) => {
    reciterRef.current = id;
    setReciterId(id);
  };

  return (
    <motion.div
      className="p-4"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.3, ease: [0.25, 0.1, 0.35, 1] }}
    >
      <ChapterGrid
        chapters={chapters}
        downloaded={downloaded}
        reciterId={reciterId}
        onOpen={onOpen}
        onManage={onManage}
      />

      <DownloadDialog
        chapter={downloadChapter}
        reciters={reciters}
        reciterId={reciterId}
        busy={busy}
        error={error}
        progressStore={progressStore}
        onReciterChange={(id) => {
          chooseReciter(id);
          progressStore.set(null);
          setError(null);
        }}
        onDownload={() => {
          if (downloadChapter) void startDownload(downloadChapter, true);
        }}
        onNotNow={() => {
          if (!downloadChapter) return;
          const next = new Set(skippedRef.current);
          next.add(downloadChapter.id);
          storeSkipped(next);
          setDownloadChapter(null);
          openChapter(downloadChapter.id);
        }}
        onClose={() => setDownloadChapter(null)}
        onCloseAutoFocus={returnFocus}
      />

      <ManageRecitersDialog
        chapter={manageChapter}
        reciters={reciters}
        stored={chapterReciters}
        reciterId={reciterId}
        busy={busy}
        onReciterChange={chooseReciter}
        onDownload={() => {
          const c = manageChapter;
          if (!c) return;
          void startDownload(c, false).then(() => refreshChapterReciters(c));
        }}
        onDelete={(id) => {
          const c = manageChapter;
          if (!c) return;
          invoke("delete_chapter_audio", { chapterId: c.id, reciterId: id }).then(
            async () => {
              await refreshChapterReciters(c);
              await refreshDownloaded();
            },
            (err) => reportFailure("Failed to delete chapter audio:", err),
          );
        }}
        onClose={() => {
          manageRef.current = null;
          setManageChapter(null);
        }}
        onCloseAutoFocus={returnFocus}
      />
    </motion.div>
  );
}
