// Pieces the device views share: the tab strip, the device card, the live session row, the session behaviour card.
import {
  CircleHelp,
  FolderOpen,
  Folder,
  MonitorSmartphone,
  Play,
  Radar,
  SlidersHorizontal,
  Square,
  Usb,
  Wifi,
  WifiOff,
  type LucideIcon,
} from "lucide-react";
import { memo, useState } from "react";
import { commands } from "../../app/commands";
import {
  connectionLabel,
  deviceDisplayName,
  errorText,
  formatDuration,
  hardwareSerialText,
  isReady,
  stateLabel,
  stateTone,
} from "../../app/helpers";
import { useI18n, type MessageKey } from "../../app/i18n";
import { Badge, Button, Checkbox, HelpTip, Select, cn } from "../../app/kit";
import { appStore, useAppStore } from "../../app/store";
import { toast } from "../../app/toast";
import type { Device, SessionAudioCodec, SessionBehavior, SessionInfo } from "../../app/types";
import { activePreset, addressText, isConnectable, sameRowProps, sizeText, type DeviceTab } from "./logic";

export function connectionIcon(connection: string): LucideIcon {
  if (connection === "wifi") return Wifi;
  if (connection === "emulator") return MonitorSmartphone;
  if (connection === "usb") return Usb;
  return CircleHelp;
}

export const tabMeta: Record<DeviceTab, { key: MessageKey; icon: LucideIcon | null }> = {
  live: { key: "liveSessions", icon: null },
  usb: { key: "tabConnectedUsb", icon: Usb },
  wifi: { key: "tabConnectedWifi", icon: Wifi },
  discovered: { key: "tabDiscoveredWifi", icon: Radar },
};

export function LiveDot({ live, className }: { live: boolean; className?: string }) {
  return (
    <span aria-hidden className={cn("relative inline-flex h-2 w-2 shrink-0", className)}>
      {live ? <span className="absolute inset-0 animate-ping rounded-full bg-emerald-400/60" /> : null}
      <span className={cn("relative h-2 w-2 rounded-full", live ? "bg-emerald-400" : "bg-muted/60")} />
    </span>
  );
}

/** The four device tabs as pills; `iconOnly` draws the compact 28 px pills with the label as tooltip. */
export function DeviceTabs({
  current,
  counts,
  onChange,
  iconOnly = false,
  liveIcon = false,
}: {
  current: DeviceTab;
  counts: Record<DeviceTab, number>;
  onChange: (tab: DeviceTab) => void;
  iconOnly?: boolean;
  /** Simple style: the live tab shows its play icon unless sessions run. */
  liveIcon?: boolean;
}) {
  const { t } = useI18n();
  const live = counts.live > 0;
  return (
    <div role="tablist" className="flex flex-wrap items-center gap-1.5">
      {(Object.keys(tabMeta) as DeviceTab[]).map((id) => {
        const { key, icon } = tabMeta[id];
        const Icon = id === "live" ? (liveIcon && !live ? Play : null) : icon;
        const selected = id === current;
        const label = t(key);
        return (
          <button
            key={id}
            type="button"
            role="tab"
            data-tab={id}
            aria-selected={selected}
            aria-label={iconOnly ? label : undefined}
            title={iconOnly ? label : undefined}
            onClick={() => onChange(id)}
            className={cn(
              "inline-flex shrink-0 items-center gap-1.5 rounded-full border px-3 text-xs font-medium transition",
              iconOnly ? "h-7" : "h-8",
              selected
                ? "border-accent/40 bg-accent-soft text-text"
                : "border-border bg-surface-2/40 text-muted hover:text-text",
              id === "live" && live && !selected && "border-emerald-500/40 bg-emerald-500/10 text-emerald-300",
            )}
          >
            {Icon ? <Icon size={14} aria-hidden /> : id === "live" ? <LiveDot live={live} /> : null}
            {iconOnly ? null : <span>{label}</span>}
            <Badge tone={selected ? "accent" : "neutral"}>{counts[id]}</Badge>
          </button>
        );
      })}
    </div>
  );
}

