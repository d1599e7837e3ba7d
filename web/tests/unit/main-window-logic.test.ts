import { describe, expect, it } from "vitest";
import { filterLogs, logTime, logsAsText } from "../../app/console-lines";
import { sendDroppedFiles } from "../../app/drop-files";
import { windowKindFor } from "../../app/window-kinds";
import { applyFileOp, describeFileOps, noFileOps } from "../../app/file-ops";
import { translate } from "../../app/i18n/languages";
import { navItems, visibleNavItems } from "../../app/navigation";
import { shortcutFor } from "../../app/shortcuts";
import { nextTheme } from "../../app/theme";
import type { Device, EngineLogEntry, FileOpProgress, NavId } from "../../app/types";

describe("entry routing", () => {
  it.each([
    ["", { kind: "main", id: "" }],
    ["#toolbar=", { kind: "main", id: "" }],
    ["#toolbar=s-1", { kind: "toolbar", id: "s-1" }],
    ["#relay=abc%20def", { kind: "relay-device", id: "abc def" }],
    ["#screenshot=192.168.1.5%3A5555", { kind: "screenshot-preview", id: "192.168.1.5:5555" }],
    ["#relay=%E0%A4", { kind: "relay-device", id: "%E0%A4" }],
    ["#settings", { kind: "main", id: "" }],
  ])("%s", (hash, kind) => expect(windowKindFor(hash)).toEqual(kind));
});

describe("navigation", () => {
  const ids = (items: ReadonlyArray<{ id: NavId }>) => items.map((i) => i.id);
  it("lists the nine entries in order", () => {
    expect(ids(navItems)).toEqual(["devices", "presets", "keymaps", "batch", "tailscale", "relay", "settings", "about", "support"]);
  });
  const configs: Array<[{ mode?: "admin" | "user"; hiddenMenuItems?: string[] }, number]> = [
    [{ mode: "admin", hiddenMenuItems: ["relay", "about"] }, 9],
    [{ mode: "user", hiddenMenuItems: ["relay", "about"] }, 7],
    [{ hiddenMenuItems: ["support"] }, 8],
    [{ mode: "user" }, 9],
  ];
  it.each(configs)("visibleNavItems(%j) has %i entries", (config, count) => {
    const visible = ids(visibleNavItems(config));
    expect(visible).toHaveLength(count);
    if (config.mode !== "admin") for (const hidden of config.hiddenMenuItems ?? []) expect(visible).not.toContain(hidden);
  });
});

describe("keyboard shortcuts", () => {
  const userVisible = ids(visibleNavItems({ mode: "user", hiddenMenuItems: ["relay"] }));
  function ids(items: ReadonlyArray<{ id: NavId }>) {
    return items.map((i) => i.id);
  }
  it.each([
    [{ key: "6", ctrlKey: true, metaKey: false }, { type: "show-view", view: "settings" }],
    [{ key: "8", ctrlKey: false, metaKey: true }, { type: "show-view", view: "support" }],
    [{ key: "9", ctrlKey: true, metaKey: false }, null],
    [{ key: "6", ctrlKey: false, metaKey: false }, null],
    [{ key: "`", ctrlKey: false, metaKey: false, targetTag: "DIV" }, { type: "toggle-console" }],
    [{ key: "`", ctrlKey: false, metaKey: false, targetTag: "INPUT" }, null],
    [{ key: "`", ctrlKey: false, metaKey: false, targetTag: "SELECT" }, null],
    [{ key: "`", ctrlKey: true, metaKey: false, targetTag: "TEXTAREA" }, { type: "toggle-console" }],
    [{ key: "Escape", ctrlKey: false, metaKey: false, targetTag: "INPUT" }, { type: "leave-fullscreen" }],
    [{ key: "a", ctrlKey: true, metaKey: false }, null],
  ])("%j", (press, action) => expect(shortcutFor(press, userVisible)).toEqual(action));
});

describe("theme cycle", () => {
  it.each([
    ["light", "medium"],
    ["medium", "dark"],
    ["dark", "light"],
    ["system", "medium"],
    [undefined, "medium"],
  ])("after %s comes %s", (theme, next) => expect(nextTheme(theme)).toBe(next));
});

