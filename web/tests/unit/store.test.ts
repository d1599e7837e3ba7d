import { describe, expect, it } from "vitest";
import { createCommandLayer } from "../../app/commands";
import { defaultConfig } from "../../app/defaults";
import { BROWSER_PREVIEW_NOTICE, createAppStore, mergeDeviceLists, sortDevices, type AppStore } from "../../app/store";
import type { AppConfig, Device, EngineInfo, EngineLogEntry, SessionInfo } from "../../app/types";
import { fakeShell, settle, type Handler } from "./fake-shell";

function device(serial: string, state = "device", extra: Partial<Device> = {}): Device {
  return {
    serial,
    hardwareSerial: null,
    state,
    connection: serial.includes(":") ? "wifi" : "usb",
    model: null,
    androidVersion: null,
    sdk: null,
    ip: null,
    port: null,
    alias: null,
    product: null,
    lastSeen: null,
    ...extra,
  };
}

function session(id: string, serial: string): SessionInfo {
  return { id, serial, title: serial, pid: 1, startedAt: 0, command: "scrcpy", mode: "mirror", recordingPath: null };
}

const engine: EngineInfo = {
  adb: { kind: "adb", path: "/usr/bin/adb", source: "path", version: "1.0.41" },
  scrcpy: { kind: "scrcpy", path: "/usr/bin/scrcpy", source: "path", version: "3.1" },
  scrcpySession: null,
  server: { path: "/usr/share/scrcpy/scrcpy-server", present: true },
  warnings: [],
  platform: "linux",
};

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

interface Harness {
  store: AppStore;
  fake: ReturnType<typeof fakeShell>;
  toasts: Array<[string, string]>;
  timers: { interval: Array<() => void>; timeout: Array<[() => void, number]> };
  storage: ReturnType<typeof memoryStorage>;
  resized: Array<[string, boolean | undefined]>;
  clock: { now: number };
  page: { hidden: boolean; changed: Array<() => void>; set(hidden: boolean): void };
}

function harness(handlers: Record<string, Handler> = {}, opts: { shell?: boolean; storage?: Record<string, string> } = {}): Harness {
  const fake = fakeShell(handlers);
  const toasts: Array<[string, string]> = [];
  const timers = { interval: [] as Array<() => void>, timeout: [] as Array<[() => void, number]> };
  const storage = memoryStorage(opts.storage);
  const resized: Array<[string, boolean | undefined]> = [];
  const clock = { now: 1_000_000 };
  const page = {
    hidden: false,
    changed: [] as Array<() => void>,
    set(hidden: boolean) {
      page.hidden = hidden;
      page.changed.forEach((fn) => fn());
    },
  };
  const store = createAppStore({
    commands: createCommandLayer(() => (opts.shell === false ? undefined : fake.shell)),
    notify: {
      success: (m) => toasts.push(["success", m]),
      error: (m) => toasts.push(["error", m]),
      warning: (m) => toasts.push(["warning", m]),
    },
    storage,
    applyViewMode: async (mode, o) => void resized.push([mode, o?.captureFullSize]),
    setInterval: (fn) => (timers.interval.push(fn), timers.interval.length),
    clearInterval: () => undefined,
    setTimeout: (fn, ms) => (timers.timeout.push([fn, ms]), 0),
    now: () => clock.now,
    visibility: { hidden: () => page.hidden, onChange: (fn) => void page.changed.push(fn) },
  });
  return { store, fake, toasts, timers, storage, resized, clock, page };
}

const fail = (text: string) => () => {
  throw text;
};

