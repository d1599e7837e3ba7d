import type { EngineLogEntry } from "./types";

export type LevelFilter = "all" | "info" | "warn" | "error" | "command" | "debug";
export const levelFilters: readonly LevelFilter[] = ["all", "info", "warn", "error", "command", "debug"];

export function levelColor(level: string): string {
  switch (level) {
    case "error":
      return "var(--color-red-300)";
    case "warn":
      return "var(--color-amber-300)";
    case "command":
      return "var(--color-teal-300)";
    case "debug":
      return "var(--color-slate-400)";
    default:
      return "var(--color-sky-200)";
  }
}

export function filterLogs(logs: readonly EngineLogEntry[], level: LevelFilter, text: string): EngineLogEntry[] {
  const needle = text.trim().toLowerCase();
  return logs.filter((entry) => {
    const levelPasses =
      level === "all" || entry.level === level || (level === "warn" && entry.level === "warning");
    if (!levelPasses) return false;
    if (!needle) return true;
    return [entry.message, entry.scope, entry.level].some((field) => String(field ?? "").toLowerCase().includes(needle));
  });
}

const clockInStamp = /T(\d{2}:\d{2}:\d{2})/;

/** The UTC time of day as sent; a text that is no RFC 3339 stamp is shown as best it can be. */
export function logTime(timestamp: string): string {
  const text = String(timestamp ?? "");
  const match = clockInStamp.exec(text);
  if (match) return match[1];
  const parsed = new Date(text);
  if (!Number.isNaN(parsed.getTime())) return parsed.toLocaleTimeString();
  return text.slice(0, 19);
}

export function logsAsText(entries: readonly EngineLogEntry[]): string {
  return entries.map((e) => `${e.timestamp} [${e.level}] ${e.scope}: ${e.message}`).join("\n");
}
