// The settings view's rules on its working copy, apart from the components.
import { trimOrNull } from "../../app/helpers";
import type { AppConfig, CaptureConfig, EngineConfig, PathConfig, Theme } from "../../app/types";

export type SettingsTabId = "engine" | "capture" | "appearance" | "access" | "logs";

export const settingsTabs: ReadonlyArray<{ id: SettingsTabId; label: string; labelKey?: string; adminOnly?: boolean }> = [
  { id: "engine", label: "Engine" },
  { id: "capture", label: "Capture & Storage" },
  { id: "appearance", label: "Appearance", labelKey: "appearance" },
  { id: "access", label: "Access & Menus", adminOnly: true },
  { id: "logs", label: "Logs" },
];

export function isAdmin(config: Pick<AppConfig, "mode"> | null | undefined): boolean {
  return config?.mode === "admin";
}

export function visibleSettingsTabs(admin: boolean) {
  return settingsTabs.filter((tab) => admin || !tab.adminOnly);
}

/** An engine path box: trimmed, null ("Auto") when empty. */
export const enginePathFromText = trimOrNull;

export function withEngine(config: AppConfig, patch: Partial<EngineConfig>): AppConfig {
  return { ...config, engine: { ...config.engine, ...patch } };
}

export function withPaths(config: AppConfig, patch: Partial<PathConfig>): AppConfig {
  return { ...config, paths: { ...config.paths, ...patch } };
}

/** Choosing the theme "system" also puts the accent back to the default. */
export function withTheme(config: AppConfig, theme: Theme): AppConfig {
  return theme === "system" ? { ...config, theme, accent: "default" } : { ...config, theme };
}

export const DEFAULT_CAPTURE: CaptureConfig = { format: "jpeg", quality: "balanced" };

/** The capture group with one member changed, built on the working copy's group (or the defaults). */
export function captureWith<K extends keyof CaptureConfig>(
  capture: CaptureConfig | null | undefined,
  key: K,
  value: CaptureConfig[K],
): CaptureConfig {
  return { ...(capture ?? DEFAULT_CAPTURE), [key]: value };
}

export const maxWidthChoices = [1280, 1920, 2560] as const;

/** The resolution cap select's value: "native" for none, the width for a listed one, else no matching choice. */
export function maxWidthChoice(value: number | null | undefined): string {
  if (value === null || value === undefined) return "native";
  return (maxWidthChoices as readonly number[]).includes(value) ? String(value) : "";
}

export function maxWidthFromChoice(choice: string): number | null {
  return choice === "native" ? null : Number(choice);
}

/** Hiding appends the id at the end (after removing it); showing removes it. */
export function hiddenItemsAfter(stored: readonly string[] | null | undefined, id: string, visible: boolean): string[] {
  const rest = (stored ?? []).filter((item) => item !== id);
  return visible ? rest : [...rest, id];
}

/** Why a password change is refused before anything is sent, or null. */
export function passwordProblem(next: string, confirm: string): string | null {
  return next === confirm ? null : "New passwords do not match";
}

export const menuVisibilityItems: ReadonlyArray<{ id: string; label: string; description: string }> = [
  { id: "devices", label: "Devices", description: "Device list, mirroring and control." },
  { id: "presets", label: "Presets", description: "Window size/position presets." },
  { id: "keymaps", label: "Keymaps", description: "Keyboard mapping profiles." },
  { id: "batch", label: "Batch", description: "Run commands across many devices." },
  { id: "tailscale", label: "Tailscale", description: "Tailscale network and bridge tools." },
  { id: "relay", label: "Relay", description: "Connect to remote devices via the relay server." },
  { id: "about", label: "About", description: "Product info, contact links and config file." },
  { id: "support", label: "Support Development", description: "Voluntary support and Kestrane Labs contact links." },
];

export const accentColors = [
  { id: "default", label: "Default", color: "#0f766e" },
  { id: "teal", label: "Teal", color: "#0f766e" },
  { id: "blue", label: "Kestrane Blue", color: "#1375c6" },
  { id: "indigo", label: "Indigo", color: "#4f46e5" },
  { id: "amber", label: "Amber", color: "#b45309" },
  { id: "emerald", label: "Emerald", color: "#047857" },
] as const;

/**
 * Settings stored the moment they change run one after another, each built from the stored configuration as the
 * previous one left it, so a second change never sends the first one's field at its old value.
 */
export function createNowQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return function enqueue<T>(job: () => Promise<T>): Promise<T> {
    const run = tail.then(job, job);
    tail = run.catch(() => undefined);
    return run;
  };
}

/** The user's edits of the working copy that the store does not hold yet, by top-level field. */
export type PendingEdits = Partial<AppConfig>;

const sameValue = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

/** The fields an edit changed, with their new values, added to those already pending. */
export function withEdit(pending: PendingEdits, before: AppConfig, after: AppConfig): PendingEdits {
  const next: PendingEdits = { ...pending };
  for (const key of Object.keys(after) as (keyof AppConfig)[]) {
    if (after[key] !== before[key]) Object.assign(next, { [key]: after[key] });
  }
  return next;
}

/**
 * A stored configuration to adopt with the pending edits kept on top, so a configuration that lands
 * while the user edits (a late "config-updated", a reply) never takes a choice back. An edit the
 * stored configuration already holds is no longer pending.
 */
export function rebaseEdits(stored: AppConfig, pending: PendingEdits): { working: AppConfig; pending: PendingEdits } {
  const left: PendingEdits = {};
  for (const key of Object.keys(pending) as (keyof AppConfig)[]) {
    if (!sameValue(stored[key], pending[key])) Object.assign(left, { [key]: pending[key] });
  }
  return { working: { ...stored, ...left }, pending: left };
}

/** After a successful save of `sent`: only the edits made while it ran are still pending. */
export function editsAfterSave(pending: PendingEdits, sent: AppConfig): PendingEdits {
  const left: PendingEdits = {};
  for (const key of Object.keys(pending) as (keyof AppConfig)[]) {
    if (pending[key] !== sent[key]) Object.assign(left, { [key]: pending[key] });
  }
  return left;
}

/** Whether two working copies show the same settings (a new copy of the same would only redraw). */
export function sameSettings(a: AppConfig, b: AppConfig): boolean {
  return sameValue(a, b);
}