describe("file operation indicator", () => {
  const op = (action: string, phase: FileOpProgress["phase"], label: string, detail = ""): FileOpProgress => ({
    action,
    label,
    serial: "a",
    phase,
    detail,
  });

  it("two uploads show as one; the first to finish ends it", () => {
    let s = applyFileOp(noFileOps, op("upload", "started", "Uploading a.txt…"));
    s = applyFileOp(s, op("upload", "started", "Uploading b.txt…"));
    expect(describeFileOps(s)).toEqual({ kind: "running", text: "Uploading b.txt…", tooltip: "Uploading b.txt…" });
    s = applyFileOp(s, op("upload", "done", "Uploading a.txt…"));
    expect(describeFileOps(s)).toMatchObject({ kind: "done", text: "Uploading a.txt… done" });
  });

  it("counts several running actions and shows a failure's detail, or its label when empty", () => {
    let s = applyFileOp(noFileOps, op("upload", "started", "Up"));
    s = applyFileOp(s, op("install-apk", "started", "Inst"));
    expect(describeFileOps(s)).toEqual({ kind: "running", text: "2 file operations", tooltip: "Up, Inst" });
    s = applyFileOp(applyFileOp(s, op("upload", "error", "Up", "")), op("install-apk", "error", "Inst", "disk full"));
    expect(describeFileOps(s)).toEqual({ kind: "failed", text: "disk full", tooltip: "disk full" });
    expect(describeFileOps(applyFileOp(noFileOps, op("upload", "error", "Up", "")))).toMatchObject({ kind: "failed", text: "Up" });
    expect(describeFileOps(noFileOps)).toBeNull();
  });
});

describe("console lines", () => {
  const entry = (id: number, level: string, scope: string, message: string): EngineLogEntry => ({
    id,
    timestamp: "2026-01-05T10:04:59.123+00:00",
    level,
    scope,
    message,
    sessionId: null,
  });
  const logs = [
    entry(1, "info", "adb", "devices listed"),
    entry(2, "warning", "config", "recovered"),
    entry(3, "warn", "engine", "scrcpy old"),
    entry(4, "command", "scrcpy", "scrcpy -s X"),
    entry(5, "error", "wireless", "connect failed"),
  ];
  it.each([
    ["all", "", [1, 2, 3, 4, 5]],
    ["warn", "", [2, 3]],
    ["error", "", [5]],
    ["all", " ADB ", [1]],
    ["all", "COMMAND", [4]],
    ["info", "scrcpy", []],
  ] as const)("level %s, text %j", (level, text, shown) =>
    expect(filterLogs(logs, level, text).map((e) => e.id)).toEqual(shown),
  );

  it.each([
    ["2026-01-05T10:04:59.123+00:00", "10:04:59"],
    ["garbage text that is long enough", "garbage text that i"],
  ])("logTime(%s)", (stamp, shown) => expect(logTime(stamp)).toBe(shown));

  it("copies one line per entry", () => {
    expect(logsAsText(logs.slice(0, 2))).toBe(
      "2026-01-05T10:04:59.123+00:00 [info] adb: devices listed\n2026-01-05T10:04:59.123+00:00 [warning] config: recovered",
    );
  });
});

describe("dropping files", () => {
  const ready = (serial: string, state = "device") => ({ serial, state }) as Device;
  const t = (key: string, values?: Record<string, string | number>) => translate("en", key, values);

  function run(paths: string[], target: { activeSerial: string | null; devices: Device[] }, failing: string[] = []) {
    const sent: string[] = [];
    const toasts: string[] = [];
    const commands = {
      installApk: async (serial: string, path: string) => {
        sent.push(`install ${serial} ${path}`);
        if (failing.includes(path)) throw `APK install failed on ${serial}: bad`;
        return { command: "", success: true, code: 0, stdout: "", stderr: "" };
      },
      pushFile: async (serial: string, path: string) => {
        sent.push(`push ${serial} ${path}`);
        if (failing.includes(path)) throw "Upload failed";
        return { serial, success: true, message: "", output: "" };
      },
    };
    return sendDroppedFiles(paths, target, {
      commands,
      notify: { success: (m) => toasts.push(`ok ${m}`), error: (m) => toasts.push(`err ${m}`) },
      t,
    }).then(() => ({ sent, toasts }));
  }

  it("installs APKs in any letter case and pushes the rest, in order, to the first ready device", async () => {
    const { sent, toasts } = await run(["/d/SETUP.APK", "/d/notes.txt", "/d/b.apk", "/d/folder"], {
      activeSerial: null,
      devices: [ready("off", "offline"), ready("r1")],
    });
    expect(sent).toEqual(["install r1 /d/SETUP.APK", "push r1 /d/notes.txt", "install r1 /d/b.apk", "push r1 /d/folder"]);
    expect(toasts).toEqual(["ok Installed 2 APK(s) on r1", "ok Pushed 2 file(s) to r1"]);
  });

  it("reports a failed file by its name and carries on", async () => {
    const { toasts } = await run(["/d/a.apk", "/d/b.apk"], { activeSerial: "x", devices: [] }, ["/d/a.apk"]);
    expect(toasts).toEqual(["err a.apk: APK install failed on x: bad", "ok Installed 1 APK(s) on x"]);
  });

  it("refuses without a ready device", async () => {
    const { sent, toasts } = await run(["/d/a.apk"], { activeSerial: null, devices: [ready("o", "offline")] });
    expect(sent).toEqual([]);
    expect(toasts).toEqual(["err Select a ready device before dropping files"]);
  });
});
