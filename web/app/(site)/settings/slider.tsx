"use client";

import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { cn } from "@/lib/utils";

export interface SliderProps {
  value: number;
  min?: number;
  max?: number;
  step?: number;
  onValueChange?: (value: number) => void;
  className?: string;
  "aria-label"?: string;
}

function decimals(step: number): number {
  const text = String(step);
  const dot = text.indexOf(".");
  return dot < 0 ? 0 : text.length - dot - 1;
}

/** The value snapped to the step grid from min and kept within the range. */
export function snapValue(value: number, min: number, max: number, step: number): number {
  const snapped = Math.round((value - min) / step) * step + min;
  const clamped = Math.min(max, Math.max(min, snapped));
  return Number(clamped.toFixed(decimals(step)));
}

/**
 * One thumb on a horizontal track. Reports every change while dragging; the arrow keys move
 * one step, Page Up / Page Down or Shift with an arrow ten, Home and End to the ends.
 */
export function Slider({ value, min = 0, max = 100, step = 1, onValueChange, className, ...aria }: SliderProps) {
  const track = useRef<HTMLDivElement>(null);
  const fraction = max > min ? (Math.min(max, Math.max(min, value)) - min) / (max - min) : 0;

  const report = (next: number) => {
    const v = snapValue(next, min, max, step);
    if (v !== value) onValueChange?.(v);
  };

  const fromPointer = (e: PointerEvent) => {
    const box = track.current?.getBoundingClientRect();
    if (!box || box.width === 0) return;
    const f = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
    report(min + f * (max - min));
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const big = step * 10;
    const moves: Record<string, number> = {
      ArrowRight: e.shiftKey ? big : step,
      ArrowUp: e.shiftKey ? big : step,
      ArrowLeft: -(e.shiftKey ? big : step),
      ArrowDown: -(e.shiftKey ? big : step),
      PageUp: big,
      PageDown: -big,
    };
    if (e.key === "Home") report(min);
    else if (e.key === "End") report(max);
    else if (e.key in moves) report(value + moves[e.key]);
    else return;
    e.preventDefault();
  };

  return (
    <div
      role="slider"
      tabIndex={0}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={value}
      aria-orientation="horizontal"
      {...aria}
      onKeyDown={onKeyDown}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        fromPointer(e);
      }}
      onPointerMove={(e) => {
        if (e.currentTarget.hasPointerCapture?.(e.pointerId)) fromPointer(e);
      }}
      className={cn("group relative flex h-6 w-full touch-none items-center outline-none select-none", className)}
    >
      <div ref={track} className="relative h-2 w-full overflow-hidden rounded-full bg-input/90">
        <div className="absolute inset-y-0 left-0 bg-primary" style={{ width: `${fraction * 100}%` }} />
      </div>
      <span
        data-slot="slider-thumb"
        className="absolute top-1/2 h-4 w-6 -translate-x-1/2 -translate-y-1/2 rounded-full bg-white shadow-md ring-1 ring-ring/20 transition-shadow group-hover:ring-4 group-hover:ring-ring/30 group-focus-visible:ring-4 group-focus-visible:ring-ring/30"
        style={{ left: `${fraction * 100}%` }}
      />
    </div>
  );
}
