"use client";

import { Slot } from "@radix-ui/react-slot";
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useRef,
  useState,
  type ComponentProps,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { cn } from "@/lib/utils";

/** How long the content plays its closing animation before it goes. */
export const MENU_CLOSE_DELAY_MS = 200;

interface Menu {
  open: boolean;
  closing: boolean;
  id: string;
  trigger: React.RefObject<HTMLElement | null>;
  content: React.RefObject<HTMLDivElement | null>;
  setOpen: (open: boolean, refocus?: boolean) => void;
}

const MenuContext = createContext<Menu | null>(null);

function useMenu(): Menu {
  const m = useContext(MenuContext);
  if (!m) throw new Error("DropdownMenu parts must be used within a DropdownMenu");
  return m;
}

/** A menu opened by its trigger and closed by choosing an item, Escape or a click outside. */
export function DropdownMenu({ children }: { children: ReactNode }) {
  const [open, setOpenState] = useState(false);
  const [closing, setClosing] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const trigger = useRef<HTMLElement | null>(null);
  const content = useRef<HTMLDivElement | null>(null);
  const id = useId();

  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);

  const setOpen = useCallback((next: boolean, refocus = false) => {
    cancel();
    if (next) {
      setClosing(false);
      setOpenState(true);
      return;
    }
    setClosing(true);
    if (refocus) trigger.current?.focus();
    timer.current = setTimeout(() => {
      timer.current = null;
      setClosing(false);
      setOpenState(false);
    }, MENU_CLOSE_DELAY_MS);
  }, []);

  return (
    <MenuContext.Provider value={{ open, closing, id, trigger, content, setOpen }}>
      <div className="relative inline-flex">{children}</div>
    </MenuContext.Provider>
  );
}

export function DropdownMenuTrigger({
  asChild,
  onClick,
  onKeyDown,
  ...props
}: ComponentProps<"button"> & { asChild?: boolean }) {
  const m = useMenu();
  const Comp = asChild ? Slot : "button";
  const shown = m.open && !m.closing;
  return (
    <Comp
      ref={m.trigger as React.Ref<HTMLButtonElement>}
      aria-haspopup="menu"
      aria-expanded={shown}
      aria-controls={shown ? m.id : undefined}
      data-state={shown ? "open" : "closed"}
      onClick={(e: React.MouseEvent<HTMLButtonElement>) => {
        onClick?.(e);
        if (!e.defaultPrevented) m.setOpen(!shown);
      }}
      onKeyDown={(e: KeyboardEvent<HTMLButtonElement>) => {
        onKeyDown?.(e);
        if (!e.defaultPrevented && e.key === "ArrowDown" && !shown) {
          e.preventDefault();
          m.setOpen(true);
        }
      }}
      {...props}
    />
  );
}

const items = (root: HTMLElement | null) =>
  root ? [...root.querySelectorAll<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])')] : [];

export function DropdownMenuContent({
  className,
  align = "start",
  children,
  ...props
}: ComponentProps<"div"> & { align?: "start" | "end" }) {
  const m = useMenu();
  const shown = m.open && !m.closing;

  // Focus moves into the menu when it opens; a press outside closes it.
  useEffect(() => {
    if (!shown) return;
    (items(m.content.current)[0] ?? m.content.current)?.focus();
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (m.content.current?.contains(t) || m.trigger.current?.contains(t)) return;
      m.setOpen(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [shown, m]);

  if (!m.open) return null;

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const list = items(m.content.current);
    const at = list.indexOf(document.activeElement as HTMLElement);
    if (e.key === "Escape") m.setOpen(false, true);
    else if (e.key === "ArrowDown") list[(at + 1) % list.length]?.focus();
    else if (e.key === "ArrowUp") list[(at - 1 + list.length) % list.length]?.focus();
    else if (e.key === "Home") list[0]?.focus();
    else if (e.key === "End") list[list.length - 1]?.focus();
    else if (e.key === "Tab") m.setOpen(false);
    else return;
    if (e.key !== "Tab") e.preventDefault();
  };

  return (
    <div
      ref={m.content}
      id={m.id}
      role="menu"
      tabIndex={-1}
      data-state={shown ? "open" : "closed"}
      onKeyDown={onKeyDown}
      className={cn(
        "absolute top-full z-50 mt-1 max-h-[min(24rem,calc(100vh-6rem))] min-w-48 overflow-y-auto rounded-[24px] bg-popover p-1.5 text-popover-foreground shadow-lg ring-1 ring-foreground/5 outline-none duration-200 dark:ring-foreground/10",
        align === "end" ? "right-0 origin-top-right" : "left-0 origin-top-left",
        shown
          ? "animate-in fade-in-0 zoom-in-95 slide-in-from-top-2"
          : "pointer-events-none animate-out fade-out-0 zoom-out-95 fill-mode-forwards",
        className,
      )}
      {...props}
    >
      {children}
    </div>
  );
}

export function DropdownMenuItem({
  className,
  variant = "default",
  disabled = false,
  onSelect,
  children,
  ...props
}: Omit<ComponentProps<"div">, "onSelect"> & {
  variant?: "default" | "destructive";
  disabled?: boolean;
  onSelect?: () => void;
}) {
  const m = useMenu();
  const choose = () => {
    if (disabled) return;
    m.setOpen(false, true);
    onSelect?.();
  };
  return (
    <div
      role="menuitem"
      tabIndex={disabled ? undefined : -1}
      aria-disabled={disabled || undefined}
      data-variant={variant}
      onClick={choose}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          choose();
        }
      }}
      className={cn(
        "flex cursor-default items-center gap-2 rounded-2xl px-3 py-2 text-sm font-medium outline-none select-none",
        "focus:bg-accent focus:text-accent-foreground [&_svg]:size-4 [&_svg]:shrink-0",
        variant === "destructive" &&
          "text-destructive focus:bg-destructive/10 focus:text-destructive [&_svg]:text-destructive",
        disabled && "pointer-events-none opacity-50",
        className,
      )}
      {...props}
    >
      {children}
    </div>
  );
}
