import { describe, expect, it } from "vitest";
import { createCommandLayer, type CommandLayer } from "../../app/commands";
import { fakeShell, settle } from "./fake-shell";

describe("command layer", () => {
  it("sends an empty object for commands without arguments", async () => {
    const fake = fakeShell({ get_config: () => ({}), stop_all_sessions: () => 0 });
    const layer = createCommandLayer(() => fake.shell);
    await layer.getConfig();
    await layer.stopAllSessions();
    expect(fake.calls.map((c) => c.args)).toEqual([{}, {}]);
  });

  // Optional arguments go over the wire as null, never left out.
  const optional: Array<[string, (c: CommandLayer) => Promise<unknown>, string, Record<string, unknown>]> = [
    ["readLogTail", (c) => c.readLogTail(), "read_log_tail", { path: null, lines: null }],
    ["saveWirelessDevice", (c) => c.saveWirelessDevice("1.2.3.4:5555"), "save_wireless_device", { address: "1.2.3.4:5555", alias: null }],
    ["saveWirelessAlias", (c) => c.saveWirelessAlias("1.2.3.4:5555"), "save_wireless_alias", { address: "1.2.3.4:5555", alias: null }],
    ["renameDevice", (c) => c.renameDevice("a"), "rename_device", { serial: "a", alias: null }],
    ["startScreenRecording", (c) => c.startScreenRecording("a"), "start_screen_recording", { serial: "a", outputPath: null, format: null }],
    ["pushClipboard", (c) => c.pushClipboard("a"), "push_clipboard", { serial: "a", text: null }],
    ["scanCameraSizes", (c) => c.scanCameraSizes("a"), "scan_camera_sizes", { serial: "a", cameraId: null }],
    ["getDefaultRecordingName", (c) => c.getDefaultRecordingName("a"), "get_default_recording_name", { serial: "a", format: null }],
    ["startTailscaleBridge", (c) => c.startTailscaleBridge("100.1.2.3"), "start_tailscale_bridge", { targetIp: "100.1.2.3", listenPort: null }],
    ["stopTailscaleBridge", (c) => c.stopTailscaleBridge(), "stop_tailscale_bridge", { listenPort: null }],
    ["relayPairDevice", (c) => c.relayPairDevice("https://r", "123456"), "relay_pair_device", { url: "https://r", code: "123456", mode: null }],
    [
      "relayStartStream",
      (c) => c.relayStartStream("https://r", "d1"),
      "relay_start_stream",
      { url: "https://r", deviceId: "d1", sessionId: null, deviceSerial: null },
    ],
    ["relayStopStream", (c) => c.relayStopStream(), "relay_stop_stream", { deviceId: null }],
    ["relayStreamStatus", (c) => c.relayStreamStatus(), "relay_stream_status", { deviceId: null }],
    ["relayOpenWindow", (c) => c.relayOpenWindow("d1"), "open_relay_window", { deviceId: "d1", title: null }],
    ["traceInput", (c) => c.traceInput("tap"), "relay_trace", { line: "tap" }],
    ["setActivePreset", (c) => c.setActivePreset(null), "set_active_preset", { id: null }],
    [
      "pairDevice",
      (c) => c.pairDevice("10.0.0.2", 37000, "123456", null),
      "pair_device",
      { ip: "10.0.0.2", pairingPort: 37000, code: "123456", connectPort: null },
    ],
  ];
  it.each(optional)("%s sends every key", async (_name, call, cmd, args) => {
    const fake = fakeShell({ [cmd]: () => null });
    await call(createCommandLayer(() => fake.shell));
    expect(fake.calls).toEqual([{ cmd, args }]);
    expect(Object.keys(fake.calls[0].args)).toEqual(Object.keys(args));
  });

  it("passes the rejection text through unchanged, also for undecodable arguments", async () => {
    const text = "invalid args `serial` for command `install_apk`: missing field";
    const fake = fakeShell({
      install_apk: () => {
        throw text;
      },
    });
    await expect(createCommandLayer(() => fake.shell).installApk("a", "/x.apk")).rejects.toBe(text);
  });

  it("without the shell: commands reject, no event is registered, the version is 0.6.0", async () => {
    const layer = createCommandLayer(() => undefined);
    expect(layer.isDesktopShell()).toBe(false);
    await expect(layer.listDevices()).rejects.toBeTruthy();
    await expect(layer.listen("engine-log", () => undefined)).rejects.toBeTruthy();
    expect(await layer.appVersion()).toBe("0.6.0");
  });

  it("asks the shell for the version once and falls back to 0.6.0 when that fails", async () => {
    const fake = fakeShell();
    let asked = 0;
    fake.shell.appVersion = () => (asked++, Promise.reject("no"));
    const layer = createCommandLayer(() => fake.shell);
    expect(await layer.appVersion()).toBe("0.6.0");
    expect(await layer.appVersion()).toBe("0.6.0");
    expect(asked).toBe(1);
    fake.shell.appVersion = () => Promise.resolve("0.7.1");
    expect(await createCommandLayer(() => fake.shell).appVersion()).toBe("0.7.1");
  });

  it("hands events from the shell to the listener until it unsubscribes", async () => {
    const fake = fakeShell();
    const layer = createCommandLayer(() => fake.shell);
    const seen: string[] = [];
    const off = await layer.listen("engine-log", (e) => seen.push(e.message));
    fake.emit("engine-log", { message: "one" });
    off();
    fake.emit("engine-log", { message: "two" });
    await settle();
    expect(seen).toEqual(["one"]);
  });
});
