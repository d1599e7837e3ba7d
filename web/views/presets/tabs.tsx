import { Camera, FolderOpen, Layers, Monitor, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { Button, Field, SectionHeader, TextArea, TextInput, Toggle, cn } from "../../app/kit";
import type { Preset } from "../../app/types";
import { useDraftText } from "../shared/draft-text";
import { Grid, NumberField, SelectField, TextField } from "./fields";
import {
  inputSummary,
  parseExtraArgs,
  pickerColor,
  videoContainerWithoutVideo,
  videoSummary,
  withGroupField,
  type PresetGroup,
} from "./logic";

export interface TabProps {
  preset: Preset;
  change: (next: Preset) => void;
}

/** A setter for one member of one group of the working copy. */
function setter<G extends PresetGroup>(preset: Preset, change: (next: Preset) => void, group: G) {
  return <K extends keyof Preset[G]>(key: K, value: Preset[G][K]) => change(withGroupField(preset, group, key, value));
}

function Note({ tone, children }: { tone: "amber" | "sky"; children?: ReactNode }) {
  return (
    <div
      className={cn(
        "rounded-xl border px-3 py-2 text-xs leading-relaxed",
        tone === "amber" ? "border-amber-500/30 bg-amber-500/10 text-amber-300" : "border-sky-500/30 bg-sky-500/10 text-sky-300",
      )}
    >
      {children}
    </div>
  );
}

const modeCards: ReadonlyArray<{ id: Preset["mode"]; title: string; description: string; icon: LucideIcon }> = [
  { id: "mirror", title: "Mirror display", description: "Classic scrcpy video of the main screen.", icon: Monitor },
  { id: "camera", title: "Camera", description: "Use the phone camera as the video source.", icon: Camera },
  { id: "virtual", title: "Virtual display", description: "Launch a second, desktop-sized Android display.", icon: Layers },
];

function ModeCard({
  active,
  title,
  description,
  icon: Icon,
  onClick,
}: {
  active: boolean;
  title: string;
  description: string;
  icon: LucideIcon;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={cn(
        "flex min-w-0 flex-col items-start gap-2 rounded-xl border p-3 text-left transition",
        active ? "border-accent bg-accent-soft ring-2 ring-accent/30" : "border-border bg-surface-2/35 hover:border-accent/40",
      )}
    >
      <span
        className={cn(
          "flex h-8 w-8 items-center justify-center rounded-lg",
          active ? "bg-accent text-[#04110f]" : "bg-surface-2 text-muted",
        )}
      >
        <Icon size={16} aria-hidden />
      </span>
      <span className="text-sm font-semibold text-text">{title}</span>
      <span className="text-[11px] leading-snug text-muted">{description}</span>
    </button>
  );
}

function SummaryTile({ title, text }: { title: string; text: string }) {
  return (
    <div className="min-w-0 rounded-xl border border-border bg-surface-2/35 px-3 py-2">
      <div className="text-[10px] font-semibold tracking-wider text-muted uppercase">{title}</div>
      <div className="mt-0.5 truncate text-sm text-text" title={text}>
        {text}
      </div>
    </div>
  );
}

export function GeneralTab({
  preset,
  change,
  activeSerial,
  onLaunch,
  onMakeActive,
}: TabProps & { activeSerial: string | null; onLaunch: () => void; onMakeActive: () => void }) {
  return (
    <div className="space-y-5">
      <TextField label="Preset name" value={preset.name} onChange={(name) => change({ ...preset, name: name ?? "" })} />
      <div>
        <div className="mb-2 text-[11px] font-semibold tracking-wider text-muted uppercase">Capture mode</div>
        <div className="grid grid-cols-3 gap-3">
          {modeCards.map((card) => (
            <ModeCard
              key={card.id}
              active={preset.mode === card.id}
              title={card.title}
              description={card.description}
              icon={card.icon}
              onClick={() => change({ ...preset, mode: card.id })}
            />
          ))}
        </div>
      </div>
      <div className="grid gap-3 sm:grid-cols-2">
        <SummaryTile title="Video" text={videoSummary(preset)} />
        <SummaryTile title="Input" text={inputSummary(preset)} />
      </div>
      <div className="space-y-3 rounded-xl border border-border p-3">
        <SectionHeader title="Launch now" description="Start this exact preset on the selected device, without saving first." />
        <div className="flex flex-wrap gap-2">
          <Button variant="primary" disabled={!activeSerial} onClick={onLaunch}>
            Start on {activeSerial ?? "selected device"}
          </Button>
          <Button onClick={onMakeActive}>Make active preset</Button>
        </div>
      </div>
    </div>
  );
}

export function VideoTab({ preset, change }: TabProps) {
  const set = setter(preset, change, "video");
  const v = preset.video;
  return (
    <div className="space-y-4">
      <Grid>
        <SelectField
          label="Resolution cap"
          value={v.resolution}
          options={[["native", "Native"], ["1080p", "1080p"], ["720p", "720p"], ["480p", "480p"]]}
          onChange={(x) => set("resolution", x)}
        />
        <NumberField label="Max FPS" hint="Empty = native" min={1} max={240} value={v.maxFps} onChange={(x) => set("maxFps", x)} />
        <NumberField
          label="Bitrate (Mbps)"
          min={1}
          max={100}
          fallback={8}
          value={v.bitrateMbps}
          onChange={(x) => set("bitrateMbps", x ?? 8)}
        />
        <SelectField
          label="Video codec"
          value={v.codec}
          options={[["h264", "H.264"], ["h265", "H.265 / HEVC"], ["av1", "AV1"], ["vp8", "VP8"], ["vp9", "VP9"]]}
          onChange={(x) => set("codec", x)}
        />
      </Grid>
      <Grid>
        <Toggle
          label="Disable video"
          description="Audio-only mirroring; also useful for HID input sessions."
          checked={v.noVideo}
          onChange={(x) => set("noVideo", x)}
        />
        <Toggle
          label="Ignore encoder constraints"
          description="Allow unusual sizes / frame rates. Device encoders may refuse."
          checked={v.ignoreEncoderConstraints}
          onChange={(x) => set("ignoreEncoderConstraints", x)}
        />
      </Grid>
    </div>
  );
}

export function AudioTab({ preset, change }: TabProps) {
  const set = setter(preset, change, "audio");
  const a = preset.audio;
  const off = !a.enabled;
  return (
    <div className="space-y-4">
      <Toggle
        label="Forward audio"
        description="Capture device audio and play it on this PC. Requires Android 11+."
        checked={a.enabled}
        onChange={(x) => set("enabled", x)}
      />
      <Grid>
        <SelectField
          label="Audio codec"
          disabled={off}
          value={a.codec}
          options={[["opus", "Opus"], ["aac", "AAC"], ["flac", "FLAC"], ["raw", "Raw"]]}
          onChange={(x) => set("codec", x)}
        />
        <SelectField
          label="Audio source"
          disabled={off}
          value={a.source}
          options={[
            ["output", "Output (mixed)"],
            ["playback", "Playback"],
            ["mic", "Microphone"],
            ["mic-unprocessed", "Mic (unprocessed)"],
            ["mic-camcorder", "Mic (camcorder)"],
            ["mic-voice-recognition", "Mic (voice recognition)"],
            ["mic-voice-communication", "Mic (voice communication)"],
            ["voice-call", "Voice call"],
            ["voice-call-uplink", "Voice call uplink"],
            ["voice-call-downlink", "Voice call downlink"],
            ["voice-performance", "Voice performance"],
          ]}
          onChange={(x) => set("source", x)}
        />
      </Grid>
      <Toggle
        label="Mute playback on this PC"
        description="Capture audio without playing it locally, for example while recording."
        disabled={off}
        checked={a.noAudioPlayback}
        onChange={(x) => set("noAudioPlayback", x)}
      />
    </div>
  );
}

export function WindowTab({ preset, change }: TabProps) {
  const set = setter(preset, change, "window");
  const w = preset.window;
  const toggles: ReadonlyArray<[keyof Preset["window"] & string, string, string?]> = [
    ["stayAwake", "Stay awake", "Keep the device awake while mirroring."],
    ["turnScreenOff", "Turn screen off", "Mirror with the physical display off."],
    ["keepActive", "Keep active", "Prevent the virtual display from pausing."],
    ["alwaysOnTop", "Always on top"],
    ["borderless", "Borderless window"],
    ["noAspectRatioLock", "Unlock aspect ratio"],
    ["fullscreen", "Start fullscreen"],
    ["noWindow", "No window", "Headless; pair with recording."],
  ];
  return (
    <div className="space-y-4">
      <Grid>
        {toggles.map(([key, label, description]) => (
          <Toggle
            key={key}
            label={label}
            description={description}
            checked={Boolean(w[key])}
            onChange={(x) => set(key, x as never)}
          />
        ))}
      </Grid>
      <Grid>
        <Field label="Background color" hint="#RGB or #RRGGBB" htmlFor="preset-background">
          <div className="flex items-center gap-2">
            <input
              type="color"
              aria-label="Background color picker"
              value={pickerColor(w.backgroundColor)}
              onChange={(e) => set("backgroundColor", e.target.value)}
              className="h-10 w-12 shrink-0 cursor-pointer rounded-lg border border-border bg-surface-2"
            />
            <TextInput
              id="preset-background"
              className="font-mono text-xs"
              value={w.backgroundColor}
              onChange={(e) => set("backgroundColor", e.target.value)}
            />
          </div>
        </Field>
        <SelectField
          label="Render fit"
          value={w.renderFit}
          options={[["letterbox", "Letterbox"], ["stretched", "Stretched"], ["unscaled", "Unscaled"]]}
          onChange={(x) => set("renderFit", x)}
        />
      </Grid>
    </div>
  );
}

const inputModes = [["sdk", "SDK"], ["uhid", "UHID"], ["aoa", "AOA"], ["disabled", "Disabled"]] as const;

export function InputTab({ preset, change }: TabProps) {
  const set = setter(preset, change, "input");
  const i = preset.input;
  const toggles: ReadonlyArray<[keyof Preset["input"] & string, string, string?]> = [
    ["otg", "OTG mode", "Send input over USB AOA; scrcpy video/audio is disabled."],
    ["pureHid", "Pure HID", "Keyboard and mouse as a hardware HID. Forces OTG and no video."],
    ["noControl", "Read-only", "Mirror without sending input from scrcpy."],
    ["noClipboardAutosync", "Disable clipboard autosync"],
    ["preferText", "Prefer text input", "Inject text instead of key events when possible."],
    ["rawKeyEvents", "Raw key events", "Forward physical key codes; good for games and keyboard-heavy apps."],
  ];
  return (
    <div className="space-y-4">
      <div className="grid gap-4 md:grid-cols-3">
        <SelectField label="Keyboard" value={i.keyboard} options={inputModes} onChange={(x) => set("keyboard", x)} />
        <SelectField label="Mouse" value={i.mouse} options={inputModes} onChange={(x) => set("mouse", x)} />
        <SelectField
          label="Gamepad"
          value={i.gamepad}
          options={[["disabled", "Disabled"], ["uhid", "UHID"], ["aoa", "AOA"]]}
          onChange={(x) => set("gamepad", x)}
        />
      </div>
      <Grid>
        {toggles.map(([key, label, description]) => (
          <Toggle
            key={key}
            label={label}
            description={description}
            checked={Boolean(i[key])}
            onChange={(x) => set(key, x as never)}
          />
        ))}
      </Grid>
      <TextField
        label="Shortcut modifier"
        hint="Example: lctrl, lalt, lsuper (scrcpy --shortcut-mod syntax)."
        placeholder="lalt"
        trimmed
        value={i.shortcutMod}
        onChange={(x) => set("shortcutMod", x)}
      />
    </div>
  );
}

export function CameraTab({ preset, change, scanner }: TabProps & { scanner: ReactNode }) {
  const set = setter(preset, change, "camera");
  const c = preset.camera;
  return (
    <div className="space-y-4">
      <Note tone="sky">
        Camera streaming requires scrcpy 2.0+ and a USB connection on most devices. Use the scanner to list the cameras
        and supported sizes through the bundled scrcpy server.
      </Note>
      <Grid>
        <TextField label="Camera ID (optional)" placeholder="0" trimmed value={c.cameraId} onChange={(x) => set("cameraId", x)} />
        <SelectField
          label="Facing"
          value={c.facing}
          options={[["any", "Any"], ["back", "Back"], ["front", "Front"], ["external", "External"]]}
          onChange={(x) => set("facing", x)}
        />
        <TextField label="Camera size" placeholder="1920x1080" trimmed value={c.size} onChange={(x) => set("size", x)} />
        <NumberField label="Camera FPS" min={1} max={240} value={c.fps} onChange={(x) => set("fps", x)} />
        <NumberField
          label="Zoom"
          hint="1.0 = no zoom"
          min={0.1}
          max={20}
          step={0.1}
          whole={false}
          fallback={1}
          value={c.zoom}
          onChange={(x) => set("zoom", x ?? 1)}
        />
        <TextField label="Aspect ratio (optional)" placeholder="16:9" trimmed value={c.aspectRatio} onChange={(x) => set("aspectRatio", x)} />
      </Grid>
      <Grid>
        <Toggle
          label="High-speed capture"
          description="Requires a specific camera size. Disables audio and control."
          checked={c.highSpeed}
          onChange={(x) => set("highSpeed", x)}
        />
        <Toggle label="Enable torch" checked={c.torch} onChange={(x) => set("torch", x)} />
      </Grid>
      {scanner}
    </div>
  );
}

export function VirtualTab({ preset, change }: TabProps) {
  const set = setter(preset, change, "virtualDisplay");
  const d = preset.virtualDisplay;
  return (
    <div className="space-y-4">
      <div className="grid gap-4 md:grid-cols-3">
        <NumberField label="Width" placeholder="1920" min={100} value={d.width} onChange={(x) => set("width", x)} />
        <NumberField label="Height" placeholder="1080" min={100} value={d.height} onChange={(x) => set("height", x)} />
        <NumberField label="DPI" placeholder="420" min={72} max={640} value={d.dpi} onChange={(x) => set("dpi", x)} />
      </div>
      <TextField
        label="Start app (optional)"
        hint="Package name or +?query launched inside the new display."
        placeholder="com.android.settings"
        trimmed
        value={d.startApp}
        onChange={(x) => set("startApp", x)}
      />
      <Grid>
        <Toggle
          label="Destroy content on exit"
          description="Close apps running in the virtual display when scrcpy stops."
          checked={d.destroyContent}
          onChange={(x) => set("destroyContent", x)}
        />
        <Toggle
          label="Flex display (-x)"
          description="Let Android resize app windows to the new display. Keeps input active."
          checked={d.flexDisplay}
          onChange={(x) => set("flexDisplay", x)}
        />
        <Toggle
          label="Hide system decorations"
          description="Removes status and navigation bars in the virtual display."
          checked={d.noSystemDecorations}
          onChange={(x) => set("noSystemDecorations", x)}
        />
      </Grid>
    </div>
  );
}

export function RecordingTab({
  preset,
  change,
  scanSerial,
  onBrowse,
}: TabProps & { scanSerial: string; onBrowse: () => void }) {
  const set = setter(preset, change, "recording");
  const r = preset.recording;
  const off = !r.enabled;
  return (
    <div className="space-y-4">
      <Toggle
        label="Record scrcpy stream"
        description="Passes --record to scrcpy. Use the device toolbar for ADB screenrecord instead."
        checked={r.enabled}
        onChange={(x) => set("enabled", x)}
      />
      <Grid>
        <SelectField
          label="Container / format"
          disabled={off}
          value={r.format}
          options={[
            ["mp4", "MP4"],
            ["mkv", "MKV"],
            ["m4a", "M4A (audio)"],
            ["mka", "MKA (audio)"],
            ["opus", "Opus (audio)"],
            ["aac", "AAC (audio)"],
            ["flac", "FLAC (audio)"],
            ["wav", "WAV (audio)"],
          ]}
          onChange={(x) => set("format", x)}
        />
        <TextField
          label="Filename (optional)"
          hint="The format extension is appended automatically."
          placeholder={`Velmaro-${scanSerial.trim() ? scanSerial : "device"}`}
          trimmed
          disabled={off}
          value={r.filename}
          onChange={(x) => set("filename", x)}
        />
      </Grid>
      <TextField
        label="Output directory"
        hint="Defaults to the global recording folder in Settings."
        placeholder="Use Settings recording folder"
        trimmed
        disabled={off}
        value={r.directory}
        onChange={(x) => set("directory", x)}
        after={
          <Button icon={FolderOpen} disabled={off} onClick={onBrowse}>
            Browse
          </Button>
        }
      />
      <TextField
        label="Exact output path (optional)"
        hint="Overrides directory + filename. Applies only to scrcpy recording."
        trimmed
        disabled={off}
        value={r.path}
        onChange={(x) => set("path", x)}
      />
      {videoContainerWithoutVideo(preset) ? (
        <Note tone="amber">
          Video is disabled but the selected container is video-oriented. Choose an audio format or enable video.
        </Note>
      ) : null}
    </div>
  );
}

const joinLines = (args: string[]) => args.join("\n");

export function AdvancedTab({ preset, change, preview }: TabProps & { preview: ReactNode }) {
  const draft = useDraftText(preset.extraArgs, parseExtraArgs, joinLines);
  return (
    <div className="space-y-4">
      <Field
        label="Extra scrcpy arguments"
        hint="One argument per line. They are appended verbatim after the generated flags. Use sparingly."
        htmlFor="preset-extra-args"
      >
        <TextArea
          id="preset-extra-args"
          className="min-h-32 font-mono text-xs"
          placeholder={"--no-bluetooth\n--print-fps"}
          value={draft.text}
          onChange={(e) => change({ ...preset, extraArgs: draft.typed(e.target.value) })}
        />
      </Field>
      {preview}
    </div>
  );
}
