import type { Device, SavedTailscaleHost } from "./types";

export type BadgeTone = "neutral" | "success" | "warning" | "danger" | "accent" | "info";
export type Translate = (key: string, values?: Record<string, string | number>) => string;

export function errorText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  if (value && typeof value === "object") {
    const record = value as { message?: unknown; error?: unknown };
    if (typeof record.message === "string") return record.message;
    if (typeof record.error === "string") return record.error;
  }
  return "Something went wrong";
}

export function formatDuration(ms: number): string {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return "—";
  const s = Math.floor(ms / 1000);
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ${String(s % 60).padStart(2, "0")}s`;
  return `${Math.floor(m / 60)}h ${String(m % 60).padStart(2, "0")}m`;
}

export function deviceDisplayName(serial: string, model?: string | null, alias?: string | null): string {
  const a = (alias ?? "").trim();
  if (a) return a;
  const m = (model ?? "").trim();
  if (m) return m;
  return serial;
}

export function connectionLabel(connection: string, t?: Translate): string {
  switch (connection) {
    case "usb":
      return t ? t("usb") : "USB";
    case "wifi":
      return t ? t("wifi") : "Wi-Fi";
    case "emulator":
      return "Emulator";
    default:
      return "Unknown";
  }
}

export function stateTone(state: string): BadgeTone {
  switch (state) {
    case "device":
      return "success";
    case "available":
    case "saved":
      return "info";
    case "unauthorized":
      return "warning";
    case "offline":
    case "no permissions":
      return "danger";
    default:
      return "neutral";
  }
}

export function stateLabel(state: string, t?: Translate): string {
  switch (state) {
    case "device":
      return t ? t("ready") : "Ready";
    case "available":
      return "Discovered";
    case "saved":
      return "Saved";
    case "no permissions":
      return "No permissions";
    case "offline":
      return "Offline";
    case "unauthorized":
      return "Unauthorized";
    default:
      return state;
  }
}

export function isReady(device: Pick<Device, "state">): boolean {
  return device.state === "device";
}

export const keyLabels: Record<string, string> = {
  Space: "Space",
  KeyW: "W",
  KeyA: "A",
  KeyS: "S",
  KeyD: "D",
  KeyQ: "Q",
  KeyE: "E",
  KeyR: "R",
  KeyF: "F",
  KeyC: "C",
  KeyV: "V",
  KeyG: "G",
  KeyH: "H",
  KeyZ: "Z",
  KeyX: "X",
  Escape: "Esc",
  ShiftLeft: "L Shift",
  ShiftRight: "R Shift",
  ControlLeft: "L Ctrl",
  ControlRight: "R Ctrl",
  AltLeft: "L Alt",
  AltRight: "R Alt",
  MouseLeft: "Left Click",
  MouseRight: "Right Click",
  MouseMiddle: "Middle Click",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
  Enter: "Enter",
  Tab: "Tab",
  Backspace: "Backspace",
};

export function keyLabel(code: string): string {
  if (Object.prototype.hasOwnProperty.call(keyLabels, code)) return keyLabels[code];
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  return code;
}

export type AndroidKeyGroup = "Navigation" | "System" | "Media" | "Input";
export const androidKeyGroups: readonly AndroidKeyGroup[] = ["Navigation", "System", "Media", "Input"];

export interface AndroidKey {
  label: string;
  code: number;
  group: AndroidKeyGroup;
}

export const androidKeys: readonly AndroidKey[] = [
  { label: "Back", code: 4, group: "Navigation" },
  { label: "Home", code: 3, group: "Navigation" },
  { label: "Recents", code: 187, group: "Navigation" },
  { label: "Power", code: 26, group: "System" },
  { label: "Wake", code: 224, group: "System" },
  { label: "Sleep", code: 223, group: "System" },
  { label: "Volume up", code: 24, group: "System" },
  { label: "Volume down", code: 25, group: "System" },
  { label: "Mute", code: 164, group: "System" },
  { label: "Play / pause", code: 85, group: "Media" },
  { label: "Next track", code: 87, group: "Media" },
  { label: "Previous track", code: 88, group: "Media" },
  { label: "Enter", code: 66, group: "Input" },
  { label: "Delete", code: 67, group: "Input" },
  { label: "Tab", code: 61, group: "Input" },
  { label: "Escape", code: 111, group: "Input" },
  { label: "Menu", code: 82, group: "Navigation" },
  { label: "Camera", code: 27, group: "System" },
];

export function clampUnit(value: number): number {
  if (!Number.isFinite(value)) return 0;
  const rounded = Math.round(value * 1000) / 1000;
  return Math.min(1, Math.max(0, rounded));
}

export function parseOptionalNumber(text: string): number | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

export function trimOrNull(text: string | null | undefined): string | null {
  const trimmed = (text ?? "").trim();
  return trimmed ? trimmed : null;
}

export function fileBaseName(path: string): string {
  const parts = path.split(/[/\\]/);
  const last = parts[parts.length - 1];
  return last ? last : path;
}

export function pluralize(count: number, word: string): string {
  return `${count} ${count === 1 ? word : `${word}s`}`;
}

export async function copyText(text: string): Promise<void> {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clipboard || typeof clipboard.writeText !== "function") throw new Error("Clipboard is not available");
  await clipboard.writeText(text);
}

export function hardwareSerialText(device: Pick<Device, "hardwareSerial"> | null | undefined): string {
  const value = (device?.hardwareSerial ?? "").trim();
  return value ? value : "—";
}

export function serialText(record: { serial?: string | null } | null | undefined): string {
  const value = (record?.serial ?? "").trim();
  return value ? value : "—";
}

export function normalizeTailscaleHost(host: string | SavedTailscaleHost): SavedTailscaleHost {
  if (typeof host === "string") return { address: host };
  const name = (host.name ?? "").trim();
  return name ? { name, address: host.address } : { address: host.address };
}

/** Fills "{name}" placeholders; placeholders without a value stay as they are. */
export function fillPlaceholders(text: string, values?: Record<string, string | number>): string {
  if (!values) return text;
  let out = text;
  for (const [name, value] of Object.entries(values)) out = out.split(`{${name}}`).join(String(value));
  return out;
}
