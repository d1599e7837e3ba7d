import { describe, expect, it } from "vitest";
import { defaultConfig } from "../../app/defaults";
import {
  captureWith,
  createNowQueue,
  editsAfterSave,
  enginePathFromText,
  hiddenItemsAfter,
  maxWidthChoice,
  maxWidthFromChoice,
  passwordProblem,
  rebaseEdits,
  visibleSettingsTabs,
  withEdit,
  withEngine,
  withPaths,
  withTheme,
} from "../../views/settings/logic";

describe("settings working copy", () => {
  it("keeps the user's pending edits over an adopted configuration until it holds them", () => {
    const shown = defaultConfig();
    const edited = withEngine({ ...shown, language: "de" }, { adbPath: "/opt/adb" });
    const pending = withEdit({}, shown, edited);
    expect(Object.keys(pending).sort()).toEqual(["engine", "language"]);

    // A late configuration (another field changed elsewhere) keeps both edits on top.
    const late = rebaseEdits({ ...shown, theme: "light" }, pending);
    expect([late.working.theme, late.working.language, late.working.engine.adbPath]).toEqual(["light", "de", "/opt/adb"]);
    // One that holds the language already: only the engine edit is still pending.
    const stored = rebaseEdits({ ...shown, language: "de" }, late.pending);
    expect(Object.keys(stored.pending)).toEqual(["engine"]);
    expect(stored.working.engine.adbPath).toBe("/opt/adb");

    // A save of `edited` stored the engine edit as the native side normalised it: nothing pending stays.
    expect(editsAfterSave(stored.pending, edited)).toEqual({});
    // An edit made while that save ran stays pending.
    const later = withEdit(stored.pending, edited, { ...edited, theme: "medium" });
    expect(editsAfterSave(later, edited)).toEqual({ theme: "medium" });
  });

  it("merges engine and path edits into their groups without touching the stored copy", () => {
    const stored = defaultConfig();
    const edited = withPaths(withEngine(stored, { adbPath: "/opt/adb" }), { recordingDir: "/rec" });
    expect(edited.engine).toEqual({ ...stored.engine, adbPath: "/opt/adb" });
    expect(edited.paths).toEqual({ ...stored.paths, recordingDir: "/rec" });
    expect(stored.engine.adbPath).toBeNull();
    expect(stored.paths.recordingDir).toBe("Videos/Velmaro");
  });

  it.each([
    ["", null],
    ["   ", null],
    [" /usr/bin/adb ", "/usr/bin/adb"],
    ["/opt/my tools/adb", "/opt/my tools/adb"],
  ])("an engine path box %j stores %j", (text, stored) => {
    expect(enginePathFromText(text)).toBe(stored);
  });

  it.each([
    ["system", "blue", "system", "default"],
    ["light", "blue", "light", "blue"],
    ["dark", "amber", "dark", "amber"],
  ] as const)("theme %s with accent %s gives %s / %s", (theme, accent, wantTheme, wantAccent) => {
    const next = withTheme({ ...defaultConfig(), accent }, theme);
    expect([next.theme, next.accent]).toEqual([wantTheme, wantAccent]);
  });

  it("builds a capture change on the working copy's group, or on the defaults without one", () => {
    expect(captureWith({ format: "png", quality: "high", maxWidth: 1920 }, "quality", "compact")).toEqual({
      format: "png",
      quality: "compact",
      maxWidth: 1920,
    });
    expect(captureWith(undefined, "format", "webp")).toEqual({ format: "webp", quality: "balanced" });
  });

  it.each([
    [null, "native"],
    [undefined, "native"],
    [1280, "1280"],
    [2560, "2560"],
    [1000, ""],
  ])("a stored max width %j selects %j", (value, choice) => {
    expect(maxWidthChoice(value)).toBe(choice);
  });

  it("stores the resolution cap as a number or null", () => {
    expect(maxWidthFromChoice("native")).toBeNull();
    expect(maxWidthFromChoice("1920")).toBe(1920);
  });

  it("hides entries in the order chosen and shows one again without moving the others", () => {
    const afterRelay = hiddenItemsAfter([], "relay", false);
    const afterAbout = hiddenItemsAfter(afterRelay, "about", false);
    expect(afterAbout).toEqual(["relay", "about"]);
    expect(hiddenItemsAfter(afterAbout, "relay", true)).toEqual(["about"]);
    expect(hiddenItemsAfter(undefined, "batch", false)).toEqual(["batch"]);
    expect(hiddenItemsAfter(["batch"], "batch", false)).toEqual(["batch"]);
  });

  it.each([
    ["new", "new", null],
    ["", "", null],
    ["new", "New", "New passwords do not match"],
    ["new", "", "New passwords do not match"],
  ])("new %j and confirmation %j: %j", (next, confirm, problem) => {
    expect(passwordProblem(next, confirm)).toBe(problem);
  });

  it("offers Access & Menus only in admin mode", () => {
    expect(visibleSettingsTabs(false).map((t) => t.id)).toEqual(["engine", "capture", "appearance", "logs"]);
    expect(visibleSettingsTabs(true).map((t) => t.id)).toEqual(["engine", "capture", "appearance", "access", "logs"]);
  });
});

describe("settings stored at once", () => {
  it("run one after another, a failure not blocking the next", async () => {
    const enqueue = createNowQueue();
    const order: string[] = [];
    let releaseFirst: () => void = () => undefined;
    const first = enqueue(
      () =>
        new Promise<void>((resolve, reject) => {
          order.push("first starts");
          releaseFirst = () => reject(new Error("refused"));
          void resolve;
        }),
    );
    const second = enqueue(async () => {
      order.push("second starts");
    });
    await Promise.resolve();
    expect(order).toEqual(["first starts"]);
    releaseFirst();
    await expect(first).rejects.toThrow("refused");
    await second;
    expect(order).toEqual(["first starts", "second starts"]);
  });
});
