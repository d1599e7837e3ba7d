import type { VelmaroShell, WindowSize } from "./commands";
import { STORAGE_KEYS, readStored, writeStored, type KeyValueStorage } from "./storage";
import type { ViewMode } from "./types";

export const COMPACT_SIZE: WindowSize = { width: 580, height: 720 };
export const COMPACT_MIN: WindowSize = { width: 520, height: 560 };
export const FULL_DEFAULT: WindowSize = { width: 1280, height: 820 };
export const FULL_MIN: WindowSize = { width: 1100, height: 740 };
export const RESIZE_WARNING = "Could not resize the window for the selected view mode";

export function readFullSize(storage: KeyValueStorage | null): WindowSize | null {
  const text = readStored(storage, STORAGE_KEYS.fullWindowSize);
  if (!text) return null;
  try {
    const value = JSON.parse(text) as { width?: unknown; height?: unknown };
    const { width, height } = value ?? {};
    if (typeof width === "number" && typeof height === "number" && width > 0 && height > 0) return { width, height };
  } catch {
    // A damaged entry counts as none.
  }
  return null;
}

export interface ViewModeSizerDeps {
  getWindow: () => VelmaroShell["currentWindow"] | undefined;
  storage: KeyValueStorage | null;
  warn?: (message: string) => void;
}

/**
 * Resizes the main window for a view mode. Requests run in order; a request that is no
 * longer the newest does nothing, so only the last of several quick switches takes effect.
 */
export function createViewModeSizer(deps: ViewModeSizerDeps) {
  let fullSize = readFullSize(deps.storage);
  let latest = 0;
  let chain: Promise<void> = Promise.resolve();
  const warn = deps.warn ?? ((message: string) => console.warn(message));

  async function step(request: number, mode: ViewMode, captureFullSize: boolean): Promise<void> {
    const win = deps.getWindow();
    if (!win) return;
    try {
      if (mode === "compact") {
        const scale = (await win.scaleFactor()) || 1;
        const physical = await win.innerSize();
        const current = { width: Math.round(physical.width / scale), height: Math.round(physical.height / scale) };
        if (request !== latest) return;
        if (
          (captureFullSize || !fullSize) &&
          (current.width > COMPACT_SIZE.width + 40 || current.height > COMPACT_SIZE.height + 40)
        ) {
          fullSize = current;
          writeStored(deps.storage, STORAGE_KEYS.fullWindowSize, JSON.stringify(current));
        }
        await win.setMinSize(COMPACT_MIN);
        if (request !== latest) return;
        await win.setSize(COMPACT_SIZE);
      } else {
        const target = fullSize ?? FULL_DEFAULT;
        await win.setSize({
          width: Math.max(target.width, FULL_MIN.width),
          height: Math.max(target.height, FULL_MIN.height),
        });
        if (request !== latest) return;
        await win.setMinSize(FULL_MIN);
      }
    } catch {
      warn(RESIZE_WARNING);
    }
  }

  return function applyViewMode(mode: ViewMode, options: { captureFullSize?: boolean } = {}): Promise<void> {
    if (!deps.getWindow()) return Promise.resolve();
    const request = ++latest;
    chain = chain.then(() => step(request, mode, options.captureFullSize ?? false));
    return chain;
  };
}
