// The main window's client store: one state, built from a slice per domain (config, engine, devices,
// sessions, presets, keymaps, console, view). Only the main window and its views import it; the other
// window kinds keep their own local state. A view that needs state of its own keeps it in a slice module
// of its own folder, built with `createState`, so that it loads with the view.
import { commands as pageCommands } from "../commands";
import { errorText } from "../helpers";
import { pageStorage, type KeyValueStorage } from "../storage";
import { toast } from "../toast";
import type { SessionExitedPayload } from "../types";
import { createViewModeSizer } from "../window-sizing";
import { createConfigSlice, initialConfigState } from "./config";
import { createConsoleSlice, initialConsoleState } from "./console";
import { createStoreContext, type AppState, type Notifier, type PageVisibility, type StoreDeps } from "./context";
import { createDeviceSlice, initialDeviceState, mergeDeviceLists } from "./devices";
import { createEngineSlice, initialEngineState } from "./engine";
import { createKeymapSlice } from "./keymaps";
import { createPresetSlice } from "./presets";
import { createSessionSlice, initialSessionState } from "./sessions";
import { createState, useStateField } from "./state";
import { createViewSlice, initialViewState, viewPrefsFrom } from "./view";

export type { AppState, Notifier, PageVisibility, StoreDeps } from "./context";
export { MAX_LOG_ENTRIES } from "./console";
export { mergeDeviceLists, sortDevices, splitHostPort } from "./devices";
export { createState, useStateField, type StateContainer } from "./state";

export const POLL_INTERVAL_MS = 5000;
export const BROWSER_PREVIEW_NOTICE =
  "Browser preview: run the Velmaro desktop application to reach adb and scrcpy.";

function documentVisibility(): PageVisibility {
  const doc = typeof document === "undefined" ? undefined : document;
  return {
    hidden: () => doc?.visibilityState === "hidden",
    onChange: (fn) => doc?.addEventListener("visibilitychange", fn),
  };
}

function initialState(storage: KeyValueStorage | null): AppState {
  return {
    ready: false,
    backendError: null,
    ...initialConfigState(),
    ...initialEngineState(),
    ...initialDeviceState(),
    ...initialSessionState(),
    ...initialConsoleState(),
    ...initialViewState(storage),
  };
}

export function createAppStore(deps: StoreDeps) {
  const { commands, notify } = deps;
  const every = deps.setInterval ?? ((fn, ms) => globalThis.setInterval(fn, ms));
  const stopEvery = deps.clearInterval ?? ((h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>));
  const now = deps.now ?? (() => Date.now());
  const visibility = deps.visibility ?? documentVisibility();

  const container = createState(initialState(deps.storage));
  const ctx = createStoreContext(container, deps);
  const config = createConfigSlice(ctx);
  const engine = createEngineSlice(ctx);
  const devices = createDeviceSlice(ctx, config);
  const sessions = createSessionSlice(ctx, config);
  const presets = createPresetSlice(ctx);
  const keymaps = createKeymapSlice(ctx);
  const consoleSlice = createConsoleSlice(ctx);
  const view = createViewSlice(ctx);

  let initStarted = false;
  let listeners: Array<() => void> = [];
  let pollTimer: unknown = null;
  let watchingVisibility = false;
  // When the native device watcher's list last came by event.
  let devicesHeardAt = Number.NEGATIVE_INFINITY;

  function onSessionExited(payload: SessionExitedPayload): void {
    void sessions.refreshSessions();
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
        devicesHeardAt = now();
        devices.applyDevices(list);
        ctx.setState({ backendError: null });
      }),
      commands.listen("engine-changed", (info) => ctx.setState({ engine: info })),
      commands.listen("config-updated", (next) => ctx.setState({ config: next, ...viewPrefsFrom(next) })),
      commands.listen("engine-log", (entry) => consoleSlice.appendLog(entry)),
      commands.listen("session-started", (session) =>
        ctx.setState((s) => ({ sessions: [...s.sessions.filter((x) => x.id !== session.id), session] })),
      ),
      commands.listen("session-exited", onSessionExited),
      commands.listen("recording-changed", ({ serial, recording }) => sessions.setRecording(serial, recording)),
    ];
    const settled = await Promise.allSettled(registrations);
    listeners = settled.flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
  }

  /** Start-up, once per page: listeners, the four start-up calls, the first scan, then polling. */
  async function init(): Promise<void> {
    if (initStarted) return;
    initStarted = true;
    if (!ctx.shell()) {
      ctx.setState({ ready: true, backendError: BROWSER_PREVIEW_NOTICE });
      return;
    }
    if (listeners.length === 0) await registerListeners();

    const [configReply, engineReply, deviceReply, sessionReply] = await Promise.allSettled([
      commands.getConfig(),
      commands.getEngineInfo(),
      commands.listDevices(),
      commands.listSessions(),
    ]);
    const errors = [configReply, engineReply, deviceReply, sessionReply]
      .filter((r): r is PromiseRejectedResult => r.status === "rejected")
      .map((r) => errorText(r.reason));

    ctx.setState((s) => {
      const patch: Partial<AppState> = {
        ...mergeDeviceLists(deviceReply.status === "fulfilled" ? deviceReply.value : s.rawDevices, s.discovered, s),
        ready: true,
        backendError: errors[0] ?? null,
      };
      if (configReply.status === "fulfilled") Object.assign(patch, { config: configReply.value }, viewPrefsFrom(configReply.value));
      if (engineReply.status === "fulfilled") patch.engine = engineReply.value;
      if (sessionReply.status === "fulfilled") patch.sessions = sessionReply.value;
      return patch;
    });

    if (ctx.getState().viewMode === "compact") void deps.applyViewMode("compact", { captureFullSize: false });
    void devices.discoverDevices();
    if (configReply.status === "fulfilled") {
      const auto = (configReply.value.savedDevices ?? [])
        .filter((d) => d.autoConnect && d.address.trim() !== "")
        .map((d) => d.address);
      if (auto.length > 0) void devices.autoConnectEndpoints(auto);
    }
    if (pollTimer !== null) stopEvery(pollTimer);
    pollTimer = every(poll, POLL_INTERVAL_MS);
    if (!watchingVisibility) {
      watchingVisibility = true;
      // Back in sight: the lists at once, rather than at the next tick.
      visibility.onChange(() => {
        if (visibility.hidden()) return;
        void devices.refreshDevices();
        void sessions.refreshSessions();
      });
    }
  }

  /**
   * One tick of the polling. Out of sight it asks nothing: each device listing is adb processes on
   * the PC and shell sessions on the phones, and the page lists again as it shows. A device list
   * that the native watcher sent within the period is as fresh as the one a request would get.
   */
  function poll(): void {
    if (visibility.hidden()) return;
    if (now() - devicesHeardAt >= POLL_INTERVAL_MS) void devices.refreshDevices();
    void sessions.refreshSessions();
  }

  return {
    ...container,
    init,
    ...config,
    ...engine,
    ...devices,
    ...sessions,
    ...presets,
    ...keymaps,
    ...consoleSlice,
    ...view,
  };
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
  return useStateField(appStore, selector);
}
