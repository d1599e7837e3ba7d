// Guarded web storage: a storage that throws or is missing counts as empty.
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const STORAGE_KEYS = {
  viewMode: "velmaro.viewMode",
  fullWindowSize: "velmaro.fullWindowSize",
  workspaceStyle: "velmaro.workspaceStyle",
  showSerialsAndIps: "velmaro.showSerialsAndIps",
} as const;

export function pageStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage !== "undefined" ? localStorage : null;
  } catch {
    return null;
  }
}

export function readStored(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

export function writeStored(storage: KeyValueStorage | null, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // A full or refused storage only loses the remembered preference.
  }
}
