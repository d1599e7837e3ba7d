// The relay stream viewer's rules, apart from React: input messages, screen
// mapping, gestures, frame payloads and the status line.

export type InputMessage =
  | { type: "input"; action: "tap"; x: number; y: number }
  | { type: "input"; action: "swipe"; x1: number; y1: number; x2: number; y2: number; durationMs: number }
  | { type: "input"; action: "keyevent"; keycode: number }
  | { type: "input"; action: "text"; text: string };

export interface Point {
  x: number;
  y: number;
}

export const tap = (p: Point): InputMessage => ({ type: "input", action: "tap", x: p.x, y: p.y });
export const swipe = (from: Point, to: Point, durationMs: number): InputMessage => ({
  type: "input",
  action: "swipe",
  x1: from.x,
  y1: from.y,
  x2: to.x,
  y2: to.y,
  durationMs,
});
export const keyevent = (keycode: number): InputMessage => ({ type: "input", action: "keyevent", keycode });
export const textInput = (text: string): InputMessage => ({ type: "input", action: "text", text });

export const KEY_CODES: Record<string, number> = {
  Enter: 66,
  Tab: 61,
  " ": 62,
  Backspace: 67,
  Delete: 112,
  ArrowUp: 19,
  ArrowDown: 20,
  ArrowLeft: 21,
  ArrowRight: 22,
  Escape: 4,
};
export const NAV_KEYS = { back: 4, home: 3, recents: 187 } as const;

export const TAP_DISTANCE = 0.02;
export const DRAG_INTERVAL_MS = 33;
export const TEXT_FLUSH_MS = 250;

const clamp = (v: number) => Math.min(1, Math.max(0, v));

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** What one keyboard event does: send a key code, buffer a character, or nothing. */
export function keyAction(
  key: string,
  mods: { ctrl: boolean; alt: boolean; meta: boolean },
): { kind: "key"; code: number } | { kind: "char"; char: string } | null {
  if (mods.ctrl || mods.alt || mods.meta) return null;
  const code = KEY_CODES[key];
  if (code !== undefined) return { kind: "key", code };
  if (key.length === 1) return { kind: "char", char: key };
  return null;
}

/**
 * A client position to a normalised point on the frame shown letterboxed in `box`;
 * `trace` is the pointer trace line's tail when a backing size is known.
 */
export function mapToScreen(
  box: Box | null,
  backing: { w: number; h: number },
  clientX: number,
  clientY: number,
  eventType: string,
): { point: Point; trace: string | null } | null {
  if (!box || box.width === 0 || box.height === 0) return null;
  const { w: bw, h: bh } = backing;
  if (bw === 0 || bh === 0) {
    return {
      point: { x: clamp((clientX - box.left) / box.width), y: clamp((clientY - box.top) / box.height) },
      trace: null,
    };
  }
  const s = Math.min(box.width / bw, box.height / bh);
  const dw = bw * s;
  const dh = bh * s;
  const ox = (box.width - dw) / 2;
  const oy = (box.height - dh) / 2;
  const point = { x: clamp((clientX - box.left - ox) / dw), y: clamp((clientY - box.top - oy) / dh) };
  const r = Math.round;
  const trace =
    `pointer event="${eventType}" client=(${r(clientX)},${r(clientY)}) ` +
    `rect=(l=${r(box.left)},t=${r(box.top)},w=${r(box.width)},h=${r(box.height)}) backing=${bw}x${bh} ` +
    `drawn=(x=${r(ox)},y=${r(oy)},w=${r(dw)},h=${r(dh)}) norm=(${point.x.toFixed(4)},${point.y.toFixed(4)})`;
  return { point, trace };
}

/** A release: a tap when it ends close to where the press began, else a swipe. */
export function releaseMessage(press: Point, release: Point): InputMessage {
  const d = Math.hypot(release.x - press.x, release.y - press.y);
  return d < TAP_DISTANCE ? tap(release) : swipe(press, release, 250);
}

