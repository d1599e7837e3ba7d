import type { ComponentType } from "react";
import type { NavId } from "../app/types";

/** A view's root module: web/views/<name>/index.tsx with the view as its default export. */
export type ViewModule = { default: ComponentType };

// The built views of the main window, each its own chunk, fetched when first shown.
// Adding a view: its folder, and one line here, e.g. `devices: () => import("./devices"),`.
// A navigation id without a line shows the pending view.
export const viewLoaders: Partial<Record<NavId, () => Promise<ViewModule>>> = {
  presets: () => import("./presets"),
  keymaps: () => import("./keymaps"),
  tailscale: () => import("./tailscale"),
  relay: () => import("./relay"),
  settings: () => import("./settings"),
  about: () => import("./about"),
  support: () => import("./support"),
};