describe("start-up", () => {
  it("in a plain browser is ready at once with the preview notice and registers nothing", async () => {
    const h = harness({}, { shell: false });
    await h.store.init();
    expect(h.store.getState().ready).toBe(true);
    expect(h.store.getState().backendError).toBe(BROWSER_PREVIEW_NOTICE);
    expect(h.fake.listenerCount()).toBe(0);
    expect(h.fake.calls).toHaveLength(0);
  });

  it("finishes when all four first requests fail, keeping the configuration's error", async () => {
    const h = harness({
      get_config: fail("config broken"),
      get_engine_info: fail("engine broken"),
      list_devices: fail("adb broken"),
      list_sessions: fail("sessions broken"),
    });
    await h.store.init();
    const s = h.store.getState();
    expect(s.ready).toBe(true);
    expect(s.backendError).toBe("config broken");
    expect(s.config.presets[0].name).toBe("Balanced 1080p");
    expect(s.engine).toBeNull();
  });

  it("adopts what came, registers seven listeners once, polls, scans and auto-connects", async () => {
    const config: AppConfig = {
      ...defaultConfig(),
      theme: "medium",
      ui: { consoleOpen: false, lastView: "devices", workspaceStyle: "simple", showSerialsAndIps: true },
      savedDevices: [
        { id: "1", address: "10.0.0.5:5555", alias: null, hardwareSerial: null, lastConnectedAt: null, autoConnect: true },
        { id: "2", address: "  ", alias: null, hardwareSerial: null, lastConnectedAt: null, autoConnect: true },
        { id: "3", address: "10.0.0.6:5555", alias: null, hardwareSerial: null, lastConnectedAt: null, autoConnect: false },
      ],
    };
    const h = harness(
      {
        get_config: () => config,
        get_engine_info: () => engine,
        list_devices: () => [device("b"), device("a", "offline"), device("c")],
        list_sessions: () => [session("s1", "b")],
        discover_wireless_devices: () => [],
        connect_wireless_batch: () => [],
      },
      { storage: { "velmaro.viewMode": "compact" } },
    );
    await h.store.init();
    await h.store.init();
    await settle();
    const s = h.store.getState();
    expect(s.config.theme).toBe("medium");
    expect(s.workspaceStyle).toBe("simple");
    expect(s.showSerialsAndIps).toBe(true);
    expect(s.engine).toEqual(engine);
    expect(s.devices.map((d) => d.serial)).toEqual(["b", "c", "a"]);
    expect(s.activeSerial).toBe("b");
    expect(s.sessions).toHaveLength(1);
    expect(s.backendError).toBeNull();
    expect(h.fake.listenerCount()).toBe(7);
    expect(h.fake.commandsSent("get_config")).toHaveLength(1);
    expect(h.timers.interval).toHaveLength(1);
    expect(h.resized).toEqual([["compact", false]]);
    expect(h.fake.commandsSent("discover_wireless_devices")).toHaveLength(1);
    expect(h.fake.commandsSent("connect_wireless_batch")[0].args).toEqual({ addresses: ["10.0.0.5:5555"] });

    h.timers.interval[0]();
    await settle();
    expect(h.fake.commandsSent("list_devices")).toHaveLength(2);
    expect(h.fake.commandsSent("list_sessions")).toHaveLength(2);
  });
});

describe("polling", () => {
  const handlers = {
    get_config: () => defaultConfig(),
    get_engine_info: () => engine,
    list_devices: () => [device("a")],
    list_sessions: () => [],
    discover_wireless_devices: () => [],
  };
  const sent = (h: Harness) => [h.fake.commandsSent("list_devices").length, h.fake.commandsSent("list_sessions").length];

  it("asks nothing while the page is out of sight and lists at once when it shows again", async () => {
    const h = harness(handlers);
    await h.store.init();
    await settle();
    expect(sent(h)).toEqual([1, 1]);
    h.page.set(true);
    for (let i = 0; i < 3; i++) h.timers.interval[0]();
    await settle();
    expect(sent(h)).toEqual([1, 1]);
    h.page.set(false);
    await settle();
    expect(sent(h)).toEqual([2, 2]);
    h.timers.interval[0]();
    await settle();
    expect(sent(h)).toEqual([3, 3]);
  });

  it("takes the watcher's device list when it came within the period", async () => {
    const h = harness(handlers);
    await h.store.init();
    await settle();
    h.clock.now += 10_000;
    h.fake.emit("devices-updated", [device("q")]);
    h.clock.now += 4_999;
    h.timers.interval[0]();
    await settle();
    expect(sent(h)).toEqual([1, 2]);
    expect(h.store.getState().devices.map((d) => d.serial)).toEqual(["q"]);
    h.clock.now += 1;
    h.timers.interval[0]();
    await settle();
    expect(sent(h)).toEqual([2, 3]);
  });
});

