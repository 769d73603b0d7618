"use client";

import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { reciterLabel } from "./format";
import type { Recitation } from "./types";

/** The download reciter's select of both dialogs. */
export function ReciterSelect({
  reciters,
  value,
  disabled,
  onChange,
}: {
  reciters: readonly Recitation[];
  value: number;
  disabled: boolean;
  onChange: (id: number) => void;
}) {
  return (
    <Select value={String(value)} disabled={disabled} onValueChange={(v) => onChange(Number(v))}>
      <SelectTrigger className="w-full" aria-label="Reciter">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {reciters.map((r, i) => (
          <SelectItem key={`${r.id}-${i}`} value={String(r.id)}>
            {reciterLabel(r)}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
