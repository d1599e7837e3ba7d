import { useSyncExternalStore } from "react";
import { toast } from "./toast";
import { commands as pageCommands, type CommandLayer } from "./commands";
import { defaultConfig } from "./defaults";
import { errorText, isReady } from "./helpers";
import { STORAGE_KEYS, pageStorage, readStored, writeStored, type KeyValueStorage } from "./storage";
import type {
  AppConfig,
  AppMode,
  AccentColor,
  Device,
  EngineInfo,
  EngineLogEntry,
  KeymapProfile,
  NavId,
  Preset,
  SavedCapture,
  ScreenRecording,
  SessionBehavior,
  SessionExitedPayload,
  SessionInfo,
  StartBatchResult,
  Theme,
  ViewMode,
  WorkspaceStyle,
} from "./types";
import { createViewModeSizer } from "./window-sizing";

export const MAX_LOG_ENTRIES = 2000;
export const POLL_INTERVAL_MS = 5000;
export const BROWSER_PREVIEW_NOTICE =
  "Browser preview: run the Velmaro desktop application to reach adb and scrcpy.";

export interface AppState {
  config: AppConfig;
  engine: EngineInfo | null;
  rawDevices: Device[];
  discovered: Device[];
  devices: Device[];
  discoveryLoading: boolean;
  sessions: SessionInfo[];
  recordings: Record<string, ScreenRecording>;
  logs: EngineLogEntry[];
  selected: string[];
  activeSerial: string | null;
  view: NavId;
  viewMode: ViewMode;
  workspaceStyle: WorkspaceStyle;
  showSerialsAndIps: boolean;
  consoleOpen: boolean;
  ready: boolean;
  engineLoading: boolean;
  backendError: string | null;
}

export interface Notifier {
  success(message: string): void;
  error(message: string): void;
  warning(message: string): void;
}

export interface StoreDeps {
  commands: CommandLayer;
  notify: Notifier;
  storage: KeyValueStorage | null;
  applyViewMode: (mode: ViewMode, options?: { captureFullSize?: boolean }) => Promise<void>;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  setTimeout?: (fn: () => void, ms: number) => unknown;
}

/** The host part of an adb network serial: the text before the last ":". */
export function splitHostPort(serial: string): string {
  const at = serial.lastIndexOf(":");
  return at < 0 ? serial : serial.slice(0, at);
}

export function sortDevices(devices: Device[]): Device[] {
  return [...devices].sort((a, b) => {
    const ready = Number(isReady(b)) - Number(isReady(a));
    return ready !== 0 ? ready : a.serial.localeCompare(b.serial);
  });
}

type MergedLists = Pick<AppState, "rawDevices" | "discovered" | "devices" | "selected" | "activeSerial">;

/** Puts the adb list and the scan results together; an endpoint adb already reaches is shown once. */
export function mergeDeviceLists(
  adbDevices: Device[],
  discovered: Device[],
  current: Pick<AppState, "selected" | "activeSerial">,
): MergedLists {
  const live = adbDevices.filter((d) => d.state === "device" || d.state === "connecting");
  const liveSerials = new Set(live.map((d) => d.serial));
  const liveAddresses = new Set<string>();
  for (const d of live) {
    if (d.ip) liveAddresses.add(d.ip);
    liveAddresses.add(splitHostPort(d.serial));
  }
  const kept = discovered.filter(
    (d) =>
      !liveSerials.has(d.serial) && !(d.ip && liveAddresses.has(d.ip)) && !liveAddresses.has(splitHostPort(d.serial)),
  );
  const devices = sortDevices([...adbDevices, ...kept]);
  const serials = new Set(devices.map((d) => d.serial));
  const activeSerial =
    current.activeSerial && serials.has(current.activeSerial)
      ? current.activeSerial
      : (devices.find(isReady)?.serial ?? null);
  return {
    rawDevices: sortDevices(adbDevices),
    discovered: kept,
    devices,
    selected: current.selected.filter((s) => serials.has(s)),
    activeSerial,
  };
}

