import { describe, expect, it } from "vitest";
import {
  afterFileOp,
  createActionRunner,
  dotTooltip,
  handleDroppedPaths,
  installReplyText,
  uploadReplyText,
  type ToolbarStatus,
} from "../../windows/toolbar/toolbar-logic";

function runnerWithLog() {
  const log: string[] = [];
  const statuses: ToolbarStatus[] = [];
  const runner = createActionRunner({
    setBusy: (b) => log.push(`busy ${b}`),
    setStatus: (s) => statuses.push(s),
    focusMirror: () => {
      log.push("focus");
      return Promise.reject("no mirror");
    },
  });
  return { runner, log, statuses };
}

describe("side toolbar actions", () => {
  it("runs one operation at a time and gives the mirror the focus back after each", async () => {
    const { runner, log, statuses } = runnerWithLog();
    let release: (v: string) => void = () => undefined;
    const first = runner.run("key-24", () => new Promise<string>((r) => (release = r)), "Volume up sent");
    const second = runner.run("key-24", () => Promise.resolve("twice"), "Volume up sent");
    await second;
    expect(statuses).toEqual([]);
    release("  ");
    await first;
    expect(statuses).toEqual([{ tone: "ok", text: "Volume up sent" }]);
    expect(log).toEqual(["busy key-24", "busy null", "focus"]);
    expect(runner.inFlight).toBe(false);
  });

  it("shows the trimmed outcome, nothing for a cancelled dialog, and the error text of a rejection", async () => {
    const { runner, statuses, log } = runnerWithLog();
    await runner.run("screenshot", () => Promise.resolve(" /home/u/Pictures/shot.png\n"), "Screenshot saved");
    await runner.run("screenshot", () => Promise.resolve(null), "Screenshot saved");
    await runner.run("rotate", () => Promise.reject("Not found: The mirroring session is no longer running"), "x");
    expect(statuses).toEqual([
      { tone: "ok", text: "/home/u/Pictures/shot.png" },
      { tone: "error", text: "Not found: The mirroring session is no longer running" },
    ]);
    expect(log.filter((l) => l === "focus")).toHaveLength(3);
  });

  it("reads the install and upload replies as the status texts", () => {
    const out = (stdout: string, stderr = "") => ({ command: "adb", success: true, code: 0, stdout, stderr });
    expect(installReplyText(out("Success\n"))).toBe("Success");
    expect(installReplyText(out("  ", " warn "))).toBe("warn");
    expect(installReplyText(out(""))).toBe("APK installed");
    expect(installReplyText(null)).toBeNull();
    const batch = (output: string, message: string) => ({ serial: "A", success: true, message, output });
    expect(uploadReplyText(batch("1 file pushed", "Pushed to /sdcard/Download/a"))).toBe("1 file pushed");
    expect(uploadReplyText(batch(" ", "Pushed to /sdcard/Download/a"))).toBe("Pushed to /sdcard/Download/a");
    expect(uploadReplyText(null)).toBeNull();
  });

  it("follows file operations from every window, whatever their device", () => {
    const ev = (phase: "started" | "done" | "error", detail = "") => ({
      action: "install-apk",
      label: "Installing app.apk…",
      serial: "OTHER",
      phase,
      detail,
    });
    expect(afterFileOp(ev("started"), null)).toEqual({ busy: "install-apk", status: null });
    expect(afterFileOp(ev("done", "Success"), "install-apk")).toEqual({ busy: null, status: { tone: "ok", text: "" } });
    expect(afterFileOp(ev("error"), "install-apk")).toEqual({
      busy: null,
      status: { tone: "error", text: "Installing app.apk…" },
    });
    expect(afterFileOp(ev("error", "Command failed: x"), "screenshot").busy).toBe("screenshot");
  });

  it("installs dropped APKs and pushes other files, in order, naming the file of a failure", async () => {
    const sent: string[] = [];
    const errors: ToolbarStatus[] = [];
    await handleDroppedPaths(
      ["/tmp/app.APK", "/tmp/photo.jpg", "/tmp/broken.apk"],
      "R58M",
      {
        installApk: (serial, path) =>
          path.includes("broken") ? Promise.reject("Command failed: adb install") : (sent.push(`install ${serial} ${path}`), Promise.resolve()),
        pushFile: (serial, path) => (sent.push(`push ${serial} ${path}`), Promise.resolve()),
      },
      (s) => errors.push(s),
    );
    expect(sent).toEqual(["install R58M /tmp/app.APK", "push R58M /tmp/photo.jpg"]);
    expect(errors).toEqual([{ tone: "error", text: "broken.apk: Command failed: adb install" }]);
  });

  it("says what the dot means in its tooltip", () => {
    const context = { sessionId: "s", serial: "R58M", title: "Pixel 7", recording: null };
    expect(dotTooltip({ tone: "ok", text: "Home sent" }, context, "Connecting to session…")).toBe("Home sent");
    expect(dotTooltip({ tone: "idle", text: "" }, context, "Connecting to session…")).toBe("Pixel 7 (R58M)");
    expect(dotTooltip({ tone: "idle", text: "" }, null, "Connecting to session…")).toBe("Connecting to session…");
  });
});
