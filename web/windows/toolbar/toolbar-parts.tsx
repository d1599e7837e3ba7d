import { LoaderCircle, type LucideIcon } from "lucide-react";
import { cn } from "../../app/kit/cn";
import type { StatusTone } from "./toolbar-logic";

export interface ToolbarButtonProps {
  label: string;
  icon: LucideIcon;
  onClick: () => void;
  disabled?: boolean;
  /** This button's operation is under way. */
  busy?: boolean;
  /** Show a spinning loader in place of the icon while busy. */
  spinner?: boolean;
  active?: boolean;
  danger?: boolean;
}

/** A 28 × 28 icon button; its label is its tooltip and accessible name. */
export function ToolbarButton({ label, icon: Icon, onClick, disabled, busy, spinner, active, danger }: ToolbarButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        "relative my-[1px] flex h-7 w-7 shrink-0 items-center justify-center rounded-[6px] border border-transparent text-muted transition",
        "hover:border-border hover:bg-surface-2 hover:text-text disabled:pointer-events-none disabled:opacity-40",
        danger && "text-red-400 hover:border-red-500/40 hover:bg-red-500/10 hover:text-red-300",
        active &&
          "border-accent/40 bg-accent-soft text-accent-text drop-shadow-[0_0_4px_var(--color-accent)] border-red-500/40 bg-red-500/10 text-red-400",
      )}
    >
      {busy && spinner ? <LoaderCircle size={16} className="animate-spin" aria-hidden /> : <Icon size={16} aria-hidden />}
      {active ? (
        <span aria-hidden className="absolute right-[2px] top-[2px] h-1.5 w-1.5 animate-pulse rounded-full bg-red-500" />
      ) : null}
    </button>
  );
}

export function ToolbarSeparator() {
  return <div aria-hidden className="my-[2px] h-px w-7 shrink-0 bg-border" />;
}

/** Green after a success, red after an error; idle: pulsing red while recording, else muted. */
export function StatusDot({ tone, recording, title }: { tone: StatusTone; recording: boolean; title: string }) {
  return (
    <span
      data-testid="toolbar-status"
      data-tone={tone}
      title={title}
      className={cn(
        "mb-1 h-1.5 w-1.5 shrink-0 rounded-full",
        tone === "ok" && "bg-emerald-500",
        tone === "error" && "bg-red-500",
        tone === "idle" && (recording ? "animate-pulse bg-red-500" : "bg-muted/50"),
      )}
    />
  );
}