/** A pill switch: role switch with its label as the visible text. */
export function PillSwitch({ checked, label, onChange }: { checked: boolean; label: string; onChange: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      onClick={onChange}
      className={cn(
        "inline-flex h-8 shrink-0 items-center gap-2 rounded-full border px-3 text-xs font-medium transition",
        checked ? "border-accent/40 bg-accent-soft text-text" : "border-border bg-surface-2/40 text-muted",
      )}
    >
      <span
        aria-hidden
        className={cn("relative h-3.5 w-6 rounded-full transition", checked ? "bg-accent" : "bg-black/30")}
      >
        <span
          className={cn(
            "absolute top-0.5 h-2.5 w-2.5 rounded-full bg-white transition-all",
            checked ? "start-3" : "start-0.5",
          )}
        />
      </span>
      {label}
    </button>
  );
}

function ActiveCompactPresetRow({ device }: { device: Device }) {
  const presets = useAppStore((s) => s.config.presets);
  const activePresetId = useAppStore((s) => s.config.activePresetId);
  const preset = activePreset({ presets, activePresetId });
  const size = sizeText(device);
  return (
    <div className="mt-2 flex items-center gap-2 border-t border-border pt-2" onClick={(e) => e.stopPropagation()}>
      {preset ? (
        <div className="min-w-0 flex-1">
          <Select
            aria-label="Preset"
            className="h-8 py-1 text-xs"
            value={preset.id}
            onChange={(e) => void appStore.setActivePreset(e.target.value)}
          >
            {presets.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name} · {p.mode}
              </option>
            ))}
          </Select>
        </div>
      ) : (
        <span className="flex-1 text-[11px] text-muted">Create a preset to mirror.</span>
      )}
      {size ? <Badge className="font-mono">{size}</Badge> : null}
    </div>
  );
}

export interface DeviceCardProps {
  device: Device;
  active: boolean;
  selected: boolean;
  session: SessionInfo | null;
  compact?: boolean;
  showSerialsAndIps: boolean;
  onToggleSelect: (serial: string) => void;
  onActivate: (serial: string) => void;
}

function CardAction({ device, session }: { device: Device; session: SessionInfo | null }) {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  const stop = (e: React.MouseEvent) => e.stopPropagation();
  const ready = isReady(device);
  if (ready && session)
    return (
      <Button size="sm" variant="danger" icon={Square} onClick={(e) => (stop(e), void appStore.stopSession(session.id))}>
        {t("stop")}
      </Button>
    );
  if (ready)
    return (
      <Button size="sm" variant="primary" icon={Play} onClick={(e) => (stop(e), void appStore.startSession(device.serial))}>
        {t("mirror")}
      </Button>
    );
  if (isConnectable(device))
    return (
      <Button
        size="sm"
        variant="primary"
        icon={Wifi}
        loading={busy}
        onClick={(e) => {
          stop(e);
          if (busy) return;
          setBusy(true);
          void (async () => {
            try {
              if (await appStore.connectNetworkDevice(device.serial)) await appStore.startSession(device.serial);
            } finally {
              setBusy(false);
            }
          })();
        }}
      >
        {t("connect")}
      </Button>
    );
  return (
    <Badge>
      <WifiOff size={12} aria-hidden />
      {stateLabel(device.state, t)}
    </Badge>
  );
}

