import { describe, expect, it } from "vitest";
import { defaultConfig, newKeymap, newPreset } from "../../app/defaults";
import {
  androidKeys,
  clampUnit,
  connectionLabel,
  copyText,
  deviceDisplayName,
  errorText,
  fileBaseName,
  formatDuration,
  hardwareSerialText,
  keyLabel,
  normalizeTailscaleHost,
  parseOptionalNumber,
  pluralize,
  serialText,
  stateLabel,
  stateTone,
  trimOrNull,
} from "../../app/helpers";

describe("interface helpers", () => {
  it.each([
    ["a text", "boom", "boom"],
    ["an error", new Error("broke"), "broke"],
    ["an object's message", { message: "m", error: "e" }, "m"],
    ["an object's error", { error: "e" }, "e"],
    ["a number", 42, "Something went wrong"],
    ["null", null, "Something went wrong"],
    ["an object with a non-text message", { message: 3 }, "Something went wrong"],
  ])("errorText of %s", (_what, value, text) => expect(errorText(value)).toBe(text));

  it.each([
    [12_000, "12s"],
    [59_999, "59s"],
    [60_000, "1m 00s"],
    [185_000, "3m 05s"],
    [3_600_000, "1h 00m"],
    [3_720_000, "1h 02m"],
    [-1, "—"],
    [Number.NaN, "—"],
    [Number.POSITIVE_INFINITY, "—"],
  ])("formatDuration(%s) is %s", (ms, text) => expect(formatDuration(ms)).toBe(text));

  it.each([
    ["s1", "Pixel_7", "   ", "Pixel_7"],
    ["s1", " Pixel ", " Desk phone ", "Desk phone"],
    ["s1", "  ", null, "s1"],
    ["s1", null, null, "s1"],
  ])("deviceDisplayName(%j, %j, %j) is %j", (serial, model, alias, text) =>
    expect(deviceDisplayName(serial, model, alias)).toBe(text),
  );

  it.each([
    ["Digit7", "7"],
    ["KeyQ", "Q"],
    ["KeyW", "W"],
    ["F5", "F5"],
    ["Quote", "Quote"],
    ["Escape", "Esc"],
    ["MouseMiddle", "Middle Click"],
    ["ShiftRight", "R Shift"],
    ["ArrowLeft", "←"],
    ["Keyq", "Keyq"],
  ])("keyLabel(%s) is %s", (code, label) => expect(keyLabel(code)).toBe(label));

  it.each([
    [1.0004, 1],
    [0.12345, 0.123],
    [Number.NaN, 0],
    [-0.2, 0],
    [7, 1],
  ])("clampUnit(%s) is %s", (v, r) => expect(clampUnit(v)).toBe(r));

  it("small text helpers", () => {
    expect(pluralize(0, "device")).toBe("0 devices");
    expect(pluralize(1, "device")).toBe("1 device");
    expect(fileBaseName("C:\\Users\\me\\Downloads\\app.apk")).toBe("app.apk");
    expect(fileBaseName("/home/me/dir/")).toBe("/home/me/dir/");
    expect(fileBaseName("/home/me/notes.txt")).toBe("notes.txt");
    expect(parseOptionalNumber("  ")).toBeNull();
    expect(parseOptionalNumber("12x")).toBeNull();
    expect(parseOptionalNumber(" 8.5 ")).toBe(8.5);
    expect(trimOrNull("  ")).toBeNull();
    expect(trimOrNull(" a ")).toBe("a");
    expect(hardwareSerialText({ hardwareSerial: "  " })).toBe("—");
    expect(hardwareSerialText(null)).toBe("—");
    expect(hardwareSerialText({ hardwareSerial: " R5C " })).toBe("R5C");
    expect(serialText({ serial: "" })).toBe("—");
    expect(normalizeTailscaleHost("100.1.1.1")).toEqual({ address: "100.1.1.1" });
    expect(normalizeTailscaleHost({ name: "  ", address: "100.1.1.2" })).toEqual({ address: "100.1.1.2" });
    expect(normalizeTailscaleHost({ name: " Tab ", address: "100.1.1.3" })).toEqual({ name: "Tab", address: "100.1.1.3" });
  });

  it.each([
    ["device", "success", "Ready"],
    ["available", "info", "Discovered"],
    ["saved", "info", "Saved"],
    ["unauthorized", "warning", "Unauthorized"],
    ["offline", "danger", "Offline"],
    ["no permissions", "danger", "No permissions"],
    ["recovery", "neutral", "recovery"],
  ])("state %s: tone %s, label %s", (state, tone, label) => {
    expect(stateTone(state)).toBe(tone);
    expect(stateLabel(state)).toBe(label);
  });

  it("connection and state labels use the translation when given", () => {
    const t = (k: string) => `<${k}>`;
    expect([connectionLabel("usb"), connectionLabel("wifi"), connectionLabel("emulator"), connectionLabel("tcp")]).toEqual([
      "USB",
      "Wi-Fi",
      "Emulator",
      "Unknown",
    ]);
    expect([connectionLabel("usb", t), connectionLabel("wifi", t), stateLabel("device", t)]).toEqual(["<usb>", "<wifi>", "<ready>"]);
  });

  it("lists the Android keys in the offered order", () => {
    expect(androidKeys.map((k) => `${k.label}:${k.code}`).join(",")).toBe(
      "Back:4,Home:3,Recents:187,Power:26,Wake:224,Sleep:223,Volume up:24,Volume down:25,Mute:164," +
        "Play / pause:85,Next track:87,Previous track:88,Enter:66,Delete:67,Tab:61,Escape:111,Menu:82,Camera:27",
    );
  });

  it("copyText fails plainly without a clipboard", async () => {
    await expect(copyText("x")).rejects.toThrow("Clipboard is not available");
  });
});

describe("defaults", () => {
  it("builds fresh presets and keymaps with new ids and the overrides on top", () => {
    const a = newPreset();
    const b = newPreset({ name: "Camera", video: { maxFps: 30 } });
    expect(a.id).not.toBe(b.id);
    expect(a.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(b.name).toBe("Camera");
    expect(b.video).toMatchObject({ maxFps: 30, resolution: "1080p", bitrateMbps: 8 });
    expect(a.camera).toMatchObject({ facing: "back", size: "1920x1080", fps: 30, zoom: 1 });
    expect(newKeymap({ name: "K" })).toMatchObject({ name: "K", deviceSerial: null, coordinateMode: "normalized", bindings: [] });
  });

  it("the stand-by configuration", () => {
    const c = defaultConfig();
    expect(c.presets).toHaveLength(1);
    expect(c.presets[0].name).toBe("Balanced 1080p");
    expect(c.activePresetId).toBe(c.presets[0].id);
    expect(c.keymaps[0]).toMatchObject({ id: "example-fps", name: "Example FPS Layout" });
    expect(c.keymaps[0].bindings.map((b) => b.type)).toEqual(["tap", "joystick", "swipe", "aim"]);
    expect(c.hiddenMenuItems).toEqual(["relay"]);
    expect(c).toMatchObject({ theme: "dark", accent: "default", language: "en", mode: "user", tailscaleBridgePort: 5555 });
    expect(defaultConfig().presets[0].id).not.toBe(c.presets[0].id);
  });
});
