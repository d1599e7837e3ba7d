import { describe, expect, it } from "vitest";
import { defaultConfig, newKeymap } from "../../app/defaults";
import type { Device, KeymapBinding, KeymapProfile } from "../../app/types";
import {
  aimAction,
  coordinateEntry,
  describeInputAction,
  durationEntry,
  effectiveTargets,
  exportFileName,
  isJoystickKey,
  joystickAction,
  joystickDirection,
  mouseButtonName,
  padBindings,
  pressedKey,
  radiusEntry,
  relayOutcome,
  resolveSelection,
  selectionAfterDelete,
  sensitivityEntry,
  validateKeymapProfile,
} from "../../views/keymaps/logic";

const tap = (key: string, x = 0.5, y = 0.5): KeymapBinding => ({ type: "tap", key, x, y });
const stick = (up: string, down: string, left: string, right: string, radius = 0.1): KeymapBinding => ({
  type: "joystick",
  keys: { up, down, left, right },
  centerX: 0.5,
  centerY: 0.5,
  radius,
});
const profile = (bindings: KeymapBinding[], extra: Partial<KeymapProfile> = {}): KeymapProfile =>
  newKeymap({ name: "P", bindings, ...extra });

describe("the working copy's check", () => {
  const cases: Array<[string, KeymapProfile, string[]]> = [
    ["the example profile", defaultConfig().keymaps[0], []],
    ["blank name and no bindings", profile([], { name: "  " }), ["Profile name is required", "Add at least one key binding"]],
    ["a key used twice", profile([tap("KeyF"), tap("KeyF")]), ["Binding 2: key “KeyF” is assigned more than once"]],
    [
      "a joystick repeating a key",
      profile([stick("KeyW", "KeyW", "KeyA", "KeyD")]),
      ["Binding 1: key “KeyW” is assigned more than once", "Binding 1: joystick needs four distinct keys"],
    ],
    [
      "a joystick with four empty keys",
      profile([stick("", "", "", "")]),
      [...Array(4).fill("Binding 1: key is required"), "Binding 1: joystick needs four distinct keys"],
    ],
    [
      "swipe points and duration",
      profile([{ type: "swipe", key: "S", x1: 2, y1: 0, x2: 0, y2: -1, durationMs: 20000 }]),
      [
        "Binding 1: normalized coordinates must be between 0.0 and 1.0",
        "Binding 1: normalized coordinates must be between 0.0 and 1.0",
        "Binding 1: swipe duration must be 10–10000 ms",
      ],
    ],
    ["absolute pixels", profile([tap("A", 5000, 3000), tap("B", -1, 0)], { coordinateMode: "absolute" }), [
      "Binding 2: absolute coordinates cannot be negative",
    ]],
    ["radius 2.5 only in normalized", profile([stick("a", "b", "c", "d", 2.5)]), ["Binding 1: joystick radius is invalid"]],
    ["radius 2.5 in pixels", profile([stick("a", "b", "c", "d", 2.5)], { coordinateMode: "absolute" }), []],
    [
      "aim sensitivity",
      profile([{ type: "aim", key: "M", sensitivity: 0.04, centerX: 0.5, centerY: 0.5 }]),
      ["Binding 1: aim sensitivity must be 0.05–10"],
    ],
  ];
  it.each(cases)("%s", (_what, p, issues) => {
    expect(validateKeymapProfile(p)).toEqual(issues);
  });
});

describe("the editor's number boxes", () => {
  it("rounds and limits coordinates by mode", () => {
    expect(coordinateEntry("1.5", "normalized")).toBe(1);
    expect(coordinateEntry("-3", "normalized")).toBe(0);
    expect(coordinateEntry("0.12345", "normalized")).toBe(0.123);
    expect(coordinateEntry("540", "absolute")).toBe(540);
    expect(coordinateEntry("-4", "absolute")).toBe(0);
    expect(coordinateEntry("", "absolute")).toBe(0);
    expect(coordinateEntry("abc", "normalized")).toBe(0);
  });
  it("keeps durations, radii and sensitivities usable", () => {
    expect(durationEntry("5")).toBe(10);
    expect(durationEntry("20000")).toBe(20000);
    expect(durationEntry("")).toBe(10);
    expect(durationEntry("249.6")).toBe(250);
    expect(radiusEntry("0")).toBe(0.01);
    expect(radiusEntry("0.3")).toBe(0.3);
    expect(sensitivityEntry("")).toBe(1);
    expect(sensitivityEntry("0.01")).toBe(0.05);
  });
  it("proposes a file name of safe characters", () => {
    expect(exportFileName("Example FPS Layout")).toBe("Example-FPS-Layout.json");
    expect(exportFileName("a//b  c.v2_x")).toBe("a-b-c.v2_x.json");
  });
});

