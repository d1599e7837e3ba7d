import { cn } from "./cn";

export function HelpTip({ text, className }: { text: string; className?: string }) {
  return (
    <span className={cn("group relative inline-flex align-middle", className)}>
      <span
        role="img"
        aria-label={text}
        title={text}
        tabIndex={0}
        className={cn(
          "inline-flex h-4 w-4 cursor-help items-center justify-center rounded-full border border-border bg-surface-2/70",
          "text-[10px] leading-none font-semibold text-muted transition",
          "hover:border-accent/50 hover:text-accent-text",
        )}
      >
        ?
      </span>
      <span
        role="tooltip"
        className={cn(
          "pointer-events-none absolute bottom-full left-0 z-40 mb-2 w-60 rounded-lg border border-border bg-surface",
          "px-2.5 py-2 text-[11px] leading-snug font-normal tracking-normal normal-case text-muted",
          "opacity-0 shadow-lg transition-opacity duration-150",
          "group-hover:opacity-100 group-focus-within:opacity-100",
        )}
      >
        {text}
      </span>
    </span>
  );
}
