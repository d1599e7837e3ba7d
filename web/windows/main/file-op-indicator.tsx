import { useEffect, useRef, useState } from "react";
import { commands } from "../../app/commands";
import { applyFileOp, describeFileOps, FINISHED_VISIBLE_MS, noFileOps, type FileOpState } from "../../app/file-ops";
import { Spinner, cn } from "../../app/kit";
import { useNativeEvent } from "../../app/use-native-event";

export function FileOpIndicator() {
  const [state, setState] = useState<FileOpState>(noFileOps);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const shell = commands.isDesktopShell();

  useNativeEvent(
    "file-op-progress",
    (progress) => {
      setState((s) => applyFileOp(s, progress));
      if (progress.phase !== "started") {
        clearTimeout(clearTimer.current);
        clearTimer.current = setTimeout(() => setState((s) => ({ ...s, finished: null })), FINISHED_VISIBLE_MS);
      }
    },
    shell,
  );
  useEffect(() => () => clearTimeout(clearTimer.current), []);

  const view = shell ? describeFileOps(state) : null;
  if (!view) return null;
  return (
    <span
      title={view.tooltip}
      data-testid="file-op-indicator"
      className={cn(
        "hidden items-center gap-1.5 rounded-full border px-2.5 py-1 text-[11px] lg:inline-flex",
        view.kind === "failed" ? "border-red-500/30 text-red-300" : "border-border text-muted",
      )}
    >
      {view.kind === "running" ? (
        <Spinner className="h-3 w-3" />
      ) : (
        <span
          aria-hidden
          className={cn("h-1.5 w-1.5 rounded-full", view.kind === "failed" ? "bg-red-400" : "bg-emerald-400")}
        />
      )}
      <span className="max-w-40 truncate">{view.text}</span>
    </span>
  );
}