function initialState(storage: KeyValueStorage | null): AppState {
  return {
    config: defaultConfig(),
    engine: null,
    rawDevices: [],
    discovered: [],
    devices: [],
    discoveryLoading: false,
    sessions: [],
    recordings: {},
    logs: [],
    selected: [],
    activeSerial: null,
    view: "devices",
    viewMode: readStored(storage, STORAGE_KEYS.viewMode) === "compact" ? "compact" : "full",
    workspaceStyle: readStored(storage, STORAGE_KEYS.workspaceStyle) === "simple" ? "simple" : "advance",
    showSerialsAndIps: readStored(storage, STORAGE_KEYS.showSerialsAndIps) === "true",
    consoleOpen: false,
    ready: false,
    engineLoading: false,
    backendError: null,
  };
}

interface Box<T> {
  value: T;
}

function choosePreset(config: AppConfig, presetId?: string | null): Preset | undefined {
  const id = presetId ?? config.activePresetId;
  return config.presets.find((p) => p.id === id) ?? config.presets[0];
}

export function createAppStore(deps: StoreDeps) {
  const { commands, notify, storage } = deps;
  const every = deps.setInterval ?? ((fn, ms) => globalThis.setInterval(fn, ms));
  const stopEvery = deps.clearInterval ?? ((h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>));
  const later = deps.setTimeout ?? ((fn, ms) => globalThis.setTimeout(fn, ms));

  let state = initialState(storage);
  const subscribers = new Set<() => void>();

  let initStarted = false;
  let listeners: Array<() => void> = [];
  let pollTimer: unknown = null;
  let behaviorQueue: Promise<void> = Promise.resolve();
  let runningScan: Promise<void> | null = null;
  const attemptedEndpoints = new Set<string>();

  function getState(): AppState {
    return state;
  }
  function setState(patch: Partial<AppState> | ((s: AppState) => Partial<AppState>)): void {
    const next = typeof patch === "function" ? patch(state) : patch;
    state = { ...state, ...next };
    for (const fn of subscribers) fn();
  }
  function subscribe(fn: () => void): () => void {
    subscribers.add(fn);
    return () => subscribers.delete(fn);
  }

  /** Awaits a command; on failure shows the toast and yields no value (a null reply is still a value). */
  async function withErrorToast<T>(pending: Promise<T>, text?: string): Promise<Box<T> | undefined> {
    try {
      return { value: await pending };
    } catch (reason) {
      notify.error(text ?? errorText(reason));
      return undefined;
    }
  }

  const shell = () => commands.isDesktopShell();

  function applyDevices(adbDevices: Device[], discovered: Device[] = state.discovered): void {
    setState((s) => mergeDeviceLists(adbDevices, discovered, s));
  }

  function adoptConfigUi(config: AppConfig | null | undefined): Partial<AppState> {
    const patch: Partial<AppState> = {};
    const ui = config?.ui;
    if (ui && typeof ui.workspaceStyle === "string" && ui.workspaceStyle !== "")
      patch.workspaceStyle = ui.workspaceStyle === "simple" ? "simple" : "advance";
    if (ui && typeof ui.showSerialsAndIps === "boolean") patch.showSerialsAndIps = ui.showSerialsAndIps;
    return patch;
  }

  const actions = {
    async init(): Promise<void> {
      if (initStarted) return;
      initStarted = true;
      if (!shell()) {
        setState({ ready: true, backendError: BROWSER_PREVIEW_NOTICE });
        return;
      }
      if (listeners.length === 0) await registerListeners();

      const [config, engine, devices, sessions] = await Promise.allSettled([
        commands.getConfig(),
        commands.getEngineInfo(),
        commands.listDevices(),
        commands.listSessions(),
      ]);
      const errors = [config, engine, devices, sessions]
        .filter((r): r is PromiseRejectedResult => r.status === "rejected")
        .map((r) => errorText(r.reason));

      setState((s) => {
        const newConfig = config.status === "fulfilled" ? config.value : null;
        const patch: Partial<AppState> = {
          ...mergeDeviceLists(devices.status === "fulfilled" ? devices.value : s.rawDevices, s.discovered, s),
          ready: true,
          backendError: errors[0] ?? null,
        };
        if (newConfig) {
          patch.config = newConfig;
          if (typeof newConfig.ui?.workspaceStyle === "string" && newConfig.ui.workspaceStyle !== "")
            patch.workspaceStyle = newConfig.ui.workspaceStyle === "simple" ? "simple" : "advance";
          if (typeof newConfig.ui?.showSerialsAndIps === "boolean")
            patch.showSerialsAndIps = newConfig.ui.showSerialsAndIps;
        }
        if (engine.status === "fulfilled") patch.engine = engine.value;
        if (sessions.status === "fulfilled") patch.sessions = sessions.value;
        return patch;
      });

      if (state.viewMode === "compact") void deps.applyViewMode("compact", { captureFullSize: false });
      void actions.discoverDevices();
      if (config.status === "fulfilled") {
        const auto = (config.value.savedDevices ?? [])
          .filter((d) => d.autoConnect && d.address.trim() !== "")
          .map((d) => d.address);
        if (auto.length > 0) void actions.autoConnectEndpoints(auto);
      }
      if (pollTimer !== null) stopEvery(pollTimer);
      pollTimer = every(() => {
        void actions.refreshDevices();
        void actions.refreshSessions();
      }, POLL_INTERVAL_MS);
    },

    setView(view: NavId): void {
      setState({ view });
    },
    setViewMode(mode: ViewMode): Promise<void> {
      writeStored(storage, STORAGE_KEYS.viewMode, mode);
      setState({ viewMode: mode });
      return deps.applyViewMode(mode, { captureFullSize: true });
    },
    async setWorkspaceStyle(style: WorkspaceStyle): Promise<void> {
      writeStored(storage, STORAGE_KEYS.workspaceStyle, style);
      const config = { ...state.config, ui: { ...state.config.ui, workspaceStyle: style } };
      setState({ workspaceStyle: style, config });
      if (!shell()) return;
      try {
        setState({ config: await commands.updateConfig(config) });
      } catch {
        // The choice stays local; the next configuration change carries it.
      }
    },
    async setShowSerialsAndIps(show: boolean): Promise<void> {
      writeStored(storage, STORAGE_KEYS.showSerialsAndIps, show ? "true" : "false");
      const config = { ...state.config, ui: { ...state.config.ui, showSerialsAndIps: show } };
      setState({ showSerialsAndIps: show, config });
      if (!shell()) return;
      try {
        setState({ config: await commands.updateConfig(config) });
      } catch {
        // As for the workspace style.
      }
    },
    setConsoleOpen(open: boolean): void {
      setState({ consoleOpen: open });
    },
    setActive(serial: string | null): void {
      setState({ activeSerial: serial });
    },
    toggleSelect(serial: string): void {
      setState((s) => ({
        selected: s.selected.includes(serial) ? s.selected.filter((x) => x !== serial) : [...s.selected, serial],
      }));
    },
    selectOnly(serial: string): void {
      setState({ selected: [serial], activeSerial: serial });
    },
    selectAllReady(): void {
      setState((s) => ({ selected: s.devices.filter(isReady).map((d) => d.serial) }));
    },
    clearSelection(): void {
      setState({ selected: [] });
    },

    async refreshDevices(): Promise<void> {
      if (!shell()) return;
      const result = await withErrorToast(commands.listDevices());
      if (!result) return;
      applyDevices(result.value);
      setState({ backendError: null });
    },

    async discoverDevices(): Promise<void> {
      if (!shell() || !state.engine?.adb) return;
      if (runningScan) return runningScan;
      setState({ discoveryLoading: true });
      runningScan = (async () => {
        try {
          const result = await withErrorToast(commands.discoverWirelessDevices(), "Wi-Fi scan failed");
          if (result) {
            applyDevices(state.rawDevices, result.value);
            void actions.autoConnectEndpoints(result.value.map((d) => d.serial));
          }
        } finally {
          runningScan = null;
          setState({ discoveryLoading: false });
        }
      })();
      return runningScan;
    },

    async autoConnectEndpoints(addresses: string[]): Promise<void> {
      if (!shell()) return;
      const fresh = [...new Set(addresses.filter((a) => a.trim() !== "" && !attemptedEndpoints.has(a)))];
      if (fresh.length === 0) return;
      for (const a of fresh) attemptedEndpoints.add(a);
      try {
        const results = await commands.connectWirelessBatch(fresh);
        for (const r of results) if (!r.success && r.address) attemptedEndpoints.delete(r.address);
        if (results.some((r) => r.success)) await Promise.all([actions.refreshDevices(), actions.refreshConfig()]);
      } catch {
        // Automatic connection is best effort; the user can still connect by hand.
      }
    },

    async connectNetworkDevice(address: string): Promise<boolean> {
      const result = await withErrorToast(commands.connectWireless(address), `Could not connect to ${address}`);
      if (!result) return false;
      if (result.value.success) notify.success(result.value.message);
      else notify.warning(result.value.message);
      await Promise.all([actions.refreshDevices(), actions.refreshConfig()]);
      return result.value.success;
    },

    async refreshSessions(): Promise<void> {
      if (!shell()) return;
      const result = await withErrorToast(commands.listSessions());
      if (result) setState({ sessions: result.value });
    },

    async refreshEngine(): Promise<void> {
      if (!shell()) return;
      setState({ engineLoading: true });
      try {
        const result = await withErrorToast(commands.detectEngine(), "Could not detect adb / scrcpy");
        if (!result) return;
        setState({ engine: result.value });
        if (result.value.warnings?.length) notify.warning("Engine detected with warnings. Check Settings.");
        else notify.success("Engine detected");
      } finally {
        setState({ engineLoading: false });
      }
    },

    async refreshConfig(): Promise<void> {
      if (!shell()) return;
      const result = await withErrorToast(commands.getConfig());
      if (result) setState({ config: result.value });
    },

    async saveConfig(config: AppConfig): Promise<boolean> {
      const result = await withErrorToast(commands.updateConfig(config), "Could not save settings");
      if (!result) return false;
      setState({ config: result.value });
      notify.success("Settings saved");
      return true;
    },

    setTheme(theme: Theme): Promise<void> {
      return changeConfigOptimistically({ ...state.config, theme }, (c) => commands.updateConfig(c));
    },
    setAccent(accent: AccentColor): Promise<void> {
      return changeConfigOptimistically({ ...state.config, accent }, (c) => commands.updateConfig(c));
    },
    setMode(mode: AppMode): Promise<void> {
      return changeConfigOptimistically({ ...state.config, mode }, () => commands.setMode(mode));
    },

    updateSessionBehavior(changes: Partial<SessionBehavior>): Promise<void> {
      setState((s) => ({
        config: { ...s.config, sessionBehavior: { ...s.config.sessionBehavior, ...changes } },
      }));
      if (!shell()) return Promise.resolve();
      behaviorQueue = behaviorQueue
        .catch(() => undefined)
        .then(async () => {
          const result = await withErrorToast(
            commands.setSessionBehavior(state.config.sessionBehavior),
            "Could not save session behavior",
          );
          if (result) setState({ config: result.value });
        });
      return behaviorQueue;
    },

    async startSession(serial: string, presetId?: string | null): Promise<SessionInfo | undefined> {
      const preset = choosePreset(state.config, presetId);
      if (!preset) {
        notify.error("Create a preset before mirroring");
        return undefined;
      }
      await behaviorQueue.catch(() => undefined);
      const result = await withErrorToast(
        commands.startSession({ serial, preset, allowDuplicate: false }),
        "Could not start scrcpy",
      );
      if (!result) return undefined;
      notify.success(`Mirroring ${serial}`);
      await actions.refreshSessions();
      return result.value;
    },

    async startBatch(serials: string[], presetId?: string | null): Promise<StartBatchResult | undefined> {
      if (serials.length === 0) {
        notify.error("Select at least one device");
        return undefined;
      }
      const preset = choosePreset(state.config, presetId);
      if (!preset) {
        notify.error("Create a preset first");
        return undefined;
      }
      await behaviorQueue.catch(() => undefined);
      const result = await withErrorToast(commands.startBatch({ serials, preset }), "Could not start batch");
      if (!result) return undefined;
      await actions.refreshSessions();
      const { started, failed } = result.value;
      if (started.length > 0) notify.success(`Started ${started.length} mirror session(s)`);
      for (const f of failed) notify.error(`${f.serial}: ${f.message}`);
      return result.value;
    },

    async stopSession(id: string): Promise<void> {
      const result = await withErrorToast(commands.stopSession(id), "Could not stop session");
      if (!result) return;
      notify.success("Stopping session");
      later(() => void actions.refreshSessions(), 700);
    },

    async stopAllSessions(): Promise<void> {
      const result = await withErrorToast(commands.stopAllSessions(), "Could not stop sessions");
      if (!result) return;
      notify.success(result.value === 0 ? "No active sessions" : `Stopped ${result.value} session(s)`);
      await actions.refreshSessions();
    },

    async stopSerials(serials: string[]): Promise<void> {
      const result = await withErrorToast(
        commands.stopSessionsForSerials(serials),
        "Could not stop sessions for the selected devices",
      );
      if (!result) return;
      notify.success(`Stopped ${result.value} session(s)`);
      await actions.refreshSessions();
    },

    async startAdbRecording(serial: string): Promise<void> {
      const result = await withErrorToast(
        commands.startScreenRecording(serial, null, null),
        "Could not start the ADB screen recording",
      );
      const recording = result?.value;
      if (!recording) return;
      setState((s) => ({ recordings: { ...s.recordings, [serial]: recording } }));
      notify.success("ADB recording started");
    },

    async stopAdbRecording(serial: string): Promise<SavedCapture | undefined> {
      const result = await withErrorToast(commands.stopScreenRecording(serial), "Could not finish the ADB recording");
      setState((s) => {
        const recordings = { ...s.recordings };
        delete recordings[serial];
        return { recordings };
      });
      if (!result) return undefined;
      notify.success(`Recording saved to ${result.value.path}`);
      return result.value;
    },

    async savePreset(preset: Preset): Promise<boolean> {
      const result = await withErrorToast(commands.savePreset(preset), "Could not save preset");
      if (!result) return false;
      setState({ config: result.value });
      notify.success(`Preset "${preset.name}" saved`);
      return true;
    },
    async deletePreset(id: string): Promise<void> {
      const result = await withErrorToast(commands.deletePreset(id), "Could not delete preset");
      if (!result) return;
      setState({ config: result.value });
      notify.success("Preset deleted");
    },
    async duplicatePreset(id: string): Promise<Preset | undefined> {
      const result = await withErrorToast(commands.duplicatePreset(id), "Could not duplicate preset");
      if (!result) return undefined;
      try {
        setState({ config: await commands.getConfig() });
      } catch {
        // The copy exists natively; the next configuration event brings it.
      }
      notify.success("Preset duplicated");
      return result.value;
    },
    async setActivePreset(id: string | null): Promise<void> {
      const result = await withErrorToast(commands.setActivePreset(id), "Could not activate preset");
      if (result) setState({ config: result.value });
    },

    async saveKeymap(profile: KeymapProfile): Promise<boolean> {
      const result = await withErrorToast(commands.saveKeymap(profile), "Keymap is invalid");
      if (!result) return false;
      setState({ config: result.value });
      notify.success(`Keymap "${profile.name}" saved`);
      return true;
    },
    async deleteKeymap(id: string): Promise<void> {
      const result = await withErrorToast(commands.deleteKeymap(id), "Could not delete keymap");
      if (!result) return;
      setState({ config: result.value });
      notify.success("Keymap deleted");
    },
    async setActiveKeymap(id: string | null): Promise<void> {
      const result = await withErrorToast(commands.setActiveKeymap(id), "Could not activate keymap");
      if (result) setState({ config: result.value });
    },
    async importKeymap(path: string): Promise<void> {
      const result = await withErrorToast(commands.importKeymap(path), "Could not import keymap");
      if (!result) return;
      setState({ config: result.value });
      notify.success("Keymap imported");
    },

    async renameDevice(serial: string, alias: string | null): Promise<boolean> {
      const result = await withErrorToast(commands.renameDevice(serial, alias), "Could not rename device");
      if (!result) return false;
      setState({ config: result.value });
      await actions.refreshDevices();
      return true;
    },

    async setGroup(serials: string[], master: string | null, syncInput: boolean): Promise<void> {
      const result = await withErrorToast(commands.setGroup(serials, master, syncInput), "Could not save group");
      if (!result) return;
      setState({ config: result.value });
      notify.success("Group updated");
    },

    appendLog(entry: EngineLogEntry): void {
      setState((s) => ({
        logs: s.logs.length >= MAX_LOG_ENTRIES ? [...s.logs.slice(-(MAX_LOG_ENTRIES - 1)), entry] : [...s.logs, entry],
      }));
    },
    clearLogs(): void {
      setState({ logs: [] });
    },
  };

  /** Shows the change at once; a failed command puts the configuration back as it was. */
  async function changeConfigOptimistically(
    next: AppConfig,
    send: (config: AppConfig) => Promise<AppConfig>,
  ): Promise<void> {
    const before = state.config;
    setState({ config: next });
    if (!shell()) return;
    try {
      setState({ config: await send(next) });
    } catch (reason) {
      notify.error(errorText(reason));
      setState({ config: before });
    }
  }

  function onSessionExited(payload: SessionExitedPayload): void {
    void actions.refreshSessions();
    if (payload.success) {
      notify.success("Mirroring session closed");
      return;
    }
    const code = payload.code ?? "unknown";
    const error = (payload.error ?? "").trim();
    if (error) notify.error(`Session for ${payload.serial} failed (code ${code}): ${error}`);
    else notify.warning(`Session for ${payload.serial} exited with code ${code}`);
  }

  async function registerListeners(): Promise<void> {
    const registrations = [
      commands.listen("devices-updated", (list) => {
        applyDevices(list);
        setState({ backendError: null });
      }),
      commands.listen("engine-changed", (engine) => setState({ engine })),
      commands.listen("config-updated", (config) => setState({ config, ...adoptConfigUi(config) })),
      commands.listen("engine-log", (entry) => actions.appendLog(entry)),
      commands.listen("session-started", (session) =>
        setState((s) => ({ sessions: [...s.sessions.filter((x) => x.id !== session.id), session] })),
      ),
      commands.listen("session-exited", onSessionExited),
      commands.listen("recording-changed", ({ serial, recording }) =>
        setState((s) => {
          const recordings = { ...s.recordings };
          if (recording) recordings[serial] = recording;
          else delete recordings[serial];
          return { recordings };
        }),
      ),
    ];
    const settled = await Promise.allSettled(registrations);
    listeners = settled.flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
  }

  return { getState, subscribe, setState, ...actions };
}

export type AppStore = ReturnType<typeof createAppStore>;

const sonnerNotifier: Notifier = {
  success: (m) => void toast.success(m),
  error: (m) => void toast.error(m),
  warning: (m) => void toast.warning(m),
};

const storage = pageStorage();

/** Sizing of the main window; only the main window's store calls it. */
export const applyViewMode = createViewModeSizer({ getWindow: () => pageCommands.currentWindow(), storage });

/** The main window's store. The other window kinds never start it. */
export const appStore: AppStore = createAppStore({
  commands: pageCommands,
  notify: sonnerNotifier,
  storage,
  applyViewMode,
});

export function useAppStore<T>(selector: (state: AppState) => T): T {
  const read = () => selector(appStore.getState());
  return useSyncExternalStore(appStore.subscribe, read, read);
}
