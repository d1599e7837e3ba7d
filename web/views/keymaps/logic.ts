// The keymaps view's pure rules: the working copy's check, what the editor's
// number boxes store, and how the live pad turns keys and mouse moves into
// input actions.

import { clampUnit, isReady, keyLabel, pluralize } from "../../app/helpers";
import type { BatchResult, CoordinateMode, Device, InputAction, KeymapBinding, KeymapProfile } from "../../app/types";

export type BindingType = KeymapBinding["type"];

/** Every problem of the working copy, in the native check's order, with the view's own texts. */
export function validateKeymapProfile(profile: KeymapProfile): string[] {
  const issues: string[] = [];
  if (!profile.name.trim()) issues.push("Profile name is required");
  if (profile.bindings.length === 0) issues.push("Add at least one key binding");
  const seen = new Set<string>();
  const normalized = profile.coordinateMode === "normalized";
  profile.bindings.forEach((binding, index) => {
    const n = index + 1;
    const key = (k: string) => {
      if (!k.trim()) {
        issues.push(`Binding ${n}: key is required`);
        return;
      }
      if (seen.has(k)) issues.push(`Binding ${n}: key “${k}” is assigned more than once`);
      seen.add(k);
    };
    const point = (x: number, y: number) => {
      if (normalized) {
        if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) {
          issues.push(`Binding ${n}: normalized coordinates must be between 0.0 and 1.0`);
        }
      } else if (x < 0 || y < 0) {
        issues.push(`Binding ${n}: absolute coordinates cannot be negative`);
      }
    };
    switch (binding.type) {
      case "tap":
        key(binding.key);
        point(binding.x, binding.y);
        break;
      case "swipe":
        key(binding.key);
        point(binding.x1, binding.y1);
        point(binding.x2, binding.y2);
        if (!(binding.durationMs >= 10 && binding.durationMs <= 10000)) {
          issues.push(`Binding ${n}: swipe duration must be 10–10000 ms`);
        }
        break;
      case "joystick": {
        const { up, down, left, right } = binding.keys;
        [up, down, left, right].forEach(key);
        if (new Set([up, down, left, right]).size < 4) issues.push(`Binding ${n}: joystick needs four distinct keys`);
        point(binding.centerX, binding.centerY);
        if (!(binding.radius > 0) || (normalized && binding.radius > 2)) {
          issues.push(`Binding ${n}: joystick radius is invalid`);
        }
        break;
      }
      case "aim":
        key(binding.key);
        point(binding.centerX, binding.centerY);
        if (!(binding.sensitivity >= 0.05 && binding.sensitivity <= 10)) {
          issues.push(`Binding ${n}: aim sensitivity must be 0.05–10`);
        }
        break;
    }
  });
  return issues;
}

/** What the Add buttons append. */
export function newBinding(type: BindingType): KeymapBinding {
  switch (type) {
    case "tap":
      return { type, key: "", x: 0.5, y: 0.5 };
    case "swipe":
      return { type, key: "", x1: 0.5, y1: 0.7, x2: 0.5, y2: 0.3, durationMs: 200 };
    case "joystick":
      return { type, keys: { up: "KeyW", down: "KeyS", left: "KeyA", right: "KeyD" }, centerX: 0.2, centerY: 0.8, radius: 0.12 };
    case "aim":
      return { type, key: "MouseRight", sensitivity: 1, centerX: 0.5, centerY: 0.5 };
  }
}

function entered(text: string): number {
  const value = Number(text);
  return text.trim() === "" || !Number.isFinite(value) ? 0 : value;
}

/** A typed coordinate: three decimals; 0..1 when normalized, never negative in pixels. */
export function coordinateEntry(text: string, mode: CoordinateMode): number {
  const rounded = Math.round(entered(text) * 1000) / 1000;
  return mode === "normalized" ? clampUnit(rounded) : Math.max(0, rounded);
}

/**
 * A typed duration: 10 when empty, zero or not a number, and at least 10 (the check reports above 10000). A
 * fraction is rounded: the profile stores whole milliseconds, and the native side refuses anything else.
 */
export function durationEntry(text: string): number {
  return Math.max(10, Math.round(entered(text)) || 10);
}

export function radiusEntry(text: string): number {
  return Math.max(0.01, entered(text) || 0.01);
}

export function sensitivityEntry(text: string): number {
  return Math.max(0.05, entered(text) || 1);
}

/** The export dialog's proposed name: runs of other characters become one "-". */
export function exportFileName(name: string): string {
  return `${name.replace(/[^A-Za-z0-9_.-]+/g, "-")}.json`;
}

export function openProfile(profiles: readonly KeymapProfile[], id: string | null): KeymapProfile | undefined {
  return profiles.find((p) => p.id === id) ?? profiles[0];
}

/** The selection once the list changed: kept while listed, else the active profile, else the first. */
export function resolveSelection(
  selected: string | null,
  profiles: readonly KeymapProfile[],
  activeId: string | null,
): string | null {
  if (selected !== null && profiles.some((p) => p.id === selected)) return selected;
  if (activeId !== null && profiles.some((p) => p.id === activeId)) return activeId;
  return profiles[0]?.id ?? null;
}

export function selectionAfterDelete(before: readonly KeymapProfile[], id: string): string | null {
  return before.find((p) => p.id !== id)?.id ?? null;
}

/** The row's second line, e.g. "4 bindings · normalized". */
export function rowSubtitle(profile: KeymapProfile): string {
  return `${pluralize(profile.bindings.length, "binding")} · ${profile.coordinateMode}`;
}

