"use client";

import { Trash2Icon } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { reciterLabel } from "./format";
import { ReciterSelect } from "./reciter-select";
import type { Chapter, Recitation } from "./types";

export const NO_RECITERS_TEXT = "No reciters downloaded for this surah.";

export function ManageRecitersDialog({
  chapter,
  reciters,
  stored,
  reciterId,
  busy,
  onReciterChange,
  onDownload,
  onDelete,
  onClose,
  onCloseAutoFocus,
}: {
  chapter: Chapter | null;
  reciters: readonly Recitation[];
  /** The reciters stored on disk for the chapter, as answered. */
  stored: readonly number[];
  reciterId: number;
  busy: boolean;
  onReciterChange: (id: number) => void;
  onDownload: () => void;
  onDelete: (reciterId: number) => void;
  onClose: () => void;
  /** Where the focus goes once the dialog has closed. */
  onCloseAutoFocus: (e: Event) => void;
}) {
  const labelOf = (id: number) => {
    const r = reciters.find((x) => x.id === id);
    return r ? reciterLabel(r) : `Reciter ${id}`;
  };

  return (
    <Dialog
      open={chapter !== null}
      onOpenChange={(open) => {
        if (!open && !busy) onClose();
      }}
    >
      {chapter && (
        <DialogContent className="sm:max-w-sm" onCloseAutoFocus={onCloseAutoFocus} data-manage-dialog="">
          <DialogHeader>
            <DialogTitle>Manage reciters</DialogTitle>
            <DialogDescription>{`${chapter.name_simple} offline audio.`}</DialogDescription>
          </DialogHeader>
          <div className="flex flex-col gap-2" data-stored-list="">
            {stored.length === 0 ? (
              <div className="rounded-md border bg-muted/30 px-3 py-2">
                <p className="text-xs text-muted-foreground">{NO_RECITERS_TEXT}</p>
              </div>
            ) : (
              stored.map((id, i) => {
                const label = labelOf(id);
                return (
                  <div
                    key={`${id}-${i}`}
                    className="flex items-center gap-2 rounded-md border px-3 py-2"
                    data-stored={id}
                  >
                    <span className="min-w-0 flex-1 truncate text-sm">{label}</span>
                    <button
                      type="button"
                      aria-label={`Delete ${label}`}
                      className="shrink-0 cursor-pointer rounded-sm text-muted-foreground outline-none hover:text-destructive focus-visible:ring-[3px] focus-visible:ring-ring/30"
                      onClick={() => onDelete(id)}
                    >
                      <Trash2Icon size={15} />
                    </button>
                  </div>
                );
              })
            )}
          </div>
          <ReciterSelect reciters={reciters} value={reciterId} disabled={busy} onChange={onReciterChange} />
          <DialogFooter>
            <Button variant="default" disabled={busy} onClick={onDownload}>
              {busy ? "Downloading..." : "Download reciter"}
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
