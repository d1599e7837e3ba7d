// The one boundary between the page and the native side. Nothing else in the web
// application touches `window.velmaroShell`.
import type {
  AppConfig,
  AppMode,
  BatchResult,
  BridgeList,
  BridgeStatus,
  CameraScanResult,
  CameraSizeScanResult,
  CommandOutput,
  ConnectResult,
  CoordinateMode,
  Device,
  EngineInfo,
  EngineLogEntry,
  FileOpProgress,
  InputAction,
  KeymapProfile,
  KeymapValidation,
  Preset,
  PresetPreview,
  RecordingChangedPayload,
  RelayDevice,
  RelayEventPayload,
  RelayFramePayload,
  RelayHealth,
  RelayRequest,
  RelayStreamStatus,
  SavedCapture,
  ScreenRecording,
  SessionBehavior,
  SessionExitedPayload,
  SessionInfo,
  StartBatchRequest,
  StartBatchResult,
  StartSessionRequest,
  TailscaleStatus,
  ToolbarContext,
} from "./types";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface WindowSize {
  width: number;
  height: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[] }
  | { type: "over"; paths: string[] }
  | { type: "leave"; paths: string[] }
  | { type: "drop"; paths: string[] };

/** The object the desktop shell injects into every page at document start. */
export interface VelmaroShell {
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  openFileDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  saveFileDialog(options: SaveDialogOptions): Promise<string | null>;
  appVersion(): Promise<string>;
  currentWindow: {
    scaleFactor(): Promise<number>;
    /** Physical pixels. */
    innerSize(): Promise<WindowSize>;
    /** Logical pixels. */
    setSize(size: WindowSize): Promise<void>;
    /** Logical pixels. */
    setMinSize(size: WindowSize): Promise<void>;
    isFullscreen(): Promise<boolean>;
    setFullscreen(fullscreen: boolean): Promise<void>;
    close(): Promise<void>;
  };
  onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => void>;
}

declare global {
  interface Window {
    velmaroShell?: VelmaroShell;
  }
}

export const APP_VERSION_FALLBACK = "0.6.0";
export const NO_SHELL_ERROR = "The Velmaro desktop shell is not available in this page";

export interface NativeEvents {
  "config-updated": AppConfig;
  "devices-updated": Device[];
  "engine-changed": EngineInfo;
  "engine-log": EngineLogEntry;
  "session-started": SessionInfo;
  "session-exited": SessionExitedPayload;
  "recording-changed": RecordingChangedPayload;
  "file-op-progress": FileOpProgress;
  "screenshot-captured": string;
  "relay-event": RelayEventPayload;
  "relay-frame": RelayFramePayload;
}
export type NativeEventName = keyof NativeEvents;

export function windowShell(): VelmaroShell | undefined {
  if (typeof window === "undefined") return undefined;
  const shell = window.velmaroShell;
  return shell && typeof shell.invoke === "function" && typeof shell.listen === "function" ? shell : undefined;
}

export function isDesktopShell(): boolean {
  return windowShell() !== undefined;
}

