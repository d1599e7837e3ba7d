// The Relay view's rules, apart from React.

import type { BadgeTone } from "../../app/helpers";
import type { RelayDevice } from "../../app/types";

export const RELAY_POLL_MS = 8000;

export type StreamPhase = "connecting" | "awaiting_prompt" | "live";

/** The URL every relay command gets, or null when the text names none. */
export function relayUrlOrNull(text: string): string | null {
  const trimmed = text.trim().replace(/\/+$/, "");
  if (!trimmed) return null;
  if (trimmed.startsWith("http://") || trimmed.startsWith("https://")) return trimmed;
  if (/^[A-Za-z0-9_.-]+(:[0-9]+)?$/.test(trimmed)) return `https://${trimmed}`;
  return null;
}

/** The pairing field keeps decimal digits only, the first six. */
export function codeDigits(text: string): string {
  return text.replace(/[^0-9]/g, "").slice(0, 6);
}

export const isPairingCode = (text: string) => /^[0-9]{6}$/.test(text.trim());

/** The streaming ids that are no online device of `devices`: these are stopped. */
export function streamsToStop(streaming: ReadonlySet<string>, devices: readonly RelayDevice[]): string[] {
  const online = new Set(devices.filter((d) => d.online).map((d) => d.id));
  return [...streaming].filter((id) => !online.has(id));
}

export function phaseAfterEvent(payload: unknown): StreamPhase | "remove" | null {
  const p = payload && typeof payload === "object" ? (payload as Record<string, unknown>) : {};
  const type = typeof p.type === "string" ? p.type : "";
  if (type === "consent_required") return "awaiting_prompt";
  if (type === "stream_started") return "live";
  if (type === "stream_stopped") return "remove";
  return null;
}

export function statusBadge(
  device: RelayDevice,
  phase: StreamPhase | undefined,
  streaming: boolean,
): { tone: BadgeTone; key: string } {
  if (!device.online) return { tone: "neutral", key: "relayOffline" };
  if (phase === "awaiting_prompt") return { tone: "warning", key: "relayAwaitingPrompt" };
  if (phase === "connecting" && !streaming) return { tone: "info", key: "relayConnecting" };
  if (streaming) return { tone: "accent", key: "relayStreamingBadge" };
  return { tone: "success", key: "relayOnline" };
}

export const nameOrId = (d: Pick<RelayDevice, "id" | "name">) => d.name || d.id;

/** The pop-out window's title: "name (id)", or null for a device without a name. */
export const popOutTitle = (d: Pick<RelayDevice, "id" | "name">) => (d.name ? `${d.name} (${d.id})` : null);
