// Records exchanged with the native side, in the JSON form the native commands read and write.

export type Theme = "light" | "medium" | "dark" | "system";
export type AccentColor = "default" | "teal" | "blue" | "indigo" | "amber" | "emerald";
export type AppMode = "admin" | "user";
export type NavId =
  | "devices"
  | "presets"
  | "keymaps"
  | "batch"
  | "tailscale"
  | "relay"
  | "settings"
  | "about"
  | "support";
export type ViewMode = "compact" | "full";
export type WorkspaceStyle = "simple" | "advance";

export interface EngineConfig {
  adbPath: string | null;
  scrcpyPath: string | null;
  hwdec: "auto" | "disabled" | "d3d11va" | "vaapi" | "videotoolbox";
  renderer: "auto" | "opengl" | "direct3d" | "metal" | "software";
  verbosity: "info" | "debug" | "verbose";
  preferNoconsole: boolean;
  killAdbOnExit: boolean;
}

export interface PathConfig {
  screenshotDir: string;
  recordingDir: string;
}

export interface CaptureConfig {
  format: "jpeg" | "webp" | "png";
  quality: "compact" | "balanced" | "high";
  maxWidth?: number | null;
}

export interface SavedWirelessDevice {
  id: string;
  address: string;
  alias: string | null;
  hardwareSerial: string | null;
  lastConnectedAt: string | null;
  autoConnect: boolean;
}

export type SessionAudioCodec = "automatic" | "opus" | "aac" | "flac" | "raw";

export interface SessionBehavior {
  stayAwake: boolean;
  keepActive: boolean;
  turnScreenOff: boolean;
  forwardAudio: boolean;
  audioCodec: SessionAudioCodec;
  alwaysOnTop: boolean;
  fullscreen: boolean;
  borderless: boolean;
  rememberWindowPosition: boolean;
  showSideToolbar: boolean;
  recordFeed: boolean;
  recordPath: string;
}

export interface GroupConfig {
  serials: string[];
  master: string | null;
  syncInput: boolean;
}

export interface UiConfig {
  consoleOpen: boolean;
  lastView: string | null;
  workspaceStyle: string;
  showSerialsAndIps: boolean;
}

export interface SavedTailscaleHost {
  name?: string;
  address: string;
}

export interface WindowGeometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface AppConfig {
  version: number;
  theme: Theme;
  accent: AccentColor;
  language: string;
  engine: EngineConfig;
  paths: PathConfig;
  capture: CaptureConfig;
  presets: Preset[];
  activePresetId: string | null;
  savedDevices: SavedWirelessDevice[];
  aliases: Record<string, string>;
  keymaps: KeymapProfile[];
  activeKeymapId: string | null;
  group: GroupConfig;
  ui: UiConfig;
  sessionBehavior: SessionBehavior;
  windowPositions: Record<string, WindowGeometry>;
  askSaveLocation: boolean;
  openCapturePreviewInWindow: boolean;
  autoEnableWifiOnUsb: boolean;
  savedTailscaleHosts: SavedTailscaleHost[];
  tailscaleBridgePort: number;
  tailscaleWanPreset: boolean;
  mode: AppMode;
  adminPasswordHash: string;
  adminPasswordSalt: string;
  hiddenMenuItems: string[];
}

