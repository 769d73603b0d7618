"use client";

import { CheckIcon } from "lucide-react";
import { memo, type KeyboardEvent, type MouseEvent } from "react";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { isChapterRecorded } from "@/lib/reciter-availability";
import { cn } from "@/lib/utils";
import styles from "./home.module.css";
import type { Chapter } from "./types";

export const NOT_AVAILABLE_TEXT = "This surah is not available for this reciter";

interface CardProps {
  chapter: Chapter;
  index: number;
  downloaded: boolean;
  available: boolean;
  onOpen: (chapter: Chapter) => void;
  onManage: (chapter: Chapter) => void;
}

export const ChapterCard = memo(function ChapterCard({
  chapter,
  index,
  downloaded,
  available,
  onOpen,
  onManage,
}: CardProps) {
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onOpen(chapter);
    }
  };
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    onManage(chapter);
  };

  const card = (
    <div
      role="button"
      tabIndex={0}
      aria-disabled={available ? undefined : true}
      data-chapter={chapter.id}
      data-downloaded={downloaded ? "" : undefined}
      data-available={available ? "" : undefined}
      className={cn(
        styles.cardIn,
        "relative rounded-[10px] border border-border bg-card px-4 py-3 outline-none transition-colors duration-150 focus-visible:ring-[3px] focus-visible:ring-ring/30",
        available ? "cursor-pointer hover:bg-muted/50" : "cursor-not-allowed opacity-40",
      )}
      style={{ animationDelay: `${index * 15}ms` }}
      onClick={available ? () => onOpen(chapter) : undefined}
      onKeyDown={available ? onKeyDown : undefined}
      onContextMenu={available ? onContextMenu : undefined}
    >
      <div className="flex items-center gap-3">
        <div className="flex size-8 shrink-0 items-center justify-center rounded-[4px] bg-muted text-xs font-semibold text-muted-foreground">
          {chapter.id}
        </div>
        <div className="min-w-0 flex-1">
          <p className="text-sm leading-tight font-semibold text-foreground">{chapter.name_simple}</p>
          <p className="mt-0.5 text-[11px] text-muted-foreground">{chapter.translated_name?.name ?? ""}</p>
        </div>
        <div className="flex shrink-0 flex-col items-end gap-0.5">
          {downloaded && <CheckIcon size={11} className="mb-0.5 text-[#00c758]" data-mark="" />}
          <span className="surah-icon text-[30px] leading-none text-[#fcbb00]/80">
            {`surah${String(chapter.id).padStart(3, "0")}`}
          </span>
          <span className="text-[11px] text-muted-foreground">{`${chapter.verses_count} Ayahs`}</span>
        </div>
      </div>
      {/* The card itself stays in place when its reciter changes (no replayed entrance); only
          this cover, over the whole card, carries the tooltip of an unavailable chapter. */}
      {!available && (
        <Tooltip>
          <TooltipTrigger asChild>
            <span className="absolute inset-0 rounded-[10px]" data-unavailable-cover="" />
          </TooltipTrigger>
          <TooltipContent>{NOT_AVAILABLE_TEXT}</TooltipContent>
        </Tooltip>
      )}
    </div>
  );

  return card;
});

interface GridProps {
  chapters: readonly Chapter[];
  downloaded: ReadonlySet<number>;
  reciterId: number;
  onOpen: (chapter: Chapter) => void;
  onManage: (chapter: Chapter) => void;
}

/** The 114 cards; re-rendered only when the chapters, the marks or the reciter change. */
export const ChapterGrid = memo(function ChapterGrid({ chapters, downloaded, reciterId, onOpen, onManage }: GridProps) {
  return (
    <div className="grid grid-cols-1 gap-2 sm:grid-cols-2 lg:grid-cols-3" data-chapter-grid="">
      {chapters.map((c, i) => (
        <ChapterCard
          key={c.id}
          chapter={c}
          index={i}
          downloaded={downloaded.has(c.id)}
          available={isChapterRecorded(reciterId, c.id)}
          onOpen={onOpen}
          onManage={onManage}
        />
      ))}
    </div>
  );
});
