// Installed into the page before its own script runs: a stand-in for the desktop shell object.
// `setup` carries the replies; the page's calls are kept in window.__calls and events are sent with window.__emit.
window.__installFakeShell = function installFakeShell(setup) {
  const listeners = new Map();
  const state = {
    config: setup.config,
    devices: setup.devices || [],
    sessions: setup.sessions || [],
    engine: setup.engine || null,
    tailscale: setup.tailscale || null,
    bridges: [],
    toolbarContext: setup.toolbarContext || null,
    relayDevices: setup.relayDevices || [],
    relayStreams: [],
  };
  window.__setToolbarContext = (context) => {
    state.toolbarContext = context;
  };
  window.__calls = [];
  window.__emit = (event, payload) => {
    for (const handler of listeners.get(event) || []) handler(payload);
  };
  const clone = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
  const commands = {
    get_config: () => state.config,
    update_config: ({ config }) => {
      state.config = config;
      setTimeout(() => window.__emit("config-updated", clone(config)), 0);
      return config;
    },
    set_mode: ({ mode }) => {
      state.config = { ...state.config, mode };
      setTimeout(() => window.__emit("config-updated", clone(state.config)), 0);
      return state.config;
    },
    verify_admin_password: ({ password }) => password === "letmein",
    get_engine_info: () => state.engine,
    list_devices: () => state.devices,
    list_sessions: () => state.sessions,
    discover_wireless_devices: () => [],
    connect_wireless_batch: () => [],
    get_tailscale_status: () => state.tailscale,
    get_tailscale_bridge_status: () => ({ bridges: state.bridges }),
    start_tailscale_bridge: ({ targetIp, listenPort }) => {
      const port = listenPort ?? 5555 + state.bridges.length;
      const bridge = { active: true, listenPort: port, targetIp, targetHost: targetIp, targetPort: 5555, activeConnections: 0, lastError: null };
      state.bridges = [...state.bridges, bridge];
      return bridge;
    },
    stop_tailscale_bridge: ({ listenPort }) => {
      state.bridges = state.bridges.filter((b) => listenPort !== null && b.listenPort !== listenPort);
      return { bridges: state.bridges };
    },
    get_toolbar_context: () => {
      if (!state.toolbarContext) throw "Not found: The mirroring session is no longer running";
      return state.toolbarContext;
    },
    send_keyevent: ({ keycode }) => ({ command: `adb shell input keyevent ${keycode}`, success: true, code: 0, stdout: "", stderr: "" }),
    set_toolbar_collapsed: () => null,
    focus_mirror: () => null,
    close_toolbar: () => null,
    relay_get_last_url: () => null,
    relay_default_url: () => "https://relay.example.test",
    relay_set_last_url: () => null,
    relay_health: () => ({ ok: true, agentsOnline: state.relayDevices.filter((d) => d.online).length }),
    relay_list_devices: () => state.relayDevices,
    relay_stream_status: ({ deviceId }) =>
      deviceId === null
        ? state.relayStreams.map((id) => ({ deviceId: id, active: true, framesReceived: 0, bytesReceived: 0, lastError: null }))
        : [{ deviceId, active: state.relayStreams.includes(deviceId), framesReceived: 0, bytesReceived: 0, lastError: null }],
    relay_start_stream: ({ deviceId }) => {
      state.relayStreams = [...state.relayStreams, deviceId];
      return { deviceId, active: true, framesReceived: 0, bytesReceived: 0, lastError: null };
    },
    relay_stop_stream: ({ deviceId }) => {
      state.relayStreams = state.relayStreams.filter((id) => deviceId !== null && id !== deviceId);
      return null;
    },
    relay_send_input: () => true,
    // The native side reads unsigned fields strictly, as the real shell does.
    preview_preset: ({ preset }) => {
      for (const [group, key] of [["video", "bitrateMbps"], ["video", "maxFps"], ["camera", "fps"]]) {
        const v = preset[group][key];
        if (v !== null && !(Number.isInteger(v) && v >= 0)) throw `invalid args \`preset\` for command \`preview_preset\`: expected u32`;
      }
      return { command: `scrcpy --video-bit-rate=${preset.video.bitrateMbps}M --camera-zoom=${preset.camera.zoom}`, args: [], warnings: [] };
    },
    save_preset: ({ preset }) => {
      state.config = { ...state.config, presets: state.config.presets.map((p) => (p.id === preset.id ? preset : p)) };
      return state.config;
    },
    save_keymap: ({ profile }) => {
      state.config = { ...state.config, keymaps: state.config.keymaps.map((k) => (k.id === profile.id ? profile : k)) };
      return state.config;
    },
    relay_input: ({ request }) => request.serials.map((serial) => ({ serial, success: true, message: "ok", output: "" })),
    pair_device: ({ ip }) => {
      if (setup.pairFails) throw setup.pairFails;
      return { success: true, address: `${ip}:5555`, message: `Paired and connected to ${ip}:5555`, device: null };
    },
    connect_wireless: ({ address }) => ({ success: true, address, message: `Connected to ${address}`, device: null }),
    relay_trace: () => null,
  };
  window.velmaroShell = {
    invoke(cmd, args) {
      window.__calls.push({ cmd, args: clone(args) });
      const handler = commands[cmd];
      if (!handler) return Promise.reject(`no fake reply for ${cmd}`);
      try {
        return Promise.resolve(clone(handler(args || {})));
      } catch (error) {
        return Promise.reject(String(error));
      }
    },
    listen(event, handler) {
      const list = listeners.get(event) || [];
      list.push(handler);
      listeners.set(event, list);
      return Promise.resolve(() => listeners.set(event, (listeners.get(event) || []).filter((h) => h !== handler)));
    },
    openFileDialog: () => Promise.resolve(null),
    saveFileDialog: () => Promise.resolve(null),
    appVersion: () => Promise.resolve(setup.version || "0.6.0"),
    currentWindow: {
      scaleFactor: () => Promise.resolve(1),
      innerSize: () => Promise.resolve({ width: window.innerWidth, height: window.innerHeight }),
      setSize: () => Promise.resolve(),
      setMinSize: () => Promise.resolve(),
      isFullscreen: () => Promise.resolve(false),
      setFullscreen: () => Promise.resolve(),
      close: () => Promise.resolve(),
    },
    onDragDrop: (handler) => {
      window.__drag = handler;
      return Promise.resolve(() => {
        window.__drag = undefined;
      });
    },
  };
};