function DeviceCardView({
  device,
  active,
  selected,
  session,
  compact = false,
  showSerialsAndIps,
  onToggleSelect,
  onActivate,
}: DeviceCardProps) {
  const { t } = useI18n();
  const ready = isReady(device);
  const Icon = connectionIcon(device.connection);
  const name = deviceDisplayName(device.serial, device.model, device.alias);
  const connectable = isConnectable(device);
  // A card that is not ready is told by its muted tile and its state badge; the card itself is not faded, which
  // would take its texts below a readable contrast.
  const tile = (
    <span
      className={cn(
        "flex h-7 w-7 shrink-0 items-center justify-center rounded-lg",
        ready ? "bg-accent-soft text-accent-text" : "bg-surface-2 text-muted",
      )}
    >
      <Icon size={15} aria-hidden />
    </span>
  );
  const serialLine = showSerialsAndIps ? (
    <p className="truncate text-[11px] text-muted">
      {t("serialLabel")} <span className="font-mono">{hardwareSerialText(device)}</span>
    </p>
  ) : null;

  if (compact)
    return (
      <div
        data-testid="device-card"
        data-serial={device.serial}
        data-state={device.state}
        onClick={() => onActivate(device.serial)}
        className={cn(
          "cursor-pointer rounded-xl border px-3 py-2 transition",
          active ? "border-accent bg-accent-soft" : "border-border bg-surface hover:border-accent/40",
        )}
      >
        <div className="flex items-center gap-2">
          {tile}
          <div className="min-w-0 flex-1">
            <div className="flex items-center gap-1.5">
              <span className="truncate text-xs font-semibold text-text">{name}</span>
              {session ? <Badge tone="accent">{t("live")}</Badge> : null}
              <Badge tone={stateTone(device.state)}>{stateLabel(device.state, t)}</Badge>
            </div>
            {serialLine}
          </div>
          <CardAction device={device} session={session} />
        </div>
        {active ? <ActiveCompactPresetRow device={device} /> : null}
      </div>
    );

  const size = sizeText(device);
  return (
    <div
      data-testid="device-card"
      data-serial={device.serial}
      data-state={device.state}
      onClick={() => onActivate(device.serial)}
      onDoubleClick={() => {
        if (ready && !session) void appStore.startSession(device.serial);
      }}
      className={cn(
        "group relative cursor-pointer overflow-hidden rounded-2xl border bg-surface p-3 transition",
        "hover:-translate-y-0.5 hover:border-accent/60 hover:shadow-lg",
        active ? "border-accent ring-1 ring-accent" : "border-border",
      )}
    >
      {active ? (
        <span
          aria-hidden
          className="absolute inset-x-0 top-0 h-0.5"
          style={{ background: "linear-gradient(to right, transparent, var(--color-accent), transparent)" }}
        />
      ) : null}
      <div className="flex items-start gap-2.5">
        {tile}
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-1.5">
            <span className="truncate text-[13px] font-semibold text-text" title={name}>
              {name}
            </span>
            {session ? <Badge tone="accent">{t("live")}</Badge> : null}
          </div>
          {serialLine}
        </div>
        <div className="shrink-0 text-end">
          <p className="text-[10px] tracking-wide text-muted uppercase">{t("resolution")}</p>
          <p className="font-mono text-[11px] text-text">{size ?? "—"}</p>
        </div>
        <span onClick={(e) => e.stopPropagation()}>
          <Checkbox
            checked={selected}
            aria-label={name}
            onChange={() => {
              onToggleSelect(device.serial);
              onActivate(device.serial);
            }}
          />
        </span>
      </div>
      <div className="mt-2.5 flex flex-wrap items-center gap-1.5">
        <Badge tone={stateTone(device.state)}>{stateLabel(device.state, t)}</Badge>
        <Badge>{connectionLabel(device.connection, t)}</Badge>
        {device.androidVersion ? <Badge>Android {device.androidVersion}</Badge> : null}
        {showSerialsAndIps ? (
          <span className="min-w-0 truncate text-[11px] text-muted">
            {t("address")} <span className="font-mono text-text">{addressText(device)}</span>
          </span>
        ) : null}
        <span className="ms-auto">
          <CardAction device={device} session={session} />
        </span>
      </div>
      {device.state === "unauthorized" ? (
        <p className="mt-2 rounded-lg bg-amber-500/10 px-2 py-1 text-[11px] text-amber-300">
          Unlock the device and accept the “Allow USB debugging” prompt.
        </p>
      ) : null}
      {connectable ? (
        <p className="mt-2 rounded-lg bg-accent-soft px-2 py-1 text-[11px] text-accent-text">
          {device.state === "saved"
            ? "Saved wireless endpoint. Reconnect to enable mirroring."
            : "Found on your network. Connect once to enable mirroring."}
        </p>
      ) : null}
    </div>
  );
}

/** Every device list brings new records; a card whose device and session read the same is not drawn again. */
export const DeviceCard = memo(DeviceCardView, sameRowProps);

