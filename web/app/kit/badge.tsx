import type { ReactNode } from "react";
import type { BadgeTone } from "../helpers";
import { cn } from "./cn";

const tones: Record<BadgeTone, string> = {
  // On the light surfaces a white outline vanishes: there the neutral chip is drawn with the border colour.
  neutral: "bg-white/5 text-muted border-border dark:border-white/10 medium:border-white/10",
  success: "bg-emerald-500/10 text-emerald-300 border-emerald-500/25",
  warning: "bg-amber-500/10 text-amber-300 border-amber-500/25",
  danger: "bg-red-500/10 text-red-300 border-red-500/25",
  accent: "bg-accent-soft text-accent-text border-accent/25",
  info: "bg-sky-500/10 text-sky-300 border-sky-500/25",
};

export function Badge({
  tone = "neutral",
  children,
  className,
}: {
  tone?: BadgeTone;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <span
      data-tone={tone}
      className={cn(
        "inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-[11px] leading-none font-medium",
        tones[tone],
        className,
      )}
    >
      {children}
    </span>
  );
}
