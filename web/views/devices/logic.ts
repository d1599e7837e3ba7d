// What the device views derive from the store, kept apart from the components so it can be tested alone.
import { isReady } from "../../app/helpers";
import { splitHostPort } from "../../app/store";
import type { AppConfig, Device, Preset, SavedWirelessDevice, SessionInfo } from "../../app/types";

export type DeviceTab = "live" | "usb" | "wifi" | "discovered";
export const deviceTabOrder: readonly DeviceTab[] = ["live", "usb", "wifi", "discovered"];

export interface DeviceBuckets {
  usb: Device[];
  wifi: Device[];
}

/** The adb list (or, before one came, the merged list without unreachable Wi-Fi entries) split by connection. */
export function connectedDeviceBuckets(rawDevices: readonly Device[], devices: readonly Device[]): DeviceBuckets {
  const base =
    rawDevices.length > 0 ? rawDevices : devices.filter((d) => !(d.connection === "wifi" && !isReady(d)));
  return {
    usb: base.filter((d) => d.connection !== "wifi"),
    wifi: base.filter((d) => d.connection === "wifi"),
  };
}

/** A Wi-Fi endpoint adb cannot use yet but can connect to. */
export function isConnectable(device: Device): boolean {
  return (
    !isReady(device) &&
    device.connection === "wifi" &&
    device.serial.includes(":") &&
    (device.state === "available" || device.state === "saved" || device.state === "offline")
  );
}

export function activePreset(config: Pick<AppConfig, "presets" | "activePresetId">): Preset | undefined {
  return config.presets.find((p) => p.id === config.activePresetId) ?? config.presets[0];
}

/** The first session of each serial, in list order. */
export function sessionsBySerial(sessions: readonly SessionInfo[]): Map<string, SessionInfo> {
  const bySerial = new Map<string, SessionInfo>();
  for (const s of sessions) if (!bySerial.has(s.serial)) bySerial.set(s.serial, s);
  return bySerial;
}

/** The ticked serials (or, with nothing ticked, every ready one) that belong to ready devices. */
export function readyScope(selected: readonly string[], devices: readonly Device[]): string[] {
  const ready = new Set(devices.filter(isReady).map((d) => d.serial));
  if (selected.length === 0) return devices.filter(isReady).map((d) => d.serial);
  return selected.filter((s) => ready.has(s));
}

/** "Clear" when every ready device of the tab is counted by the selection, else "Select all". */
export function selectButton(
  selected: readonly string[],
  tabDevices: readonly Device[],
): { label: "clear" | "selectAll"; disabled: boolean } {
  const readyInTab = tabDevices.filter(isReady).length;
  return {
    label: readyInTab > 0 && selected.length === readyInTab ? "clear" : "selectAll",
    disabled: readyInTab === 0,
  };
}

/** The device to make active when none is: the first ready one, else the first one. */
export function defaultActiveSerial(devices: readonly Device[]): string | null {
  return (devices.find(isReady) ?? devices[0])?.serial ?? null;
}

export function tabCounts(
  sessions: readonly SessionInfo[],
  buckets: DeviceBuckets,
  discovered: readonly Device[],
): Record<DeviceTab, number> {
  return { live: sessions.length, usb: buckets.usb.length, wifi: buckets.wifi.length, discovered: discovered.length };
}

/** "{ip}:{port}" (":{port}" only when known) when the device has an IP, else its serial. */
export function addressText(device: Pick<Device, "ip" | "port" | "serial">): string {
  if (device.ip) return device.port ? `${device.ip}:${device.port}` : device.ip;
  return device.serial;
}

export function sizeText(device: Pick<Device, "size">, gap = " "): string | null {
  const size = device.size;
  if (!size || !(size.width > 0) || !(size.height > 0)) return null;
  return `${size.width}${gap}×${gap}${size.height}`;
}

const deviceFields: ReadonlyArray<keyof Device> = [
  "serial",
  "hardwareSerial",
  "state",
  "connection",
  "model",
  "androidVersion",
  "sdk",
  "ip",
  "port",
  "alias",
  "product",
];

/** Two device records draw the same card; every device list brings new objects, so compare by value. */
export function sameDevice(a: Device | null | undefined, b: Device | null | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  if (deviceFields.some((f) => a[f] !== b[f])) return false;
  return (a.size?.width ?? null) === (b.size?.width ?? null) && (a.size?.height ?? null) === (b.size?.height ?? null);
}

export function sameSession(a: SessionInfo | null | undefined, b: SessionInfo | null | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.id === b.id &&
    a.serial === b.serial &&
    a.title === b.title &&
    a.pid === b.pid &&
    a.startedAt === b.startedAt &&
    a.mode === b.mode &&
    a.recordingPath === b.recordingPath
  );
}

/** Props compared by value for the memoised rows: a device record and its session, the rest by identity. */
export function sameRowProps<P extends { device?: Device | null; session?: SessionInfo | null }>(a: P, b: P): boolean {
  for (const key of Object.keys(a) as Array<keyof P>) {
    if (key === "device" || key === "session") continue;
    if (a[key] !== b[key]) return false;
  }
  if (Object.keys(a).length !== Object.keys(b).length) return false;
  return sameDevice(a.device, b.device) && sameSession(a.session, b.session);
}

