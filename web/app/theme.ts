import { useEffect } from "react";
import type { AccentColor, Theme } from "./types";

export const themeCycle: readonly Theme[] = ["light", "medium", "dark"];

export const accentChoices: ReadonlyArray<{ id: AccentColor; label: string }> = [
  { id: "default", label: "Default" },
  { id: "teal", label: "Teal" },
  { id: "blue", label: "Kestrane Blue" },
  { id: "indigo", label: "Indigo" },
  { id: "amber", label: "Amber" },
  { id: "emerald", label: "Emerald" },
];

/** The theme after `theme` in the cycle; a theme outside it ("system") counts as light. */
export function nextTheme(theme: string | undefined): Theme {
  const at = themeCycle.indexOf((theme ?? "light") as Theme);
  return themeCycle[((at < 0 ? 0 : at) + 1) % themeCycle.length];
}

function prefersDark(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
}

export function applyTheme(theme: string | undefined, root: HTMLElement = document.documentElement): void {
  const dark = theme === "dark" || (theme === "system" && prefersDark());
  root.classList.toggle("dark", dark);
  root.classList.toggle("medium", theme === "medium");
  // Medium draws light text on a dark slate: native controls (a select's list) must be drawn dark too.
  root.style.colorScheme = dark || theme === "medium" ? "dark" : "light";
}

export function applyAccent(accent: string | undefined, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-accent", accent || "default");
}

/** Keeps the page's root element in line with the configured theme and accent. */
export function useThemeAndAccent(theme: string | undefined, accent: string | undefined): void {
  useEffect(() => {
    applyTheme(theme);
    if (theme !== "system" || typeof matchMedia !== "function") return;
    const query = matchMedia("(prefers-color-scheme: dark)");
    const follow = () => applyTheme("system");
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [theme]);
  useEffect(() => applyAccent(accent), [accent]);
}
