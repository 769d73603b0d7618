"use client";

import { cn } from "@/lib/utils";

export interface ToggleProps {
  checked?: boolean;
  onCheckedChange?: (checked: boolean) => void;
  className?: string;
  disabled?: boolean;
  /** The switch's accessible name, given directly or by the ids of the elements holding it. */
  "aria-label"?: string;
  "aria-labelledby"?: string;
  "aria-describedby"?: string;
}

/** A switch that shows `checked` and reports the opposite value on a click; it keeps no state. */
export function Toggle({ checked = false, onCheckedChange, className, disabled = false, ...names }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      {...names}
      disabled={disabled}
      onClick={() => onCheckedChange?.(!checked)}
      className={cn(
        "relative inline-flex h-7 w-16 shrink-0 cursor-pointer rounded-full transition-colors duration-300 outline-none",
        "focus-visible:ring-2 focus-visible:ring-[#4cd964] focus-visible:ring-offset-2",
        "disabled:cursor-not-allowed disabled:opacity-50",
        checked ? "bg-[#4cd964]" : "bg-[#d1d1d6]",
        className,
      )}
    >
      <span
        aria-hidden="true"
        className="pointer-events-none absolute top-0.5 left-0.5 h-6 w-9 rounded-full bg-white shadow-sm"
        style={{
          transform: checked ? "translateX(24px)" : "translateX(0)",
          transition: "transform 500ms cubic-bezier(0.34, 1.8, 0.64, 1)",
        }}
      />
    </button>
  );
}
