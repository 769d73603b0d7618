import { cn } from "@/lib/utils";

export interface BarsSpinnerProps {
  size?: number;
  color?: string;
  className?: string;
}

const BARS = Array.from({ length: 12 }, (_, i) => i);

/** Twelve bars in a circle whose brightness travels round clockwise. */
export function BarsSpinner({ size = 20, color = "currentColor", className }: BarsSpinnerProps) {
  return (
    <div
      className={cn("relative shrink-0", className)}
      style={{ width: size, height: size }}
      role="status"
      aria-label="Loading"
    >
      <div className="relative" style={{ top: "50%", left: "50%", width: size, height: size }}>
        {BARS.map((i) => (
          <div
            key={i}
            data-bar=""
            className="absolute"
            style={{
              top: "-3.9%",
              left: "-10%",
              width: "24%",
              height: "8%",
              borderRadius: 6,
              background: color,
              transform: `rotate(${i * 30}deg) translate(146%)`,
              animation: "bars-spinner-fade 1.2s linear infinite",
              animationDelay: `${-(1.2 - 0.1 * i).toFixed(1)}s`,
            }}
          />
        ))}
      </div>
    </div>
  );
}
