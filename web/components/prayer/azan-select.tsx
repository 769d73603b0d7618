"use client";

import type { CSSProperties } from "react";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { cn } from "@/lib/utils";

/** The choice of azan recording: the names in the order received, each its own value and label. */
export function AzanSelect({
  value,
  names,
  onValueChange,
  label,
  placeholder,
  className,
  style,
}: {
  value: string;
  names: readonly string[];
  onValueChange: (name: string) => void;
  label: string;
  placeholder?: string;
  className?: string;
  style?: CSSProperties;
}) {
  return (
    <Select value={value} onValueChange={onValueChange}>
      <SelectTrigger className={cn("w-full", className)} style={style} aria-label={label}>
        <SelectValue placeholder={placeholder} />
      </SelectTrigger>
      <SelectContent>
        {names.map((name) => (
          <SelectItem key={name} value={name}>
            {name}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
