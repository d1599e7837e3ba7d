// The Tailscale view's rules, kept apart from its components so they can be tested alone.
import type { BridgeStatus, Device, TailscalePeer } from "../../app/types";

/** The scrcpy flags added to the preset for a mirror over a slow link, in this order. */
export const wanScrcpyFlags = [
  "--max-fps=30",
  "--video-bit-rate=2M",
  "--video-codec=h264",
  "--no-audio",
  "--stay-awake",
  "--keep-active",
  "--turn-screen-off",
] as const;

export const DEFAULT_ADB_PORT = 5555;

/** "100.64.1.2" → "100.64.1.2:5555"; "adb://h:5037" → "h:5037"; "tablet" → "tablet:5555"; anything else null. */
export function normalizeRemoteTarget(text: string): string | null {
  let value = text.trim();
  if (value.startsWith("adb://")) value = value.slice("adb://".length);
  if (value === "") return null;
  if (/^[0-9.]+$/.test(value)) return `${value}:${DEFAULT_ADB_PORT}`;
  if (/^[^\s:]+:[0-9]+$/.test(value)) return value;
  if (!/[\s:]/.test(value)) return `${value}:${DEFAULT_ADB_PORT}`;
  return null;
}

/** A text without a trailing ":digits". */
export function withoutPort(text: string): string {
  return text.replace(/:[0-9]+$/, "");
}

export function deviceHostKey(device: Pick<Device, "ip" | "serial">): string {
  return withoutPort(device.ip ? device.ip : device.serial);
}

export function bridgeHostKey(bridge: Pick<BridgeStatus, "targetHost" | "targetIp">): string {
  return withoutPort(bridge.targetHost ?? bridge.targetIp ?? "");
}

export function byListenPort(bridges: BridgeStatus[]): BridgeStatus[] {
  return [...bridges].sort((a, b) => a.listenPort - b.listenPort);
}

/**
 * A bridge reply merged with the current list: a bridge the view has just started and a reply
 * does not list yet survives that one reply. Returns the list and the pending ports left.
 */
export function mergeBridgeReply(
  reply: BridgeStatus[],
  current: BridgeStatus[],
  pending: ReadonlySet<number>,
): { bridges: BridgeStatus[]; pending: Set<number> } {
  const byPort = new Map<number, BridgeStatus>();
  for (const bridge of reply) byPort.set(bridge.listenPort, bridge);
  for (const bridge of current) {
    if (!byPort.has(bridge.listenPort) && pending.has(bridge.listenPort)) byPort.set(bridge.listenPort, bridge);
  }
  const left = new Set([...pending].filter((port) => !byPort.has(port)));
  return { bridges: byListenPort([...byPort.values()]), pending: left };
}

/** From the configured port (5555 when absent) upward, past ports of active bridges. */
export function suggestedListenPort(configured: number | null | undefined, bridges: BridgeStatus[]): number {
  let port = configured && configured > 0 ? configured : DEFAULT_ADB_PORT;
  const used = new Set(bridges.filter((b) => b.active).map((b) => b.listenPort));
  while (used.has(port) && port < 65535) port += 1;
  return port;
}

/** The ready devices not yet bridged; all ready devices when every one is. */
export function sourceOptions(ready: Device[], bridges: BridgeStatus[]): Device[] {
  const bridged = new Set(bridges.filter((b) => b.active).map(bridgeHostKey));
  const free = ready.filter((d) => !bridged.has(deviceHostKey(d)));
  return free.length > 0 ? free : ready;
}

/** " — ip:port", " — ip", " — serial" (a host:port serial), or "". */
export function sourceSuffix(device: Pick<Device, "ip" | "port" | "serial">): string {
  if (device.ip && device.port) return ` — ${withoutPort(device.ip)}:${device.port}`;
  if (device.ip) return ` — ${withoutPort(device.ip)}`;
  const serial = device.serial.trim();
  if (/^[^\s:]+:[0-9]+$/.test(serial)) return ` — ${serial}`;
  return "";
}

/** The listen port to send: only a typed whole number above 0, else null (the native side chooses). */
export function listenPortToSend(edited: boolean, text: string): number | null {
  if (!edited) return null;
  const match = /^\s*([0-9]+)/.exec(text);
  if (!match) return null;
  const port = Number.parseInt(match[1], 10);
  return port > 0 ? port : null;
}

/** What "Start bridge" forwards to, without a port; "tcpip" when the device must switch to TCP/IP first. */
export type StartTarget = { host: string } | { tcpip: string } | null;

export function startTarget(manualText: string, source: Device | undefined): StartTarget {
  const manual = manualText.trim();
  if (manual) return { host: withoutPort(manual) };
  if (!source) return null;
  if (source.connection === "wifi" && source.ip) return { host: withoutPort(source.ip) };
  if (/^[0-9]{1,3}(\.[0-9]{1,3}){3}(:[0-9]+)?$/.test(source.serial)) return { host: withoutPort(source.serial) };
  return { tcpip: source.serial };
}

/** A peer's address with the port the current target text ends in, else 5555. */
export function peerTarget(peerIpv4: string, currentTarget: string): string {
  const match = /:([0-9]+)$/.exec(currentTarget);
  return `${peerIpv4}:${match ? match[1] : DEFAULT_ADB_PORT}`;
}

export function peerLabel(peer: Pick<TailscalePeer, "hostName" | "dnsName">): string {
  return peer.hostName || peer.dnsName || "";
}

/** The address another machine uses: "selfIp:port", or ":port" without a tailnet address. */
export function bridgeAddress(selfIp: string | null | undefined, port: number): string {
  return selfIp ? `${selfIp}:${port}` : `:${port}`;
}

export function copiedAddress(selfIp: string | null | undefined, port: number): string {
  return selfIp ? `${selfIp}:${port}` : String(port);
}