function LiveSessionRowView({ session, showSerialsAndIps }: { session: SessionInfo; showSerialsAndIps: boolean }) {
  const { t } = useI18n();
  return (
    <div
      data-testid="live-session"
      data-serial={session.serial}
      className="flex items-center gap-3 rounded-xl border border-border bg-surface px-3 py-2"
    >
      <LiveDot live />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-1.5">
          <span className="truncate text-xs font-semibold text-text">{session.title}</span>
          <Badge>{session.mode}</Badge>
          {session.recordingPath ? <Badge tone="info">{t("recording")}</Badge> : null}
        </div>
        <p className="truncate font-mono text-[11px] text-muted">
          {showSerialsAndIps ? `${session.serial} · ` : ""}PID {session.pid} · {formatDuration(Date.now() - session.startedAt)}
        </p>
      </div>
      <Button size="sm" variant="danger" icon={Square} onClick={() => void appStore.stopSession(session.id)}>
        {t("stop")}
      </Button>
    </div>
  );
}

/** Drawn again with every session list (the 5 s poll), so the elapsed time moves on. */
export const LiveSessionRow = LiveSessionRowView;

type BoolField = {
  [K in keyof SessionBehavior]: SessionBehavior[K] extends boolean ? K : never;
}[keyof SessionBehavior];

const powerRows: ReadonlyArray<{ key: MessageKey; field: BoolField; tip: string }> = [
  { key: "stayAwake", field: "stayAwake", tip: "Keep the device awake while it is connected and mirroring (--stay-awake)." },
  { key: "keepActive", field: "keepActive", tip: "Keep the device from going idle after the display turns off (--keep-active)." },
  { key: "screenOff", field: "turnScreenOff", tip: "Turn the device display off immediately while mirroring continues (--turn-screen-off)." },
  { key: "forwardAudio", field: "forwardAudio", tip: "Forward device audio to the PC. Turning this off passes --no-audio." },
];

const windowRows: ReadonlyArray<{ key: MessageKey; field: BoolField; tip: string }> = [
  { key: "alwaysOnTop", field: "alwaysOnTop", tip: "Keep the scrcpy window above other windows (--always-on-top)." },
  { key: "fullscreen", field: "fullscreen", tip: "Launch the scrcpy window full screen (--fullscreen)." },
  { key: "borderless", field: "borderless", tip: "Remove the scrcpy window border and title bar (--window-borderless)." },
  {
    key: "rememberWindowPosition",
    field: "rememberWindowPosition",
    tip: "Save this device's scrcpy window x/y/width/height and restore it next launch with --window-x/-y/-width/-height. On Windows the last visible scrcpy window rect is captured.",
  },
  {
    key: "showSideToolbar",
    field: "showSideToolbar",
    tip: "Dock a compact action strip beside each mirroring window. It follows the scrcpy window and hides when the window is minimized.",
  },
  {
    key: "recordFeed",
    field: "recordFeed",
    tip: "Record the mirrored feed to an MP4 in the folder below, named device_YYYYMMDD_HHMMSS.mp4 (--record).",
  },
];

const codecs: ReadonlyArray<[SessionAudioCodec, string]> = [
  ["automatic", "Automatic"],
  ["opus", "Opus"],
  ["aac", "AAC"],
  ["flac", "FLAC"],
  ["raw", "Raw"],
];

function MiniSwitch({ checked, label, onChange }: { checked: boolean; label: string; onChange: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      onClick={onChange}
      className={cn(
        "relative h-5 w-9 shrink-0 rounded-full border transition",
        checked ? "border-accent bg-accent" : "border-border bg-black/25",
      )}
    >
      <span
        className={cn(
          "absolute top-[2px] h-3.5 w-3.5 rounded-full bg-white shadow-sm transition-all",
          checked ? "start-[18px]" : "start-[2px]",
        )}
      />
    </button>
  );
}

function BehaviorToggleRow({
  label,
  tip,
  checked,
  onChange,
}: {
  label: string;
  tip: string;
  checked: boolean;
  onChange: () => void;
}) {
  return (
    <div className="flex items-center justify-between gap-3 rounded-xl border border-border bg-surface-2/35 px-3 py-2">
      <span className="flex min-w-0 items-center gap-1.5">
        <span className="truncate text-[11px] font-semibold tracking-wide text-text uppercase">{label}</span>
        <HelpTip text={tip} />
      </span>
      <MiniSwitch checked={checked} label={label} onChange={onChange} />
    </div>
  );
}