export interface Preset {
  id: string;
  name: string;
  mode: "mirror" | "camera" | "virtual";
  video: {
    resolution: "native" | "1080p" | "720p" | "480p";
    maxFps: number | null;
    bitrateMbps: number;
    codec: "h264" | "h265" | "av1" | "vp8" | "vp9";
    ignoreEncoderConstraints: boolean;
    noVideo: boolean;
  };
  audio: {
    enabled: boolean;
    codec: "opus" | "aac" | "flac" | "raw";
    source:
      | "output"
      | "playback"
      | "mic"
      | "mic-unprocessed"
      | "mic-camcorder"
      | "mic-voice-recognition"
      | "mic-voice-communication"
      | "voice-call"
      | "voice-call-uplink"
      | "voice-call-downlink"
      | "voice-performance";
    noAudioPlayback: boolean;
  };
  window: {
    turnScreenOff: boolean;
    stayAwake: boolean;
    keepActive: boolean;
    alwaysOnTop: boolean;
    borderless: boolean;
    noAspectRatioLock: boolean;
    fullscreen: boolean;
    noWindow: boolean;
    backgroundColor: string;
    renderFit: "letterbox" | "stretched" | "unscaled";
  };
  input: {
    keyboard: "disabled" | "sdk" | "uhid" | "aoa";
    mouse: "disabled" | "sdk" | "uhid" | "aoa";
    gamepad: "disabled" | "uhid" | "aoa";
    otg: boolean;
    pureHid: boolean;
    noControl: boolean;
    noClipboardAutosync: boolean;
    preferText: boolean;
    rawKeyEvents: boolean;
    shortcutMod: string | null;
  };
  camera: {
    cameraId: string | null;
    facing: "any" | "front" | "back" | "external";
    size: string | null;
    fps: number | null;
    highSpeed: boolean;
    torch: boolean;
    zoom: number;
    aspectRatio: string | null;
  };
  virtualDisplay: {
    width: number | null;
    height: number | null;
    dpi: number | null;
    startApp: string | null;
    destroyContent: boolean;
    flexDisplay: boolean;
    noSystemDecorations: boolean;
  };
  recording: {
    enabled: boolean;
    format: "mp4" | "mkv" | "m4a" | "mka" | "opus" | "aac" | "flac" | "wav";
    directory: string | null;
    filename: string | null;
    path: string | null;
  };
  extraArgs: string[];
  updatedAt: string | null;
}

export type CoordinateMode = "normalized" | "absolute";

export type KeymapBinding =
  | { type: "tap"; key: string; x: number; y: number }
  | { type: "swipe"; key: string; x1: number; y1: number; x2: number; y2: number; durationMs: number }
  | {
      type: "joystick";
      keys: { up: string; down: string; left: string; right: string };
      centerX: number;
      centerY: number;
      radius: number;
    }
  | { type: "aim"; key: string; sensitivity: number; centerX: number; centerY: number };

export interface KeymapProfile {
  id: string;
  name: string;
  deviceSerial: string | null;
  coordinateMode: CoordinateMode;
  bindings: KeymapBinding[];
  notes: string | null;
}

export interface KeymapValidation {
  valid: boolean;
  errors: string[];
}

export type InputAction =
  | { type: "tap"; x: number; y: number }
  | { type: "swipe"; x1: number; y1: number; x2: number; y2: number; durationMs: number }
  | { type: "key"; keycode: number }
  | { type: "text"; text: string }
  | { type: "joystick"; centerX: number; centerY: number; radius: number; directionX: number; directionY: number }
  | { type: "aim"; centerX: number; centerY: number; deltaX: number; deltaY: number; sensitivity: number };

export interface RelayRequest {
  serials: string[];
  action: InputAction;
  coordinateMode: CoordinateMode;
}

export interface Device {
  serial: string;
  hardwareSerial: string | null;
  state: string;
  connection: "usb" | "wifi" | "emulator" | "unknown" | string;
  model: string | null;
  androidVersion: string | null;
  sdk: number | null;
  ip: string | null;
  port: number | null;
  size?: { width: number; height: number } | null;
  alias: string | null;
  product: string | null;
  lastSeen: number | null;
}

export interface ConnectResult {
  success: boolean;
  address: string;
  message: string;
  device: Device | null;
}

export interface EngineTool {
  kind: "adb" | "scrcpy" | "scrcpy-session";
  path: string;
  source: "custom" | "bundled" | "path" | "paired";
  version: string | null;
}