/**
 * A wheel turn as a swipe at the pointer: its length grows with the delta (0.05 to 0.25), and it
 * runs the way the wheel turned — turning down (positive delta) swipes up, as a finger scrolling
 * the content down would, and turning up swipes down.
 */
export function wheelMessage(p: Point, deltaX: number, deltaY: number): InputMessage | null {
  const d = deltaY !== 0 ? deltaY : deltaX;
  if (d === 0) return null;
  const length = Math.min(0.25, Math.max(0.05, Math.abs(d) / 600));
  const half = length / 2;
  return d > 0
    ? swipe({ x: p.x, y: p.y + half }, { x: p.x, y: p.y - half }, 150)
    : swipe({ x: p.x, y: p.y - half }, { x: p.x, y: p.y + half }, 150);
}

/** The message as the trace line shows it: typed text as its length only. */
export function tracePayload(message: InputMessage): string {
  if (message.action === "text") {
    return JSON.stringify({ type: message.type, action: message.action }) + ` text=<${[...message.text].length} chars>`;
  }
  return JSON.stringify(message);
}

export function traceLine(deviceId: string, serial: string, rest: string): string {
  return `device=${deviceId} serial=${serial || "—"} ${rest}`;
}

/** The bytes of a frame event's `jpeg` member and the payload note. */
export function frameBytes(jpeg: unknown): { bytes: Uint8Array; note: string } {
  let bytes: Uint8Array;
  let kind: string;
  if (typeof jpeg === "string") {
    const raw = atob(jpeg);
    bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    kind = `str len=${jpeg.length}`;
  } else if (Array.isArray(jpeg)) {
    bytes = Uint8Array.from(jpeg as number[]);
    kind = "array";
  } else if (jpeg && typeof jpeg === "object") {
    bytes = Uint8Array.from(Object.values(jpeg as Record<string, number>));
    kind = "object";
  } else {
    bytes = new Uint8Array(0);
    kind = String(jpeg);
  }
  const head = Array.from(bytes.slice(0, 4), (b) => b.toString(16).padStart(2, "0")).join(" ");
  return { bytes, note: `${kind} → ${bytes.length}B head=[${head}]` };
}

/** The JPEG from its start marker on, or null without one. */
export function fromJpegStart(bytes: Uint8Array): Uint8Array | null {
  for (let p = 0; p + 1 < bytes.length; p++) {
    if (bytes[p] === 0xff && bytes[p + 1] === 0xd8) return p === 0 ? bytes : bytes.slice(p);
  }
  return null;
}

/** The error text a server event sets, "clear" for stream_started, or null when it changes nothing. */
export function eventEffect(payload: unknown): { error: string } | "clear" | null {
  const p = payload && typeof payload === "object" ? (payload as Record<string, unknown>) : {};
  const type = typeof p.type === "string" ? p.type : "";
  const present = (v: unknown) => v !== undefined && v !== null;
  if (type === "error" || present(p.error) || present(p.message)) {
    const value = present(p.error) ? p.error : present(p.message) ? p.message : type;
    return { error: typeof value === "string" ? value : JSON.stringify(value) };
  }
  if (type === "stream_started") return "clear";
  return null;
}

export interface Counters {
  frames: number;
  kb: number;
  fps: number;
  raw: number;
  decodeErrors: number;
  size: { w: number; h: number } | null;
  note: string;
}

/** The card's status line pieces after the name. */
export function statusPieces(
  c: Counters,
  serial: string,
  t: (key: string, values?: Record<string, string | number>) => string,
  full: boolean,
): string[] {
  const pieces = [
    `${t("serialLabel")} ${serial || "—"}`,
    t("relayFramesReceived", { count: c.frames }),
    `${(c.kb / 1024).toFixed(1)} MB`,
    t("relayFps", { value: c.fps }),
  ];
  if (c.size) pieces.push(`${c.size.w}×${c.size.h}`);
  if (!full) return pieces;
  if (c.raw !== c.frames) pieces.push(`raw:${c.raw}`);
  if (c.decodeErrors > 0) pieces.push(`decodeErr:${c.decodeErrors}`);
  if (c.note) pieces.push(c.note);
  return pieces;
}