describe("a failed command shows its toast and leaves the state as it was", () => {
  const cases: Array<{ name: string; cmd: string; run: (s: AppStore) => Promise<unknown>; toast: string }> = [
    { name: "saveConfig", cmd: "update_config", run: (s) => s.saveConfig(defaultConfig()), toast: "Could not save settings" },
    { name: "savePreset", cmd: "save_preset", run: (s) => s.savePreset(defaultConfig().presets[0]), toast: "Could not save preset" },
    { name: "deletePreset", cmd: "delete_preset", run: (s) => s.deletePreset("p"), toast: "Could not delete preset" },
    { name: "duplicatePreset", cmd: "duplicate_preset", run: (s) => s.duplicatePreset("p"), toast: "Could not duplicate preset" },
    { name: "setActivePreset", cmd: "set_active_preset", run: (s) => s.setActivePreset("p"), toast: "Could not activate preset" },
    { name: "saveKeymap", cmd: "save_keymap", run: (s) => s.saveKeymap(defaultConfig().keymaps[0]), toast: "Keymap is invalid" },
    { name: "deleteKeymap", cmd: "delete_keymap", run: (s) => s.deleteKeymap("k"), toast: "Could not delete keymap" },
    { name: "setActiveKeymap", cmd: "set_active_keymap", run: (s) => s.setActiveKeymap("k"), toast: "Could not activate keymap" },
    { name: "importKeymap", cmd: "import_keymap", run: (s) => s.importKeymap("/tmp/k.json"), toast: "Could not import keymap" },
    { name: "renameDevice", cmd: "rename_device", run: (s) => s.renameDevice("a", "Phone"), toast: "Could not rename device" },
    { name: "setGroup", cmd: "set_group", run: (s) => s.setGroup(["a"], null, false), toast: "Could not save group" },
    { name: "startSession", cmd: "start_session", run: (s) => s.startSession("a"), toast: "Could not start scrcpy" },
    { name: "startBatch", cmd: "start_batch", run: (s) => s.startBatch(["a"]), toast: "Could not start batch" },
    { name: "stopSession", cmd: "stop_session", run: (s) => s.stopSession("s1"), toast: "Could not stop session" },
    { name: "stopAllSessions", cmd: "stop_all_sessions", run: (s) => s.stopAllSessions(), toast: "Could not stop sessions" },
    {
      name: "stopSerials",
      cmd: "stop_sessions_for_serials",
      run: (s) => s.stopSerials(["a"]),
      toast: "Could not stop sessions for the selected devices",
    },
    {
      name: "startAdbRecording",
      cmd: "start_screen_recording",
      run: (s) => s.startAdbRecording("a"),
      toast: "Could not start the ADB screen recording",
    },
    { name: "refreshEngine", cmd: "detect_engine", run: (s) => s.refreshEngine(), toast: "Could not detect adb / scrcpy" },
    { name: "discoverDevices", cmd: "discover_wireless_devices", run: (s) => s.discoverDevices(), toast: "Wi-Fi scan failed" },
    {
      name: "connectNetworkDevice",
      cmd: "connect_wireless",
      run: (s) => s.connectNetworkDevice("10.0.0.9:5555"),
      toast: "Could not connect to 10.0.0.9:5555",
    },
    { name: "refreshDevices", cmd: "list_devices", run: (s) => s.refreshDevices(), toast: "adb said no" },
    { name: "refreshSessions", cmd: "list_sessions", run: (s) => s.refreshSessions(), toast: "adb said no" },
    { name: "refreshConfig", cmd: "get_config", run: (s) => s.refreshConfig(), toast: "adb said no" },
  ];

  it.each(cases)("$name", async ({ cmd, run, toast }) => {
    const h = harness({ [cmd]: fail("adb said no") });
    h.store.setState({ engine, devices: [device("a")], rawDevices: [device("a")], activeSerial: "a", sessions: [session("s1", "a")] });
    const before = h.store.getState();
    await run(h.store);
    await settle();
    expect(h.toasts).toEqual([["error", toast]]);
    const after = h.store.getState();
    expect(after.config).toBe(before.config);
    expect(after.devices).toBe(before.devices);
    expect(after.sessions).toBe(before.sessions);
    expect(after.recordings).toBe(before.recordings);
    expect(after.engineLoading).toBe(false);
    expect(after.discoveryLoading).toBe(false);
  });

  it.each([
    { name: "setTheme", run: (s: AppStore) => s.setTheme("light"), cmd: "update_config" },
    { name: "setAccent", run: (s: AppStore) => s.setAccent("blue"), cmd: "update_config" },
    { name: "setMode", run: (s: AppStore) => s.setMode("admin"), cmd: "set_mode" },
  ])("$name shows the change at once and puts the configuration back on failure", async ({ run, cmd }) => {
    let release: (v: unknown) => void = () => undefined;
    const h = harness({ [cmd]: () => new Promise((_, reject) => (release = reject)) });
    const before = h.store.getState().config;
    const pending = run(h.store);
    expect(h.store.getState().config).not.toBe(before);
    release("refused");
    await pending;
    expect(h.store.getState().config).toBe(before);
    expect(h.toasts).toEqual([["error", "refused"]]);
  });

  it("stopAdbRecording drops the recording entry even when the command fails", async () => {
    const h = harness({ stop_screen_recording: fail("pull failed") });
    h.store.setState({
      recordings: { a: { serial: "a", remotePath: "/sdcard/x.mp4", localPath: "/tmp/x.mp4", startedAt: 0, format: "mp4" } },
    });
    expect(await h.store.stopAdbRecording("a")).toBeUndefined();
    expect(h.store.getState().recordings).toEqual({});
    expect(h.toasts).toEqual([["error", "Could not finish the ADB recording"]]);
  });

  it("workspace style and serial display keep the local choice when saving fails, silently", async () => {
    const h = harness({ update_config: fail("disk full") });
    await h.store.setWorkspaceStyle("simple");
    await h.store.setShowSerialsAndIps(true);
    expect(h.store.getState().workspaceStyle).toBe("simple");
    expect(h.store.getState().config.ui.showSerialsAndIps).toBe(true);
    expect(h.storage.data.get("velmaro.workspaceStyle")).toBe("simple");
    expect(h.storage.data.get("velmaro.showSerialsAndIps")).toBe("true");
    expect(h.toasts).toEqual([]);
  });
});