export interface EngineInfo {
  adb: EngineTool | null;
  scrcpy: EngineTool | null;
  scrcpySession: EngineTool | null;
  server: { path: string; present: boolean };
  warnings: string[];
  platform: string;
}

export interface SessionInfo {
  id: string;
  serial: string;
  title: string;
  pid: number;
  startedAt: number;
  command: string;
  mode: "mirror" | "camera" | "virtual";
  recordingPath: string | null;
}

export interface StartSessionRequest {
  serial: string;
  preset: Preset;
  allowDuplicate: boolean;
}

export interface StartBatchRequest {
  serials: string[];
  preset: Preset;
}

export interface BatchResult {
  serial: string;
  success: boolean;
  message: string;
  output: string;
}

export interface StartBatchResult {
  started: SessionInfo[];
  failed: BatchResult[];
}

export interface PresetPreview {
  command: string;
  args: string[];
  warnings: string[];
  /** Why scrcpy would refuse this line; starting the preset is refused with it. */
  error: string | null;
}

export interface ScreenRecording {
  serial: string;
  remotePath: string;
  localPath: string;
  startedAt: number;
  format: string;
}

export interface ToolbarContext {
  sessionId: string;
  serial: string;
  title: string;
  recording: ScreenRecording | null;
}

export interface CommandOutput {
  command: string;
  success: boolean;
  code: number | null;
  stdout: string;
  stderr: string;
}

export interface SavedCapture {
  path: string;
  serial: string;
  kind: "screenshot" | "recording";
}

export interface CameraInfo {
  id: string | null;
  facing: "front" | "back" | "external" | null;
  label: string;
}

export interface CameraScanResult {
  raw: string;
  cameras: CameraInfo[];
  command: string;
}

export interface CameraSize {
  width: number;
  height: number;
  label: string;
}

export interface CameraSizeScanResult {
  raw: string;
  sizes: CameraSize[];
  command: string;
}

export interface TailscalePeer {
  id: string;
  hostName: string | null;
  dnsName: string | null;
  ipv4: string | null;
  os: string | null;
  online: boolean;
  isShared: boolean;
}

export interface TailscaleStatus {
  installed: boolean;
  running: boolean;
  backendState: string;
  selfIp: string | null;
  selfHostName: string | null;
  peers: TailscalePeer[];
}

export interface BridgeStatus {
  active: boolean;
  listenPort: number;
  targetIp: string | null;
  targetHost: string | null;
  targetPort: number | null;
  activeConnections: number;
  lastError: string | null;
}

export interface BridgeList {
  bridges: BridgeStatus[];
}

export interface RelayHealth {
  ok: boolean;
  agentsOnline: number;
}

export interface RelayDevice {
  id: string;
  name: string;
  serial: string | null;
  mode: string | null;
  agentToken: string | null;
  pairedAt: string | null;
  lastSeen: string | null;
  online: boolean;
}

export interface RelayStreamStatus {
  deviceId: string;
  active: boolean;
  framesReceived: number;
  bytesReceived: number;
  lastError: string | null;
}

export type LogLevel = "info" | "warn" | "error" | "debug" | "command";

export interface EngineLogEntry {
  id: number;
  timestamp: string;
  level: LogLevel | string;
  scope: string;
  message: string;
  sessionId: string | null;
}

export interface SessionExitedPayload {
  id: string;
  serial: string;
  code: number | null;
  success: boolean;
  durationMs: number;
  error: string | null;
}

export interface RecordingChangedPayload {
  serial: string;
  recording: ScreenRecording | null;
}

export interface FileOpProgress {
  action: "upload" | "install-apk" | "batch-install-apk" | "download" | string;
  label: string;
  serial: string;
  phase: "started" | "done" | "error";
  detail: string;
}

export interface RelayEventPayload {
  deviceId: string;
  payload: { type?: string; error?: string; message?: string; [key: string]: unknown } | null;
}

export interface RelayFramePayload {
  deviceId: string;
  jpeg: string;
}