const two = (v: number) => v.toFixed(2);

/** The activity chip's text of one action. */
export function describeInputAction(action: InputAction): string {
  switch (action.type) {
    case "tap":
      return `tap ${two(action.x)},${two(action.y)}`;
    case "swipe":
      return `swipe ${two(action.x1)},${two(action.y1)} → ${two(action.x2)},${two(action.y2)}`;
    case "joystick":
      return `joystick ${two(action.directionX)},${two(action.directionY)}`;
    case "aim":
      return `aim ${two(action.deltaX)},${two(action.deltaY)}`;
    case "key":
      return `key ${action.keycode}`;
    case "text":
      return `text “${Array.from(action.text).slice(0, 24).join("")}”`;
  }
}

/** A mouse button's key name: 2 right, 1 middle, any other left. */
export function mouseButtonName(button: number): string {
  if (button === 2) return "MouseRight";
  if (button === 1) return "MouseMiddle";
  return "MouseLeft";
}

/** The key a key press names: its code, or its key when the code is empty. */
export function pressedKey(event: { code: string; key: string }): string {
  return event.code || event.key;
}

export interface PadBindings {
  byKey: Map<string, KeymapBinding>;
  joystick: Extract<KeymapBinding, { type: "joystick" }> | null;
  aim: Extract<KeymapBinding, { type: "aim" }> | null;
}

/** Non-joystick bindings by key (a later one wins); the first joystick and the first aim. */
export function padBindings(profile: KeymapProfile): PadBindings {
  const byKey = new Map<string, KeymapBinding>();
  let joystick: PadBindings["joystick"] = null;
  let aim: PadBindings["aim"] = null;
  for (const b of profile.bindings) {
    if (b.type === "joystick") {
      joystick ??= b;
      continue;
    }
    if (b.type === "aim") aim ??= b;
    byKey.set(b.key, b);
  }
  return { byKey, joystick, aim };
}

export function isJoystickKey(pad: PadBindings, code: string): boolean {
  const k = pad.joystick?.keys;
  return !!k && [k.up, k.down, k.left, k.right].includes(code);
}

/** The stick's direction from the held keys; opposite keys cancel. */
export function joystickDirection(
  held: ReadonlySet<string>,
  keys: { up: string; down: string; left: string; right: string },
): { x: number; y: number } {
  const axis = (minus: string, plus: string) => (held.has(plus) ? 1 : 0) - (held.has(minus) ? 1 : 0);
  return { x: axis(keys.left, keys.right), y: axis(keys.up, keys.down) };
}

/** The action a key or mouse binding sends (an aim binding sends nothing on a press). */
export function pressAction(binding: KeymapBinding): InputAction | null {
  if (binding.type === "tap") return { type: "tap", x: binding.x, y: binding.y };
  if (binding.type === "swipe") {
    return { type: "swipe", x1: binding.x1, y1: binding.y1, x2: binding.x2, y2: binding.y2, durationMs: binding.durationMs };
  }
  return null;
}

export function joystickAction(
  joystick: Extract<KeymapBinding, { type: "joystick" }>,
  direction: { x: number; y: number },
): InputAction | null {
  if (direction.x === 0 && direction.y === 0) return null;
  return {
    type: "joystick",
    centerX: joystick.centerX,
    centerY: joystick.centerY,
    radius: joystick.radius,
    directionX: direction.x,
    directionY: direction.y,
  };
}

export const AIM_INTERVAL_MS = 35;

/** One mouse move while aiming, scaled by the pad's size; null when both deltas are tiny. */
export function aimAction(
  aim: Extract<KeymapBinding, { type: "aim" }>,
  movementX: number,
  movementY: number,
  width: number,
  height: number,
): InputAction | null {
  const deltaX = (movementX / Math.max(1, width)) * aim.sensitivity;
  const deltaY = (movementY / Math.max(1, height)) * aim.sensitivity;
  if (Math.abs(deltaX) < 0.0005 && Math.abs(deltaY) < 0.0005) return null;
  return { type: "aim", centerX: aim.centerX, centerY: aim.centerY, deltaX, deltaY, sensitivity: aim.sensitivity };
}

/** The pad's own list when it has one, else every ready device. */
export function effectiveTargets(padList: readonly string[], devices: readonly Device[]): string[] {
  if (padList.length > 0) return [...padList];
  return devices.filter(isReady).map((d) => d.serial);
}

/** The activity entry of one answered relay. */
export function relayOutcome(actionText: string, results: readonly BatchResult[]): { text: string; ok: boolean } {
  const failed = results.find((r) => !r.success);
  if (!failed) return { text: `${actionText} → ${pluralize(results.length, "device")}`, ok: true };
  return { text: `${actionText} failed: ${failed.message || "unknown error"}`, ok: false };
}

/** A binding's chip on the pad: the key's label (a joystick's four joined), then its kind. */
export function bindingChipLabel(binding: KeymapBinding): string {
  if (binding.type === "joystick") {
    const { up, down, left, right } = binding.keys;
    return [up, down, left, right].map(keyLabel).join(" / ");
  }
  return keyLabel(binding.key);
}

/** Replaces binding `index` of the profile. */
export function withBinding(profile: KeymapProfile, index: number, binding: KeymapBinding): KeymapProfile {
  return { ...profile, bindings: profile.bindings.map((b, i) => (i === index ? binding : b)) };
}

export function withoutBinding(profile: KeymapProfile, index: number): KeymapProfile {
  return { ...profile, bindings: profile.bindings.filter((_, i) => i !== index) };
}