describe("selection", () => {
  const list = [profile([], { id: "a" }), profile([], { id: "b" })];
  it("keeps a listed selection, else the active profile, else the first", () => {
    expect(resolveSelection("b", list, "a")).toBe("b");
    expect(resolveSelection("gone", list, "b")).toBe("b");
    expect(resolveSelection("gone", list, null)).toBe("a");
    expect(resolveSelection(null, [], null)).toBeNull();
    expect(selectionAfterDelete(list, "a")).toBe("b");
  });
});

describe("the live pad", () => {
  const p = defaultConfig().keymaps[0];
  const pad = padBindings(p);
  it("finds bindings by key and the first joystick and aim", () => {
    expect(pad.byKey.get("Space")?.type).toBe("tap");
    expect(pad.byKey.get("MouseRight")?.type).toBe("aim");
    expect(isJoystickKey(pad, "KeyW")).toBe(true);
    expect(isJoystickKey(pad, "Space")).toBe(false);
  });
  it("holds W then D, releases W, then D", () => {
    const keys = pad.joystick!.keys;
    const held = new Set<string>(["KeyW"]);
    expect(joystickDirection(held, keys)).toEqual({ x: 0, y: -1 });
    held.add("KeyD");
    expect(joystickDirection(held, keys)).toEqual({ x: 1, y: -1 });
    held.delete("KeyW");
    expect(joystickDirection(held, keys)).toEqual({ x: 1, y: 0 });
    held.delete("KeyD");
    expect(joystickAction(pad.joystick!, joystickDirection(held, keys))).toBeNull();
    held.add("KeyA").add("KeyD");
    expect(joystickDirection(held, keys)).toEqual({ x: 0, y: 0 });
  });
  it("scales aim moves by the pad and drops tiny ones", () => {
    const aim = pad.aim!;
    expect(aimAction(aim, 10, -5, 1000, 500)).toEqual({
      type: "aim",
      centerX: 0.5,
      centerY: 0.5,
      deltaX: 0.01,
      deltaY: -0.01,
      sensitivity: 1,
    });
    expect(aimAction(aim, 0.1, 0.1, 1000, 1000)).toBeNull();
    expect(aimAction(aim, 1, 0, 0, 0)?.type).toBe("aim"); // a zero-sized pad counts as one pixel
  });
  it("names keys and mouse buttons as the capture does", () => {
    expect(pressedKey({ code: "KeyQ", key: "q" })).toBe("KeyQ");
    expect(pressedKey({ code: "", key: "é" })).toBe("é");
    expect([0, 1, 2, 3].map(mouseButtonName)).toEqual(["MouseLeft", "MouseMiddle", "MouseRight", "MouseLeft"]);
  });
  it("targets its own list, else every ready device", () => {
    const devices = [
      { serial: "A", state: "device" },
      { serial: "B", state: "offline" },
      { serial: "C", state: "device" },
    ] as Device[];
    expect(effectiveTargets([], devices)).toEqual(["A", "C"]);
    expect(effectiveTargets(["B"], devices)).toEqual(["B"]);
  });
  it("describes actions and their outcomes", () => {
    expect(describeInputAction({ type: "tap", x: 0.5, y: 0.25 })).toBe("tap 0.50,0.25");
    expect(describeInputAction({ type: "swipe", x1: 0, y1: 1, x2: 1, y2: 0, durationMs: 10 })).toBe(
      "swipe 0.00,1.00 → 1.00,0.00",
    );
    expect(describeInputAction({ type: "text", text: "x".repeat(30) })).toBe(`text “${"x".repeat(24)}”`);
    const ok = { serial: "A", success: true, message: "Input relayed", output: "" };
    expect(relayOutcome("tap 0.50,0.50", [ok, { ...ok, serial: "B" }])).toEqual({
      text: "tap 0.50,0.50 → 2 devices",
      ok: true,
    });
    expect(relayOutcome("tap", [ok, { ...ok, success: false, message: "" }])).toEqual({
      text: "tap failed: unknown error",
      ok: false,
    });
  });
});
