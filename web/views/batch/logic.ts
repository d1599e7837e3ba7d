import { clampUnit, isReady, pluralize } from "../../app/helpers";
import type { BatchResult, Device, GroupConfig } from "../../app/types";

export { readyScope } from "../devices/logic";

export function allReadySelected(selected: readonly string[], devices: readonly Device[]): boolean {
  const ready = devices.filter(isReady);
  return ready.length > 0 && ready.every((d) => selected.includes(d.serial));
}

/** What one batch tool says when its results come back: a success when no device failed, else a warning. */
export function batchOutcome(
  results: readonly BatchResult[],
  success: (n: string) => string,
  warning: (k: number) => string,
): { kind: "success" | "warning"; message: string } {
  const failed = results.filter((r) => !r.success).length;
  return failed === 0
    ? { kind: "success", message: success(pluralize(results.length, "device")) }
    : { kind: "warning", message: warning(failed) };
}

/** A tap value as typed: normalised values are rounded to three decimals and kept within 0..1. */
export function tapValue(text: string, mode: "normalized" | "absolute"): number {
  const value = Number(text);
  if (!Number.isFinite(value)) return 0;
  return mode === "normalized" ? clampUnit(value) : value;
}

/** A swipe coordinate keeps the number typed; empty or unreadable text counts as 0. */
export function swipeValue(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

/** The swipe's duration: 250 when empty or 0, at least 10; whole milliseconds, the only kind the native side takes. */
export function durationValue(text: string): number {
  const value = Math.round(Number(text));
  if (!Number.isFinite(value) || value === 0) return 250;
  return Math.max(10, value);
}

export function savedGroupNote(group: GroupConfig | null | undefined): string {
  const serials = group?.serials ?? [];
  if (serials.length === 0) return "No saved group yet.";
  let note = `Saved group: ${serials.length} device(s)`;
  if (group?.master) note += ` · master ${group.master}`;
  if (group?.syncInput) note += " · sync on";
  return note;
}

/** The master to save: only one of the scope's serials counts. */
export function masterToSave(master: string, scope: readonly string[]): string | null {
  return master && scope.includes(master) ? master : null;
}

/** Pushes a file to each serial in turn; a rejected device gets a failed result and the next one is served. */
export async function pushToEach(
  serials: readonly string[],
  push: (serial: string) => Promise<BatchResult>,
  errorText: (reason: unknown) => string,
): Promise<BatchResult[]> {
  const results: BatchResult[] = [];
  for (const serial of serials) {
    try {
      results.push(await push(serial));
    } catch (reason) {
      results.push({ serial, success: false, message: errorText(reason), output: "" });
    }
  }
  return results;
}