/** Builds the typed wrappers over a shell lookup; the page uses `commands`, tests pass a fake shell. */
export function createCommandLayer(getShell: () => VelmaroShell | undefined = windowShell) {
  function call<T>(cmd: string, args: object = {}): Promise<T> {
    const shell = getShell();
    if (!shell) return Promise.reject(NO_SHELL_ERROR);
    try {
      return shell.invoke(cmd, args) as Promise<T>;
    } catch (error) {
      return Promise.reject(error);
    }
  }

  let version: Promise<string> | undefined;

  return {
    isDesktopShell: () => getShell() !== undefined,

    appVersion(): Promise<string> {
      if (!version) {
        const shell = getShell();
        version = shell
          ? shell.appVersion().then(
              (v) => (typeof v === "string" && v ? v : APP_VERSION_FALLBACK),
              () => APP_VERSION_FALLBACK,
            )
          : Promise.resolve(APP_VERSION_FALLBACK);
      }
      return version;
    },

    /** Registers a handler for a native event; resolves with the unsubscribe function. */
    listen<E extends NativeEventName>(event: E, handler: (payload: NativeEvents[E]) => void): Promise<() => void> {
      const shell = getShell();
      if (!shell) return Promise.reject(NO_SHELL_ERROR);
      return shell.listen(event, (payload) => handler(payload as NativeEvents[E]));
    },

    openFileDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
      const shell = getShell();
      return shell ? shell.openFileDialog(options) : Promise.reject(NO_SHELL_ERROR);
    },
    saveFileDialog(options: SaveDialogOptions): Promise<string | null> {
      const shell = getShell();
      return shell ? shell.saveFileDialog(options) : Promise.reject(NO_SHELL_ERROR);
    },
    currentWindow(): VelmaroShell["currentWindow"] | undefined {
      return getShell()?.currentWindow;
    },
    onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => void> {
      const shell = getShell();
      return shell ? shell.onDragDrop(handler) : Promise.reject(NO_SHELL_ERROR);
    },

    // Configuration and admin mode
    getConfig: () => call<AppConfig>("get_config"),
    updateConfig: (config: AppConfig) => call<AppConfig>("update_config", { config }),
    verifyAdminPassword: (password: string) => call<boolean>("verify_admin_password", { password }),
    setMode: (mode: AppMode) => call<AppConfig>("set_mode", { mode }),
    setHiddenMenuItems: (items: string[]) => call<AppConfig>("set_hidden_menu_items", { items }),
    changeAdminPassword: (current: string, next: string) =>
      call<AppConfig>("change_admin_password", { current, next }),

    // Engine and application
    getEngineInfo: () => call<EngineInfo>("get_engine_info"),
    detectEngine: () => call<EngineInfo>("detect_engine"),
    getConfigPath: () => call<string>("get_config_path"),
    getLogsDir: () => call<string>("get_logs_dir"),
    revealPath: (path: string) => call<unknown>("reveal_path", { path }),
    openDevelopmentSupport: () => call<unknown>("open_development_support"),
    openKestraneLabsWebsite: () => call<unknown>("open_kestrane_labs_website"),
    openKestraneLabsEmail: () => call<unknown>("open_kestrane_labs_email"),
    readLogTail: (path: string | null = null, lines: number | null = null) =>
      call<string>("read_log_tail", { path, lines }),

    // Devices and wireless adb
    listDevices: () => call<Device[]>("list_devices"),
    refreshDevices: () => call<Device[]>("refresh_devices"),
    discoverWirelessDevices: () => call<Device[]>("discover_wireless_devices"),
    enableTcpip: (serial: string, port: number) => call<ConnectResult>("enable_tcpip", { serial, port }),
    pairDevice: (ip: string, pairingPort: number | null, code: string, connectPort: number | null) =>
      call<ConnectResult>("pair_device", { ip, pairingPort, code, connectPort }),
    connectWireless: (address: string) => call<ConnectResult>("connect_wireless", { address }),
    connectWirelessBatch: (addresses: string[]) => call<ConnectResult[]>("connect_wireless_batch", { addresses }),
    disconnectWireless: (address: string) => call<unknown>("disconnect_wireless", { address }),
    saveWirelessDevice: (address: string, alias: string | null = null) =>
      call<AppConfig>("save_wireless_device", { address, alias }),
    removeWirelessDevice: (address: string) => call<AppConfig>("remove_wireless_device", { address }),
    saveWirelessAlias: (address: string, alias: string | null = null) =>
      call<AppConfig>("save_wireless_alias", { address, alias }),
    renameDevice: (serial: string, alias: string | null = null) =>
      call<AppConfig>("rename_device", { serial, alias }),

    // Sessions
    startSession: (request: StartSessionRequest) => call<SessionInfo>("start_session", { request }),
    startBatch: (request: StartBatchRequest) => call<StartBatchResult>("start_batch", { request }),
    stopSession: (id: string) => call<unknown>("stop_session", { id }),
    stopAllSessions: () => call<number>("stop_all_sessions"),
    stopSessionsForSerials: (serials: string[]) => call<number>("stop_sessions_for_serials", { serials }),
    listSessions: () => call<SessionInfo[]>("list_sessions"),

    // Presets
    savePreset: (preset: Preset) => call<AppConfig>("save_preset", { preset }),
    deletePreset: (id: string) => call<AppConfig>("delete_preset", { id }),
    duplicatePreset: (id: string) => call<Preset>("duplicate_preset", { id }),
    setActivePreset: (id: string | null) => call<AppConfig>("set_active_preset", { id }),
    previewPreset: (serial: string | null, preset: Preset) => call<PresetPreview>("preview_preset", { serial, preset }),

    // Keymaps and input
    validateKeymap: (profile: KeymapProfile) => call<KeymapValidation>("validate_keymap", { profile }),
    saveKeymap: (profile: KeymapProfile) => call<AppConfig>("save_keymap", { profile }),
    deleteKeymap: (id: string) => call<AppConfig>("delete_keymap", { id }),
    setActiveKeymap: (id: string | null) => call<AppConfig>("set_active_keymap", { id }),
    importKeymap: (path: string) => call<AppConfig>("import_keymap", { path }),
    exportKeymap: (profile: KeymapProfile, path: string) => call<string>("export_keymap", { profile, path }),
    relayInput: (request: RelayRequest) => call<BatchResult[]>("relay_input", { request }),
    executeInputAction: (serial: string, action: InputAction, coordinateMode: CoordinateMode) =>
      call<CommandOutput[]>("execute_input_action", { serial, action, coordinateMode }),
    sendKeyevent: (serial: string, keycode: number) => call<CommandOutput>("send_keyevent", { serial, keycode }),
    batchKeyevent: (serials: string[], keycode: number) => call<BatchResult[]>("batch_keyevent", { serials, keycode }),
    batchShell: (serials: string[], command: string) => call<BatchResult[]>("batch_shell", { serials, command }),

    // Device operations and capture
    installApk: (serial: string, path: string) => call<CommandOutput>("install_apk", { serial, path }),
    batchInstallApk: (serials: string[], path: string) => call<BatchResult[]>("batch_install_apk", { serials, path }),
    pushFile: (serial: string, path: string) => call<BatchResult>("push_file", { serial, path }),
    downloadFile: (serial: string, remotePath: string, localPath: string) =>
      call<BatchResult>("download_file", { serial, remotePath, localPath }),
    toolbarInstallApk: (sessionId: string) => call<CommandOutput | null>("toolbar_install_apk", { sessionId }),
    toolbarUploadFile: (sessionId: string) => call<BatchResult | null>("toolbar_upload_file", { sessionId }),
    takeScreenshot: (serial: string) => call<SavedCapture | null>("take_screenshot", { serial }),
    captureScreenshotForPreview: (serial: string) => call<unknown>("capture_screenshot_for_preview", { serial }),
    openScreenshotPreviewWindow: (serial: string) => call<unknown>("open_screenshot_preview_window", { serial }),
    screenshotPreviewImage: (serial: string) => call<string>("screenshot_preview_image", { serial }),
    screenshotPreviewSave: (serial: string) => call<string | null>("screenshot_preview_save", { serial }),
    screenshotPreviewCopy: (serial: string) => call<unknown>("screenshot_preview_copy", { serial }),
    startScreenRecording: (serial: string, outputPath: string | null = null, format: string | null = null) =>
      call<ScreenRecording | null>("start_screen_recording", { serial, outputPath, format }),
    stopScreenRecording: (serial: string) => call<SavedCapture>("stop_screen_recording", { serial }),
    pushClipboard: (serial: string, text: string | null = null) =>
      call<CommandOutput>("push_clipboard", { serial, text }),
    pullClipboard: (serial: string) => call<string>("pull_clipboard", { serial }),
    getPcClipboard: () => call<string>("get_pc_clipboard"),
    setPcClipboard: (text: string) => call<unknown>("set_pc_clipboard", { text }),
    scanCameras: (serial: string) => call<CameraScanResult>("scan_cameras", { serial }),
    scanCameraSizes: (serial: string, cameraId: string | null = null) =>
      call<CameraSizeScanResult>("scan_camera_sizes", { serial, cameraId }),

    // Group, session behaviour, side toolbar
    setGroup: (serials: string[], master: string | null, syncInput: boolean) =>
      call<AppConfig>("set_group", { serials, master, syncInput }),
    setSessionBehavior: (behavior: SessionBehavior) => call<AppConfig>("set_session_behavior", { behavior }),
    getDefaultRecordingName: (serial: string, format: string | null = null) =>
      call<string>("get_default_recording_name", { serial, format }),
    nowIsoString: () => call<string>("now_iso_string"),
    getToolbarContext: (sessionId: string) => call<ToolbarContext>("get_toolbar_context", { sessionId }),
    rotateDevice: (serial: string) => call<CommandOutput>("rotate_device", { serial }),
    setToolbarCollapsed: (sessionId: string, collapsed: boolean) =>
      call<unknown>("set_toolbar_collapsed", { sessionId, collapsed }),
    closeToolbar: (sessionId: string) => call<unknown>("close_toolbar", { sessionId }),
    focusMirror: (sessionId: string) => call<unknown>("focus_mirror", { sessionId }),

    // Tailscale
    getTailscaleStatus: () => call<TailscaleStatus>("get_tailscale_status"),
    startTailscaleBridge: (targetIp: string, listenPort: number | null = null) =>
      call<BridgeStatus>("start_tailscale_bridge", { targetIp, listenPort }),
    stopTailscaleBridge: (listenPort: number | null = null) =>
      call<BridgeList>("stop_tailscale_bridge", { listenPort }),
    getTailscaleBridgeStatus: () => call<BridgeList>("get_tailscale_bridge_status"),

    // Relay
    relayHealth: (url: string) => call<RelayHealth>("relay_health", { url }),
    relayPairDevice: (url: string, code: string, mode: string | null = null) =>
      call<RelayDevice>("relay_pair_device", { url, code, mode }),
    relayListDevices: (url: string) => call<RelayDevice[]>("relay_list_devices", { url }),
    relayRemoveDevice: (url: string, id: string) => call<boolean>("relay_remove_device", { url, id }),
    relayGetLastUrl: () => call<string | null>("relay_get_last_url"),
    relaySetLastUrl: (url: string) => call<unknown>("relay_set_last_url", { url }),
    relayDefaultUrl: () => call<string>("relay_default_url"),
    relayStartStream: (
      url: string,
      deviceId: string,
      sessionId: string | null = null,
      deviceSerial: string | null = null,
    ) => call<RelayStreamStatus>("relay_start_stream", { url, deviceId, sessionId, deviceSerial }),
    relayStopStream: (deviceId: string | null = null) => call<unknown>("relay_stop_stream", { deviceId }),
    relayStreamStatus: (deviceId: string | null = null) =>
      call<RelayStreamStatus[]>("relay_stream_status", { deviceId }),
    relaySendInput: (deviceId: string, payload: object) => call<unknown>("relay_send_input", { deviceId, payload }),
    traceInput: (line: string) => call<unknown>("relay_trace", { line }),
    relayOpenWindow: (deviceId: string, title: string | null = null) =>
      call<unknown>("open_relay_window", { deviceId, title }),
    relayCloseWindow: (deviceId: string) => call<unknown>("close_relay_window", { deviceId }),
  };
}

export type CommandLayer = ReturnType<typeof createCommandLayer>;

/** The page's command layer. */
export const commands: CommandLayer = createCommandLayer();

