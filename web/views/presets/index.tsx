import {
  AppWindow,
  Camera,
  Cog,
  Copy,
  Aperture,
  Keyboard,
  Layers,
  Monitor,
  PanelsTopLeft,
  Plus,
  Save,
  ScanLine,
  RefreshCw,
  Speaker,
  Star,
  Trash2,
  Video,
  WandSparkles,
} from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { commands, isDesktopShell } from "../../app/commands";
import { newPreset } from "../../app/defaults";
import { errorText, pluralize } from "../../app/helpers";
import {
  Badge,
  Button,
  Card,
  Checkbox,
  CollapsibleSection,
  EmptyState,
  IconButton,
  SegmentedControl,
  TextInput,
  Field,
  cn,
  type SegmentItem,
} from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { CameraScanResult, CameraSizeScanResult, Preset } from "../../app/types";
import {
  createPreviewScheduler,
  defaultScanSerial,
  footerSource,
  modeLines,
  openPreset,
  resolveSelection,
  rowSubtitle,
  selectionAfterDelete,
  updatedText,
  withGroupField,
} from "./logic";
import { CommandPreview, previewFailure, type PreviewState } from "./preview";
import { AdvancedTab, AudioTab, CameraTab, GeneralTab, InputTab, RecordingTab, VideoTab, VirtualTab, WindowTab } from "./tabs";

type TabId = "general" | "video" | "audio" | "window" | "input" | "camera" | "virtual" | "recording" | "advanced";

const tabs: ReadonlyArray<SegmentItem<TabId>> = [
  { id: "general", label: "General", icon: Cog },
  { id: "video", label: "Video", icon: Monitor },
  { id: "audio", label: "Audio", icon: Speaker },
  { id: "window", label: "Window", icon: AppWindow },
  { id: "input", label: "Input", icon: Keyboard },
  { id: "camera", label: "Camera", icon: Aperture },
  { id: "virtual", label: "Virtual display", icon: PanelsTopLeft },
  { id: "recording", label: "Recording", icon: Video },
  { id: "advanced", label: "Advanced", icon: WandSparkles },
];

function rowIcon(mode: Preset["mode"]) {
  if (mode === "camera") return Camera;
  if (mode === "virtual") return Layers;
  return Monitor;
}

