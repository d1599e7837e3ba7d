// Browser tests of the built page: Debian's chromium, headless, driven by playwright-core,
// against web/dist served on 127.0.0.1 with a fake shell object installed before the page's script.
import { createServer } from "node:http";
import { existsSync, readFileSync } from "node:fs";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";

const here = import.meta.dirname;
const dist = join(here, "..", "..", "dist");
const chromiumPath = process.env.VELMARO_CHROMIUM || "/usr/bin/chromium";
const fakeShellSource = readFileSync(join(here, "fake-shell.js"), "utf8");
const only = process.argv[2];

if (!existsSync(join(dist, "index.html"))) {
  console.error('browser tests: web/dist is missing; run "npm run build" first');
  process.exit(1);
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2" };
const server = createServer((req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  const file = join(dist, path === "/" ? "index.html" : path);
  if (!file.startsWith(dist) || !existsSync(file)) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "content-type": types[extname(file)] || "application/octet-stream" });
  res.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

export function baseConfig(overrides = {}) {
  const preset = { id: "p1", name: "Balanced 1080p" };
  return {
    version: 1, theme: "dark", accent: "default", language: "en",
    engine: { adbPath: null, scrcpyPath: null, hwdec: "auto", renderer: "auto", verbosity: "info", preferNoconsole: true, killAdbOnExit: false },
    paths: { screenshotDir: "Pictures/Velmaro", recordingDir: "Videos/Velmaro" },
    capture: { format: "jpeg", quality: "balanced" },
    presets: [preset], activePresetId: "p1", savedDevices: [], aliases: {}, keymaps: [], activeKeymapId: null,
    group: { serials: [], master: null, syncInput: false },
    ui: { consoleOpen: false, lastView: "devices", workspaceStyle: "advance", showSerialsAndIps: false },
    sessionBehavior: { stayAwake: true, keepActive: false, turnScreenOff: false, forwardAudio: true, audioCodec: "automatic", alwaysOnTop: false, fullscreen: false, borderless: false, rememberWindowPosition: false, showSideToolbar: true, recordFeed: false, recordPath: "" },
    windowPositions: {}, askSaveLocation: false, openCapturePreviewInWindow: false, autoEnableWifiOnUsb: true,
    savedTailscaleHosts: [], tailscaleBridgePort: 5555, tailscaleWanPreset: true,
    mode: "user", adminPasswordHash: "", adminPasswordSalt: "", hiddenMenuItems: ["relay"],
    ...overrides,
  };
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}
function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});

const openContexts = [];

