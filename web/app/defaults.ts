import type { AppConfig, KeymapProfile, Preset } from "./types";

type DeepPartial<T> = { [K in keyof T]?: T[K] extends object ? (T[K] extends unknown[] ? T[K] : DeepPartial<T[K]>) : T[K] };

export function randomId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  // Pages served from a non-secure origin may lack randomUUID; getRandomValues is always there.
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function newPreset(overrides: DeepPartial<Preset> = {}): Preset {
  const base: Preset = {
    id: randomId(),
    name: "New preset",
    mode: "mirror",
    video: {
      resolution: "1080p",
      maxFps: 60,
      bitrateMbps: 8,
      codec: "h264",
      ignoreEncoderConstraints: false,
      noVideo: false,
    },
    audio: { enabled: true, codec: "opus", source: "output", noAudioPlayback: false },
    window: {
      turnScreenOff: false,
      stayAwake: true,
      keepActive: false,
      alwaysOnTop: false,
      borderless: false,
      noAspectRatioLock: false,
      fullscreen: false,
      noWindow: false,
      backgroundColor: "#101418",
      renderFit: "letterbox",
    },
    input: {
      keyboard: "sdk",
      mouse: "sdk",
      gamepad: "disabled",
      otg: false,
      pureHid: false,
      noControl: false,
      noClipboardAutosync: false,
      preferText: false,
      rawKeyEvents: false,
      shortcutMod: null,
    },
    camera: {
      cameraId: null,
      facing: "back",
      size: "1920x1080",
      fps: 30,
      highSpeed: false,
      torch: false,
      zoom: 1,
      aspectRatio: null,
    },
    virtualDisplay: {
      width: null,
      height: null,
      dpi: null,
      startApp: null,
      destroyContent: true,
      flexDisplay: false,
      noSystemDecorations: false,
    },
    recording: { enabled: false, format: "mp4", directory: null, filename: null, path: null },
    extraArgs: [],
    updatedAt: null,
  };
  return mergeDeep(base, overrides);
}

export function newKeymap(overrides: Partial<KeymapProfile> = {}): KeymapProfile {
  return {
    id: randomId(),
    name: "New keymap",
    deviceSerial: null,
    coordinateMode: "normalized",
    bindings: [],
    notes: null,
    ...overrides,
  };
}

export function defaultConfig(): AppConfig {
  const preset = newPreset({ name: "Balanced 1080p" });
  return {
    version: 1,
    theme: "dark",
    accent: "default",
    language: "en",
    engine: {
      adbPath: null,
      scrcpyPath: null,
      hwdec: "auto",
      renderer: "auto",
      verbosity: "info",
      preferNoconsole: true,
      killAdbOnExit: false,
    },
    paths: { screenshotDir: "Pictures/Velmaro", recordingDir: "Videos/Velmaro" },
    capture: { format: "jpeg", quality: "balanced" },
    presets: [preset],
    activePresetId: preset.id,
    savedDevices: [],
    aliases: {},
    keymaps: [
      newKeymap({
        id: "example-fps",
        name: "Example FPS Layout",
        coordinateMode: "normalized",
        notes: "Coordinates are normalized, so they scale across devices.",
        bindings: [
          { type: "tap", key: "Space", x: 0.91, y: 0.82 },
          {
            type: "joystick",
            keys: { up: "KeyW", down: "KeyS", left: "KeyA", right: "KeyD" },
            centerX: 0.18,
            centerY: 0.78,
            radius: 0.12,
          },
          { type: "swipe", key: "KeyF", x1: 0.78, y1: 0.55, x2: 0.78, y2: 0.35, durationMs: 180 },
          { type: "aim", key: "MouseRight", sensitivity: 1, centerX: 0.5, centerY: 0.5 },
        ],
      }),
    ],
    activeKeymapId: null,
    group: { serials: [], master: null, syncInput: false },
    ui: { consoleOpen: false, lastView: "devices", workspaceStyle: "advance", showSerialsAndIps: false },
    sessionBehavior: {
      stayAwake: true,
      keepActive: false,
      turnScreenOff: false,
      forwardAudio: true,
      audioCodec: "automatic",
      alwaysOnTop: false,
      fullscreen: false,
      borderless: false,
      rememberWindowPosition: false,
      showSideToolbar: true,
      recordFeed: false,
      recordPath: "",
    },
    windowPositions: {},
    askSaveLocation: false,
    openCapturePreviewInWindow: false,
    autoEnableWifiOnUsb: true,
    savedTailscaleHosts: [],
    tailscaleBridgePort: 5555,
    tailscaleWanPreset: true,
    mode: "user",
    adminPasswordHash: "",
    adminPasswordSalt: "",
    hiddenMenuItems: ["relay"],
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function mergeDeep<T>(base: T, overrides: unknown): T {
  if (!isPlainObject(overrides)) return base;
  const out: Record<string, unknown> = { ...(base as Record<string, unknown>) };
  for (const [key, value] of Object.entries(overrides)) {
    if (value === undefined) continue;
    out[key] = isPlainObject(value) && isPlainObject(out[key]) ? mergeDeep(out[key], value) : value;
  }
  return out as T;
}
