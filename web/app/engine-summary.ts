import type { EngineInfo } from "./types";

/** The sidebar's rule: adb and scrcpy found. */
export function engineToolsReady(engine: EngineInfo | null): boolean {
  return Boolean(engine?.adb && engine?.scrcpy);
}

/** The header's stricter rule: the scrcpy-server file must be there too. */
export function engineFullyReady(engine: EngineInfo | null): boolean {
  return engineToolsReady(engine) && Boolean(engine?.server?.present);
}