/** A fresh page at the main window, with the fake shell when `setup` is given. */
async function openPage(setup, { hash = "", width = 1360, height = 860 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  openContexts.push(context);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (setup) {
    await page.addInitScript(`${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify(setup)});`);
  }
  await page.goto(base + "index.html" + hash);
  page.errors = errors;
  return page;
}

/** A whole preset, as the native side stores it. */
function fullPreset(id, name) {
  return {
    id, name, mode: "mirror",
    video: { resolution: "1080p", maxFps: 60, bitrateMbps: 8, codec: "h264", ignoreEncoderConstraints: false, noVideo: false },
    audio: { enabled: true, codec: "opus", source: "output", noAudioPlayback: false },
    window: { turnScreenOff: false, stayAwake: true, keepActive: false, alwaysOnTop: false, borderless: false, noAspectRatioLock: false, fullscreen: false, noWindow: false, backgroundColor: "#101418", renderFit: "letterbox" },
    input: { keyboard: "sdk", mouse: "sdk", gamepad: "disabled", otg: false, pureHid: false, noControl: false, noClipboardAutosync: false, preferText: false, rawKeyEvents: false, shortcutMod: null },
    camera: { cameraId: null, facing: "back", size: "1920x1080", fps: 30, highSpeed: false, torch: false, zoom: 1, aspectRatio: null },
    virtualDisplay: { width: null, height: null, dpi: null, startApp: null, destroyContent: true, flexDisplay: false, noSystemDecorations: false },
    recording: { enabled: false, format: "mp4", directory: null, filename: null, path: null },
    extraArgs: [], updatedAt: null,
  };
}

const readyDevice = (serial) => ({ serial, hardwareSerial: null, state: "device", connection: "usb", model: null, androidVersion: null, sdk: null, ip: null, port: null, alias: null, product: null, lastSeen: null });

/** Selects the box's text, then types key by key (Backspace first when `clear`), and leaves it with Tab. */
async function retype(page, locator, text, { clear = false, leave = true } = {}) {
  await locator.click();
  await page.keyboard.press("Control+A");
  if (clear) await page.keyboard.press("Backspace");
  await page.keyboard.type(text, { delay: 25 });
  const typed = await locator.inputValue();
  if (leave) await page.keyboard.press("Tab");
  return { typed, shown: await locator.inputValue() };
}

/**
 * Every visible text of the page whose contrast against what lies under it is below 4.5:1, worst first.
 * Colours are resolved through a canvas, so oklch, color-mix and alpha all end as sRGB; backgrounds are composited
 * from the canvas up through every translucent layer. Disabled controls are exempt, as the guidelines allow.
 */
const lowContrastTexts = (page, scope = "body") =>
  page.evaluate((scope) => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    const rgba = (css) => {
      ctx.clearRect(0, 0, 1, 1);
      ctx.fillStyle = "rgba(0,0,0,0)";
      ctx.fillStyle = css;
      ctx.fillRect(0, 0, 1, 1);
      const d = ctx.getImageData(0, 0, 1, 1).data;
      return [d[0], d[1], d[2], d[3] / 255];
    };
    const over = (top, under) => top.slice(0, 3).map((c, i) => c * top[3] + under[i] * (1 - top[3]));
    const luminance = (rgb) => {
      const [r, g, b] = rgb.map((c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const found = [];
    for (const el of document.querySelector(scope).querySelectorAll("*")) {
      const own = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim()).map((n) => n.textContent.trim()).join(" ");
      if (!own || el.closest("[aria-hidden=true], [disabled], option, script, style, noscript")) continue;
      if (el.getClientRects().length === 0 || getComputedStyle(el).visibility === "hidden") continue;
      // From the root down: each element's background over what lies under it; an element with an opacity below 1
      // is painted, with all it holds, at that opacity over what lay under it.
      const chain = [];
      for (let at = el; at; at = at.parentElement) chain.unshift(getComputedStyle(at));
      if (chain.reduce((o, st) => o * Number(st.opacity), 1) < 0.05) continue; // a tooltip at rest, not shown
      const text = rgba(chain.at(-1).color);
      const paint = (i, below, withText) => {
        let colour = over(rgba(chain[i].backgroundColor), below);
        colour = i === chain.length - 1 ? (withText ? over(text, colour) : colour) : paint(i + 1, colour, withText);
        const opacity = Number(chain[i].opacity);
        return opacity < 1 ? over([...colour, opacity], below) : colour;
      };
      const white = [255, 255, 255];
      const under = paint(0, white, false);
      const shown = paint(0, white, true);
      const [a, b] = [luminance(shown), luminance(under)].sort((x, y) => y - x);
      const ratio = (a + 0.05) / (b + 0.05);
      if (ratio < 4.5) found.push({ text: own.slice(0, 40), ratio: Math.round(ratio * 100) / 100, cls: el.className.baseVal ?? el.className });
    }
    return found.sort((x, y) => x.ratio - y.ratio);
  }, scope);

const navOrder = async (page) =>
  page.$$eval('[data-testid="sidebar"] [data-nav]', (els) => els.map((e) => e.getAttribute("data-nav")));

const tests = {
  async "preset number boxes keep what is typed and hold their limits when left or used"() {
    const page = await openPage({ config: baseConfig({ presets: [fullPreset("p1", "Balanced 1080p")] }) });
    await page.click('[data-testid="sidebar"] [data-nav="presets"]');
    await page.click('main[data-view="presets"] button:has-text("Video")');
    const bitrate = page.getByLabel("Bitrate (Mbps)");
    assertEqual(await retype(page, bitrate, "12", { clear: true }), { typed: "12", shown: "12" }, "bitrate cleared, then 12");
    // Emptied and left: the fallback.
    assertEqual(await retype(page, bitrate, "", { clear: true }), { typed: "", shown: "8" }, "bitrate emptied");
    // A negative is held at the minimum, and the box says so while it is typed.
    const negative = await retype(page, bitrate, "-5", { leave: false });
    assertEqual(negative.typed, "-5", "the minus sign stays while typing");
    assertEqual(await page.textContent('[data-testid="number-limits"]'), "A whole number between 1 and 100", "the limits shown");
    assertEqual(await page.getAttribute("#" + (await bitrate.getAttribute("id")), "aria-invalid"), "true", "marked invalid");
    await page.keyboard.press("Tab");
    assertEqual(await bitrate.inputValue(), "1", "held at the minimum when left");
    assert(!(await page.isVisible('[data-testid="number-limits"]')), "the note leaves with the focus");
    assertEqual(await retype(page, bitrate, "12.5"), { typed: "12.5", shown: "13" }, "a fraction becomes whole");
    const maxFps = page.getByLabel("Max FPS");
    assertEqual(await retype(page, maxFps, "", { clear: true }), { typed: "", shown: "" }, "max fps emptied means native");

    await page.click('main[data-view="presets"] button:has-text("Camera")');
    const zoom = page.getByLabel("Zoom");
    assertEqual(await retype(page, zoom, "1.5", { clear: true }), { typed: "1.5", shown: "1.5" }, "zoom cleared, then 1.5");
    assertEqual(await retype(page, zoom, "0.05"), { typed: "0.05", shown: "0.1" }, "zoom below its minimum");

    await page.click('main[data-view="presets"] button:has-text("Save changes")');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "save_preset"));
    const saved = await page.evaluate(() => window.__calls.find((c) => c.cmd === "save_preset").args.preset);
    assertEqual([saved.video.bitrateMbps, saved.video.maxFps, saved.camera.zoom], [13, null, 0.1], "stored values");
    // The live preview ran on the values typed so far: none was refused by the native side.
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "preview_preset"), null, { timeout: 5000 });
    const bitrates = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "preview_preset").map((c) => c.args.preset.video.bitrateMbps));
    assert(bitrates.every((b) => Number.isInteger(b) && b >= 1 && b <= 100), `previewed bitrates ${bitrates}`);
    assertEqual(page.errors, [], "page errors");
  },

  async "keymap number boxes keep what is typed: duration, radius, sensitivity and coordinates"() {
    const profile = {
      id: "k1", name: "Game", deviceSerial: null, coordinateMode: "normalized", notes: null,
      bindings: [
        { type: "swipe", key: "KeyQ", x1: 0.5, y1: 0.7, x2: 0.5, y2: 0.3, durationMs: 200 },
        { type: "joystick", keys: { up: "KeyW", down: "KeyS", left: "KeyA", right: "KeyD" }, centerX: 0.2, centerY: 0.8, radius: 0.12 },
        { type: "aim", key: "MouseRight", sensitivity: 1, centerX: 0.5, centerY: 0.5 },
      ],
    };
    const page = await openPage({ config: baseConfig({ keymaps: [profile], activeKeymapId: "k1" }) });
    await page.click('[data-testid="sidebar"] [data-nav="keymaps"]');
    const editor = (type) => page.locator(`[data-testid="binding-editor"][data-binding-type="${type}"]`);
    await editor("swipe").waitFor();
    // [binding, box, typed, shown while typing, shown after leaving]
    const cases = [
      ["swipe", "Duration (ms)", "250", "250", "250"],
      ["swipe", "Duration (ms)", "5", "5", "10"],
      ["joystick", "Radius", "0.15", "0.15", "0.15"],
      ["aim", "Sensitivity", "0.5", "0.5", "0.5"],
      ["aim", "Sensitivity", "", "", "1"],
      ["swipe", "X", "0.25", "0.25", "0.25"],
      ["joystick", "Y", "1.5", "1.5", "1"],
    ];
    for (const [type, box, text, typed, shown] of cases) {
      const got = await retype(page, editor(type).getByLabel(box, { exact: true }).first(), text, { clear: text === "" });
      assertEqual(got, { typed, shown }, `${type} ${box} typed ${JSON.stringify(text)}`);
    }
    await retype(page, editor("swipe").getByLabel("Duration (ms)"), "250");
    await page.click('main[data-view="keymaps"] button:has-text("Save changes")');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "save_keymap"));
    const saved = await page.evaluate(() => window.__calls.find((c) => c.cmd === "save_keymap").args.profile.bindings);
    assertEqual(
      [saved[0].durationMs, saved[0].x1, saved[1].radius, saved[1].centerY, saved[2].sensitivity],
      [250, 0.25, 0.15, 1, 1],
      "stored values",
    );
    assertEqual(page.errors, [], "page errors");
  },

  async "batch, bridge and wireless number boxes keep what is typed and hold their limits"() {
    const page = await openPage({ config: baseConfig({ presets: [fullPreset("p1", "Balanced 1080p")] }), devices: [readyDevice("R5C")], pairFails: "Pairing failed: wrong code", tailscale: { installed: true, running: true, backendState: "Running", selfIp: "100.1.1.1", selfHostName: "me", peers: [] } });
    await page.click('[data-testid="sidebar"] [data-nav="batch"]');
    await page.click('main[data-view="batch"] button:has-text("Touch relay")');
    const tapX = page.getByLabel("Tap X");
    assertEqual(await retype(page, tapX, "0.25"), { typed: "0.25", shown: "0.25" }, "tap X");
    assertEqual(await retype(page, tapX, "1.5"), { typed: "1.5", shown: "1" }, "tap X above 1 in normalized mode");
    const duration = page.getByLabel("Duration", { exact: true });
    assertEqual(await retype(page, duration, "5"), { typed: "5", shown: "10" }, "batch duration below 10");
    assertEqual(await retype(page, duration, "1200"), { typed: "1200", shown: "1200" }, "batch duration");
    await page.click('button:has-text("Relay swipe")');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "relay_input" && c.args.request.action.type === "swipe"));
    const swipe = await page.evaluate(() => window.__calls.find((c) => c.cmd === "relay_input" && c.args.request.action.type === "swipe").args.request.action);
    assertEqual(swipe.durationMs, 1200, "the swipe sends the duration typed");

    await page.click('[data-testid="sidebar"] [data-nav="tailscale"]');
    const port = page.locator("#ts-bridge-port");
    await port.waitFor();
    const far = await retype(page, port, "70000", { leave: false });
    assertEqual(far.typed, "70000", "port typed");
    assertEqual(await page.textContent('[data-testid="number-limits"]'), "A whole number between 1 and 65535", "port limits");
    await page.keyboard.press("Tab");
    assertEqual(await port.inputValue(), "65535", "port held");
    // "Save host" with an address that cannot be one says why.
    await page.fill("#ts-remote-target", "100.64.0.7:port");
    await page.click("button:has-text('Save host')");
    await page.waitForSelector('[data-testid="toast"] >> text=100.x.y.z or 100.x.y.z:5555');
    assert(!(await page.evaluate(() => window.__calls.some((c) => c.cmd === "update_config"))), "nothing saved");

    // Wireless dialog: a failed pairing replaces the earlier "Connected to …".
    await page.click('[data-testid="sidebar"] [data-nav="devices"]');
    await page.getByRole("button", { name: "Wireless" }).first().click();
    await page.waitForSelector('[data-testid="wireless-dialog"]');
    await page.locator('[data-testid="wireless-dialog"]').getByRole("button", { name: "Connect", exact: true }).click();
    await page.fill('[data-testid="wireless-dialog"] input[placeholder="192.168.1.42:5555"]', "192.168.1.9:5555");
    await page.click('[data-testid="wireless-dialog"] button:has-text("adb connect")');
    await page.waitForSelector('[data-testid="wireless-dialog"] >> text=Connected to 192.168.1.9:5555');
    await page.locator('[data-testid="wireless-dialog"]').getByRole("button", { name: "Pair device", exact: true }).click();
    await page.fill('[data-testid="wireless-dialog"] input[placeholder="192.168.1.42"]', "192.168.1.9");
    await page.fill('[data-testid="wireless-dialog"] input[placeholder="123456"]', "123456");
    const pairingPort = page.locator('[data-testid="wireless-dialog"] input[placeholder="37000"]');
    assertEqual(await retype(page, pairingPort, "0"), { typed: "0", shown: "1" }, "pairing port held");
    await retype(page, pairingPort, "37123");
    await page.click('[data-testid="wireless-dialog"] button:has-text("Pair and connect")');
    await page.waitForSelector('[data-testid="wireless-dialog"] >> text=Pairing failed: wrong code');
    assert(!(await page.isVisible('[data-testid="wireless-dialog"] >> text=Connected to 192.168.1.9:5555')), "the old message is gone");
    const pair = await page.evaluate(() => window.__calls.find((c) => c.cmd === "pair_device").args);
    assertEqual([pair.pairingPort, pair.connectPort], [37123, 5555], "ports sent");
    assertEqual(page.errors, [], "page errors");
  },

  async "every text reads at 4.5:1 or more in the light, medium and dark themes, with every accent"() {
    const tool = (version) => ({ path: "/usr/bin/x", version, source: "system" });
    const engine = { adb: tool("1.0.41"), scrcpy: tool("3.1"), scrcpySession: null, server: { path: "/s", present: true }, warnings: [], platform: "linux" };
    const devices = [readyDevice("R5C"), { ...readyDevice("OFF1"), state: "offline" }, { ...readyDevice("UNA1"), state: "unauthorized" }];
    const accents = ["default", "teal", "blue", "indigo", "amber", "emerald"];
    const keymap = {
      id: "k1", name: "Game", deviceSerial: null, coordinateMode: "normalized", notes: null,
      bindings: [
        { type: "tap", key: "KeyF", x: 0.5, y: 0.5 },
        { type: "swipe", key: "KeyF", x1: 0.5, y1: 0.7, x2: 0.5, y2: 0.3, durationMs: 200 },
        { type: "joystick", keys: { up: "KeyW", down: "KeyS", left: "KeyA", right: "KeyD" }, centerX: 0.2, centerY: 0.8, radius: 0.12 },
        { type: "aim", key: "MouseRight", sensitivity: 1, centerX: 0.5, centerY: 0.5 },
      ],
    };
    const config = (theme, accent, extra = {}) =>
      baseConfig({ theme, accent, mode: "admin", hiddenMenuItems: [], presets: [fullPreset("p1", "Balanced 1080p")], keymaps: [keymap], activeKeymapId: "k1", ...extra });
    const failures = [];
    // Colours are read at once after a theme change: no transition may stand between.
    const still = (page) => page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; animation: none !important; }" });
    const check = async (page, where) => {
      const low = await lowContrastTexts(page);
      for (const f of low) failures.push(`${where}: "${f.text}" ${f.ratio}:1 (${f.cls})`);
    };
    for (const engineReady of [true, false]) {
      const page = await openPage({
        config: config("light", "default"),
        devices,
        engine: engineReady ? engine : { ...engine, server: { path: "/s", present: false }, warnings: ["scrcpy-server is missing (expected at /s)."] },
      });
      await page.waitForSelector('[data-testid="device-card"]');
      await page.waitForSelector('[data-testid="engine-badge"]');
      await still(page);
      for (const theme of ["light", "medium", "dark"]) {
        for (const accent of accents) {
          await page.evaluate((c) => window.__emit("config-updated", c), config(theme, accent));
          await page.waitForFunction(([theme, accent]) => {
            const root = document.documentElement;
            return root.getAttribute("data-accent") === accent && root.classList.contains("dark") === (theme === "dark") && root.classList.contains("medium") === (theme === "medium");
          }, [theme, accent]);
          await check(page, `devices ${theme}/${accent}${engineReady ? "" : " engine not ready"}`);
        }
      }
    }
    // Views with notes and badges of their own, in each theme with the default accent; the console open with a line
    // of each level.
    const page = await openPage({ config: config("light", "default"), devices, engine });
    await page.waitForSelector('[data-testid="device-card"]');
    await still(page);
    await page.keyboard.press("`");
    await page.evaluate(() => {
      for (const [id, level] of ["info", "command", "warn", "error", "debug"].entries())
        window.__emit("engine-log", { id, timestamp: "2026-01-05T10:04:59.123+00:00", level, scope: "adb", message: `a ${level} line`, sessionId: null });
    });
    await page.waitForSelector('[data-testid="console-row"]');
    for (const theme of ["light", "medium", "dark"]) {
      await page.evaluate((c) => window.__emit("config-updated", c), config(theme, "default"));
      await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, theme === "dark");
      for (const [nav, tab] of [["presets", "Camera"], ["keymaps", null], ["batch", null], ["settings", null], ["tailscale", null], ["relay", null], ["about", null], ["support", null]]) {
        await page.click(`[data-testid="sidebar"] [data-nav="${nav}"]`);
        await page.waitForSelector(`main[data-view="${nav}"]`);
        if (tab) await page.click(`main[data-view="${nav}"] button:has-text("${tab}")`);
        await page.waitForTimeout(300);
        await check(page, `${nav} ${theme}`);
        if (nav === "settings") {
          for (const tab of await page.$$eval('[role="tablist"] [data-tab]', (els) => els.map((e) => e.getAttribute("data-tab")))) {
            await page.click(`[role="tablist"] [data-tab="${tab}"]`);
            await page.waitForTimeout(150);
            await check(page, `settings ${tab} ${theme}`);
          }
        }
      }
    }
    // The runner shows the first lines of an error only: the whole list goes to the output.
    if (failures.length) console.log(`     texts below 4.5:1:\n       ${[...new Set(failures)].join("\n       ")}`);
    assert(failures.length === 0, `${failures.length} texts below 4.5:1 (listed above)`);
  },

  async "at the compact window width the console header keeps every button in sight"() {
    const context = await browser.newContext({ viewport: { width: 580, height: 720 } });
    openContexts.push(context);
    const page = await context.newPage();
    await page.addInitScript(`localStorage.setItem("velmaro.viewMode", "compact");
      ${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify({ config: baseConfig() })});`);
    await page.goto(base + "index.html");
    await page.waitForSelector('[data-testid="sidebar"]');
    await page.keyboard.press("`");
    await page.waitForSelector('section[aria-label="Console"]');
    const panel = await page.locator('section[aria-label="Console"]').boundingBox();
    for (const name of ["Log level", "Filter output", "Follow", "Scroll to latest", "Copy console", "Clear console", "Hide console"]) {
      const control = page.getByLabel(name, { exact: true }).or(page.getByRole("checkbox", { name })).first();
      const box = await control.boundingBox();
      assert(box && box.x >= panel.x && box.x + box.width <= panel.x + panel.width + 0.5, `"${name}" inside the panel: ${JSON.stringify(box)} in ${JSON.stringify(panel)}`);
    }
    await page.click('button[aria-label="Hide console"]');
    await page.waitForSelector('section[aria-label="Console"]', { state: "detached" });
  },

  async "neutral chips keep a visible outline in every theme"() {
    const page = await openPage({ config: baseConfig({ theme: "light", presets: [fullPreset("p1", "Balanced 1080p")] }), devices: [{ ...readyDevice("OFF1"), state: "offline" }] });
    await page.waitForSelector('[data-testid="device-card"] [data-tone="neutral"]');
    for (const theme of ["light", "medium", "dark"]) {
      await page.evaluate((c) => window.__emit("config-updated", c), baseConfig({ theme, presets: [fullPreset("p1", "Balanced 1080p")] }));
      await page.waitForFunction((theme) => document.documentElement.classList.contains(theme) || (theme === "light" && !document.documentElement.className.match(/dark|medium/)), theme);
      await page.addStyleTag({ content: "* { transition: none !important; }" });
      // The border's colour over the colour under the chip, against that colour alone.
      const ratios = await page.$$eval('[data-tone="neutral"]', (chips) => {
        const ctx = Object.assign(document.createElement("canvas"), { width: 1, height: 1 }).getContext("2d", { willReadFrequently: true });
        const paint = (colours) => {
          ctx.clearRect(0, 0, 1, 1);
          for (const c of ["#fff", ...colours]) {
            ctx.fillStyle = c;
            ctx.fillRect(0, 0, 1, 1);
          }
          return [...ctx.getImageData(0, 0, 1, 1).data].slice(0, 3);
        };
        const lum = (rgb) => rgb.map((c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4)).reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
        return chips.map((chip) => {
          const below = [];
          for (let at = chip.parentElement; at; at = at.parentElement) below.unshift(getComputedStyle(at).backgroundColor);
          const under = paint(below);
          const edge = paint([...below, getComputedStyle(chip).borderTopColor]);
          const [a, b] = [lum(edge), lum(under)].sort((x, y) => y - x);
          return (a + 0.05) / (b + 0.05);
        });
      });
      assert(ratios.length > 0 && ratios.every((r) => r >= 1.2), `${theme}: neutral chip outlines at ${ratios.map((r) => r.toFixed(2))}`);
    }
  },

  async "the sidebar lists the navigation in order and hides hiddenMenuItems until admin mode"() {
    const page = await openPage({ config: baseConfig({ hiddenMenuItems: ["relay", "about"] }) });
    await page.waitForSelector('[data-testid="sidebar"]');
    assertEqual(await navOrder(page), ["devices", "presets", "keymaps", "batch", "tailscale", "settings", "support"], "user mode");
    await page.evaluate((c) => window.__emit("config-updated", c), baseConfig({ mode: "admin", hiddenMenuItems: ["relay", "about"] }));
    await page.waitForSelector('[data-nav="relay"]');
    assertEqual(
      await navOrder(page),
      ["devices", "presets", "keymaps", "batch", "tailscale", "relay", "settings", "about", "support"],
      "admin mode",
    );
    // A configuration that hides the view being shown moves to the first visible entry.
    await page.click('[data-testid="sidebar"] [data-nav="about"]');
    await page.waitForSelector('main[data-view="about"]');
    await page.evaluate((c) => window.__emit("config-updated", c), baseConfig({ hiddenMenuItems: ["devices", "about"] }));
    await page.waitForSelector('main[data-view="presets"]');
    assertEqual(page.errors, [], "page errors");
  },

  async "theme and accent follow the configuration that update_config stores"() {
    const page = await openPage({ config: baseConfig({ theme: "dark" }) });
    await page.waitForSelector('[data-testid="sidebar"]');
    // Resolved colours as 8-bit channels, so a colour mix compares with the hex it rounds to.
    const colour = (expression) =>
      page.evaluate((expression) => {
        const probe = document.createElement("div");
        probe.style.color = expression;
        document.body.append(probe);
        const text = getComputedStyle(probe).color;
        probe.remove();
        const srgb = /color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)/.exec(text);
        if (srgb) return srgb.slice(1, 4).map((v) => Math.round(Number(v) * 255));
        return (/rgba?\((\d+), (\d+), (\d+)/.exec(text) || []).slice(1, 4).map(Number);
      }, expression);
    const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
    const look = async () => ({
      ...(await page.evaluate(() => {
        const root = document.documentElement;
        return {
          cls: [...root.classList].filter((c) => c === "dark" || c === "medium").join(" "),
          accent: root.getAttribute("data-accent"),
          scheme: root.style.colorScheme,
        };
      })),
      canvas: await colour("var(--color-canvas)"),
      accentColour: await colour("var(--color-accent)"),
      soft: await colour("var(--color-accent-soft)"),
    });

    assertEqual(await look(), { cls: "dark", accent: "default", scheme: "dark", canvas: hex("#0b0f14"), accentColour: hex("#0f766e"), soft: hex("#102b30") }, "dark");
    await page.click('[data-testid="theme-switch"]');
    await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "update_config").map((c) => c.args.config.theme));
    assertEqual(sent, ["light"], "update_config themes");
    assertEqual(await look(), { cls: "", accent: "default", scheme: "light", canvas: hex("#f5f7fa"), accentColour: hex("#0f766e"), soft: hex("#ccfbf1") }, "light");
    await page.click('[data-testid="theme-switch"]');
    await page.waitForFunction(() => document.documentElement.classList.contains("medium"));
    // Medium's text is light: its native menus (the language list) must be drawn dark, not white on white.
    assertEqual((await look()).cls + "/" + (await look()).scheme, "medium/dark", "medium");
    assertEqual((await look()).canvas, hex("#1e2430"), "medium canvas");

    await page.evaluate((c) => window.__emit("config-updated", c), baseConfig({ theme: "light", accent: "blue" }));
    await page.waitForFunction(() => document.documentElement.getAttribute("data-accent") === "blue");
    assertEqual([(await look()).accentColour, (await look()).soft], [hex("#1375c6"), hex("#dbeafe")], "light blue");
    await page.evaluate((c) => window.__emit("config-updated", c), baseConfig({ theme: "dark", accent: "blue" }));
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
    assertEqual((await look()).soft, hex("#112b44"), "dark blue soft accent");
    await page.evaluate((c) => window.__emit("config-updated", c), baseConfig({ theme: "dark", accent: undefined }));
    await page.waitForFunction(() => document.documentElement.getAttribute("data-accent") === "default");
  },

  async "theme system follows the OS while open; reduced motion stops the motion; Latin text loads one font file"() {
    const context = await browser.newContext({ viewport: { width: 1360, height: 860 }, colorScheme: "light", reducedMotion: "reduce" });
    const page = await context.newPage();
    const fonts = [];
    page.on("request", (r) => r.url().endsWith(".woff2") && fonts.push(r.url().split("/").pop()));
    await page.addInitScript(`${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify({ config: baseConfig({ theme: "system" }) })});`);
    await page.goto(base + "index.html");
    await page.waitForSelector('[data-testid="sidebar"]');
    await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
    assertEqual(await page.evaluate(() => document.documentElement.style.colorScheme), "light", "system, light OS");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
    assertEqual(await page.evaluate(() => document.documentElement.style.colorScheme), "dark", "system, dark OS");
    const label = await page.getAttribute('[data-testid="theme-switch"]', "aria-label");
    assertEqual(label, "Switch to Medium theme", "system counts as light in the cycle");
    const motion = await page.evaluate(() => getComputedStyle(document.querySelector("main > *")).animationDuration);
    assert(parseFloat(motion) < 0.001, `view rise-in lasts ${motion}`);
    await page.waitForLoadState("networkidle");
    assert(fonts.length === 1 && fonts[0].startsWith("inter-latin-wght-normal-"), `fonts loaded: ${fonts.join(", ")}`);
    await context.close();
  },

  async "engine-log events reach the console in order, as text"() {
    const page = await openPage({ config: baseConfig() });
    await page.waitForSelector('[data-testid="sidebar"]');
    await page.keyboard.press("`");
    await page.waitForSelector('[data-testid="console-count"]');
    assertEqual(await page.textContent('[data-testid="console-count"]'), "0/0", "empty counter");
    const hostile = '<img src=x onerror="window.__pwned=1">';
    await page.evaluate((hostile) => {
      const entries = [
        { id: 1, timestamp: "2026-01-05T10:04:59.123+00:00", level: "info", scope: "adb", message: "adb devices -l", sessionId: null },
        { id: 2, timestamp: "2026-01-05T10:05:00.000+00:00", level: "command", scope: "scrcpy", message: "scrcpy -s R5C\n--no-audio", sessionId: "s1" },
        { id: 3, timestamp: "2026-01-05T10:05:01.000+00:00", level: "error", scope: "wireless", message: hostile, sessionId: null },
      ];
      for (const e of entries) window.__emit("engine-log", e);
    }, hostile);
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="console-row"]').length === 3);
    const messages = await page.$$eval('[data-testid="console-message"]', (els) => els.map((e) => e.textContent));
    assertEqual(messages, ["adb devices -l", "scrcpy -s R5C\n--no-audio", hostile], "messages");
    assertEqual(await page.evaluate(() => [document.querySelectorAll("main img, section img").length, window.__pwned ?? null]), [0, null], "no markup");
    assertEqual(await page.textContent('[data-testid="console-count"]'), "3/3", "counter");
    await page.fill('input[aria-label="Filter output"]', "ADB");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="console-row"]').length === 1);
    assertEqual(await page.textContent('[data-testid="console-count"]'), "1/3", "filtered counter");
    // Typing the backtick into the filter field does not close the console.
    await page.keyboard.press("`");
    assert(await page.isVisible('[data-testid="console-count"]'), "console still open");
    await page.click('button[aria-label="Clear console"]');
    await page.waitForFunction(() => document.querySelector('[data-testid="console-count"]').textContent === "0/0");
  },

  async "a language switch changes the labels, the direction and the stored language"() {
    const page = await openPage({ config: baseConfig() });
    await page.waitForSelector('[data-testid="sidebar"]');
    await page.selectOption('select[aria-label="Language"]', "de");
    await page.waitForFunction(() => document.documentElement.lang === "de");
    const label = await page.textContent('[data-testid="sidebar"] [data-nav="devices"]');
    assertEqual(label, "Geräte", "German devices label");
    assertEqual(await page.textContent('[data-testid="view-title"]'), "Geräte", "German title");
    assertEqual(await page.textContent('[data-testid="view-hint"]'), "USB- und WLAN-Steuerung für Android", "German hint");
    const stored = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "update_config").map((c) => c.args.config.language));
    assertEqual(stored, ["de"], "stored language");
    await page.selectOption('select[aria-label="Sprache"]', "ar");
    await page.waitForFunction(() => document.documentElement.dir === "rtl");
    const sidebarRight = await page.evaluate(() => {
      const box = document.querySelector('[data-testid="sidebar"]').getBoundingClientRect();
      return box.right === window.innerWidth;
    });
    assert(sidebarRight, "the sidebar stands on the right in Arabic");
  },

  async "a language picked while the previous pick's configuration is on its way stays picked"() {
    const page = await openPage({ config: baseConfig() });
    await page.waitForSelector('[data-testid="sidebar"]');
    // The fake sends each save's "config-updated" a moment after answering: the second pick lands in between.
    await page.evaluate(async () => {
      const select = document.querySelector('header select[aria-label="Language"]');
      const pick = (code) => {
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, code);
        select.dispatchEvent(new Event("change", { bubbles: true }));
      };
      pick("de");
      for (let i = 0; i < 5; i++) await Promise.resolve();
      pick("fr");
      await new Promise((resolve) => setTimeout(resolve, 300));
    });
    await page.waitForFunction(() => document.documentElement.lang === "fr");
    assertEqual(await page.inputValue("header select"), "fr", "the language box");
    const stored = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "update_config").map((c) => c.args.config.language));
    assertEqual(stored.at(-1), "fr", "the last stored language");
    assertEqual(page.errors, [], "page errors");
  },

  async "a setting chosen while a save runs outlives the save's late configuration change and stays unsaved"() {
    const page = await openPage({ config: baseConfig() });
    await page.waitForSelector('[data-testid="sidebar"]');
    await page.click('[data-testid="sidebar"] [data-nav="settings"]');
    await page.click('[role="tablist"] [data-tab="appearance"]');
    await page.selectOption("#settings-theme", "light");
    // The fake answers at once and sends the save's "config-updated" a moment later: the next
    // choice is made in between, as a quick user would.
    await page.evaluate(async () => {
      [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Save settings").click();
      for (let i = 0; i < 5; i++) await Promise.resolve();
      const select = document.querySelector("#settings-theme");
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "medium");
      select.dispatchEvent(new Event("change", { bubbles: true }));
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    assertEqual(await page.inputValue("#settings-theme"), "medium", "the choice made after the save was sent");
    assert(await page.isVisible('text="Unsaved changes"'), "the later choice is still unsaved");
    await page.click('button:has-text("Save settings")');
    const saved = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "update_config").map((c) => c.args.config.theme));
    assertEqual(saved, ["light", "medium"], "each save carries the choices made before it");
    assertEqual(page.errors, [], "page errors");
  },

  async "the admin dialog: Escape from the field closes it, the page scrolls as before, a wrong password stays"() {
    const page = await openPage({ config: baseConfig() });
    await page.waitForSelector('[data-testid="mode-switch"]');
    await page.evaluate(() => (document.body.style.overflow = "scroll"));
    await page.click('[data-testid="mode-switch"]');
    await page.waitForSelector('[role="dialog"]');
    assertEqual(await page.evaluate(() => document.body.style.overflow), "hidden", "page behind does not scroll");
    assert(await page.evaluate(() => document.activeElement?.getAttribute("aria-label") === "Admin password"), "field focused");
    await page.keyboard.press("Escape");
    await page.waitForSelector('[role="dialog"]', { state: "detached" });
    assertEqual(await page.evaluate(() => document.body.style.overflow), "scroll", "overflow restored");

    await page.click('[data-testid="mode-switch"]');
    await page.click('[role="dialog"]');
    assert(await page.isVisible('[role="dialog"]'), "a click on the panel keeps it open");
    await page.fill('input[aria-label="Admin password"]', "guess");
    await page.keyboard.press("Enter");
    await page.waitForSelector('[role="dialog"] >> text=Incorrect admin password');
    assertEqual(await page.inputValue('input[aria-label="Admin password"]'), "guess", "typed password kept");
    await page.mouse.click(5, 5);
    await page.waitForSelector('[role="dialog"]', { state: "detached" });

    await page.click('[data-testid="mode-switch"]');
    assertEqual(await page.inputValue('input[aria-label="Admin password"]'), "", "reopened empty");
    await page.fill('input[aria-label="Admin password"]', "letmein");
    await page.click('button:has-text("Unlock Admin")');
    await page.waitForSelector('[role="dialog"]', { state: "detached" });
    await page.waitForSelector('[data-testid="toast"] >> text=Admin mode enabled');
    await page.waitForSelector('[data-testid="sidebar"] [data-nav="relay"]');
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "set_mode").map((c) => c.args));
    assertEqual(sent, [{ mode: "admin" }], "set_mode");
    assertEqual(await page.textContent('[data-testid="mode-switch"]'), "Admin", "mode shown");
  },

  async "dropped files are installed or pushed to the active device, with the overlay while dragging"() {
    const device = (serial, state = "device") => ({ serial, hardwareSerial: null, state, connection: "usb", model: null, androidVersion: null, sdk: null, ip: null, port: null, alias: null, product: null, lastSeen: null });
    const page = await openPage({ config: baseConfig(), devices: [device("off", "offline"), device("R5C")] });
    await page.waitForSelector('[data-testid="sidebar"]');
    await page.evaluate(() => {
      window.__installs = [];
      const original = window.velmaroShell.invoke;
      window.velmaroShell.invoke = (cmd, args) => {
        if (cmd === "install_apk" || cmd === "push_file") {
          window.__installs.push(`${cmd} ${args.serial} ${args.path}`);
          return args.path.includes("broken") ? Promise.reject("Upload failed for R5C (broken.bin): no space") : Promise.resolve({});
        }
        return original(cmd, args);
      };
    });
    await page.evaluate(() => window.__drag({ type: "enter", paths: [] }));
    await page.waitForSelector('[data-testid="drop-overlay"] >> text=Drop to send to the selected device');
    await page.evaluate(() => window.__drag({ type: "drop", paths: ["/home/u/SETUP.APK", "/home/u/broken.bin", "/home/u/b.apk", "/home/u/notes.txt"] }));
    await page.waitForSelector('[data-testid="drop-overlay"]', { state: "detached" });
    await page.waitForSelector('[data-testid="toast"] >> text=Pushed 1 file(s) to R5C');
    assertEqual(
      await page.evaluate(() => window.__installs),
      ["install_apk R5C /home/u/SETUP.APK", "push_file R5C /home/u/broken.bin", "install_apk R5C /home/u/b.apk", "push_file R5C /home/u/notes.txt"],
      "order and target",
    );
    const toasts = await page.$$eval('[data-testid="toast"]', (els) => els.map((e) => e.textContent));
    assertEqual(toasts, ["broken.bin: Upload failed for R5C (broken.bin): no space", "Installed 2 APK(s) on R5C", "Pushed 1 file(s) to R5C"], "toasts");
  },

  async "Ctrl with a digit shows the n-th visible entry; file operations and the engine show in the bars"() {
    const page = await openPage({ config: baseConfig(), engine: { adb: { kind: "adb", path: "/usr/bin/adb", source: "path", version: "1.0.41" }, scrcpy: { kind: "scrcpy", path: "/usr/bin/scrcpy", source: "path", version: "3.1" }, scrcpySession: null, server: { path: "", present: false }, warnings: [], platform: "linux" } });
    await page.waitForSelector('[data-testid="sidebar"]');
    await page.keyboard.press("Control+6");
    await page.waitForSelector('main[data-view="settings"]');
    await page.keyboard.press("Control+9");
    await page.waitForTimeout(100);
    assertEqual(await page.getAttribute("main", "data-view"), "settings", "Ctrl+9 with eight visible entries");
    await page.keyboard.press("Control+8");
    await page.waitForSelector('main[data-view="support"]');
    const card = await page.textContent('[data-testid="engine-card"]');
    assert(card.includes("Engine ready") && card.includes("3.1") && card.includes("missing"), `engine card reads ${card}`);
    assertEqual(await page.getAttribute('[data-testid="engine-badge"]', "data-ready"), "false", "badge amber without the server");
    assertEqual((await page.textContent('[data-testid="engine-badge"]')).trim(), "Enginescrcpy 3.1", "badge text");

    await page.evaluate(() => {
      window.__emit("file-op-progress", { action: "upload", label: "Uploading a.txt…", serial: "R5C", phase: "started", detail: "" });
      window.__emit("file-op-progress", { action: "install-apk", label: "Installing b.apk…", serial: "R5C", phase: "started", detail: "" });
    });
    await page.waitForSelector('[data-testid="file-op-indicator"] >> text=2 file operations');
    await page.evaluate(() => {
      window.__emit("file-op-progress", { action: "upload", label: "Uploading a.txt…", serial: "R5C", phase: "error", detail: "" });
      window.__emit("file-op-progress", { action: "install-apk", label: "Installing b.apk…", serial: "R5C", phase: "done", detail: "" });
    });
    await page.waitForSelector('[data-testid="file-op-indicator"] >> text=Installing b.apk… done');
    await page.waitForSelector('[data-testid="file-op-indicator"]', { state: "detached", timeout: 5000 });
  },

  async "a stored Arabic is the first thing drawn: no English frame, right to left from the start"() {
    const context = await browser.newContext({ viewport: { width: 1360, height: 860 } });
    openContexts.push(context);
    const page = await context.newPage();
    const scripts = [];
    page.on("request", (r) => r.url().endsWith(".js") && scripts.push(r.url().split("/").pop()));
    // Every state of the root, as the page draws it, with the direction at that moment.
    await page.addInitScript(() => {
      window.__frames = [];
      new MutationObserver(() => {
        const root = document.getElementById("root");
        if (root && root.textContent) window.__frames.push(`${document.documentElement.dir}|${root.textContent}`);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    // The start-up calls wait, so the loading screen stays up long enough to be seen.
    await page.addInitScript(`${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify({ config: baseConfig({ language: "ar" }) })});
      const invoke = window.velmaroShell.invoke;
      window.velmaroShell.invoke = (cmd, args) => cmd === "list_sessions" ? new Promise((r) => setTimeout(() => r(invoke(cmd, args)), 600)) : invoke(cmd, args);`);
    // The table arrives last, well after the window's root.
    await page.route(/\/ar-[\w-]{8}\.js$/, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 400));
      await route.continue();
    });
    await page.goto(base + "index.html");
    await page.waitForSelector('[data-testid="sidebar"] [data-nav="devices"]');
    const frames = await page.evaluate(() => window.__frames);
    assert(frames.length > 0 && frames[0].startsWith("rtl|"), `first frame: ${frames[0]}`);
    assert(frames.some((f) => f.includes("جارٍ تجهيز مساحة العمل")), "the loading screen was drawn in Arabic");
    assert(!frames.some((f) => /Preparing workspace|Devices/.test(f)), `an English frame: ${frames.find((f) => /Preparing|Devices/.test(f))}`);
    assertEqual(await page.textContent('[data-testid="sidebar"] [data-nav="devices"]'), "الأجهزة", "Arabic label");
    assert(scripts.some((f) => /^ar-/.test(f)) && !scripts.some((f) => /^(de|fr|hi)-/.test(f)), `scripts: ${scripts.join(", ")}`);
  },

  async "while start-up runs the layout is out of sight, out of reach and silent; then it shows what start-up brought"() {
    const context = await browser.newContext({ viewport: { width: 1360, height: 860 } });
    openContexts.push(context);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    // The device list is held until the test lets it go, so the loading screen stays up.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.exposeFunction("__holdDevices", () => held);
    const device = { serial: "R58M123", state: "device", model: "SM_G991B", connection: "usb" };
    await page.addInitScript(`${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify({ config: baseConfig(), devices: [device] })});
      const invoke = window.velmaroShell.invoke;
      window.velmaroShell.invoke = (cmd, args) => cmd === "list_devices" ? window.__holdDevices().then(() => invoke(cmd, args)) : invoke(cmd, args);`);
    await page.goto(base + "index.html");
    await page.waitForSelector('[data-testid="loading-screen"]');
    // Give the page time to build what it builds behind the loading screen.
    await page.waitForSelector('[data-testid="sidebar"]', { state: "attached", timeout: 10000 });
    await page.waitForTimeout(300);
    assert(await page.isVisible('[data-testid="loading-screen"]'), "the loading screen is shown");
    assert(!(await page.isVisible('[data-testid="sidebar"]')), "the sidebar is not visible yet");
    assertEqual(await page.getByRole("button", { name: "Settings" }).count(), 0, "buttons assistive technology finds");
    for (let i = 0; i < 6; i++) await page.keyboard.press("Tab");
    assertEqual(
      await page.evaluate(() => !!document.activeElement?.closest('[data-testid="sidebar"], header, main')),
      false,
      "keyboard focus inside the layout",
    );
    release();
    await page.waitForSelector('[data-testid="sidebar"]', { state: "visible" });
    await page.waitForSelector('[data-testid="loading-screen"]', { state: "detached" });
    await page.waitForSelector('[data-testid="device-card"]', { state: "visible" });
    assert((await page.textContent('[data-testid="device-card"]')).includes("SM_G991B"), "the listed device is shown");
    assert(await page.getByRole("button", { name: "Settings" }).first().isVisible(), "the header's settings button");
    assertEqual(errors, [], "page errors");
  },

  async "a configuration that answers late does not keep a window empty; its language follows"() {
    const context = await browser.newContext();
    openContexts.push(context);
    const page = await context.newPage();
    // Every configuration read waits (the toolbar's own as well as the language's) until the answer is let go.
    const waiting = [];
    let answered = false;
    const answer = () => {
      answered = true;
      waiting.splice(0).forEach((resolve) => resolve());
    };
    await page.exposeFunction("__waitForAnswer", () => new Promise((resolve) => (answered ? resolve() : waiting.push(resolve))));
    await page.addInitScript(`${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify({ config: baseConfig({ language: "de" }) })});
      const invoke = window.velmaroShell.invoke;
      window.velmaroShell.invoke = (cmd, args) => cmd === "get_config" ? window.__waitForAnswer().then(() => invoke(cmd, args)) : invoke(cmd, args);`);
    await page.goto(base + "index.html#toolbar=s-1");
    await page.waitForSelector('[data-testid="toolbar-window"]', { timeout: 10000 });
    assertEqual(await page.evaluate(() => document.documentElement.lang), "en", "English while the answer is out");
    answer();
    await page.waitForFunction(() => document.documentElement.lang === "de");
  },

  async "each window kind loads its own root and no other; English loads no table"() {
    const scriptsOf = async (hash) => {
      const context = await browser.newContext();
      openContexts.push(context);
      const page = await context.newPage();
      const scripts = [];
      page.on("request", (r) => r.url().endsWith(".js") && scripts.push(r.url().split("/").pop()));
      await page.addInitScript(`${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify({ config: baseConfig() })});`);
      await page.goto(base + "index.html" + hash);
      await page.waitForFunction(() => document.getElementById("root").childElementCount > 0);
      await page.waitForLoadState("networkidle");
      // Built names are "<chunk>-<8-character hash>.js".
      const chunk = (name) => scripts.some((f) => new RegExp(`^${name}-[\\w-]{8}\\.js$`).test(f));
      return { page, roots: ["main", "toolbar", "relay-device", "screenshot-preview"].filter(chunk), chunk };
    };
    for (const [hash, root, title] of [
      ["#toolbar=s-1", "toolbar", "Side toolbar"],
      // The relay device window names its device by the decoded id until the lookup finds a name.
      ["#relay=abc%20def", "relay-device", "abc def"],
      ["#screenshot=R5C", "screenshot-preview", "R5C"],
      ["", "main", null],
    ]) {
      const { page, roots, chunk } = await scriptsOf(hash);
      assertEqual(roots, [root], `roots loaded for "${hash}"`);
      assert(!["es", "fr", "de", "pt", "zh", "ur", "ar", "hi"].some(chunk), `a translation table loaded for English at "${hash}"`);
      if (title === "Side toolbar") assert(await page.$('[data-testid="toolbar-window"]'), "the toolbar shows its column");
      else if (title) assert((await page.textContent("#root")).includes(title), `${root} shows ${title}`);
    }
  },

  async "the screenshot preview shows its device's picture and size, and reloads on its own event only"() {
    const context = await browser.newContext();
    openContexts.push(context);
    const page = await context.newPage();
    const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    await page.addInitScript(`${fakeShellSource}\nwindow.__installFakeShell(${JSON.stringify({ config: baseConfig() })});
      const invoke = window.velmaroShell.invoke;
      const replies = { screenshot_preview_image: ${JSON.stringify(png)}, screenshot_preview_copy: null };
      window.velmaroShell.invoke = (cmd, args) => {
        if (!(cmd in replies)) return invoke(cmd, args);
        window.__calls.push({ cmd, args });
        return Promise.resolve(replies[cmd]);
      };`);
    await page.goto(base + "index.html#screenshot=192.168.1.5%3A5555");
    await page.waitForSelector('img[alt="Screenshot of 192.168.1.5:5555"]');
    await page.waitForFunction(() => document.querySelector("footer").textContent === "PNG — 1 × 1");
    assert((await page.textContent("header")).includes("192.168.1.5:5555 — 1 × 1"), "the size follows the serial");
    const loads = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === "screenshot_preview_image").length);
    assertEqual(await loads(), 1, "loaded once at start");
    await page.evaluate(() => window.__emit("screenshot-captured", "R58M123"));
    await page.evaluate(() => window.__emit("screenshot-captured", "192.168.1.5:5555"));
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "screenshot_preview_image").length === 2);
    assertEqual(await page.evaluate(() => window.__calls.at(-1).args), { serial: "192.168.1.5:5555" }, "its own serial");
    await page.click("text=Copy");
    await page.waitForFunction(() => document.querySelector("footer").textContent === "Image copied to clipboard");
    assertEqual(page.errors ?? [], [], "page errors");
  },

  async "the Relay view streams a device, draws its frames and sends taps and wheel swipes"() {
    const relayDevices = [
      { id: "dev-1", name: "Pixel", serial: "R58", mode: null, agentToken: null, pairedAt: null, lastSeen: null, online: true },
      { id: "dev-2", name: "", serial: null, mode: null, agentToken: null, pairedAt: null, lastSeen: null, online: false },
    ];
    const page = await openPage({ config: baseConfig({ hiddenMenuItems: [] }), relayDevices });
    await page.click('[data-testid="sidebar"] [data-nav="relay"]');
    await page.waitForSelector('main[data-view="relay"] >> text=Agents online: 1');
    assertEqual(await page.inputValue("#relay-url"), "https://relay.example.test", "the default relay at start");
    assert(await page.isDisabled("li:has-text('Unnamed device') button:has-text('Stream')"), "an offline device cannot stream");
    await page.click("li:has-text('Pixel') button:has-text('Stream')");
    await page.waitForSelector('[data-testid="relay-canvas"]');
    const start = (await page.evaluate(() => window.__calls)).find((c) => c.cmd === "relay_start_stream");
    assertEqual(start.args, { url: "https://relay.example.test", deviceId: "dev-1", sessionId: null, deviceSerial: "R58" }, "start arguments");

    // A 400x200 JPEG, with two stray bytes in front that the viewer drops.
    const jpeg = await page.evaluate(async () => {
      const c = document.createElement("canvas");
      c.width = 400;
      c.height = 200;
      c.getContext("2d").fillRect(0, 0, 400, 200);
      const blob = await new Promise((r) => c.toBlob(r, "image/jpeg"));
      const bytes = new Uint8Array([1, 2, ...new Uint8Array(await blob.arrayBuffer())]);
      let text = "";
      for (const b of bytes) text += String.fromCharCode(b);
      return btoa(text);
    });
    await page.evaluate((j) => {
      window.__emit("relay-frame", { deviceId: "other", jpeg: j });
      window.__emit("relay-frame", { deviceId: "dev-1", jpeg: j });
    }, jpeg);
    await page.waitForSelector("text=400×200");
    const line = await page.textContent('main[data-view="relay"]');
    assert(line.includes("1 frames") && line.includes("raw:2"), "frame counters: " + line);

    const box = await page.locator('[data-testid="relay-canvas"]').boundingBox();
    // Dispatched on the canvas itself, so the "Streaming from" toast cannot take the click.
    const middle = { clientX: box.x + box.width / 2, clientY: box.y + box.height / 2, pointerId: 1, bubbles: true };
    await page.dispatchEvent('[data-testid="relay-canvas"]', "pointerdown", middle);
    await page.dispatchEvent('[data-testid="relay-canvas"]', "pointerup", middle);
    await page.dispatchEvent('[data-testid="relay-canvas"]', "wheel", {
      deltaY: 120, clientX: box.x + box.width / 2, clientY: box.y + box.height / 2, bubbles: true,
    });
    await page.waitForFunction(() =>
      window.__calls.some((c) => c.cmd === "relay_send_input" && c.args.payload.durationMs === 150));
    const sent = (await page.evaluate(() => window.__calls)).filter((c) => c.cmd === "relay_send_input").map((c) => c.args.payload);
    const tapSent = sent.find((m) => m.action === "tap");
    assert(tapSent && Math.abs(tapSent.x - 0.5) < 0.02 && Math.abs(tapSent.y - 0.5) < 0.05, "a click taps mid-screen: " + JSON.stringify(sent));
    const wheel = sent.find((m) => m.durationMs === 150);
    assert(wheel.action === "swipe" && wheel.y1 > wheel.y2, "turning the wheel down swipes up");
    assertEqual(page.errors, [], "page errors");
  },

  async "the Tailscale view shows the status and peers, starts and stops a bridge, and picks a peer"() {
    const status = {
      installed: true, running: true, backendState: "Running", selfIp: "100.101.102.103", selfHostName: "workstation",
      peers: [
        { id: "k1", hostName: "pixel-7", dnsName: "pixel-7.ts.net", ipv4: "100.64.0.7", os: "android", online: true, isShared: false },
        { id: "k2", hostName: "tablet", dnsName: null, ipv4: "100.88.1.9", os: "android", online: false, isShared: true },
      ],
    };
    const page = await openPage({ config: baseConfig(), tailscale: status });
    await page.click('[data-testid="sidebar"] [data-nav="tailscale"]');
    await page.waitForSelector('main[data-view="tailscale"] >> text=Backend state: Running');
    const text = await page.textContent('main[data-view="tailscale"]');
    assert(text.includes("This computer: workstation · 100.101.102.103"), "self address badge");
    assert(!text.includes("Tailscale is installed but not running"), "no banner while running");
    assert(await page.isDisabled("button:has-text('tablet')"), "an offline peer cannot be picked");

    await page.fill("#ts-bridge-target", "100.64.0.7");
    await page.click("button:has-text('Start bridge')");
    await page.waitForSelector("text=100.101.102.103:5555");
    const start = (await page.evaluate(() => window.__calls)).find((c) => c.cmd === "start_tailscale_bridge");
    assertEqual(start.args, { targetIp: "100.64.0.7", listenPort: null }, "start arguments");
    await page.click("button:has-text('Stop bridge')");
    await page.waitForSelector("text=Bridge stopped");
    const stop = (await page.evaluate(() => window.__calls)).find((c) => c.cmd === "stop_tailscale_bridge");
    assertEqual(stop.args, { listenPort: 5555 }, "stop arguments");

    await page.fill("#ts-remote-target", "100.64.0.9:5037");
    await page.click("button:has-text('pixel-7')");
    assertEqual(await page.inputValue("#ts-remote-target"), "100.64.0.7:5037", "picked peer keeps the port");
    assertEqual(await page.inputValue("#ts-remote-label"), "pixel-7", "picked peer's label");
    assertEqual(page.errors, [], "page errors");
  },

  async "the side toolbar sends a key, collapses, and waits while its session is gone"() {
    const context = { sessionId: "s-1", serial: "R58M", title: "Pixel 7", recording: null };
    const page = await openPage({ config: baseConfig(), toolbarContext: context }, { hash: "#toolbar=s-1", width: 36, height: 520 });
    const home = 'button[aria-label="Home"]';
    await page.waitForSelector(`${home}:not([disabled])`);
    await page.click(home);
    await page.waitForFunction(() => document.querySelector('[data-testid="toolbar-status"]').title === "Home sent");
    assertEqual(await page.getAttribute('[data-testid="toolbar-status"]', "data-tone"), "ok", "green after a key");
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd !== "get_toolbar_context" && c.cmd !== "get_config"));
    assertEqual(sent.map((c) => c.cmd), ["send_keyevent", "focus_mirror"], "the key, then the focus back");
    assertEqual(sent[0].args, { serial: "R58M", keycode: 3 }, "send_keyevent arguments");
    // Back to the muted dot 2400 ms later.
    await page.waitForFunction(() => document.querySelector('[data-testid="toolbar-status"]').dataset.tone === "idle", null, { timeout: 5000 });

    await page.click('button[aria-label="Collapse toolbar"]');
    await page.waitForSelector('button[aria-label="Expand toolbar"]');
    assertEqual(await page.$$eval("button", (b) => b.map((x) => x.getAttribute("aria-label"))), ["Expand toolbar"], "collapsed");
    const collapse = await page.evaluate(() => window.__calls.find((c) => c.cmd === "set_toolbar_collapsed").args);
    assertEqual(collapse, { sessionId: "s-1", collapsed: true }, "set_toolbar_collapsed arguments");
    await page.click('button[aria-label="Expand toolbar"]');
    await page.waitForSelector(home);

    await page.evaluate(() => window.__setToolbarContext(null));
    await page.waitForSelector(`${home}[disabled]`, { timeout: 5000 });
    assert(!(await page.isDisabled('button[aria-label="Close toolbar"]')), "Close toolbar stays enabled");
    await page.waitForFunction(() => document.querySelector('[data-testid="toolbar-status"]').title === "Connecting to session…", null, { timeout: 5000 });
    assertEqual(page.errors, [], "page errors");
  },

  async "in a plain browser the page shows the preview notice state and the version 0.6.0"() {
    const page = await openPage(null);
    await page.waitForSelector('[data-testid="sidebar"]');
    const footer = await page.textContent('[data-testid="sidebar"]');
    assert(footer.includes("Velmaro 0.6.0 · Kestrane Labs Ltd"), `footer reads ${footer}`);
    assert(await page.isDisabled('button[aria-label="Refresh"]'), "refresh disabled without the shell");
    assertEqual(page.errors, [], "page errors");
  },
};

let failed = 0;
for (const [name, run] of Object.entries(tests)) {
  if (only && !name.includes(only)) continue;
  try {
    await run();
    console.log(`ok   ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`FAIL ${name}\n     ${String(error?.stack ?? error).split("\n").slice(0, 3).join("\n     ")}`);
  }
  for (const context of openContexts.splice(0)) await context.close();
}
await browser.close();
server.close();
if (failed) {
  console.log(`browser tests: ${failed} failed`);
  process.exit(1);
}
console.log("browser tests: all passed");