export function SessionBehaviorCard({ compact = false }: { compact?: boolean }) {
  const { t } = useI18n();
  const behavior = useAppStore((s) => s.config.sessionBehavior);
  const presets = useAppStore((s) => s.config.presets);
  const activePresetId = useAppStore((s) => s.config.activePresetId);
  const presetName = presets.find((p) => p.id === activePresetId)?.name;
  const grid = cn("grid gap-2", compact ? "grid-cols-1" : "grid-cols-1 lg:grid-cols-2");
  const flip = (field: BoolField) => () => void appStore.updateSessionBehavior({ [field]: !behavior[field] });

  async function chooseFolder() {
    try {
      const picked = await commands.openFileDialog({ directory: true, multiple: false });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) await appStore.updateSessionBehavior({ recordPath: path });
    } catch (reason) {
      toast.error(errorText(reason));
    }
  }

  return (
    <section data-testid="session-behavior" className="rounded-2xl border border-border bg-surface p-4">
      <div className="flex flex-wrap items-start gap-3">
        <span className="flex h-8 w-8 items-center justify-center rounded-lg bg-accent-soft text-accent-text">
          <SlidersHorizontal size={16} aria-hidden />
        </span>
        <div className="min-w-0 flex-1">
          <h3 className="text-[11px] font-semibold tracking-wider text-text uppercase">{t("sessionBehavior")}</h3>
          <p className="text-[11px] text-muted">Quick overrides for Mirror, Mirror selected and batch starts.</p>
        </div>
        <div className="flex flex-wrap gap-1.5">
          {presetName ? <Badge>{presetName}</Badge> : null}
          <Badge tone="accent">Quick session</Badge>
        </div>
      </div>
      <p className="mt-3 mb-1.5 text-[10px] font-semibold tracking-wider text-muted uppercase">Power &amp; audio</p>
      <div className={grid}>
        {powerRows.map((row) => (
          <BehaviorToggleRow
            key={row.field}
            label={t(row.key)}
            tip={row.tip}
            checked={behavior[row.field]}
            onChange={flip(row.field)}
          />
        ))}
      </div>
      <div
        className={cn(
          "mt-2 ms-3 flex items-center justify-between gap-3 border-s-2 border-border ps-3",
          behavior.forwardAudio ? "" : "opacity-50",
        )}
      >
        <span className="flex items-center gap-1.5">
          <span className="text-[11px] font-semibold tracking-wide text-text uppercase">{t("audioCodec")}</span>
          <HelpTip text="Audio codec for the stream. AUTOMATIC omits --audio-codec so scrcpy chooses; other choices pass --audio-codec=<codec>." />
        </span>
        <div className="w-36">
          <Select
            aria-label="Audio codec"
            className="h-8 py-1 text-xs"
            disabled={!behavior.forwardAudio}
            value={behavior.audioCodec}
            onChange={(e) => void appStore.updateSessionBehavior({ audioCodec: e.target.value as SessionAudioCodec })}
          >
            {codecs.map(([id, label]) => (
              <option key={id} value={id}>
                {label}
              </option>
            ))}
          </Select>
        </div>
      </div>
      <p className="mt-3 mb-1.5 text-[10px] font-semibold tracking-wider text-muted uppercase">Window &amp; capture</p>
      <div className={grid}>
        {windowRows.map((row) => (
          <BehaviorToggleRow
            key={row.field}
            label={t(row.key)}
            tip={row.tip}
            checked={behavior[row.field]}
            onChange={flip(row.field)}
          />
        ))}
      </div>
      <div className="mt-3 flex flex-wrap items-center gap-2 border-t border-border pt-3">
        <span className="flex items-center gap-1.5">
          <span className="text-[11px] font-semibold tracking-wide text-text uppercase">{t("recordPath")}</span>
          <HelpTip text="Folder where recorded mirrors are written. Files use the device name and a YYYYMMDD_HHMMSS timestamp." />
        </span>
        <span
          title={behavior.recordPath || undefined}
          className="flex min-w-0 flex-1 items-center gap-1.5 rounded-lg border border-border bg-surface-2/50 px-2 py-1 text-[11px]"
        >
          <Folder size={13} aria-hidden className="shrink-0 text-muted" />
          <span className={cn("truncate", behavior.recordPath ? "font-mono text-text" : "text-muted")}>
            {behavior.recordPath || "Choose a folder for mirror recordings…"}
          </span>
        </span>
        <Button size="sm" variant="ghost" icon={FolderOpen} onClick={() => void chooseFolder()}>
          Change
        </Button>
      </div>
    </section>
  );
}
