"use client";

import { AnimatePresence, motion } from "motion/react";
import { BarsSpinner } from "@/components/ui/bars-spinner";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { isChapterRecorded } from "@/lib/reciter-availability";
import { formatBytes, percentText, statusWord } from "./format";
import { useFrameProgress, type ProgressStore } from "./progress-store";
import { ReciterSelect } from "./reciter-select";
import type { Chapter, DownloadProgress, Recitation } from "./types";

export const NOT_RECORDED_TEXT = "This surah has not been recorded by the selected reciter.";

const PANEL_TRANSITION = {
  height: { duration: 0.25, ease: [0.4, 0, 0.2, 1] as const },
  opacity: { duration: 0.2, ease: "easeOut" as const },
};

function sizeHint(progress: DownloadProgress | null): string {
  return progress?.total ? ` Approx. ${formatBytes(progress.total)}.` : " About 5\u201310 MB.";
}

/** The progress as it stood; after a failure the rows no longer claim that a download runs. */
function ProgressRows({ progress, failed }: { progress: DownloadProgress; failed: boolean }) {
  const fill = Math.min(progress.percent ?? 0, 100);
  return (
    <>
      <div className="flex items-center justify-between text-xs">
        <span className="text-muted-foreground" data-status="">
          {failed ? "Failed" : statusWord(progress.status)}
        </span>
        <span className="font-medium tabular-nums" data-percent="">
          {percentText(progress.percent)}
        </span>
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-background">
        <div
          data-bar-fill=""
          className="h-full bg-[#fcbb00] transition-[width] duration-150"
          style={{ width: `${fill}%` }}
        />
      </div>
      <div className="flex items-center justify-between text-[11px] text-muted-foreground tabular-nums">
        <span data-sizes="">
          {formatBytes(progress.downloaded)}
          {progress.total ? ` / ${formatBytes(progress.total)}` : ""}
        </span>
        <span data-rate="">
          {!failed && progress.bytes_per_second ? `${formatBytes(progress.bytes_per_second)}/s` : ""}
        </span>
      </div>
    </>
  );
}

export function DownloadDialog({
  chapter,
  reciters,
  reciterId,
  busy,
  error,
  progressStore,
  onReciterChange,
  onDownload,
  onNotNow,
  onClose,
  onCloseAutoFocus,
}: {
  chapter: Chapter | null;
  reciters: readonly Recitation[];
  reciterId: number;
  busy: boolean;
  error: string | null;
  progressStore: ProgressStore;
  onReciterChange: (id: number) => void;
  onDownload: () => void;
  onNotNow: () => void;
  onClose: () => void;
  /** Where the focus goes once the dialog has closed. */
  onCloseAutoFocus: (e: Event) => void;
}) {
  const progress = useFrameProgress(progressStore);
  const recorded = chapter ? isChapterRecorded(reciterId, chapter.id) : true;
  const showPanel = progress !== null || error !== null;

  return (
    <Dialog
      open={chapter !== null}
      onOpenChange={(open) => {
        if (!open && !busy) onClose();
      }}
    >
      {chapter && (
        <DialogContent className="sm:max-w-sm" onCloseAutoFocus={onCloseAutoFocus} data-download-dialog="">
          <DialogHeader>
            <DialogTitle>Download for offline?</DialogTitle>
            <DialogDescription>
              Save <span className="font-medium text-foreground">{chapter.name_simple}</span> (
              {chapter.translated_name?.name ?? ""}) for offline listening.{sizeHint(progress)}
            </DialogDescription>
          </DialogHeader>
          <ReciterSelect reciters={reciters} value={reciterId} disabled={busy} onChange={onReciterChange} />
          <AnimatePresence initial={false}>
            {showPanel && (
              <motion.div
                key="panel"
                className="overflow-hidden"
                initial={{ height: 0, opacity: 0 }}
                animate={{ height: "auto", opacity: 1 }}
                exit={{ height: 0, opacity: 0 }}
                transition={PANEL_TRANSITION}
              >
                <div className="flex flex-col gap-2 rounded-md border bg-muted/30 p-3" data-status-panel="">
                  {progress && <ProgressRows progress={progress} failed={error !== null} />}
                  {error !== null && (
                    <p className="text-xs text-destructive" data-download-error="">
                      {error}
                    </p>
                  )}
                </div>
              </motion.div>
            )}
          </AnimatePresence>
          {!recorded && <p className="text-xs text-destructive">{NOT_RECORDED_TEXT}</p>}
          <DialogFooter className="gap-2 sm:gap-0">
            <Button variant="ghost" disabled={busy} onClick={onNotNow}>
              Not now
            </Button>
            <Button variant="default" disabled={busy || !recorded} onClick={onDownload}>
              {busy ? (
                <>
                  <BarsSpinner size={14} className="mr-2" />
                  Downloading{"\u2026"}
                </>
              ) : (
                "Download"
              )}
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