describe("a command that answers with the configuration", () => {
  const stored: AppConfig = { ...defaultConfig(), accent: "amber" };
  const preset = { ...defaultConfig().presets[0], name: "Low" };
  const keymap = { ...defaultConfig().keymaps[0], name: "Game" };
  it.each<{ cmd: string; run: (s: AppStore) => Promise<unknown>; yields?: boolean; toast: string | null }>([
    { cmd: "update_config", run: (s) => s.saveConfig(stored), yields: true, toast: "Settings saved" },
    { cmd: "save_preset", run: (s) => s.savePreset(preset), yields: true, toast: 'Preset "Low" saved' },
    { cmd: "delete_preset", run: (s) => s.deletePreset("p"), toast: "Preset deleted" },
    { cmd: "set_active_preset", run: (s) => s.setActivePreset("p"), toast: null },
    { cmd: "save_keymap", run: (s) => s.saveKeymap(keymap), yields: true, toast: 'Keymap "Game" saved' },
    { cmd: "delete_keymap", run: (s) => s.deleteKeymap("k"), toast: "Keymap deleted" },
    { cmd: "set_active_keymap", run: (s) => s.setActiveKeymap(null), toast: null },
    { cmd: "import_keymap", run: (s) => s.importKeymap("/tmp/k.json"), toast: "Keymap imported" },
    { cmd: "rename_device", run: (s) => s.renameDevice("a", null), yields: true, toast: null },
    { cmd: "set_group", run: (s) => s.setGroup(["a"], "a", true), toast: "Group updated" },
    { cmd: "set_session_behavior", run: (s) => s.updateSessionBehavior({ stayAwake: false }), toast: null },
  ])("$cmd: the reply becomes the configuration", async ({ cmd, run, yields, toast }) => {
    const h = harness({ [cmd]: () => stored, list_devices: () => [] });
    const result = await run(h.store);
    expect(h.store.getState().config).toEqual(stored);
    expect(h.toasts).toEqual(toast ? [["success", toast]] : []);
    if (yields !== undefined) expect(result).toBe(yields);
  });
});

