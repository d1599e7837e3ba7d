import { describe, expect, it } from "vitest";
import {
  codeDigits,
  isPairingCode,
  phaseAfterEvent,
  popOutTitle,
  relayUrlOrNull,
  statusBadge,
  streamsToStop,
} from "../../views/relay/logic";
import {
  eventEffect,
  frameBytes,
  fromJpegStart,
  keyAction,
  mapToScreen,
  releaseMessage,
  tracePayload,
  textInput,
  wheelMessage,
} from "../../windows/relay-device/viewer-logic";
import type { RelayDevice } from "../../app/types";

const device = (id: string, online: boolean, name = ""): RelayDevice => ({
  id,
  name,
  serial: null,
  mode: null,
  agentToken: null,
  pairedAt: null,
  lastSeen: null,
  online,
});

describe("relay view rules", () => {
  it("turns the typed text into the URL the commands get", () => {
    const cases: [string, string | null][] = [
      ["10.0.0.5:8443/", "https://10.0.0.5:8443"],
      [" http://relay.local:80// ", "http://relay.local:80"],
      ["relay.example.com/path", null],
      ["HTTPS://relay.example.com", null],
      ["   ", null],
      ["my_relay-1.lan", "https://my_relay-1.lan"],
    ];
    for (const [text, url] of cases) expect(relayUrlOrNull(text), text).toBe(url);
  });

  it("keeps six digits in the pairing field", () => {
    expect(codeDigits("12a34 56")).toBe("123456");
    expect(codeDigits("1234567")).toBe("123456");
    expect(isPairingCode("12345")).toBe(false);
    expect(isPairingCode(" 123456 ")).toBe(true);
  });

  it("stops streams of devices that are offline or gone", () => {
    const list = [device("a", true), device("b", false)];
    expect(streamsToStop(new Set(["a", "b", "c"]), list)).toEqual(["b", "c"]);
  });

  it("picks the row badge by the first rule that applies", () => {
    expect(statusBadge(device("a", false), "live", true).key).toBe("relayOffline");
    expect(statusBadge(device("a", true), "awaiting_prompt", true)).toEqual({ tone: "warning", key: "relayAwaitingPrompt" });
    expect(statusBadge(device("a", true), "connecting", false).key).toBe("relayConnecting");
    expect(statusBadge(device("a", true), "connecting", true).key).toBe("relayStreamingBadge");
    expect(statusBadge(device("a", true), undefined, false).key).toBe("relayOnline");
  });

  it("reads the phases from relay events", () => {
    expect(phaseAfterEvent({ type: "consent_required" })).toBe("awaiting_prompt");
    expect(phaseAfterEvent({ type: "stream_started" })).toBe("live");
    expect(phaseAfterEvent({ type: "stream_stopped" })).toBe("remove");
    expect(phaseAfterEvent(null)).toBeNull();
    expect(popOutTitle(device("id1", true, "Pixel"))).toBe("Pixel (id1)");
    expect(popOutTitle(device("id1", true))).toBeNull();
  });
});

describe("relay viewer rules", () => {
  it("maps a click on a letterboxed frame", () => {
    const box = { left: 0, top: 0, width: 800, height: 400 };
    const middle = mapToScreen(box, { w: 1080, h: 2400 }, 400, 200, "pointerdown");
    expect(middle?.point.x).toBeCloseTo(0.5);
    expect(middle?.trace).toContain("drawn=(x=310,y=0,w=180,h=400)");
    expect(mapToScreen(box, { w: 1080, h: 2400 }, 100, 200, "pointerdown")?.point.x).toBe(0);
    expect(mapToScreen(box, { w: 300, h: 150 }, 0, 0, "pointerdown")?.trace).toContain("backing=300x150");
    expect(mapToScreen({ ...box, width: 0 }, { w: 1, h: 1 }, 0, 0, "x")).toBeNull();
  });

  it("sends a tap for a short press and a swipe for a drag", () => {
    expect(releaseMessage({ x: 0.5, y: 0.5 }, { x: 0.51, y: 0.5 })).toEqual({ type: "input", action: "tap", x: 0.51, y: 0.5 });
    expect(releaseMessage({ x: 0.5, y: 0.5 }, { x: 0.53, y: 0.5 })).toMatchObject({ action: "swipe", durationMs: 250 });
  });

  it("swipes the way the wheel turned, 0.05 to 0.25 long", () => {
    const p = { x: 0.5, y: 0.5 };
    const down = wheelMessage(p, 0, 120);
    expect(down).toMatchObject({ action: "swipe", durationMs: 150 });
    if (down?.action !== "swipe") throw new Error("not a swipe");
    expect(down.y1 - down.y2).toBeCloseTo(0.2);
    const up = wheelMessage(p, 0, -120);
    if (up?.action !== "swipe") throw new Error("not a swipe");
    expect(up.y2 - up.y1).toBeCloseTo(0.2);
    for (const [delta, length] of [[30, 0.05], [300, 0.25], [6000, 0.25]] as const) {
      const m = wheelMessage(p, 0, delta);
      if (m?.action !== "swipe") throw new Error("not a swipe");
      expect(m.y1 - m.y2).toBeCloseTo(length);
    }
    expect(wheelMessage(p, 40, 0)).toMatchObject({ action: "swipe" });
  });

  it("maps keys and leaves shortcuts alone", () => {
    const none = { ctrl: false, alt: false, meta: false };
    expect(keyAction("Enter", none)).toEqual({ kind: "key", code: 66 });
    expect(keyAction("é", none)).toEqual({ kind: "char", char: "é" });
    expect(keyAction("c", { ...none, ctrl: true })).toBeNull();
    expect(keyAction("@", { ctrl: true, alt: true, meta: false })).toBeNull();
    expect(keyAction("Shift", none)).toBeNull();
    expect(keyAction("😀", none)).toBeNull();
  });

  it("reads frame payloads and finds the JPEG start", () => {
    const { bytes, note } = frameBytes(btoa("\x01\x02\xff\xd8\xff"));
    expect(note).toBe("str len=8 → 5B head=[01 02 ff d8]");
    expect(Array.from(fromJpegStart(bytes) ?? [])).toEqual([0xff, 0xd8, 0xff]);
    expect(fromJpegStart(new Uint8Array([1, 2, 3]))).toBeNull();
    expect(frameBytes([255, 216]).note).toBe("array → 2B head=[ff d8]");
    expect(frameBytes(null).note).toBe("null → 0B head=[]");
  });

  it("shows server errors and clears them on stream_started", () => {
    expect(eventEffect({ type: "consent_required", message: "Allow on the phone" })).toEqual({ error: "Allow on the phone" });
    expect(eventEffect({ type: "error" })).toEqual({ error: "error" });
    expect(eventEffect({ error: { code: 3 } })).toEqual({ error: '{"code":3}' });
    expect(eventEffect({ type: "stream_started" })).toBe("clear");
    expect(eventEffect(null)).toBeNull();
  });

  it("traces typed text as its length only", () => {
    expect(tracePayload(textInput("secret"))).toBe('{"type":"input","action":"text"} text=<6 chars>');
  });
});
