import type { NavId } from "./types";

export type ShortcutAction =
  | { type: "leave-fullscreen" }
  | { type: "toggle-console" }
  | { type: "show-view"; view: NavId }
  | null;

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  /** The tag name of the element the key was typed into. */
  targetTag?: string;
  targetEditable?: boolean;
}

const typingTags = new Set(["INPUT", "TEXTAREA", "SELECT"]);

/** The main window's keyboard shortcuts; keys without a rule give null. */
export function shortcutFor(press: KeyPress, visible: readonly NavId[]): ShortcutAction {
  const mod = press.ctrlKey || press.metaKey;
  if (press.key === "Escape") return { type: "leave-fullscreen" };
  if (press.key === "`") {
    if (mod) return { type: "toggle-console" };
    const typing = typingTags.has((press.targetTag ?? "").toUpperCase()) || press.targetEditable === true;
    return typing ? null : { type: "toggle-console" };
  }
  if (mod && /^[1-9]$/.test(press.key)) {
    const view = visible[Number(press.key) - 1];
    return view ? { type: "show-view", view } : null;
  }
  return null;
}
