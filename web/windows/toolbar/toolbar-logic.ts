// What the side toolbar does, apart from how it looks: its buttons, the one
// operation at a time, the status texts and the file operations it follows.
import { errorText, fileBaseName } from "../../app/helpers";
import type { BatchResult, CommandOutput, FileOpProgress, ToolbarContext } from "../../app/types";

export type StatusTone = "idle" | "ok" | "error";
export interface ToolbarStatus {
  tone: StatusTone;
  text: string;
}
export const IDLE: ToolbarStatus = { tone: "idle", text: "" };

/** How long an ok or error status stays before the dot turns idle again. */
export const STATUS_RESET_MS = 2400;
/** How often the page asks which session and device it belongs to. */
export const CONTEXT_POLL_MS = 2000;

export interface KeyButton {
  labelKey: string;
  keycode: number;
  /** Shown as "{name} sent" after the key went out. */
  name: string;
  danger?: boolean;
}

// Brightness up sends KEYCODE_BRIGHTNESS_UP (221): 224 would only wake the screen.
export const DISPLAY_KEYS: KeyButton[] = [{ labelKey: "brightnessUp", keycode: 221, name: "Brightness up" }];
export const SCREEN_OFF_KEY: KeyButton = { labelKey: "screenOff", keycode: 223, name: "Screen off" };
export const VOLUME_KEYS: KeyButton[] = [
  { labelKey: "volumeUp", keycode: 24, name: "Volume up" },
  { labelKey: "volumeDown", keycode: 25, name: "Volume down" },
  { labelKey: "power", keycode: 26, name: "Power", danger: true },
];
export const NAVIGATION_KEYS: KeyButton[] = [
  { labelKey: "home", keycode: 3, name: "Home" },
  { labelKey: "back", keycode: 4, name: "Back" },
  { labelKey: "recentApps", keycode: 187, name: "Recent apps" },
];

export const keyActionId = (keycode: number) => `key-${keycode}`;

/** An operation's outcome text: null when a dialog was cancelled (no status at all). */
export type Outcome = string | null | undefined;

export interface RunnerHooks {
  setBusy(action: string | null): void;
  setStatus(status: ToolbarStatus): void;
  /** Gives the keyboard focus back to the mirror; failures are the caller's to ignore. */
  focusMirror(): Promise<unknown>;
}

/**
 * `runToolbarAction`: one button operation at a time. A second press while one
 * runs does nothing; a cancelled dialog sets no status; the mirror gets the
 * focus back in every case.
 */
export function createActionRunner(hooks: RunnerHooks) {
  let inFlight = false;
  return {
    get inFlight() {
      return inFlight;
    },
    async run(id: string, operation: () => Promise<Outcome>, fallback: string): Promise<void> {
      if (inFlight) return;
      inFlight = true;
      hooks.setBusy(id);
      try {
        const outcome = await operation();
        if (outcome !== null) {
          const text = typeof outcome === "string" ? outcome.trim() : "";
          hooks.setStatus({ tone: "ok", text: text || fallback });
        }
      } catch (error) {
        hooks.setStatus({ tone: "error", text: errorText(error) });
      } finally {
        inFlight = false;
        hooks.setBusy(null);
        hooks.focusMirror().catch(() => undefined);
      }
    },
  };
}

export function installReplyText(reply: CommandOutput | null): Outcome {
  if (reply === null) return null;
  return reply.stdout?.trim() || reply.stderr?.trim() || "APK installed";
}

export function uploadReplyText(reply: BatchResult | null): Outcome {
  if (reply === null) return null;
  return reply.output?.trim() || reply.message || "";
}

/** The status and busy action after a "file-op-progress" event (from any window, for any device). */
export function afterFileOp(
  event: FileOpProgress,
  busy: string | null,
): { busy: string | null; status: ToolbarStatus | null } {
  if (event.phase === "started") return { busy: event.action, status: null };
  const status: ToolbarStatus =
    event.phase === "error" ? { tone: "error", text: event.detail || event.label } : { tone: "ok", text: "" };
  return { busy: busy === event.action ? null : busy, status };
}

/** Dropped files go one after another: APKs are installed, anything else is pushed. */
export async function handleDroppedPaths(
  paths: string[],
  serial: string,
  run: { installApk(serial: string, path: string): Promise<unknown>; pushFile(serial: string, path: string): Promise<unknown> },
  onError: (status: ToolbarStatus) => void,
): Promise<void> {
  if (!serial) return;
  for (const path of paths) {
    try {
      if (path.toLowerCase().endsWith(".apk")) await run.installApk(serial, path);
      else await run.pushFile(serial, path);
    } catch (error) {
      onError({ tone: "error", text: `${fileBaseName(path)}: ${errorText(error)}` });
    }
  }
}

/** The status dot's tooltip: the status, else the session, else the connecting text. */
export function dotTooltip(status: ToolbarStatus, context: ToolbarContext | null, connecting: string): string {
  if (status.text) return status.text;
  if (context) return `${context.title} (${context.serial})`;
  return connecting;
}
