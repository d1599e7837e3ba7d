import type { FileOpProgress } from "./types";

export const FINISHED_VISIBLE_MS = 2600;

export interface FileOpState {
  /** The last "started" progress of each action still running. */
  running: Record<string, FileOpProgress>;
  finished: FileOpProgress | null;
}

export const noFileOps: FileOpState = { running: {}, finished: null };

/** One running entry per action: a second start replaces the first, the first finish removes it. */
export function applyFileOp(state: FileOpState, progress: FileOpProgress): FileOpState {
  const running = { ...state.running };
  if (progress.phase === "started") {
    running[progress.action] = progress;
    return { running, finished: state.finished };
  }
  delete running[progress.action];
  return { running, finished: progress };
}

export interface FileOpView {
  kind: "running" | "failed" | "done";
  text: string;
  tooltip: string;
}

export function describeFileOps(state: FileOpState): FileOpView | null {
  const running = Object.values(state.running);
  const tooltip =
    state.finished?.phase === "error"
      ? state.finished.detail
      : running.map((op) => op.label).join(", ");
  if (running.length > 0) {
    return {
      kind: "running",
      text: running.length === 1 ? running[0].label : `${running.length} file operations`,
      tooltip,
    };
  }
  if (!state.finished) return null;
  if (state.finished.phase === "error")
    return { kind: "failed", text: state.finished.detail || state.finished.label, tooltip };
  return { kind: "done", text: `${state.finished.label} done`, tooltip };
}
