import {
  Camera,
  ClipboardCopy,
  ClipboardPaste,
  Copy,
  Circle,
  Download,
  FolderOpen,
  Link,
  Package,
  Pencil,
  Play,
  RefreshCw,
  Send,
  Smartphone,
  Square,
  Terminal,
  Unplug,
  Upload,
  Wifi,
  X,
} from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { commands } from "../../app/commands";
import {
  androidKeys,
  copyText,
  deviceDisplayName,
  errorText,
  fileBaseName,
  formatDuration,
  hardwareSerialText,
  isReady,
  stateLabel,
  stateTone,
} from "../../app/helpers";
import { useI18n } from "../../app/i18n";
import { Badge, Button, Card, IconButton, SegmentedControl, Select, TextArea, TextInput, cn, type SegmentItem } from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { Device, SessionInfo } from "../../app/types";
import {
  activePreset,
  allKeyGroups,
  defaultKeyGroups,
  firstText,
  isRemoteFolder,
  keyOutput,
  remoteName,
  sizeText,
  toggleAllKeyGroups,
  toggleKeyGroup,
  type KeyGroup,
} from "./logic";
import { SessionBehaviorCard } from "./parts";

const keyChipLabels: Record<KeyGroup, string> = { Navigation: "Nav", System: "System", Media: "Media", Input: "Input" };
const REMOTE_DEFAULT = "/sdcard/Download/";
const remoteSuggestions = ["/sdcard/Download/", "/sdcard/DCIM/Camera/", "/sdcard/Pictures/", "/sdcard/Movies/", "/sdcard/Documents/"];
const apkFilter = [{ name: "Android package", extensions: ["apk"] }];

type CompactSection = "behavior" | "keys" | "shell" | "wireless";

function firstPath(picked: string | string[] | null): string | null {
  return (Array.isArray(picked) ? picked[0] : picked) ?? null;
}

function Overlay({
  title,
  line,
  onClose,
  children,
  footer,
}: {
  title: string;
  line: ReactNode;
  onClose: () => void;
  children: ReactNode;
  footer: ReactNode;
}) {
  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <div className="absolute inset-0 bg-black/60" aria-hidden onClick={onClose} />
      <div role="dialog" aria-modal="true" className="relative w-full max-w-md rounded-2xl border border-border bg-surface shadow-2xl">
        <div className="flex items-start justify-between gap-3 border-b border-border px-4 py-3">
          <div className="min-w-0">
            <h3 className="text-sm font-semibold text-text">{title}</h3>
            <p className="mt-0.5 truncate font-mono text-[11px] text-muted">{line}</p>
          </div>
          <IconButton label="Close" icon={X} onClick={onClose} />
        </div>
        <div className="space-y-3 px-4 py-3">{children}</div>
        <div className="flex justify-end gap-2 border-t border-border px-4 py-3">{footer}</div>
      </div>
    </div>,
    document.body,
  );
}

