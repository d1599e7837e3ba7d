import type { EngineLogEntry } from "../types";
import type { StoreContext } from "./context";

export const MAX_LOG_ENTRIES = 2000;

export interface ConsoleState {
  logs: EngineLogEntry[];
  consoleOpen: boolean;
}

export const initialConsoleState = (): ConsoleState => ({ logs: [], consoleOpen: false });

export function createConsoleSlice(ctx: StoreContext) {
  return {
    setConsoleOpen(open: boolean): void {
      ctx.setState({ consoleOpen: open });
    },
    appendLog(entry: EngineLogEntry): void {
      ctx.setState((s) => ({
        logs: s.logs.length >= MAX_LOG_ENTRIES ? [...s.logs.slice(-(MAX_LOG_ENTRIES - 1)), entry] : [...s.logs, entry],
      }));
    },
    clearLogs(): void {
      ctx.setState({ logs: [] });
    },
  };
}
