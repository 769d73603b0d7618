"use client";

import { useRouter } from "next/navigation";
import { useMemo, useState } from "react";
import { Command, CommandDialog, CommandEmpty, CommandInput, CommandItem, CommandList } from "@/components/ui/command";

export interface ChapterEntry {
  id: number;
  name: string;
  translated: string;
  arabic: string;
}

const ROWS = 15;

function entryText(c: ChapterEntry): string {
  return `${c.id} ${c.name} ${c.translated} ${c.arabic}`.toLowerCase();
}

/** The first 15 chapters whose text holds the query (all of them for an empty query). */
export function jumpRows(chapters: readonly ChapterEntry[], query: string): ChapterEntry[] {
  const q = query.toLowerCase();
  const rows: ChapterEntry[] = [];
  for (const c of chapters) {
    if (rows.length === ROWS) break;
    if (!q || entryText(c).includes(q)) rows.push(c);
  }
  return rows;
}

export function JumpPalette({
  open,
  onOpenChange,
  chapters,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  chapters: readonly ChapterEntry[];
}) {
  const router = useRouter();
  const [query, setQuery] = useState("");
  const rows = useMemo(() => jumpRows(chapters, query), [chapters, query]);
  const change = (next: boolean) => {
    if (!next) setQuery("");
    onOpenChange(next);
  };
  return (
    <CommandDialog open={open} onOpenChange={change}>
      <Command className="rounded-none bg-transparent p-0">
        <CommandInput placeholder="Search surah by number, name, or Arabic..." value={query} onValueChange={setQuery} />
        <CommandList>
          <CommandEmpty>No surah found.</CommandEmpty>
          {rows.map((c) => (
            <CommandItem
              key={c.id}
              value={entryText(c)}
              onSelect={() => {
                change(false);
                router.push(`/surah/${c.id}`);
              }}
            >
              <span className="flex size-6 items-center justify-center rounded-md bg-muted text-xs">{c.id}</span>
              <span dir="rtl" className="surah-icon text-base text-[#fcbb00]/80">
                surah{String(c.id).padStart(3, "0")}
              </span>
              <span>{c.name}</span>
              <span className="text-xs text-muted-foreground">{c.translated}</span>
            </CommandItem>
          ))}
        </CommandList>
      </Command>
    </CommandDialog>
  );
}