export function DeviceDetailPanel({
  device,
  session,
  onOpenWireless,
  compact = false,
  showSerialsAndIps = true,
}: {
  device: Device | null;
  session: SessionInfo | null;
  onOpenWireless: () => void;
  compact?: boolean;
  showSerialsAndIps?: boolean;
}) {
  const { t } = useI18n();
  const presets = useAppStore((s) => s.config.presets);
  const activePresetId = useAppStore((s) => s.config.activePresetId);
  const previewInWindow = useAppStore((s) => s.config.openCapturePreviewInWindow === true);
  const recording = useAppStore((s) => (device ? s.recordings[device.serial] : undefined));
  const preset = activePreset({ presets, activePresetId });

  const [aliasText, setAliasText] = useState(device?.alias ?? "");
  const [aliasOpen, setAliasOpen] = useState(false);
  const [output, setOutput] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [shell, setShell] = useState("dumpsys battery | grep level");
  const [clipboardOpen, setClipboardOpen] = useState(false);
  const [clipboardText, setClipboardText] = useState("");
  const [fileBusy, setFileBusy] = useState(false);
  const [downloadOpen, setDownloadOpen] = useState(false);
  const [downloadBusy, setDownloadBusy] = useState(false);
  const [remotePath, setRemotePath] = useState(REMOTE_DEFAULT);
  const [localPath, setLocalPath] = useState("");
  const [keyGroups, setKeyGroups] = useState<KeyGroup[]>([...defaultKeyGroups]);
  const [section, setSection] = useState<CompactSection>("behavior");

  const serial = device?.serial ?? null;
  const alias = device?.alias ?? null;
  useEffect(() => {
    setAliasText(alias ?? "");
    setAliasOpen(false);
    setOutput(null);
  }, [serial, alias]);

  const sectionItems: ReadonlyArray<SegmentItem<CompactSection>> = [
    { id: "behavior", label: t("sessionBehavior") },
    { id: "keys", label: t("keyEvents") },
    { id: "shell", label: t("adbShell") },
    { id: "wireless", label: t("wirelessPair") },
  ];

  if (!device) {
    return (
      <div className="space-y-3">
        <Card className="flex flex-col items-center px-4 py-8 text-center">
          <Smartphone size={28} aria-hidden className="mb-3 text-muted" />
          <p className="text-sm font-semibold text-text">No device selected</p>
          <p className="mt-1 text-xs text-muted">Pick a device card to see quick actions, ADB tools and session controls.</p>
        </Card>
        {compact ? (
          <>
            <SegmentedControl items={[{ id: "behavior", label: t("sessionBehavior") }]} active="behavior" onChange={() => undefined} />
            <SessionBehaviorCard compact />
          </>
        ) : null}
      </div>
    );
  }

  const current = device;
  const ready = isReady(current);
  const name = deviceDisplayName(current.serial, current.model, current.alias);

  /** One busy mark: the action that ends first clears it. */
  async function simple(tag: string, work: () => Promise<string | null>, success?: () => string | null) {
    setBusy(tag);
    try {
      const text = await work();
      setOutput(text);
      const message = success?.();
      if (message) toast.success(message);
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setBusy(null);
    }
  }

  const sendKey = (label: string, code: number) =>
    simple(`key-${code}`, async () => keyOutput(label, await commands.sendKeyevent(current.serial, code)), () => `${label} sent`);

  function screenshot() {
    let saved: string | null = null;
    return simple(
      "screenshot",
      async () => {
        if (previewInWindow) {
          await commands.captureScreenshotForPreview(current.serial);
          await commands.openScreenshotPreviewWindow(current.serial);
          return null;
        }
        const reply = await commands.takeScreenshot(current.serial);
        saved = reply?.path ?? null;
        return saved;
      },
      () => (saved ? `Screenshot saved: ${fileBaseName(saved)}` : null),
    );
  }

  const startRecording = () =>
    simple("recording", async () => {
      await appStore.startAdbRecording(current.serial);
      return null;
    });
  const stopRecording = () =>
    simple("recording", async () => (await appStore.stopAdbRecording(current.serial))?.path ?? null);
  const pullClipboard = () =>
    simple("clipboard-pull", () => commands.pullClipboard(current.serial), () => "Device clipboard copied to this PC");

  async function pushClipboard() {
    setBusy("clipboard-push");
    try {
      const reply = await commands.pushClipboard(current.serial, clipboardText);
      setOutput(reply?.stdout || "Clipboard sent");
      toast.success("Clipboard sent to device");
      setClipboardOpen(false);
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setBusy(null);
    }
  }

  function runShell() {
    const command = shell.trim();
    if (!command) {
      setOutput(null);
      return;
    }
    return simple("shell", async () => {
      const [first] = await commands.batchShell([current.serial], command);
      return first ? firstText(first.output, first.message) : null;
    });
  }

  async function enableTcpip() {
    setBusy("wireless");
    try {
      const reply = await commands.enableTcpip(current.serial, 5555);
      if (reply.success) toast.success(reply.message);
      else toast.warning(reply.message);
      await appStore.refreshDevices();
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setBusy(null);
    }
  }

  // A Wi-Fi device leaves adb's list until it is connected again.
  async function disconnect() {
    setBusy("disconnect");
    try {
      await commands.disconnectWireless(current.serial);
      toast.success(`Disconnected ${current.serial}`);
      await appStore.refreshDevices();
    } catch (reason) {
      toast.error(errorText(reason));
    } finally {
      setBusy(null);
    }
  }

  /** Install APK and Upload: pick a file, send it, turn the loading toast into the outcome. */
  async function sendFile(kind: "install" | "upload") {
    let path: string | null;
    try {
      path = firstPath(
        await commands.openFileDialog({ multiple: false, directory: false, ...(kind === "install" ? { filters: apkFilter } : {}) }),
      );
    } catch (reason) {
      toast.error(errorText(reason));
      return;
    }
    if (!path) return;
    const file = fileBaseName(path);
    setFileBusy(true);
    const id = toast.loading(kind === "install" ? `Installing ${file}…` : `Uploading ${file}…`);
    try {
      if (kind === "install") {
        const reply = await commands.installApk(current.serial, path);
        const text = reply?.stdout?.trim() || reply?.stderr?.trim() || "APK installed";
        toast.success(`Installed ${file}`, { id, description: text });
        setOutput(text);
      } else {
        const reply = await commands.pushFile(current.serial, path);
        toast.success(reply.message, { id, description: reply.output || undefined });
        setOutput(reply.output || reply.message);
      }
    } catch (reason) {
      const text = errorText(reason);
      toast.error(kind === "install" ? `Install failed: ${file}` : `Upload failed: ${file}`, { id, description: text });
      setOutput(text);
    } finally {
      setFileBusy(false);
    }
  }

  async function chooseDestination(): Promise<string | null> {
    const remote = remotePath.trim();
    if (isRemoteFolder(remote))
      return firstPath(await commands.openFileDialog({ title: "Choose a folder for the download", directory: true, multiple: false }));
    return commands.saveFileDialog({ title: "Save downloaded file", defaultPath: remoteName(remote) });
  }

  async function browse() {
    try {
      const chosen = await chooseDestination();
      if (chosen) setLocalPath(chosen);
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  async function download() {
    const remote = remotePath.trim();
    if (!remote) {
      toast.error("Enter a remote path to download");
      return;
    }
    let local = localPath.trim();
    if (!local) {
      try {
        local = (await chooseDestination()) ?? "";
      } catch (reason) {
        toast.error(errorText(reason));
        return;
      }
      if (!local) return;
      setLocalPath(local);
    }
    const item = remoteName(remote);
    setDownloadBusy(true);
    const id = toast.loading(`Downloading ${item}…`);
    try {
      const reply = await commands.downloadFile(current.serial, remote, local);
      toast.success(reply.message, { id, description: reply.output || undefined });
      setOutput(reply.output || reply.message);
      setDownloadOpen(false);
      setLocalPath("");
      setRemotePath(REMOTE_DEFAULT);
    } catch (reason) {
      const text = errorText(reason);
      toast.error(`Download failed: ${item}`, { id, description: text });
      setOutput(text);
    } finally {
      setDownloadBusy(false);
    }
  }

  async function saveAlias() {
    const next = aliasText.trim() || null;
    setAliasOpen(false);
    if (await appStore.renameDevice(current.serial, next)) toast.success(next ? "Device renamed" : "Alias cleared");
  }

  async function copySerial() {
    try {
      await copyText(current.hardwareSerial ?? "");
      toast.success("Serial copied");
    } catch {
      toast.error("Could not copy serial");
    }
  }

  const presetPicker = preset ? (
    <div className="min-w-0">
      <Select aria-label="Preset" className="h-9 py-1 text-xs" value={preset.id} onChange={(e) => void appStore.setActivePreset(e.target.value)}>
        {presets.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name} · {p.mode}
          </option>
        ))}
      </Select>
    </div>
  ) : null;

  const endpointChip = !showSerialsAndIps
    ? null
    : current.connection === "usb"
      ? `USB · ${current.serial}`
      : current.ip
        ? `${current.ip}${current.port ? `:${current.port}` : ""}`
        : current.serial;

  const identity = (
    <Card className="p-4" data-testid="device-identity">
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-1.5">
            <h2 className="truncate text-base font-semibold text-text" title={name}>
              {name}
            </h2>
            <Badge tone={stateTone(current.state)}>{stateLabel(current.state, t)}</Badge>
            {session ? <Badge tone="accent">Mirroring</Badge> : null}
          </div>
          {showSerialsAndIps ? (
            <p className="mt-1 flex items-center gap-1 text-[11px] text-muted">
              {t("serialLabel")} <span className="font-mono text-text">{hardwareSerialText(current)}</span>
              {current.hardwareSerial ? <IconButton label="Copy serial" icon={Copy} className="h-6 w-6" onClick={() => void copySerial()} /> : null}
            </p>
          ) : null}
        </div>
        <IconButton label="Edit alias" icon={Pencil} onClick={() => setAliasOpen((o) => !o)} />
        <IconButton label="Refresh device" icon={RefreshCw} onClick={() => void appStore.refreshDevices()} />
      </div>
      {aliasOpen ? (
        <div className="mt-2 flex gap-2">
          <TextInput
            autoFocus
            className="h-8 text-xs"
            placeholder="Device alias"
            value={aliasText}
            onChange={(e) => setAliasText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void saveAlias();
            }}
          />
          <Button size="sm" variant="primary" onClick={() => void saveAlias()}>
            Save
          </Button>
        </div>
      ) : null}
      <div className="mt-3 flex flex-wrap gap-1.5">
        <Badge>
          Android {current.androidVersion ?? "—"}
          {current.sdk ? ` · SDK ${current.sdk}` : ""}
        </Badge>
        <Badge className="font-mono">{sizeText(current) ?? "—"}</Badge>
        {endpointChip ? <Badge className="font-mono">{endpointChip}</Badge> : null}
        <Badge>{current.product || current.model || "—"}</Badge>
      </div>
      <div className="mt-3 flex flex-col gap-2">
        {preset ? (
          <>
            {presetPicker}
            {session ? (
              <Button size="md" variant="danger" icon={Square} onClick={() => void appStore.stopSession(session.id)}>
                {t("stop")}
              </Button>
            ) : (
              <Button size="md" variant="primary" icon={Play} disabled={!ready} onClick={() => void appStore.startSession(current.serial)}>
                {t("startMirroring")}
              </Button>
            )}
          </>
        ) : (
          <p className="text-xs text-muted">Create a preset to launch scrcpy.</p>
        )}
      </div>
      {session ? (
        <p className="mt-2 font-mono text-[11px] text-muted">
          Running for {formatDuration(Date.now() - session.startedAt)} · PID {session.pid}
        </p>
      ) : null}
    </Card>
  );

  const tools = (
    <Card className="p-4">
      <div className="mb-3 flex items-center gap-2">
        <h3 className="flex-1 text-sm font-semibold text-text">Device tools</h3>
        {recording ? (
          <Badge tone="danger">
            ADB REC <RecordingTimer startedAt={recording.startedAt} />
          </Badge>
        ) : null}
      </div>
      {recording ? <p className="mb-2 text-[11px] text-red-300">Screen recording active. Stop it to pull the file.</p> : null}
      <div className="grid grid-cols-2 gap-2">
        <Button size="sm" icon={Camera} disabled={!ready} loading={busy === "screenshot"} onClick={() => void screenshot()}>
          Screenshot
        </Button>
        {recording ? (
          <Button size="sm" variant="danger" icon={Square} disabled={!ready} loading={busy === "recording"} onClick={() => void stopRecording()}>
            Stop ADB rec
          </Button>
        ) : (
          <Button size="sm" icon={Circle} disabled={!ready} loading={busy === "recording"} onClick={() => void startRecording()}>
            ADB record
          </Button>
        )}
        <Button size="sm" icon={ClipboardPaste} disabled={!ready} onClick={() => setClipboardOpen(true)}>
          Clipboard →
        </Button>
        <Button size="sm" icon={ClipboardCopy} disabled={!ready} loading={busy === "clipboard-pull"} onClick={() => void pullClipboard()}>
          ← Clipboard
        </Button>
        <Button size="sm" icon={Package} disabled={!ready} loading={fileBusy} onClick={() => void sendFile("install")}>
          Install APK
        </Button>
        <Button size="sm" icon={Upload} disabled={!ready} loading={fileBusy} onClick={() => void sendFile("upload")}>
          Upload file
        </Button>
        <Button size="sm" icon={Download} disabled={!ready} className="col-span-2" onClick={() => setDownloadOpen(true)}>
          Download file
        </Button>
      </div>
    </Card>
  );

  const allShown = keyGroups.length === allKeyGroups.length;
  const keys = (
    <Card className="p-4">
      <div className="mb-2 flex items-center gap-2">
        <h3 className="flex-1 text-sm font-semibold text-text">Key events</h3>
        <span className="font-mono text-[10px] text-muted">adb keyevent</span>
      </div>
      <div className="mb-2 flex flex-wrap gap-1">
        {allKeyGroups.map((g) => (
          <button
            key={g}
            type="button"
            aria-pressed={keyGroups.includes(g)}
            onClick={() => setKeyGroups((shown) => toggleKeyGroup(shown, g))}
            className={chipClass(keyGroups.includes(g))}
          >
            {keyChipLabels[g]}
          </button>
        ))}
        <button type="button" aria-pressed={allShown} onClick={() => setKeyGroups(toggleAllKeyGroups)} className={chipClass(allShown)}>
          All
        </button>
      </div>
      <div className="grid grid-cols-3 gap-1.5">
        {androidKeys
          .filter((k) => keyGroups.includes(k.group))
          .map((k) => (
            <Button
              key={k.code}
              size="sm"
              className="h-auto min-h-8 px-1.5 py-1 leading-tight whitespace-normal"
              disabled={!ready}
              loading={busy === `key-${k.code}`}
              onClick={() => void sendKey(k.label, k.code)}
            >
              {k.label}
            </Button>
          ))}
      </div>
    </Card>
  );

  const shellCard = (
    <Card className="p-4">
      <h3 className="mb-2 text-sm font-semibold text-text">ADB shell</h3>
      <div className="flex gap-2">
        <TextInput
          className="h-8 font-mono text-xs"
          placeholder="shell command"
          value={shell}
          onChange={(e) => setShell(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void runShell();
          }}
        />
        <Button size="sm" icon={Terminal} disabled={!ready} loading={busy === "shell"} onClick={() => void runShell()}>
          Run
        </Button>
      </div>
      <p className="mt-1.5 truncate font-mono text-[10px] text-muted">adb -s {current.serial} shell</p>
    </Card>
  );

  const outputCard =
    output !== null ? (
      <Card className="p-4" data-testid="last-output">
        <div className="mb-2 flex items-center gap-1">
          <h3 className="flex-1 text-sm font-semibold text-text">Last output</h3>
          <IconButton
            label="Copy output"
            icon={Copy}
            onClick={() => void copyText(output).then(() => toast.success("Output copied"), (r) => toast.error(errorText(r)))}
          />
          <Button size="sm" variant="ghost" onClick={() => setOutput(null)}>
            Clear
          </Button>
        </div>
        <pre className="max-h-28 overflow-auto rounded-lg bg-black/30 px-2 py-1.5 font-mono text-[11px] break-words whitespace-pre-wrap text-text">
          {output}
        </pre>
      </Card>
    ) : null;

  const wireless = (
    <Card className="p-4">
      <h3 className="mb-2 text-sm font-semibold text-text">Wireless</h3>
      <div className="flex flex-wrap gap-2">
        <Button
          size="sm"
          icon={Wifi}
          disabled={!ready || current.connection !== "usb"}
          loading={busy === "wireless"}
          onClick={() => void enableTcpip()}
        >
          Enable TCP/IP
        </Button>
        <Button size="sm" icon={Link} onClick={onOpenWireless}>
          Pair / Connect
        </Button>
        {current.connection === "wifi" && current.serial.includes(":") && current.state !== "available" ? (
          <Button size="sm" icon={Unplug} loading={busy === "disconnect"} onClick={() => void disconnect()}>
            Disconnect
          </Button>
        ) : null}
      </div>
      {current.connection !== "usb" ? (
        <p className="mt-2 text-[11px] text-muted">TCP/IP can only be enabled from an active USB connection.</p>
      ) : null}
    </Card>
  );

  const quick = (
    <Card className="p-4">
      <div className="mb-3 flex flex-wrap items-center gap-1.5">
        <h3 className="flex-1 text-sm font-semibold text-text">{t("quickActions")}</h3>
        <Badge className="max-w-[12rem] truncate">{name}</Badge>
        {session ? <Badge tone="accent">Mirroring</Badge> : null}
      </div>
      <div className="grid grid-cols-2 gap-2 sm:grid-cols-3">
        {session ? (
          <Button size="sm" variant="danger" icon={Square} onClick={() => void appStore.stopSession(session.id)}>
            {t("stop")}
          </Button>
        ) : (
          <Button size="sm" variant="primary" icon={Play} disabled={!ready || !preset} onClick={() => void appStore.startSession(current.serial)}>
            {t("mirror")}
          </Button>
        )}
        <Button size="sm" icon={Camera} disabled={!ready} loading={busy === "screenshot"} onClick={() => void screenshot()}>
          {t("screenshot")}
        </Button>
        <Button size="sm" icon={Package} disabled={!ready} loading={fileBusy} onClick={() => void sendFile("install")}>
          {t("installApk")}
        </Button>
        <Button size="sm" icon={Upload} disabled={!ready} loading={fileBusy} onClick={() => void sendFile("upload")}>
          {t("upload")}
        </Button>
        <Button size="sm" icon={Download} disabled={!ready} onClick={() => setDownloadOpen(true)}>
          {t("download")}
        </Button>
        <Button size="sm" icon={ClipboardPaste} disabled={!ready} onClick={() => setClipboardOpen(true)}>
          {t("clipboard")}
        </Button>
      </div>
    </Card>
  );

  const dialogs = (
    <>
      {downloadOpen ? (
        <Overlay
          title="Download from device"
          line={`adb -s ${current.serial} pull <remote> <local>`}
          onClose={() => setDownloadOpen(false)}
          footer={
            <>
              <Button variant="ghost" onClick={() => setDownloadOpen(false)}>
                Cancel
              </Button>
              <Button variant="primary" icon={Download} loading={downloadBusy} onClick={() => void download()}>
                Download
              </Button>
            </>
          }
        >
          <div className="space-y-1.5">
            <label className="block text-[11px] font-semibold tracking-wider text-muted uppercase">Remote path</label>
            <TextInput
              autoFocus
              className="font-mono text-xs"
              list="velmaro-remote-paths"
              placeholder="/sdcard/Download/file.zip"
              value={remotePath}
              onChange={(e) => {
                setRemotePath(e.target.value);
                setLocalPath("");
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter") void download();
              }}
            />
            <datalist id="velmaro-remote-paths">
              {remoteSuggestions.map((p) => (
                <option key={p} value={p} />
              ))}
            </datalist>
            <p className="text-[11px] text-muted">Defaults to /sdcard/Download/ — add a trailing slash to pull a whole folder.</p>
          </div>
          <div className="space-y-1.5">
            <label className="block text-[11px] font-semibold tracking-wider text-muted uppercase">Save to</label>
            <div className="flex gap-2">
              <TextInput
                readOnly
                className="text-xs"
                value={localPath}
                placeholder={remotePath.trim().endsWith("/") ? "Choose a local folder…" : "Choose a local file…"}
              />
              <Button icon={FolderOpen} onClick={() => void browse()}>
                Browse
              </Button>
            </div>
          </div>
        </Overlay>
      ) : null}
      {clipboardOpen ? (
        <Overlay
          title="Send clipboard text"
          line="Injected with adb input text (ASCII)."
          onClose={() => setClipboardOpen(false)}
          footer={
            <>
              <Button variant="ghost" onClick={() => setClipboardOpen(false)}>
                Cancel
              </Button>
              <Button variant="primary" icon={Send} loading={busy === "clipboard-push"} onClick={() => void pushClipboard()}>
                Send
              </Button>
            </>
          }
        >
          <TextArea
            autoFocus
            placeholder="Paste text to send to the device…"
            value={clipboardText}
            onChange={(e) => setClipboardText(e.target.value)}
          />
        </Overlay>
      ) : null}
    </>
  );

  if (compact)
    return (
      <div data-testid="detail-panel" className="space-y-3">
        {quick}
        <SegmentedControl items={sectionItems} active={section} onChange={setSection} />
        {section === "behavior" ? <SessionBehaviorCard compact /> : null}
        {section === "keys" ? keys : null}
        {section === "shell" ? (
          <>
            {shellCard}
            {outputCard}
          </>
        ) : null}
        {section === "wireless" ? wireless : null}
        {dialogs}
      </div>
    );

  return (
    <div data-testid="detail-panel" className="space-y-3">
      {identity}
      {tools}
      {keys}
      {shellCard}
      {outputCard}
      {wireless}
      {dialogs}
    </div>
  );
}

/** The running time of an on-device recording, counted each second while it runs. */
function RecordingTimer({ startedAt }: { startedAt: number }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return <span className="font-mono">{formatDuration(now - startedAt)}</span>;
}

function chipClass(on: boolean): string {
  return cn(
    "rounded-full border px-2.5 py-0.5 text-[11px] font-medium transition",
    on ? "border-accent/40 bg-accent-soft text-text" : "border-border text-muted hover:text-text",
  );
}
