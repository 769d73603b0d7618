"use client";

import { AnimatePresence } from "motion/react";
import { ListMusic, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Command,
  CommandDialog,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
} from "@/components/ui/command";
import { useQueue, type QueueItem } from "@/lib/queue";
import { cn } from "@/lib/utils";
import { IconButton, MenuBox, MenuButton, ROW } from "./controls";

export interface QueueMenuProps {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  surahs: { id: number; name: string }[];
  onQueueItemSelect: (item: QueueItem) => void;
}

/** "Open queue": the queue panel with its clear and add buttons, and the add-to-queue dialog. */
export function QueueMenu({ open, onToggle, onClose, surahs, onQueueItemSelect }: QueueMenuProps) {
  const { queue, addToQueue, clearQueue } = useQueue();
  const [addOpen, setAddOpen] = useState(false);
  return (
    <>
      <MenuButton label="Open queue" open={open} onToggle={onToggle}>
        <ListMusic size={16} />
      </MenuButton>
      <AnimatePresence>
        {open && (
          <MenuBox label="Queue" className="w-72">
            <div className="flex items-center border-b px-3 py-2">
              <span className="text-xs font-medium">Queue</span>
              <div className="ml-auto flex items-center gap-2">
                {queue.length > 0 && (
                  <IconButton
                    label="Clear queue"
                    onClick={() => {
                      clearQueue();
                      onClose();
                    }}
                  >
                    <Trash2 size={14} />
                  </IconButton>
                )}
                <IconButton
                  label="Add to queue"
                  onClick={() => {
                    setAddOpen(true);
                    onClose();
                  }}
                >
                  <Plus size={14} />
                </IconButton>
              </div>
            </div>
            {queue.length === 0 ? (
              <p className="px-3 py-4 text-center text-xs text-muted-foreground">Queue is empty</p>
            ) : (
              <div className="max-h-72 overflow-y-auto p-1">
                {queue.map((item, i) => (
                  <button
                    type="button"
                    role="menuitem"
                    key={item.key}
                    data-queue-row={item.key}
                    data-active={item.active === true}
                    className={cn(ROW, "h-11 border-l-2 border-transparent", item.active && "border-gold bg-gold/10")}
                    onClick={() => {
                      onClose();
                      onQueueItemSelect(item);
                    }}
                  >
                    <span className="w-4 text-[0.625rem] text-muted-foreground tabular-nums">{i + 1}</span>
                    <span className="flex min-w-0 flex-col items-start">
                      <span className={cn("truncate text-xs font-medium", item.active && "text-gold")}>
                        {item.title}
                      </span>
                      <span className="truncate text-[11px] text-muted-foreground">{item.artists}</span>
                    </span>
                  </button>
                ))}
              </div>
            )}
          </MenuBox>
        )}
      </AnimatePresence>
      <AddToQueueDialog
        open={addOpen}
        onOpenChange={setAddOpen}
        surahs={surahs}
        onAdd={(s) => addToQueue({ id: s.id, title: s.name, artists: "Surah" })}
      />
    </>
  );
}

function AddToQueueDialog({
  open,
  onOpenChange,
  surahs,
  onAdd,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  surahs: { id: number; name: string }[];
  onAdd: (s: { id: number; name: string }) => void;
}) {
  return (
    <CommandDialog
      open={open}
      onOpenChange={onOpenChange}
      title="Add to queue"
      description="Search for a surah to add to your queue"
    >
      <Command className="rounded-none bg-transparent p-0">
        <CommandInput placeholder="Search surah..." />
        <CommandList>
          <CommandEmpty>No results found.</CommandEmpty>
          <CommandGroup heading="Surahs">
            {surahs.map((s) => (
              <CommandItem
                key={s.id}
                value={`${s.id} ${s.name}`}
                className="data-[selected=true]:bg-gold/15"
                onSelect={() => {
                  onAdd(s);
                  onOpenChange(false);
                }}
              >
                {s.name}
              </CommandItem>
            ))}
          </CommandGroup>
        </CommandList>
      </Command>
    </CommandDialog>
  );
}
