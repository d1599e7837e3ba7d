import { describe, expect, it } from "vitest";
import { createCommandLayer } from "../../app/commands";
import { errorText } from "../../app/helpers";
import type { BatchResult, Device, SavedWirelessDevice, SessionInfo } from "../../app/types";
import {
  allReadySelected,
  batchOutcome,
  durationValue,
  masterToSave,
  pushToEach,
  readyScope,
  savedGroupNote,
  tapValue,
} from "../../views/batch/logic";
import {
  connectedDeviceBuckets,
  defaultActiveSerial,
  discoveredEndpointRows,
  isConnectable,
  isRemoteFolder,
  keyOutput,
  normalizeHardwareSerial,
  pairingCodeFrom,
  portFromText,
  canPair,
  remoteName,
  sameRowProps,
  selectButton,
  sessionsBySerial,
  toggleAllKeyGroups,
  toggleKeyGroup,
} from "../../views/devices/logic";
import { fakeShell } from "./fake-shell";

const dev = (serial: string, extra: Partial<Device> = {}): Device => ({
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

const session = (id: string, serial: string, extra: Partial<SessionInfo> = {}): SessionInfo => ({
  id,
  serial,
  title: serial,
  pid: 1,
  startedAt: 0,
  command: "",
  mode: "mirror",
  recordingPath: null,
  ...extra,
});

describe("device buckets and card state", () => {
  it("splits the adb list by connection; an emulator and an unknown connection count as USB", () => {
    const raw = [
      dev("A"),
      dev("emulator-5554", { connection: "emulator", state: "offline" }),
      dev("X", { connection: "unknown" }),
      dev("192.168.1.7:5555", { connection: "wifi", state: "offline" }),
    ];
    const buckets = connectedDeviceBuckets(raw, []);
    expect(buckets.usb.map((d) => d.serial)).toEqual(["A", "emulator-5554", "X"]);
    expect(buckets.wifi.map((d) => d.serial)).toEqual(["192.168.1.7:5555"]);
  });

  it("without an adb list leaves out Wi-Fi entries that are not ready (scan results)", () => {
    const merged = [dev("10.0.0.2:5555", { connection: "wifi", state: "available" }), dev("B")];
    expect(connectedDeviceBuckets([], merged)).toEqual({ usb: [merged[1]], wifi: [] });
  });

  // [case, device, connectable]
  it.each([
    ["offline Wi-Fi endpoint", dev("192.168.1.7:5555", { connection: "wifi", state: "offline" }), true],
    ["saved endpoint", dev("192.168.1.7:5555", { connection: "wifi", state: "saved" }), true],
    ["unauthorized Wi-Fi", dev("192.168.1.7:5555", { connection: "wifi", state: "unauthorized" }), false],
    ["Wi-Fi serial without a port", dev("adb-XYZ._adb-tls", { connection: "wifi", state: "offline" }), false],
    ["offline emulator", dev("emulator-5554", { connection: "emulator", state: "offline" }), false],
    ["ready Wi-Fi", dev("192.168.1.7:5555", { connection: "wifi" }), false],
  ] as const)("%s: connectable %s", (_c, device, connectable) => {
    expect(isConnectable(device)).toBe(connectable);
  });

  it("Select all reads Clear only when the selection counts the tab's ready devices", () => {
    const usb = [dev("A"), dev("B"), dev("C", { state: "unauthorized" })];
    const wifi = [dev("10.0.0.2:5555", { connection: "wifi" })];
    // selectAllReady ticks all three ready devices of both buckets
    const all = ["A", "B", "10.0.0.2:5555"];
    expect(selectButton(all, usb)).toEqual({ label: "selectAll", disabled: false });
    expect(selectButton(all, wifi)).toEqual({ label: "selectAll", disabled: false });
    expect(selectButton(["A", "B"], usb)).toEqual({ label: "clear", disabled: false });
    expect(selectButton([], [dev("C", { state: "offline" })])).toEqual({ label: "selectAll", disabled: true });
  });

  it("mirrors the selection's ready devices only, and every ready device when nothing is ticked", () => {
    const devices = [dev("A"), dev("B", { state: "offline" }), dev("C")];
    expect(readyScope(["B", "C"], devices)).toEqual(["C"]);
    expect(readyScope([], devices)).toEqual(["A", "C"]);
    expect(readyScope(["B"], devices)).toEqual([]);
  });

  it("makes the first ready device active, else the first one", () => {
    expect(defaultActiveSerial([dev("A", { state: "offline" }), dev("B")])).toBe("B");
    expect(defaultActiveSerial([dev("A", { state: "offline" })])).toBe("A");
    expect(defaultActiveSerial([])).toBeNull();
  });

  it("gives each serial its first session", () => {
    const map = sessionsBySerial([session("1", "A"), session("2", "A"), session("3", "B")]);
    expect(map.get("A")?.id).toBe("1");
    expect(map.get("B")?.id).toBe("3");
  });
});

describe("memoised cards", () => {
  const base = { active: false, selected: false, showSerialsAndIps: true, onToggleSelect: () => {}, onActivate: () => {} };

  it("a new device list with the same values does not draw a card again", () => {
    const a = { ...base, device: dev("A", { size: { width: 1080, height: 2400 } }), session: session("1", "A") };
    const b = { ...a, device: dev("A", { size: { width: 1080, height: 2400 } }), session: session("1", "A") };
    expect(a.device).not.toBe(b.device);
    expect(sameRowProps(a, b)).toBe(true);
  });

  // [what changes, the next props]
  it.each([
    ["the state", { device: dev("A", { state: "offline" }) }],
    ["the alias", { device: dev("A", { alias: "Desk" }) }],
    ["the size", { device: dev("A", { size: { width: 720, height: 1600 } }) }],
    ["the session", { session: session("2", "A") }],
    ["the session ending", { session: null }],
    ["the tick", { selected: true }],
    ["the active mark", { active: true }],
    ["a new callback", { onActivate: () => {} }],
  ])("%s draws it again", (_c, change) => {
    const a = { ...base, device: dev("A"), session: session("1", "A") as SessionInfo | null };
    expect(sameRowProps(a, { ...a, ...change })).toBe(false);
  });

  it("64 devices listed again every 2 s redraw only the card that changed", () => {
    const list = (changed: number) =>
      Array.from({ length: 64 }, (_, i) => dev(`S${i}`, { state: i === changed ? "offline" : "device", model: `M${i}` }));
    const before = list(-1);
    const after = list(17);
    const redrawn = before.filter((d, i) => !sameRowProps({ ...base, device: d }, { ...base, device: after[i] }));
    expect(redrawn.map((d) => d.serial)).toEqual(["S17"]);
  });
});

describe("discovered endpoints", () => {
  const wifi = (serial: string, extra: Partial<Device> = {}) =>
    dev(serial, { connection: "wifi", state: "available", ...extra });
  const saved = (address: string, hardwareSerial: string | null): SavedWirelessDevice => ({
    id: address,
    address,
    alias: null,
    hardwareSerial,
    lastConnectedAt: null,
    autoConnect: false,
  });

  it("two endpoints of one device count each other", () => {
    const rows = discoveredEndpointRows(
      [wifi("192.168.1.20:37001", { ip: "192.168.1.20", port: 37001 }), wifi("192.168.1.20:5555")],
      [],
      [],
      [saved("192.168.1.20:5555", "R58M")],
    );
    expect(rows.map((r) => [r.endpoint, r.serial, r.peerCount])).toEqual([
      ["192.168.1.20:37001", "R58M", 2],
      ["192.168.1.20:5555", "R58M", 2],
    ]);
  });

  it("two endpoints on one host without a serial are one device; one with a serial and one without never", () => {
    const unknown = discoveredEndpointRows([wifi("10.0.0.5:5555"), wifi("10.0.0.5:41000")], [], [], []);
    expect(unknown.map((r) => r.peerCount)).toEqual([2, 2]);
    const mixed = discoveredEndpointRows(
      [wifi("10.0.0.5:5555", { hardwareSerial: "AAA" }), wifi("10.0.0.6:5555")],
      [],
      [],
      [],
    );
    expect(mixed.map((r) => r.peerCount)).toEqual([1, 1]);
  });

  it("a host that two devices share resolves no serial by host", () => {
    const rows = discoveredEndpointRows(
      [wifi("10.0.0.9:7000")],
      [dev("10.0.0.9:5555", { connection: "wifi", hardwareSerial: "ONE" }), dev("10.0.0.9:5556", { connection: "wifi", hardwareSerial: "TWO" })],
      [],
      [],
    );
    expect(rows[0].serial).toBeNull();
  });

  it.each([
    ["  R58M  ", "R58M"],
    ["unknown", null],
    ["NONE", null],
    ["   ", null],
    [null, null],
  ])("hardware serial %j reads %j", (raw, expected) => {
    expect(normalizeHardwareSerial(raw)).toBe(expected);
  });
});

describe("wireless dialog fields", () => {
  it("keeps the first six digits of a pairing code", () => {
    expect(pairingCodeFrom("12a-34 5678")).toBe("123456");
  });

  // [port text, sent]
  it.each([
    ["5555", 5555],
    ["", 0],
    ["abc", null],
    ["70000", 70000],
  ])("port %j is sent as %j", (text, sent) => {
    expect(portFromText(text)).toBe(sent);
  });

  it("enables pairing with a non-blank IP and six digits", () => {
    expect(canPair("  192.168.1.4 ", "123456")).toBe(true);
    expect(canPair("   ", "123456")).toBe(false);
    expect(canPair("192.168.1.4", "12345")).toBe(false);
  });

  it("sends the connect port as the dialog converts it, null when it is no number", async () => {
    const fake = fakeShell({ pair_device: () => ({ success: true, address: "", message: "ok", device: null }) });
    const commands = createCommandLayer(() => fake.shell);
    await commands.pairDevice(" 10.0.0.4 ", portFromText("37000"), "123456", portFromText("x"));
    expect(fake.commandsSent("pair_device")[0].args).toEqual({
      ip: " 10.0.0.4 ",
      pairingPort: 37000,
      code: "123456",
      connectPort: null,
    });
  });
});

describe("detail panel rules", () => {
  it("keeps the last key group shown and lets All go back to Navigation and System", () => {
    expect(toggleKeyGroup(["Navigation"], "Navigation")).toEqual(["Navigation"]);
    expect(toggleKeyGroup(["Navigation"], "Media")).toEqual(["Navigation", "Media"]);
    const all = toggleAllKeyGroups(["Navigation"]);
    expect(all).toEqual(["Navigation", "System", "Media", "Input"]);
    expect(toggleAllKeyGroups(all)).toEqual(["Navigation", "System"]);
  });

  it("names a download by its last segment and sees a trailing slash as a folder", () => {
    expect(remoteName("/sdcard/DCIM/")).toBe("DCIM");
    expect(remoteName("/sdcard/Download/a.zip")).toBe("a.zip");
    expect(isRemoteFolder(" /sdcard/DCIM/ ")).toBe(true);
    expect(isRemoteFolder("C:\\x\\")).toBe(true);
    expect(isRemoteFolder("/sdcard/a.zip")).toBe(false);
  });

  it("falls back to the key's label when adb printed nothing", () => {
    expect(keyOutput("Volume up", { stdout: "", stderr: "" })).toBe("Volume up command completed");
    expect(keyOutput("Home", { stdout: "", stderr: "error: closed" })).toBe("error: closed");
  });
});

describe("batch view", () => {
  const result = (serial: string, success: boolean): BatchResult => ({ serial, success, message: "", output: "" });

  it("counts failures into the warning and devices into the success", () => {
    const ok = batchOutcome([result("A", true), result("B", true)], (n) => `Home sent to ${n}`, (k) => `${k} device(s) failed`);
    expect(ok).toEqual({ kind: "success", message: "Home sent to 2 devices" });
    const bad = batchOutcome([result("A", true), result("B", false)], (n) => n, (k) => `${k} device(s) failed`);
    expect(bad).toEqual({ kind: "warning", message: "1 device(s) failed" });
  });

  it("an offline tick alone gives an empty scope; all-selected needs every ready device", () => {
    const devices = [dev("A"), dev("B"), dev("C", { state: "offline" })];
    expect(readyScope(["C"], devices)).toEqual([]);
    expect(allReadySelected(["A", "B"], devices)).toBe(true);
    expect(allReadySelected(["A"], devices)).toBe(false);
    expect(allReadySelected([], [dev("C", { state: "offline" })])).toBe(false);
  });

  // [mode, typed, kept]
  it.each([
    ["normalized", "1.5", 1],
    ["normalized", "0.12345", 0.123],
    ["normalized", "-2", 0],
    ["absolute", "540", 540],
  ] as const)("%s tap %j keeps %j", (mode, typed, kept) => {
    expect(tapValue(typed, mode)).toBe(kept);
  });

  it.each([
    ["0", 250],
    ["", 250],
    ["5", 10],
    ["800", 800],
    ["250.6", 251],
  ])("duration %j sends %j", (typed, sent) => {
    expect(durationValue(typed)).toBe(sent);
  });

  it("describes the saved group and drops a master outside the scope", () => {
    expect(savedGroupNote({ serials: ["A", "B"], master: "A", syncInput: true })).toBe(
      "Saved group: 2 device(s) · master A · sync on",
    );
    expect(savedGroupNote({ serials: [], master: null, syncInput: false })).toBe("No saved group yet.");
    expect(masterToSave("Z", ["A", "B"])).toBeNull();
    expect(masterToSave("A", ["A", "B"])).toBe("A");
  });

  it("pushes to the third device after the second one's call is rejected", async () => {
    const fake = fakeShell({
      push_file: ({ serial }) => {
        if (serial === "B") throw "device 'B' not found";
        return { serial, success: true, message: "Pushed", output: "" };
      },
    });
    const commands = createCommandLayer(() => fake.shell);
    const results = await pushToEach(["A", "B", "C"], (s) => commands.pushFile(s, "/tmp/f.txt"), errorText);
    expect(fake.commandsSent("push_file").map((c) => c.args.serial)).toEqual(["A", "B", "C"]);
    expect(results).toEqual([
      { serial: "A", success: true, message: "Pushed", output: "" },
      { serial: "B", success: false, message: "device 'B' not found", output: "" },
      { serial: "C", success: true, message: "Pushed", output: "" },
    ]);
  });
});
