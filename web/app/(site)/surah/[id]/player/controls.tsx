"use client";

import { motion } from "motion/react";
import type { ReactNode } from "react";
import { cn } from "@/lib/utils";

export const ROW = "flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm hover:bg-muted";

export function IconButton({
  label,
  onClick,
  className,
  children,
  ...rest
}: {
  label: string;
  onClick?: () => void;
  className?: string;
  children: ReactNode;
  "aria-expanded"?: boolean;
  "aria-pressed"?: boolean;
  "aria-busy"?: boolean;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className={cn("flex items-center justify-center transition-colors hover:text-foreground", className)}
      {...rest}
    >
      {children}
    </button>
  );
}

/** A menu opening upwards from its button, right-aligned. */
export function MenuBox({ className, children, label }: { className?: string; children: ReactNode; label: string }) {
  return (
    <motion.div
      role="menu"
      aria-label={label}
      className={cn(
        "absolute right-0 bottom-full mb-3 overflow-hidden rounded-xl border bg-popover text-popover-foreground shadow-2xl",
        className,
      )}
      initial={{ opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: 8 }}
      transition={{ duration: 0.15 }}
    >
      {children}
    </motion.div>
  );
}

/** The button of a menu: in the foreground colour while its menu is open. */
export function MenuButton({
  label,
  open,
  onToggle,
  children,
}: {
  label: string;
  open: boolean;
  onToggle: () => void;
  children: ReactNode;
}) {
  return (
    <IconButton label={label} aria-expanded={open} onClick={onToggle} className={open ? "text-foreground" : undefined}>
      {children}
    </IconButton>
  );
}

/** A row with a gold dot while it is the chosen one. */
export function ChosenDot({ chosen }: { chosen: boolean }) {
  return chosen ? <span className="ml-auto size-1.5 rounded-full bg-gold" /> : null;
}
