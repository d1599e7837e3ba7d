import { FolderOpen, Keyboard, Layers, MonitorSmartphone, Play, RefreshCw, Send, Square, Terminal, Upload, Users, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { commands } from "../../app/commands";
import { androidKeyGroups, androidKeys, clampUnit, errorText, fileBaseName, hardwareSerialText, isReady, pluralize } from "../../app/helpers";
import {
  Badge,
  BatchResultList,
  Button,
  Card,
  Checkbox,
  EmptyState,
  Field,
  NumberInput,
  SectionHeader,
  SegmentedControl,
  Select,
  TextInput,
  Toggle,
  cn,
  type SegmentItem,
} from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { BatchResult, CoordinateMode, Device, InputAction } from "../../app/types";
import {
  allReadySelected,
  batchOutcome,
  durationValue,
  masterToSave,
  pushToEach,
  readyScope,
  savedGroupNote,
  swipeValue,
  tapValue,
} from "./logic";

type ToolTab = "key" | "shell" | "files" | "relay";
const toolTabs: ReadonlyArray<SegmentItem<ToolTab>> = [
  { id: "key", label: "Key events", icon: Keyboard },
  { id: "shell", label: "Shell", icon: Terminal },
  { id: "files", label: "APK & files", icon: Upload },
  { id: "relay", label: "Touch relay", icon: Send },
];

const deviceName = (d: Device) => d.alias || d.model || d.serial;

function firstPath(picked: string | string[] | null): string | null {
  return (Array.isArray(picked) ? picked[0] : picked) ?? null;
}

export default function BatchView() {
  const devices = useAppStore((s) => s.devices);
  const selected = useAppStore((s) => s.selected);
  const sessions = useAppStore((s) => s.sessions);
  const presets = useAppStore((s) => s.config.presets);
  const group = useAppStore((s) => s.config.group);
  const initial = useRef(appStore.getState().config);

  const [presetId, setPresetId] = useState(
    () => initial.current.activePresetId ?? initial.current.presets[0]?.id ?? "",
  );
  const [tool, setTool] = useState<ToolTab>("key");
  const [shell, setShell] = useState("getprop ro.product.model");
  const [results, setResults] = useState<BatchResult[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [master, setMaster] = useState(() => initial.current.group?.master ?? "");
  const [syncInput, setSyncInput] = useState(() => initial.current.group?.syncInput ?? false);
  const [mode, setMode] = useState<CoordinateMode>("normalized");
  // Number fields keep the text typed (so "0." can become "0.25"); it is converted when it leaves the field.
  const [tapX, setTapX] = useState(0.5);
  const [tapY, setTapY] = useState(0.5);
  const [swipe, setSwipe] = useState({ x1: 0.5, y1: 0.8, x2: 0.5, y2: 0.2, durationMs: 250 });
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );

  const ready = devices.filter(isReady);
  const explicit = selected.length > 0;
  const scope = readyScope(selected, devices);
  const allSelected = allReadySelected(selected, devices);
  const none = scope.length === 0;

  useEffect(() => {
    if (master && !ready.some((d) => d.serial === master)) setMaster("");
  }, [ready, master]);

  /** The frame every tool shares: one busy tag, the reply as the results, a toast that counts failures. */
  async function runTool(
    tag: string,
    send: () => Promise<BatchResult[] | null>,
    success: (n: string) => string,
    warning: (k: number) => string,
  ) {
    if (none) return;
    setBusy(tag);
    try {
      const reply = await send();
      if (!reply) return;
      if (shown.current) setResults(reply);
      const outcome = batchOutcome(reply, success, warning);
      if (outcome.kind === "success") toast.success(outcome.message);
      else toast.warning(outcome.message);
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      if (shown.current) setBusy((b) => (b === tag ? null : b));
    }
  }

  const sendKey = (label: string, code: number) =>
    runTool(`key-${code}`, () => commands.batchKeyevent(scope, code), (n) => `${label} sent to ${n}`, (k) => `${k} device(s) failed`);

  function runShell() {
    const command = shell.trim();
    if (none) return;
    if (!command) {
      toast.error("Enter a shell command");
      return;
    }
    return runTool(
      "shell",
      () => commands.batchShell(scope, command),
      (n) => `Shell command completed on ${n}`,
      (k) => `${k} device(s) returned an error`,
    );
  }

  async function pick(filters?: Array<{ name: string; extensions: string[] }>): Promise<string | null> {
    return firstPath(await commands.openFileDialog({ multiple: false, directory: false, ...(filters ? { filters } : {}) }));
  }

  const install = () =>
    runTool(
      "install",
      async () => {
        const path = await pick([{ name: "Android package", extensions: ["apk"] }]);
        return path ? commands.batchInstallApk(scope, path) : null;
      },
      (n) => `Installed on ${n}`,
      (k) => `Install failed on ${k} device(s)`,
    );

  function push() {
    let file = "";
    return runTool(
      "push",
      async () => {
        const path = await pick();
        if (!path) return null;
        file = fileBaseName(path);
        return pushToEach(scope, (serial) => commands.pushFile(serial, path), errorText);
      },
      (n) => `Pushed ${file} to ${n}`,
      (k) => `Push failed on ${k} device(s)`,
    );
  }

  const relay = (action: InputAction, label: string) =>
    runTool(
      "relay",
      () => commands.relayInput({ serials: scope, action, coordinateMode: mode }),
      (n) => `${label} relayed to ${n}`,
      (k) => `${k} device(s) failed`,
    );

  function start() {
    if (none) {
      toast.error("Select at least one ready device");
      return;
    }
    void appStore.startBatch(scope, presetId);
  }

  const tapStep = mode === "normalized" ? 0.01 : 1;
  // A tap value typed in pixels stays as typed; shown and sent in normalized mode it is brought into 0..1.
  const tapShown = (value: number) => (mode === "normalized" ? clampUnit(value) : value);
  const tap = { x: tapShown(tapX), y: tapShown(tapY) };
  const swipeAction = { ...swipe };
  const numberInput = (
    value: number,
    onChange: (value: number) => void,
    parse: (text: string) => number,
    step: number,
    label: string,
    extra = {},
  ) => (
    <NumberInput aria-label={label} step={step} value={value} parse={parse} onChange={(v) => onChange(v ?? 0)} {...extra} />
  );
  const swipeField = (field: keyof typeof swipe, label: string) =>
    numberInput(
      swipe[field],
      (v) => setSwipe((s) => ({ ...s, [field]: v })),
      field === "durationMs" ? durationValue : swipeValue,
      field === "durationMs" ? 1 : 0.01,
      label,
      field === "durationMs" ? { min: 10, max: 10000 } : {},
    );
  const tapParse = (v: string) => tapValue(v, mode);

  const header = (
    <SectionHeader
      title="Batch & group"
      description={`Fan-out mirroring, input, installs and shell commands across ${pluralize(ready.length, "ready device")}.`}
      action={
        <div className="flex flex-wrap gap-1.5">
          <Button
            size="sm"
            icon={Users}
            disabled={ready.length === 0}
            onClick={() => (allSelected ? appStore.clearSelection() : appStore.selectAllReady())}
          >
            {allSelected ? "Clear selection" : "Select all"}
          </Button>
          <Button size="sm" icon={RefreshCw} onClick={() => void appStore.refreshDevices()}>
            Refresh
          </Button>
          {sessions.length > 0 ? (
            <Button size="sm" variant="danger" icon={Square} onClick={() => void appStore.stopAllSessions()}>
              Stop all
            </Button>
          ) : null}
        </div>
      }
    />
  );

  if (ready.length === 0)
    return (
      <div data-testid="batch-view" className="mx-auto max-w-6xl space-y-4">
        {header}
        <EmptyState
          icon={MonitorSmartphone}
          title="No ready devices"
          description="Batch tasks need at least one authorized device. Connect via USB or use Wireless setup on the Devices page."
        />
      </div>
    );

  const okCount = results.filter((r) => r.success).length;

  return (
    <div data-testid="batch-view" className="mx-auto max-w-6xl space-y-4">
      {header}
      <div className="grid gap-4 xl:grid-cols-[minmax(0,1fr)_360px]">
        <Card className="p-4">
          <SectionHeader
            title="Targets"
            description={
              explicit
                ? `${pluralize(selected.length, "device")} selected explicitly`
                : "Nothing selected — batch actions broadcast to every ready device."
            }
            action={
              <Badge tone={explicit ? "accent" : "neutral"} className="whitespace-nowrap">
                {pluralize(scope.length, "device")} in scope
              </Badge>
            }
          />
          <div className="mt-3 grid gap-2 sm:grid-cols-2">
            {ready.map((d) => {
              const ticked = selected.includes(d.serial);
              return (
                <div
                  key={d.serial}
                  data-testid="batch-target"
                  data-serial={d.serial}
                  onClick={() => appStore.toggleSelect(d.serial)}
                  className={cn(
                    "flex cursor-pointer items-center gap-2.5 rounded-xl border border-border px-3 py-2",
                    ticked && "bg-accent-soft",
                  )}
                >
                  <span onClick={(e) => e.stopPropagation()}>
                    <Checkbox checked={ticked} onChange={() => appStore.toggleSelect(d.serial)} />
                  </span>
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-xs font-semibold text-text">{deviceName(d)}</p>
                    <p className="truncate font-mono text-[10px] text-muted">
                      Serial {hardwareSerialText(d)} · {d.serial}
                    </p>
                  </div>
                  <Badge tone="success">{d.state}</Badge>
                </div>
              );
            })}
          </div>
          <div className="mt-4 flex flex-wrap items-end gap-2">
            <Field label="Preset" className="min-w-48 flex-1">
              <Select value={presetId} onChange={(e) => setPresetId(e.target.value)}>
                {presets.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name} · {p.mode}
                  </option>
                ))}
              </Select>
            </Field>
            <Button variant="primary" icon={Play} onClick={start}>
              Start {pluralize(scope.length, "session")}
            </Button>
            <Button icon={Square} onClick={() => void appStore.stopSerials(scope)}>
              Stop scoped
            </Button>
            {explicit ? (
              <Button variant="ghost" icon={X} onClick={() => appStore.clearSelection()}>
                Clear
              </Button>
            ) : null}
          </div>
        </Card>
        <Card className="space-y-3 p-4">
          <SectionHeader title="Group" description="Persist a master device and relay preference for the workspace." />
          <Field label="Master device" hint="Used as the reference when coordinate translation is needed.">
            <Select value={master} onChange={(e) => setMaster(e.target.value)}>
              <option value="">None</option>
              {ready.map((d) => (
                <option key={d.serial} value={d.serial}>
                  {deviceName(d)} · Serial {hardwareSerialText(d)} ({d.serial})
                </option>
              ))}
            </Select>
          </Field>
          <Toggle
            checked={syncInput}
            onChange={setSyncInput}
            label="Sync input across group"
            description="Marks the group as an input-sync target for keymaps and relaying."
          />
          <Button size="sm" onClick={() => void appStore.setGroup(scope, masterToSave(master, scope), syncInput)}>
            Save group
          </Button>
          <p data-testid="saved-group" className="text-[11px] text-muted">
            {savedGroupNote(group)}
          </p>
        </Card>
      </div>
      <Card className="space-y-3 p-4">
        <SectionHeader
          title="Batch tools"
          description={`Runs against ${pluralize(scope.length, "device")} ${explicit ? "selected" : "ready"}.`}
          action={
            <Button size="sm" variant="ghost" disabled={results.length === 0} onClick={() => setResults([])}>
              Clear results
            </Button>
          }
        />
        <SegmentedControl items={toolTabs} active={tool} onChange={setTool} />
        {tool === "key" ? (
          <div className="space-y-3">
            {androidKeyGroups.map((g) => (
              <div key={g}>
                <p className="mb-1.5 text-[10px] font-semibold tracking-wider text-muted uppercase">{g}</p>
                <div className="flex flex-wrap gap-1.5">
                  {androidKeys
                    .filter((k) => k.group === g)
                    .map((k) => (
                      <Button
                        key={k.code}
                        size="sm"
                        disabled={none}
                        loading={busy === `key-${k.code}`}
                        onClick={() => void sendKey(k.label, k.code)}
                      >
                        {k.label}
                      </Button>
                    ))}
                </div>
              </div>
            ))}
          </div>
        ) : null}
        {tool === "shell" ? (
          <Field label="ADB shell command" hint="Runs on every device in scope; output is shown per device.">
            <div className="flex gap-2">
              <TextInput
                className="font-mono text-xs"
                value={shell}
                onChange={(e) => setShell(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && busy !== "shell") void runShell();
                }}
              />
              <Button variant="primary" icon={Terminal} disabled={none} loading={busy === "shell"} onClick={() => void runShell()}>
                Run
              </Button>
            </div>
          </Field>
        ) : null}
        {tool === "files" ? (
          <div className="grid gap-3 sm:grid-cols-2">
            <div className="rounded-xl border border-border p-3">
              <p className="text-xs font-semibold text-text">Install an APK</p>
              <p className="mt-1 text-[11px] text-muted">
                Runs <span className="font-mono text-text">adb install -r -d</span> on every device in scope.
              </p>
              <Button size="sm" className="mt-2" icon={FolderOpen} disabled={none} loading={busy === "install"} onClick={() => void install()}>
                Choose APK
              </Button>
            </div>
            <div className="rounded-xl border border-border p-3">
              <p className="text-xs font-semibold text-text">Push a file</p>
              <p className="mt-1 text-[11px] text-muted">
                Copies to <span className="font-mono text-text">/sdcard/Download</span> and triggers a media scan.
              </p>
              <Button size="sm" className="mt-2" icon={Upload} disabled={none} loading={busy === "push"} onClick={() => void push()}>
                Choose file
              </Button>
            </div>
          </div>
        ) : null}
        {tool === "relay" ? (
          <div className="space-y-3">
            <Field label="Coordinates">
              <Select value={mode} onChange={(e) => setMode(e.target.value as CoordinateMode)}>
                <option value="normalized">Normalized (0–1)</option>
                <option value="absolute">Absolute pixels</option>
              </Select>
            </Field>
            <div className="grid grid-cols-2 gap-2 sm:grid-cols-[1fr_1fr_auto] sm:items-end">
              <Field label="Tap X">{numberInput(tap.x, setTapX, tapParse, tapStep, "Tap X")}</Field>
              <Field label="Tap Y">{numberInput(tap.y, setTapY, tapParse, tapStep, "Tap Y")}</Field>
              <Button
                variant="primary"
                icon={Send}
                disabled={none}
                loading={busy === "relay"}
                onClick={() => void relay({ type: "tap", ...tap }, `Tap ${tap.x},${tap.y}`)}
              >
                Relay tap
              </Button>
            </div>
            <div className="grid grid-cols-2 gap-2 sm:grid-cols-5 sm:items-end">
              <Field label="Swipe from X / Y" className="col-span-2">
                <div className="flex gap-2">
                  {swipeField("x1", "Swipe from X")}
                  {swipeField("y1", "Swipe from Y")}
                </div>
              </Field>
              <Field label="To X / Y" className="col-span-2">
                <div className="flex gap-2">
                  {swipeField("x2", "To X")}
                  {swipeField("y2", "To Y")}
                </div>
              </Field>
              <Field label="Duration">
                {swipeField("durationMs", "Duration")}
              </Field>
            </div>
            <Button
              icon={Layers}
              disabled={none}
              loading={busy === "relay"}
              onClick={() => void relay({ type: "swipe", ...swipeAction }, "Swipe")}
            >
              Relay swipe
            </Button>
            <p className="text-[11px] text-muted">
              Touch relay uses adb <span className="font-mono text-text">input tap / input swipe</span>. Use normalized
              coordinates to reuse the same action across different resolutions.
            </p>
          </div>
        ) : null}
      </Card>
      <Card className="space-y-3 p-4">
        <SectionHeader
          title="Results"
          description={results.length > 0 ? pluralize(results.length, "device result") : "Batch results appear here."}
          action={
            results.length > 0 ? (
              <Badge tone={okCount === results.length ? "success" : "warning"}>
                {okCount}/{results.length} ok
              </Badge>
            ) : null
          }
        />
        {results.length === 0 ? (
          <p className="text-xs text-muted">Run a batch action to see per-device output.</p>
        ) : (
          <BatchResultList results={results} devices={devices} />
        )}
      </Card>
    </div>
  );
}