// Discovered endpoints.

export function normalizeHardwareSerial(text: string | null | undefined): string | null {
  const trimmed = (text ?? "").trim();
  if (!trimmed) return null;
  const lower = trimmed.toLowerCase();
  return lower === "unknown" || lower === "none" ? null : trimmed;
}

export interface DiscoveredRow {
  device: Device;
  endpoint: string;
  serial: string | null;
  peerCount: number;
}

function hostOf(device: Device): string {
  return (device.ip ?? "").trim() || splitHostPort(device.serial);
}

/** One row per discovered endpoint, with the hardware serial it most likely belongs to. */
export function discoveredEndpointRows(
  discovered: readonly Device[],
  rawDevices: readonly Device[],
  devices: readonly Device[],
  savedDevices: readonly SavedWirelessDevice[],
): DiscoveredRow[] {
  const endpoints = new Map<string, string>();
  const hosts = new Map<string, string>();
  const ambiguous = new Set<string>();

  const noteHost = (host: string | null | undefined, serial: string) => {
    if (!host || !serial || ambiguous.has(host)) return;
    const known = hosts.get(host);
    if (known !== undefined && known !== serial) {
      hosts.delete(host);
      ambiguous.add(host);
      return;
    }
    hosts.set(host, serial);
  };
  const learn = (endpoint: string, ip: string | null | undefined, raw: string | null | undefined) => {
    const serial = normalizeHardwareSerial(raw);
    if (!endpoint || !serial) return;
    endpoints.set(endpoint, serial);
    if (ip) noteHost(ip, serial);
    const at = endpoint.lastIndexOf(":");
    if (at >= 0) {
      const port = endpoint.slice(at + 1);
      if (port !== "" && Number.isFinite(Number(port))) noteHost(splitHostPort(endpoint), serial);
    } else if (!ip) {
      noteHost(endpoint, serial);
    }
  };

  for (const d of rawDevices.length > 0 ? rawDevices : devices) learn(d.serial, d.ip, d.hardwareSerial);
  for (const s of savedDevices) learn(s.address, null, s.hardwareSerial);
  for (const d of discovered) learn(d.serial, d.ip, d.hardwareSerial);

  const resolved = discovered.map(
    (d) =>
      normalizeHardwareSerial(d.hardwareSerial) ??
      endpoints.get(d.serial) ??
      (d.ip ? hosts.get(d.ip) : undefined) ??
      hosts.get(splitHostPort(d.serial)) ??
      null,
  );

  return discovered.map((d, i) => {
    let peers = 1;
    discovered.forEach((other, j) => {
      if (j === i || other.serial === d.serial) return;
      const mine = resolved[i];
      const theirs = resolved[j];
      if (mine && theirs) {
        if (mine === theirs) peers++;
      } else if (!mine && !theirs) {
        const host = hostOf(d);
        if (host && host === hostOf(other)) peers++;
      }
    });
    return {
      device: d,
      endpoint: d.ip && d.port ? `${d.ip}:${d.port}` : d.serial,
      serial: resolved[i],
      peerCount: peers,
    };
  });
}

// Wireless dialog.

/** Digits only, at most six. */
export function pairingCodeFrom(typed: string): string {
  return typed.replace(/\D/g, "").slice(0, 6);
}

/** The plain text-to-number rule: empty gives 0, a text that is no number gives null. */
export function portFromText(text: string): number | null {
  const value = Number(text);
  return Number.isNaN(value) ? null : value;
}

export function canPair(ip: string, code: string): boolean {
  return ip.trim() !== "" && /^\d{6}$/.test(code);
}

// Detail panel.

export type KeyGroup = "Navigation" | "System" | "Media" | "Input";
export const allKeyGroups: readonly KeyGroup[] = ["Navigation", "System", "Media", "Input"];
export const defaultKeyGroups: readonly KeyGroup[] = ["Navigation", "System"];

/** Shows or hides a group; the last group shown stays. */
export function toggleKeyGroup(shown: readonly KeyGroup[], group: KeyGroup): KeyGroup[] {
  if (shown.includes(group)) return shown.length === 1 ? [...shown] : shown.filter((g) => g !== group);
  return allKeyGroups.filter((g) => g === group || shown.includes(g));
}

export function toggleAllKeyGroups(shown: readonly KeyGroup[]): KeyGroup[] {
  return shown.length === allKeyGroups.length ? [...defaultKeyGroups] : [...allKeyGroups];
}

/** The last non-empty segment of a device path, split at "/" and "\". */
export function remoteName(remotePath: string): string {
  const parts = remotePath.trim().split(/[/\\]/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? "";
}

export function isRemoteFolder(remotePath: string): boolean {
  const trimmed = remotePath.trim();
  return trimmed.endsWith("/") || trimmed.endsWith("\\");
}

/** The text a key event leaves in the last output. */
export function keyOutput(label: string, reply: { stdout?: string | null; stderr?: string | null } | null): string {
  return reply?.stdout || reply?.stderr || `${label} command completed`;
}

/** The first of the texts that is not empty. */
export function firstText(...texts: Array<string | null | undefined>): string | null {
  for (const t of texts) if (t) return t;
  return null;
}
