// The presets editor's rules, kept apart from the components so that they can be tested without a page.
import { parseOptionalNumber, trimOrNull } from "../../app/helpers";
import type { Preset } from "../../app/types";

export type PresetGroup = "video" | "audio" | "window" | "input" | "camera" | "virtualDisplay" | "recording";

/** A copy of the preset with one member of one group changed; the other groups are shared, none is changed. */
export function withGroupField<G extends PresetGroup, K extends keyof Preset[G]>(
  preset: Preset,
  group: G,
  key: K,
  value: Preset[G][K],
): Preset {
  return { ...preset, [group]: { ...preset[group], [key]: value } };
}

/** A number box's text as stored: null for empty or unreadable text; `fallback` instead of null when given. */
export function numberFromText(text: string, fallback?: number): number | null {
  const value = parseOptionalNumber(text);
  return value === null && fallback !== undefined ? fallback : value;
}

/** Every trimmed text box stores the trimmed text, or null when that is empty. */
export const trimmedText = trimOrNull;

/** The extra-arguments box: one argument per line, each trimmed, blank lines dropped. */
export function parseExtraArgs(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

export const BACKGROUND_FALLBACK = "#101418";

/** The colour picker shows the field only when it is "#" and exactly six hexadecimal digits. */
export function pickerColor(value: string | null | undefined): string {
  return typeof value === "string" && /^#[0-9a-fA-F]{6}$/.test(value) ? value : BACKGROUND_FALLBACK;
}

const AUDIO_FORMATS = new Set(["m4a", "mka", "opus", "aac", "flac", "wav"]);

/** Recording on with video off into a container meant for video. */
export function videoContainerWithoutVideo(preset: Preset): boolean {
  return preset.recording.enabled && preset.video.noVideo && !AUDIO_FORMATS.has(preset.recording.format);
}

export function capitalize(word: string): string {
  return word ? word[0].toUpperCase() + word.slice(1) : word;
}

function capitalizeWords(text: string): string {
  return text
    .split(" ")
    .map((w) => capitalize(w))
    .join(" ");
}

export function videoSummary(preset: Preset): string {
  if (preset.video.noVideo) return "Disabled (audio only)";
  const fps = preset.video.maxFps === null ? "native" : String(preset.video.maxFps);
  return `${preset.video.resolution} · ${fps} fps · ${preset.video.bitrateMbps} Mbps`;
}

export function inputSummary(preset: Preset): string {
  const { keyboard, mouse } = preset.input;
  const text =
    preset.input.pureHid || preset.input.otg
      ? `OTG HID · keyboard ${keyboard} · mouse ${mouse}`
      : `${keyboard} keyboard · ${mouse} mouse`;
  return capitalizeWords(text);
}

/** The list row's second line. */
export function rowSubtitle(preset: Preset): string {
  const text = `${preset.mode} · ${preset.video.resolution}${preset.recording.enabled ? " · rec" : ""}`;
  return capitalizeWords(text);
}

export const modeLines: Record<Preset["mode"], string> = {
  mirror: "Mirror the Android display.",
  camera: "Stream a device camera instead of the display.",
  virtual: "Spawn a separate virtual Android display.",
};

export function footerSource(preset: Preset): string {
  if (preset.mode === "camera") return `Camera ${preset.camera.cameraId ?? preset.camera.facing}`;
  if (preset.mode === "virtual") return "Virtual display";
  return "Display mirror";
}

export function updatedText(updatedAt: string | null, locale?: string): string {
  if (!updatedAt) return "never";
  const when = new Date(updatedAt);
  return Number.isNaN(when.getTime()) ? updatedAt : when.toLocaleString(locale);
}

/**
 * The id to select after the list, the active id or the selection changed: the current one while a stored preset
 * has it, else the active preset's, else the first's, else none.
 */
export function resolveSelection(
  selected: string | null,
  presets: readonly Preset[],
  activePresetId: string | null,
): string | null {
  if (selected === null) return presets[0]?.id ?? null;
  if (presets.some((p) => p.id === selected)) return selected;
  if (activePresetId !== null && presets.some((p) => p.id === activePresetId)) return activePresetId;
  return presets[0]?.id ?? null;
}

/** The stored preset with that id, else the first. */
export function openPreset(presets: readonly Preset[], id: string | null): Preset | undefined {
  return presets.find((p) => p.id === id) ?? presets[0];
}

/** After deleting `id`: the first preset of the list as it was that has another id. */
export function selectionAfterDelete(before: readonly Preset[], id: string): string | null {
  return before.find((p) => p.id !== id)?.id ?? null;
}

/** The camera scans' target: the active serial, else the first device's, else empty. */
export function defaultScanSerial(activeSerial: string | null, devices: ReadonlyArray<{ serial: string }>): string {
  return activeSerial ?? devices[0]?.serial ?? "";
}

export const PREVIEW_DELAY_MS = 500;

export interface PreviewTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageTimers: PreviewTimers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

/**
 * The live command preview: each request restarts the delay; only the answer to the latest request is
 * delivered (an answer overtaken by a newer change, or arriving after `dispose`, is dropped).
 */
export function createPreviewScheduler<T, A>(
  run: (request: A) => Promise<T>,
  deliver: (result: T) => void,
  fail: (reason: unknown) => void,
  timers: PreviewTimers = pageTimers,
  delayMs = PREVIEW_DELAY_MS,
) {
  let generation = 0;
  let timer: unknown = null;
  return {
    request(request: A): void {
      const mine = ++generation;
      if (timer !== null) timers.clearTimeout(timer);
      timer = timers.setTimeout(() => {
        timer = null;
        run(request).then(
          (result) => {
            if (mine === generation) deliver(result);
          },
          (reason: unknown) => {
            if (mine === generation) fail(reason);
          },
        );
      }, delayMs);
    },
    dispose(): void {
      generation++;
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
    },
  };
}