export default function PresetsView() {
  const presets = useAppStore((s) => s.config.presets);
  const activePresetId = useAppStore((s) => s.config.activePresetId);
  const devices = useAppStore((s) => s.devices);
  const activeSerial = useAppStore((s) => s.activeSerial);

  const [selectedId, setSelectedId] = useState<string | null>(() => activePresetId ?? presets[0]?.id ?? null);
  const [working, setWorking] = useState<Preset>(() => presets[0] ?? newPreset());
  const [dirty, setDirty] = useState(false);
  const [tab, setTab] = useState<TabId>("general");
  const [preview, setPreview] = useState<PreviewState>(null);
  const [saving, setSaving] = useState(false);
  const [scanSerial, setScanSerial] = useState(() => defaultScanSerial(activeSerial, devices));
  const [cameraScan, setCameraScan] = useState<CameraScanResult | null>(null);
  const [sizeScan, setSizeScan] = useState<CameraSizeScanResult | null>(null);
  const [scanBusy, setScanBusy] = useState<"cameras" | "sizes" | null>(null);

  // The stored list read at the moment the selection changes, without making the list a trigger.
  const presetsRef = useRef(presets);
  presetsRef.current = presets;

  // A new selection loads its stored preset; a configuration change alone does not.
  useEffect(() => {
    const open = openPreset(presetsRef.current, selectedId);
    if (!open) return;
    setWorking(open);
    if (open.id !== selectedId) setSelectedId(open.id);
    setDirty(false);
    setCameraScan(null);
    setSizeScan(null);
  }, [selectedId]);

  useEffect(() => {
    const next = resolveSelection(selectedId, presets, activePresetId);
    if (next !== selectedId) setSelectedId(next);
  }, [presets, activePresetId, selectedId]);

  useEffect(() => {
    setScanSerial(defaultScanSerial(activeSerial, devices));
  }, [activeSerial, devices]);

  const scheduler = useMemo(
    () =>
      createPreviewScheduler(
        ({ serial, preset }: { serial: string | null; preset: Preset }) => commands.previewPreset(serial, preset),
        (answer) => setPreview({ preview: answer }),
        (reason) => setPreview(previewFailure(reason)),
      ),
    [],
  );
  useEffect(() => () => scheduler.dispose(), [scheduler]);
  useEffect(() => {
    if (!isDesktopShell()) return;
    scheduler.request({ serial: activeSerial, preset: working });
  }, [scheduler, working, activeSerial]);

  if (presets.length === 0) {
    return (
      <EmptyState
        icon={Layers}
        title="No presets found."
        className="mx-auto mt-6 max-w-xl"
        action={
          <Button variant="primary" icon={Plus} onClick={() => void create()}>
            Create preset
          </Button>
        }
      />
    );
  }

  const stored = openPreset(presets, selectedId);
  const isActive = working.id === activePresetId;

  function change(next: Preset) {
    setWorking(next);
    setDirty(true);
  }

  async function save() {
    if (!working.name.trim()) {
      toast.error("Give the preset a name");
      return;
    }
    setSaving(true);
    const ok = await appStore.savePreset(working);
    setSaving(false);
    if (ok) setDirty(false);
  }

  async function create() {
    const preset = newPreset({ name: `Custom preset ${presets.length + 1}` });
    if (await appStore.savePreset(preset)) {
      setSelectedId(preset.id);
      setTab("general");
    }
  }

  async function duplicate() {
    if (!stored) return;
    const copy = await appStore.duplicatePreset(stored.id);
    if (copy) {
      setSelectedId(copy.id);
      setTab("general");
    }
  }

  async function remove() {
    if (presets.length <= 1 || !stored) {
      toast.error("Keep at least one preset");
      return;
    }
    if (!window.confirm(`Delete preset "${stored.name}"?`)) return;
    const before = presets;
    await appStore.deletePreset(stored.id);
    setSelectedId(selectionAfterDelete(before, stored.id));
  }

  function makeActive() {
    void appStore.setActivePreset(working.id);
  }

  async function launch() {
    if (!activeSerial) return;
    const serial = activeSerial;
    if (await appStore.savePreset(working)) await appStore.startSession(serial, working.id);
  }

  async function scan(kind: "cameras" | "sizes") {
    const serial = scanSerial.trim();
    if (!serial) {
      toast.error("Select a device serial first");
      return;
    }
    setScanBusy(kind);
    try {
      if (kind === "cameras") {
        const result = await commands.scanCameras(serial);
        setCameraScan(result);
        if (result.cameras.length === 0) toast.warning("No cameras parsed from scrcpy output");
        else toast.success(`Found ${pluralize(result.cameras.length, "camera")}`);
      } else {
        const result = await commands.scanCameraSizes(serial, working.camera.cameraId);
        setSizeScan(result);
        if (result.sizes.length === 0) toast.warning("No camera sizes parsed");
        else toast.success(`Found ${pluralize(result.sizes.length, "camera size")}`);
      }
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setScanBusy(null);
    }
  }

  async function browseRecordingFolder() {
    try {
      const path = await commands.openFileDialog({ directory: true, multiple: false });
      if (typeof path === "string") change(withGroupField(working, "recording", "directory", path));
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  const previewBox = <CommandPreview state={preview} />;

  const scanner = (
    <CollapsibleSection
      title="Scan this device"
      description={`List cameras and sizes on ${scanSerial || "device"}.`}
      right={
        <span onClick={(e) => e.stopPropagation()}>
          <Button size="sm" icon={ScanLine} loading={scanBusy === "cameras"} onClick={() => void scan("cameras")}>
            Cameras
          </Button>
        </span>
      }
    >
      <div className="space-y-3">
        <Field
          label="Device serial"
          hint="Use a connected serial; camera scanning starts a temporary scrcpy server."
          htmlFor="preset-scan-serial"
        >
          <div className="flex items-center gap-2">
            <TextInput
              id="preset-scan-serial"
              className="min-w-0 flex-1"
              value={scanSerial}
              placeholder="ABC123 or 192.168.1.42:5555"
              onChange={(e) => setScanSerial(e.target.value)}
            />
            <Button icon={RefreshCw} loading={scanBusy === "sizes"} onClick={() => void scan("sizes")}>
              Sizes
            </Button>
          </div>
        </Field>
        {cameraScan ? (
          <ScanResult
            chips={cameraScan.cameras.map((camera, i) => ({
              key: `${camera.id ?? ""}-${i}`,
              label: camera.label,
              pick: () =>
                change({
                  ...working,
                  camera: { ...working.camera, cameraId: camera.id, facing: camera.facing ?? working.camera.facing },
                }),
            }))}
            raw={cameraScan.raw}
          />
        ) : null}
        {sizeScan ? (
          <ScanResult
            chips={sizeScan.sizes.map((size, i) => ({
              key: `${size.label}-${i}`,
              label: size.label,
              pick: () => change(withGroupField(working, "camera", "size", size.label)),
            }))}
            raw={sizeScan.raw}
          />
        ) : null}
      </div>
    </CollapsibleSection>
  );

  const tabProps = { preset: working, change };
  let content;
  switch (tab) {
    case "general":
      content = <GeneralTab {...tabProps} activeSerial={activeSerial} onLaunch={() => void launch()} onMakeActive={makeActive} />;
      break;
    case "video":
      content = <VideoTab {...tabProps} />;
      break;
    case "audio":
      content = <AudioTab {...tabProps} />;
      break;
    case "window":
      content = <WindowTab {...tabProps} />;
      break;
    case "input":
      content = <InputTab {...tabProps} />;
      break;
    case "camera":
      content = <CameraTab {...tabProps} scanner={scanner} />;
      break;
    case "virtual":
      content = <VirtualTab {...tabProps} />;
      break;
    case "recording":
      content = <RecordingTab {...tabProps} scanSerial={scanSerial} onBrowse={() => void browseRecordingFolder()} />;
      break;
    case "advanced":
      content = <AdvancedTab {...tabProps} preview={previewBox} />;
      break;
  }

  return (
    <div data-testid="presets-view" className="grid gap-4 min-[1280px]:grid-cols-[300px_minmax(0,1fr)]">
      <div className="space-y-3">
        <Card className="p-3">
          <div className="mb-3 flex items-center justify-between gap-2 px-1">
            <div>
              <h2 className="text-sm font-semibold text-text">Presets</h2>
              <p className="text-[11px] text-muted">{pluralize(presets.length, "preset")}</p>
            </div>
            <Button size="sm" icon={Plus} onClick={() => void create()}>
              New
            </Button>
          </div>
          <div className="max-h-[70vh] space-y-1 overflow-y-auto" data-testid="preset-list">
            {presets.map((p) => {
              const open = p.id === working.id;
              const Icon = rowIcon(p.mode);
              return (
                <button
                  key={p.id}
                  type="button"
                  data-preset-id={p.id}
                  aria-current={open ? "true" : undefined}
                  onClick={() => setSelectedId(p.id)}
                  className={cn(
                    "flex w-full items-center gap-3 rounded-xl px-2.5 py-2 text-left transition",
                    open ? "bg-accent-soft" : "hover:bg-surface-2",
                  )}
                >
                  <span
                    className={cn(
                      "flex h-8 w-8 shrink-0 items-center justify-center rounded-lg",
                      open ? "bg-accent/20 text-accent-text" : "bg-surface-2 text-muted",
                    )}
                  >
                    <Icon size={16} aria-hidden />
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="flex items-center gap-1.5">
                      <span className="truncate text-sm font-medium text-text">{p.name}</span>
                      {p.id === activePresetId ? (
                        <Star size={12} aria-label="Active preset" className="shrink-0 fill-accent text-accent-text" />
                      ) : null}
                    </span>
                    <span className="block truncate text-[11px] text-muted">{rowSubtitle(p)}</span>
                  </span>
                  {open && dirty ? <span aria-hidden className="h-2 w-2 shrink-0 rounded-full bg-amber-400" /> : null}
                </button>
              );
            })}
          </div>
        </Card>
        <p className="px-1 text-[11px] leading-relaxed text-muted">
          The active preset is used for Mirror buttons and batch starts. Presets are portable: extra args and all capture
          settings live inside them.
        </p>
      </div>

      <Card className="min-w-0 overflow-hidden" data-testid="preset-editor">
        <div
          className="flex flex-wrap items-start justify-between gap-3 border-b border-border px-4 py-3"
          style={{ background: "linear-gradient(135deg, var(--color-accent-soft), transparent 70%)" }}
        >
          <div className="min-w-0">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="truncate text-base font-semibold text-text" data-testid="preset-title">
                {working.name}
              </h2>
              {isActive ? (
                <Badge tone="accent">
                  <Star size={11} aria-hidden className="fill-current" />
                  Active
                </Badge>
              ) : null}
              {dirty ? (
                <Badge tone="warning">Unsaved</Badge>
              ) : null}
            </div>
            <p className="mt-0.5 text-xs text-muted">{modeLines[working.mode]}</p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            {!isActive ? (
              <Button size="sm" icon={Star} onClick={makeActive}>
                Set active
              </Button>
            ) : null}
            <Button size="sm" icon={Copy} onClick={() => void duplicate()}>
              Duplicate
            </Button>
            <IconButton label="Delete preset" icon={Trash2} onClick={() => void remove()} />
            <Button size="sm" variant="primary" icon={Save} loading={saving} onClick={() => void save()}>
              Save
            </Button>
          </div>
        </div>
        <div className="space-y-4 p-4">
          <SegmentedControl items={tabs} active={tab} onChange={setTab} />
          <div data-testid="preset-tab" data-tab={tab}>
            {content}
          </div>
        </div>
        <div className="flex flex-wrap items-center justify-between gap-3 border-t border-border px-4 py-3 text-xs text-muted">
          <div className="flex min-w-0 flex-wrap items-center gap-2">
            <Camera size={14} aria-hidden />
            <span>{footerSource(working)}</span>
            <span aria-hidden>|</span>
            <span>Updated {updatedText(working.updatedAt)}</span>
          </div>
          <div className="flex items-center gap-3">
            <Checkbox
              label="Active preset"
              checked={isActive}
              onChange={(checked) => {
                if (checked) makeActive();
              }}
            />
            <Button size="sm" variant="primary" loading={saving} onClick={() => void save()}>
              {dirty ? "Save changes" : "Saved"}
            </Button>
          </div>
        </div>
        {tab !== "advanced" ? <div className="px-4 pb-4">{previewBox}</div> : null}
      </Card>
    </div>
  );
}

function ScanResult({ chips, raw }: { chips: Array<{ key: string; label: string; pick: () => void }>; raw: string }) {
  return (
    <div className="space-y-2">
      {chips.length > 0 ? (
        <div className="flex flex-wrap gap-1.5">
          {chips.map((chip) => (
            <Button key={chip.key} size="sm" variant="outline" className="h-7" onClick={chip.pick}>
              {chip.label}
            </Button>
          ))}
        </div>
      ) : null}
      <pre className="max-h-32 overflow-auto rounded-lg border border-border bg-black/25 p-2 font-mono text-[11px] whitespace-pre-wrap text-muted">
        {raw.trim() || "No output"}
      </pre>
    </div>
  );
}
