import { describe, expect, it } from "vitest";
import type { BridgeStatus, Device } from "../../app/types";
import {
  bridgeAddress,
  copiedAddress,
  listenPortToSend,
  mergeBridgeReply,
  normalizeRemoteTarget,
  peerTarget,
  sourceOptions,
  sourceSuffix,
  startTarget,
  suggestedListenPort,
} from "../../views/tailscale/logic";

const bridge = (listenPort: number, targetHost: string | null = null, targetIp: string | null = targetHost): BridgeStatus => ({
  active: true,
  listenPort,
  targetIp,
  targetHost,
  targetPort: 5555,
  activeConnections: 0,
  lastError: null,
});

const device = (serial: string, extra: Partial<Device> = {}): Device => ({
  serial,
  hardwareSerial: null,
  state: "device",
  connection: "usb",
  model: null,
  androidVersion: null,
  sdk: null,
  ip: null,
  port: null,
  alias: null,
  product: null,
  lastSeen: null,
  ...extra,
});

describe("remote target rule", () => {
  it.each([
    ["100.64.1.2", "100.64.1.2:5555"],
    ["adb://100.64.1.2:5037", "100.64.1.2:5037"],
    [" tablet ", "tablet:5555"],
    ["tablet:abc", null],
    ["tab let", null],
    ["", null],
    ["adb://", null],
    ["fd7a::1", null],
  ])("%j gives %j", (text, want) => expect(normalizeRemoteTarget(text)).toBe(want));
});

describe("bridge list merge", () => {
  it("keeps a just-started bridge through exactly one reply that lacks it", () => {
    const first = mergeBridgeReply([bridge(5555)], [bridge(5556)], new Set([5556]));
    expect(first.bridges.map((b) => b.listenPort)).toEqual([5555, 5556]);
    expect([...first.pending]).toEqual([]);
    const second = mergeBridgeReply([bridge(5555)], first.bridges, first.pending);
    expect(second.bridges.map((b) => b.listenPort)).toEqual([5555]);
  });
  it("drops a bridge the reply lacks when it is not pending, and sorts by port", () => {
    const merged = mergeBridgeReply([bridge(6000), bridge(5555)], [bridge(5557)], new Set());
    expect(merged.bridges.map((b) => b.listenPort)).toEqual([5555, 6000]);
  });
});

describe("listen port", () => {
  it("suggests the first port above the configured one that no active bridge uses", () => {
    expect(suggestedListenPort(5555, [bridge(5555)])).toBe(5556);
    expect(suggestedListenPort(6000, [bridge(5555)])).toBe(6000);
    expect(suggestedListenPort(undefined, [])).toBe(5555);
    expect(suggestedListenPort(65535, [bridge(65535)])).toBe(65535);
  });
  it("sends a port only once the user typed one", () => {
    expect(listenPortToSend(false, "6000")).toBeNull();
    expect(listenPortToSend(true, "6000")).toBe(6000);
    expect(listenPortToSend(true, "0")).toBeNull();
    expect(listenPortToSend(true, "")).toBeNull();
  });
});

describe("device source", () => {
  it("offers the ready devices not yet bridged, or all when every one is", () => {
    const a = device("10.0.0.5:5555", { connection: "wifi", ip: "10.0.0.5", port: 5555 });
    const b = device("R58M123");
    expect(sourceOptions([a, b], [bridge(5555, "10.0.0.5")]).map((d) => d.serial)).toEqual(["R58M123"]);
    expect(sourceOptions([a], [bridge(5555, "10.0.0.5")]).map((d) => d.serial)).toEqual(["10.0.0.5:5555"]);
  });
  it("labels a source by its address", () => {
    expect(sourceSuffix(device("x", { ip: "10.0.0.5", port: 5555 }))).toBe(" — 10.0.0.5:5555");
    expect(sourceSuffix(device("x", { ip: "10.0.0.5" }))).toBe(" — 10.0.0.5");
    expect(sourceSuffix(device(" host:5555 "))).toBe(" — host:5555");
    expect(sourceSuffix(device("R58M123"))).toBe("");
  });
  it("finds what a start forwards to", () => {
    expect(startTarget(" 100.64.0.7:5037 ", device("R58M123"))).toEqual({ host: "100.64.0.7" });
    expect(startTarget("", device("s", { connection: "wifi", ip: "10.0.0.5:5555" }))).toEqual({ host: "10.0.0.5" });
    expect(startTarget("", device("192.168.1.20:5555"))).toEqual({ host: "192.168.1.20" });
    expect(startTarget("", device("R58M123"))).toEqual({ tcpip: "R58M123" });
    expect(startTarget("", undefined)).toBeNull();
  });
});

describe("addresses", () => {
  it("keeps the port a target ends in when a peer is picked", () => {
    expect(peerTarget("100.64.0.7", "100.64.0.9:5037")).toBe("100.64.0.7:5037");
    expect(peerTarget("100.64.0.7", "tablet")).toBe("100.64.0.7:5555");
  });
  it("shows and copies a bridge address with or without a tailnet address", () => {
    expect(bridgeAddress("100.101.102.103", 5555)).toBe("100.101.102.103:5555");
    expect(bridgeAddress(null, 5555)).toBe(":5555");
    expect(copiedAddress(null, 5555)).toBe("5555");
  });
});
