"use client";

import { AnimatePresence } from "motion/react";
import { UserRound } from "lucide-react";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import type { ReciterOption } from "@/lib/player-logic";
import { cn } from "@/lib/utils";
import { ChosenDot, MenuBox, MenuButton, ROW } from "./controls";

export interface ReciterMenuProps {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  reciters: ReciterOption[];
  selectedReciterId: number;
  onReciterChange: (id: number) => void;
}

/** "Choose reciter": one row per option; reciters without the chapter are dimmed and do nothing. */
export function ReciterMenu({
  open,
  onToggle,
  onClose,
  reciters,
  selectedReciterId,
  onReciterChange,
}: ReciterMenuProps) {
  return (
    <>
      <MenuButton label="Choose reciter" open={open} onToggle={onToggle}>
        <UserRound size={16} />
      </MenuButton>
      <AnimatePresence>
        {open && (
          <MenuBox label="Reciter" className="w-80">
            <div className="max-h-80 overflow-y-auto p-1">
              {reciters.map((r) => {
                const chosen = r.id === selectedReciterId;
                const row = (
                  <button
                    type="button"
                    role="menuitemradio"
                    aria-checked={chosen}
                    aria-disabled={!r.available}
                    data-reciter={r.id}
                    className={cn(ROW, "h-8", chosen && "text-gold", !r.available && "cursor-not-allowed opacity-40")}
                    onClick={() => {
                      if (!r.available) return;
                      onClose();
                      onReciterChange(r.id);
                    }}
                  >
                    <span className="truncate">{r.label}</span>
                    <ChosenDot chosen={chosen} />
                  </button>
                );
                return r.available ? (
                  <div key={r.id}>{row}</div>
                ) : (
                  <Tooltip key={r.id}>
                    <TooltipTrigger asChild>{row}</TooltipTrigger>
                    <TooltipContent side="left">This reciter doesn&apos;t have this surah recorded</TooltipContent>
                  </Tooltip>
                );
              })}
            </div>
          </MenuBox>
        )}
      </AnimatePresence>
    </>
  );
}