describe("device lists", () => {
  it("hides a discovered endpoint once adb lists the same host live, whatever the ports", () => {
    const discovered = [device("192.168.1.20:37001", "available"), device("192.168.1.30:37001", "available")];
    const first = mergeDeviceLists([], discovered, { selected: [], activeSerial: null });
    expect(first.devices.map((d) => d.serial)).toEqual(["192.168.1.20:37001", "192.168.1.30:37001"]);
    const second = mergeDeviceLists([device("192.168.1.20:5555")], first.discovered, first);
    expect(second.devices.map((d) => d.serial)).toEqual(["192.168.1.20:5555", "192.168.1.30:37001"]);
    expect(second.discovered.map((d) => d.serial)).toEqual(["192.168.1.30:37001"]);
    // A device known by its ip field also hides the endpoint.
    const third = mergeDeviceLists([device("emulator-5554", "device", { ip: "192.168.1.30" })], second.discovered, second);
    expect(third.discovered).toEqual([]);
    // An offline adb entry does not hide it.
    const fourth = mergeDeviceLists([device("192.168.1.30:5555", "offline")], [device("192.168.1.30:37001", "available")], third);
    expect(fourth.discovered).toHaveLength(1);
  });

  it("moves the active device to the first ready one, or to none, and keeps only listed selections", () => {
    const state = { selected: ["x", "b", "a"], activeSerial: "x" };
    const merged = mergeDeviceLists([device("a", "offline"), device("c"), device("b")], [], state);
    expect(merged.activeSerial).toBe("b");
    expect(merged.selected).toEqual(["b", "a"]);
    expect(mergeDeviceLists([device("a", "offline")], [], merged).activeSerial).toBeNull();
  });

  it("sorts ready devices first, then by serial", () => {
    const sorted = sortDevices([device("z"), device("b", "offline"), device("a", "unauthorized"), device("m")]);
    expect(sorted.map((d) => d.serial)).toEqual(["m", "z", "a", "b"]);
  });

  it("'devices-updated' replaces the list and clears the start-up error", async () => {
    const h = harness({ get_config: fail("x"), get_engine_info: () => engine, list_devices: fail("y"), list_sessions: () => [] });
    await h.store.init();
    expect(h.store.getState().backendError).toBe("x");
    h.fake.emit("devices-updated", [device("q")]);
    expect(h.store.getState().devices.map((d) => d.serial)).toEqual(["q"]);
    expect(h.store.getState().backendError).toBeNull();
  });
});

