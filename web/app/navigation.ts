import {
  Heart,
  Info,
  Keyboard,
  Layers,
  Network,
  RadioTower,
  Settings,
  SlidersHorizontal,
  Smartphone,
  type LucideIcon,
} from "lucide-react";
import type { AppConfig, NavId } from "./types";

export interface NavItem {
  id: NavId;
  labelKey: string;
  hintKey: string;
  icon: LucideIcon;
}

export const navItems: readonly NavItem[] = [
  { id: "devices", labelKey: "navDevices", hintKey: "hintDevices", icon: Smartphone },
  { id: "presets", labelKey: "navPresets", hintKey: "hintPresets", icon: SlidersHorizontal },
  { id: "keymaps", labelKey: "navKeymaps", hintKey: "hintKeymaps", icon: Keyboard },
  { id: "batch", labelKey: "navBatch", hintKey: "hintBatch", icon: Layers },
  { id: "tailscale", labelKey: "navTailscale", hintKey: "hintTailscale", icon: Network },
  { id: "relay", labelKey: "navRelay", hintKey: "hintRelay", icon: RadioTower },
  { id: "settings", labelKey: "navSettings", hintKey: "hintSettings", icon: Settings },
  { id: "about", labelKey: "navAbout", hintKey: "hintAbout", icon: Info },
  { id: "support", labelKey: "supportDevelopment", hintKey: "supportDevelopmentSubtitle", icon: Heart },
];

export const navIds: readonly NavId[] = navItems.map((item) => item.id);

export function isNavId(value: unknown): value is NavId {
  return typeof value === "string" && (navIds as readonly string[]).includes(value);
}

/** Admin sees every entry; user mode drops the ids listed in `hiddenMenuItems`. */
export function visibleNavItems(config: Partial<Pick<AppConfig, "mode" | "hiddenMenuItems">>): NavItem[] {
  if (config.mode === "admin") return [...navItems];
  const hidden = new Set(Array.isArray(config.hiddenMenuItems) ? config.hiddenMenuItems : []);
  return navItems.filter((item) => !hidden.has(item.id));
}

export function navItemFor(view: string): NavItem {
  return navItems.find((item) => item.id === view) ?? navItems[0];
}