describe("actions", () => {
  it("saves quick session-behaviour changes in order and launches only after they are saved", async () => {
    const saved: unknown[] = [];
    const releases: Array<() => void> = [];
    const h = harness({
      set_session_behavior: ({ behavior }) =>
        new Promise((resolve) => {
          saved.push(behavior);
          releases.push(() => resolve({ ...defaultConfig(), sessionBehavior: behavior }));
        }),
      start_session: ({ request }) => ({ ...session("s9", (request as { serial: string }).serial) }),
      list_sessions: () => [],
    });
    const first = h.store.updateSessionBehavior({ stayAwake: false });
    const second = h.store.updateSessionBehavior({ fullscreen: true });
    const launch = h.store.startSession("a");
    await settle();
    expect(saved).toHaveLength(1);
    expect(h.fake.commandsSent("start_session")).toHaveLength(0);
    releases[0]();
    await first;
    await settle();
    expect(saved).toHaveLength(2);
    expect(saved[1]).toMatchObject({ stayAwake: false, fullscreen: true });
    expect(h.fake.commandsSent("start_session")).toHaveLength(0);
    releases[1]();
    await second;
    await launch;
    const sent = h.fake.commandsSent("start_session")[0].args.request as { allowDuplicate: boolean; preset: { name: string } };
    expect(sent.allowDuplicate).toBe(false);
    expect(sent.preset.name).toBe("Balanced 1080p");
    expect(h.toasts).toEqual([["success", "Mirroring a"]]);
  });

  it("picks the named preset, else the active one, else the first, and refuses without presets", async () => {
    const h = harness({ start_session: () => session("s", "a"), list_sessions: () => [] });
    const config = defaultConfig();
    const other = { ...config.presets[0], id: "other", name: "Other" };
    h.store.setState({ config: { ...config, presets: [config.presets[0], other], activePresetId: "gone" } });
    await h.store.startSession("a", "other");
    await h.store.startSession("a");
    const ids = h.fake.commandsSent("start_session").map((c) => (c.args.request as { preset: { id: string } }).preset.id);
    expect(ids).toEqual(["other", config.presets[0].id]);

    h.store.setState({ config: { ...config, presets: [] } });
    h.toasts.length = 0;
    await h.store.startSession("a");
    await h.store.startBatch(["a"]);
    await h.store.startBatch([]);
    expect(h.toasts).toEqual([
      ["error", "Create a preset before mirroring"],
      ["error", "Create a preset first"],
      ["error", "Select at least one device"],
    ]);
  });

  it("reports a batch start with one toast for the started and one per failed device", async () => {
    const h = harness({
      start_batch: () => ({
        started: [session("1", "a"), session("2", "b")],
        failed: [{ serial: "c", success: false, message: "device offline", output: "" }],
      }),
      list_sessions: () => [],
    });
    await h.store.startBatch(["a", "b", "c"]);
    expect(h.fake.commandsSent("start_batch")[0].args.request).toMatchObject({ serials: ["a", "b", "c"] });
    expect(h.toasts).toEqual([
      ["success", "Started 2 mirror session(s)"],
      ["error", "c: device offline"],
    ]);
  });

  it("shows 'Stopping session' for a null reply and refreshes 700 ms later", async () => {
    const h = harness({ stop_session: () => null, list_sessions: () => [] });
    await h.store.stopSession("s1");
    expect(h.toasts).toEqual([["success", "Stopping session"]]);
    expect(h.timers.timeout.map(([, ms]) => ms)).toEqual([700]);
    h.timers.timeout[0][0]();
    await settle();
    expect(h.fake.commandsSent("list_sessions")).toHaveLength(1);
  });

  it.each([
    [0, "No active sessions"],
    [3, "Stopped 3 session(s)"],
  ])("stopAllSessions answered %i says %s", async (count, text) => {
    const h = harness({ stop_all_sessions: () => count, list_sessions: () => [] });
    await h.store.stopAllSessions();
    expect(h.toasts).toEqual([["success", text]]);
  });

  it("a cancelled recording dialog records nothing and says nothing", async () => {
    const h = harness({ start_screen_recording: () => null });
    await h.store.startAdbRecording("a");
    expect(h.fake.commandsSent("start_screen_recording")[0].args).toEqual({ serial: "a", outputPath: null, format: null });
    expect(h.store.getState().recordings).toEqual({});
    expect(h.toasts).toEqual([]);
  });

  it("tries an endpoint automatically once, again only after it failed", async () => {
    const results: Record<string, boolean> = { "10.0.0.1:5555": true, "10.0.0.2:5555": false };
    const h = harness({
      connect_wireless_batch: ({ addresses }) =>
        (addresses as string[]).map((address) => ({ address, success: results[address], message: "", device: null })),
      list_devices: () => [],
      get_config: () => defaultConfig(),
    });
    await h.store.autoConnectEndpoints(["10.0.0.1:5555", "10.0.0.2:5555", " "]);
    await h.store.autoConnectEndpoints(["10.0.0.1:5555", "10.0.0.2:5555"]);
    const sent = h.fake.commandsSent("connect_wireless_batch").map((c) => c.args.addresses);
    expect(sent).toEqual([["10.0.0.1:5555", "10.0.0.2:5555"], ["10.0.0.2:5555"]]);
    expect(h.fake.commandsSent("list_devices")).toHaveLength(1);
  });

  it("keeps only the newest 2000 console lines", () => {
    const h = harness();
    for (let i = 1; i <= 2001; i++) {
      const entry: EngineLogEntry = { id: i, timestamp: "", level: "info", scope: "adb", message: `m${i}`, sessionId: null };
      h.store.appendLog(entry);
    }
    const logs = h.store.getState().logs;
    expect(logs).toHaveLength(2000);
    expect(logs[0].id).toBe(2);
    expect(logs[1999].id).toBe(2001);
  });

  it("selection actions", () => {
    const h = harness();
    h.store.setState({ devices: [device("a"), device("b"), device("c", "offline")] });
    h.store.toggleSelect("b");
    h.store.toggleSelect("a");
    expect(h.store.getState().selected).toEqual(["b", "a"]);
    h.store.toggleSelect("b");
    expect(h.store.getState().selected).toEqual(["a"]);
    h.store.selectAllReady();
    expect(h.store.getState().selected).toEqual(["a", "b"]);
    h.store.selectOnly("c");
    expect(h.store.getState()).toMatchObject({ selected: ["c"], activeSerial: "c" });
    h.store.clearSelection();
    expect(h.store.getState().selected).toEqual([]);
  });
});

describe("native events", () => {
  async function started() {
    const h = harness({
      get_config: () => defaultConfig(),
      get_engine_info: () => ({ ...engine, adb: null }),
      list_devices: () => [],
      list_sessions: () => [session("s1", "a")],
    });
    await h.store.init();
    await settle();
    h.toasts.length = 0;
    return h;
  }

  it.each([
    [{ id: "s1", serial: "a", code: 0, success: true, durationMs: 1, error: null }, ["success", "Mirroring session closed"]],
    [
      { id: "s1", serial: "a", code: 1, success: false, durationMs: 1, error: "  server died \n" },
      ["error", "Session for a failed (code 1): server died"],
    ],
    [
      { id: "s1", serial: "a", code: null, success: false, durationMs: 1, error: null },
      ["warning", "Session for a exited with code unknown"],
    ],
  ])("'session-exited' %#", async (payload, toast) => {
    const h = await started();
    h.fake.emit("session-exited", payload);
    await settle();
    expect(h.toasts).toEqual([toast]);
    expect(h.fake.commandsSent("list_sessions")).toHaveLength(2);
  });

  it("'session-started', 'recording-changed', 'config-updated', 'engine-changed' and 'engine-log'", async () => {
    const h = await started();
    h.fake.emit("session-started", session("s2", "b"));
    h.fake.emit("session-started", { ...session("s1", "a"), title: "again" });
    expect(h.store.getState().sessions.map((s) => [s.id, s.title])).toEqual([
      ["s2", "b"],
      ["s1", "again"],
    ]);
    const recording = { serial: "a", remotePath: "/r", localPath: "/l", startedAt: 1, format: "mp4" };
    h.fake.emit("recording-changed", { serial: "a", recording });
    expect(h.store.getState().recordings).toEqual({ a: recording });
    h.fake.emit("recording-changed", { serial: "a", recording: null });
    expect(h.store.getState().recordings).toEqual({});
    h.fake.emit("config-updated", { ...defaultConfig(), accent: "amber", ui: { ...defaultConfig().ui, workspaceStyle: "simple" } });
    expect(h.store.getState().config.accent).toBe("amber");
    expect(h.store.getState().workspaceStyle).toBe("simple");
    h.fake.emit("engine-changed", engine);
    expect(h.store.getState().engine).toEqual(engine);
    h.fake.emit("engine-log", { id: 1, timestamp: "t", level: "info", scope: "adb", message: "hello", sessionId: null });
    expect(h.store.getState().logs.map((l) => l.message)).toEqual(["hello"]);
  });
});
