#!/usr/bin/python3 -I
"""A soak of the real program: devices that come and go and mirrors that start
and stop without pause, with the program's memory, threads and descriptors
sampled as it goes.

    bench/soak.sh [--seconds N] [--devices N] [--interval S] [--max-alive N] [--life S] [--cool S]
                  [--relay-fps N] [--relay-frame KB] [--bridge-rate KB/S] [--heaptrack FILE]
                  [--windowless] [--no-compositing] [--no-wm]

bench/soak.sh runs this inside a loopback-only network namespace under Xvfb,
with openbox as the window manager (--no-wm: none) and WebKit compositing on
as a user has it (--no-compositing: off).
The fake adb lists DEVICES USB devices, each listed in two seconds out of
three (so the watcher, the probes and automatic Wi-Fi run all the time); a
session starts every INTERVAL seconds on a listed device, at most MAX_ALIVE
alive, each stopped after LIFE seconds. After the load it waits COOL seconds
and samples the idle program again.

Sessions keep the default behaviour: each gets its side toolbar. The fake
scrcpy of the devices with an even number opens its X11 mirror window, so
their toolbars are made, shown, placed beside it and closed (and the mirrors
are moved about once a second, so the toolbars follow); on the others it
opens none although the program did not ask for --no-window, so their
toolbars are made and stay hidden. --windowless starts every session with
--no-window instead: no mirror, no toolbar (the earlier soak).

Beside the sessions, a relay stream from the fake relay service carries
RELAY_FPS frames a second of RELAY_FRAME kB each, and a Tailscale bridge
(the fake tailscale tool reports this PC as 100.101.102.103) carries
BRIDGE_RATE kB a second from a peer at 100.64.0.5 to an echo target, on
connections that end after a few megabytes and are opened anew. Both stop
with the load. --heaptrack FILE runs the program under heaptrack.

Goal (30 minutes): after warm-up, resident memory within 5 % of the first busy
sample, and back at idle; threads, descriptors and the program's X11 windows
back to their idle counts once the load stops; the web processes' memory
level and none of them ending.
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.environ.get("VELMARO_BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAM = os.environ.get("VELMARO_PROGRAM", os.path.join(BUILD, "src", "velmaro"))
FAKE_BIN = os.path.join(BUILD, "tests", "fixtures", "bin")
FAKE_RELAY = os.path.join(ROOT, "tests", "fixtures", "fake-relay", "fake_relay.py")
# The fake tailscale tool's "running" report: this PC and a peer on the tailnet.
SELF_IP = "100.101.102.103"
PEER_IP = "100.64.0.5"
DRIVER = "/usr/bin/WebKitWebDriver"
# Straight to the driver on loopback, whatever proxy the environment names.
NO_PROXY = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """Plain WebDriver over HTTP: enough to start the program and run scripts in its page."""

    def __init__(self, env, binary=PROGRAM, log=os.devnull):
        self.port = free_port()
        # The driver's standard error is also the program's.
        self.proc = subprocess.Popen([DRIVER, f"--port={self.port}", "--host=127.0.0.1"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        self.base = f"http://127.0.0.1:{self.port}"
        for _ in range(200):
            try:
                self.request("GET", "/status")
                break
            except OSError:
                time.sleep(0.05)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": binary, "args": ["--automation"]}}}}
        self.session = self.request("POST", "/session", caps)["value"]["sessionId"]

    def request(self, method, path, body=None, timeout=120):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with NO_PROXY.open(req, timeout=timeout) as r:
            return json.loads(r.read() or b"{}")

    def invoke(self, cmd, args=None):
        script = ("const done = arguments[arguments.length - 1];"
                  "window.velmaroShell.invoke(arguments[0], arguments[1])"
                  ".then(v => done({ok: v}), e => done({error: String(e)}));")
        try:
            out = self.request("POST", f"/session/{self.session}/execute/async",
                               {"script": script, "args": [cmd, args or {}]})
        except urllib.error.HTTPError as e:
            # A script the driver gave up on (the program too busy to answer in time) counts as failed.
            return {"error": f"driver: {e}"}
        return out["value"]

    def wait_ready(self, limit=60):
        deadline = time.time() + limit
        while time.time() < deadline:
            out = self.request("POST", f"/session/{self.session}/execute/sync", {
                "script": "return typeof window.velmaroShell === 'object' && document.readyState === 'complete'",
                "args": []})
            if out.get("value") is True:
                return
            time.sleep(0.2)
        raise RuntimeError("the page did not become ready")

    def close(self):
        try:
            self.request("DELETE", f"/session/{self.session}", timeout=30)
        except OSError:
            pass
        self.proc.terminate()
        self.proc.wait(timeout=10)


class FakeRelay:
    """The fake relay service of tests/fixtures, sending binary frames at a fixed rate to every stream."""

    def __init__(self, home):
        d = os.path.join(home, "relay")
        os.makedirs(d)
        port_file = os.path.join(d, "port")
        with open(os.path.join(d, "routes.json"), "w") as f:
            f.write("{}")
        self.proc = subprocess.Popen(["python3", FAKE_RELAY, "--port-file", port_file,
                                      "--journal", os.path.join(d, "journal.jsonl"),
                                      "--routes", os.path.join(d, "routes.json")], stdin=subprocess.PIPE)
        for _ in range(200):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.url = f"http://127.0.0.1:{f.read().strip()}"
        self.sent = 0
        self.stopping = threading.Event()
        self.thread = None

    def stream(self, fps, size):
        line = (json.dumps({"op": "binary", "size": size}) + "\n").encode()

        def run():
            next_at = time.time()
            while not self.stopping.is_set():
                try:
                    self.proc.stdin.write(line)
                    self.proc.stdin.flush()
                except OSError:
                    return
                self.sent += 1
                next_at += 1.0 / fps
                self.stopping.wait(max(0.0, next_at - time.time()))
        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()

    def stop_frames(self):
        self.stopping.set()
        if self.thread:
            self.thread.join()

    def close(self):
        self.stop_frames()
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class EchoTarget:
    """The device end of the bridge: sends back whatever arrives."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.echo, args=(conn,), daemon=True).start()

    @staticmethod
    def echo(conn):
        with conn:
            try:
                while True:
                    data = conn.recv(65536)
                    if not data:
                        return
                    conn.sendall(data)
            except OSError:
                return


class BridgePeer:
    """A tailnet peer pushing data through the bridge at a fixed rate and reading the echo,
    on connections that end after PER_CONNECTION bytes."""

    PER_CONNECTION = 4 << 20
    CHUNK = 16 << 10

    def __init__(self, port, rate):
        self.port, self.rate = port, rate
        self.echoed = self.connections = self.errors = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        chunk = bytes(i % 256 for i in range(self.CHUNK))
        next_at = time.time()
        while not self.stopping.is_set():
            try:
                with socket.create_connection((SELF_IP, self.port), timeout=10, source_address=(PEER_IP, 0)) as s:
                    self.connections += 1
                    sent = 0
                    while sent < self.PER_CONNECTION and not self.stopping.is_set():
                        s.sendall(chunk)
                        sent += len(chunk)
                        got = 0
                        while got < len(chunk):
                            data = s.recv(len(chunk) - got)
                            if not data:
                                raise OSError("the bridge closed the connection")
                            got += len(data)
                        self.echoed += got
                        next_at += len(chunk) / self.rate
                        self.stopping.wait(max(0.0, next_at - time.time()))
            except OSError:
                self.errors += 1
                self.stopping.wait(1)
                next_at = time.time()

    def stop(self):
        self.stopping.set()
        self.thread.join()


def add_tailnet_addresses():
    """This PC's and the peer's tailnet addresses on the namespace's loopback."""
    for address in (SELF_IP, PEER_IP):
        subprocess.run(["ip", "addr", "add", f"{address}/32", "dev", "lo"], check=False,
                       stderr=subprocess.DEVNULL)
    with socket.socket() as s:
        s.bind((PEER_IP, 0))


def scrcpy_wrapper(home):
    """A folder with adb and an scrcpy that runs the fake without its mirror
    window for devices with an odd number, although the program asked for one."""
    d = os.path.join(home, "bin")
    os.makedirs(d)
    os.symlink(os.path.join(FAKE_BIN, "adb"), os.path.join(d, "adb"))
    path = os.path.join(d, "scrcpy")
    fake = os.path.join(FAKE_BIN, "scrcpy")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "serial=; prev=\n"
                "for a; do [ \"$prev\" = --serial ] && serial=$a; prev=$a; done\n"
                "case \"$serial\" in\n"
                f"  *[13579]) exec {fake} --no-window \"$@\" ;;\n"
                "esac\n"
                f"exec {fake} \"$@\"\n")
    os.chmod(path, 0o755)
    return d


class MirrorMover:
    """Moves every mirror window (class "scrcpy") to a new place about once a
    second, as a user drags them, so their toolbars follow."""

    def __init__(self, env):
        self.env = env
        self.moves = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        step = 0
        while not self.stopping.wait(1.0):
            step += 1
            x, y = (step * 137) % 1200, (step * 71) % 200
            subprocess.run(["xdotool", "search", "--class", "scrcpy", "windowmove", "%@", str(x), str(y)],
                           env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            self.moves += 1

    def stop(self):
        self.stopping.set()
        self.thread.join()


def toolbar_windows(env):
    """Top-level X11 windows of side toolbars (their titles start "Velmaro - "), mapped or not."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True, check=False).stdout
    return sum(1 for line in out.splitlines() if '"Velmaro - ' in line)


def start_window_manager(env):
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return wm


def heaptrack_wrapper(home, output):
    """A program path for the driver that starts the real program under heaptrack."""
    path = os.path.join(home, "velmaro-heaptrack")
    with open(path, "w") as f:
        # GLib's slices straight from malloc, so that each allocation is seen where it is made.
        f.write(f"#!/bin/sh\nG_SLICE=always-malloc exec heaptrack -o {output} {PROGRAM} \"$@\"\n")
    os.chmod(path, 0o755)
    return path


def slope_per_minute(points):
    """Least-squares slope of (seconds, value) points, per minute."""
    if len(points) < 2:
        return 0.0
    n = len(points)
    mx = sum(t for t, _ in points) / n
    my = sum(v for _, v in points) / n
    den = sum((t - mx) ** 2 for t, _ in points)
    return 60.0 * sum((t - mx) * (v - my) for t, v in points) / den if den else 0.0


def program_pid(runtime_dir):
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{name}/exe") != os.path.realpath(PROGRAM):
                continue
            with open(f"/proc/{name}/environ", "rb") as f:
                if f"XDG_RUNTIME_DIR={runtime_dir}\0".encode() in f.read():
                    return int(name)
        except OSError:
            continue
    return None


def proc_status(pid):
    """A process's /proc status as a dict of its fields' texts."""
    with open(f"/proc/{pid}/status") as f:
        return dict(line.split(":", 1) for line in f if ":" in line)


def status_kb(status, key):
    return int(status[key].split()[0])


def web_rss_kb(pid):
    """Resident memory of the program's web processes (its children), which is not the program's own."""
    total = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            status = proc_status(name)
            if int(status["PPid"]) == pid and status["Name"].strip().startswith("WebKit"):
                total += status_kb(status, "VmRSS")
        except (OSError, KeyError, ValueError):
            continue
    return total


def web_details(pid):
    """Each web process of the program: its resident memory by kind and its threads by name."""
    lines = []
    for name in sorted(os.listdir("/proc"), key=lambda n: (len(n), n)):
        if not name.isdigit():
            continue
        try:
            status = proc_status(name)
            if int(status["PPid"]) != pid or not status["Name"].strip().startswith("WebKit"):
                continue
            mb = {k: status_kb(status, k) / 1024 for k in ("VmRSS", "RssAnon", "RssFile", "RssShmem")}
            threads = thread_names(int(name))
        except (OSError, KeyError, ValueError):
            continue
        named = ", ".join(f"{n} {c}" for n, c in sorted(threads.items(), key=lambda i: (-i[1], i[0])))
        lines.append(f"  {status['Name'].strip()} {name}: rss {mb['VmRSS']:.1f} MB (anon {mb['RssAnon']:.1f}, "
                     f"file {mb['RssFile']:.1f}, shmem {mb['RssShmem']:.1f}); threads {sum(threads.values())}: {named}")
    return "\n".join(lines)


def pages_lost(log):
    """How often the program said a page's web process ended (and reloaded the page), with the reasons."""
    try:
        with open(log, errors="replace") as f:
            reasons = [line.split("ended (", 1)[1].split(")", 1)[0] for line in f
                       if "a page's web process ended (" in line]
    except OSError:
        return 0, ""
    counts = {}
    for r in reasons:
        counts[r] = counts.get(r, 0) + 1
    return len(reasons), ", ".join(f"{n}: {r}" for r, n in counts.items())


def process_rss_kb(pid):
    try:
        return status_kb(proc_status(pid), "VmRSS")
    except (OSError, KeyError, ValueError):
        return 0


def web_pids(pid):
    out = set()
    for name in os.listdir("/proc"):
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{name}/comm") as f:
                if int(fields[1]) == pid and f.read().startswith("WebKitWebProces"):
                    out.add(int(name))
        except (OSError, ValueError, IndexError):
            continue
    return out


def sample(pid):
    status = proc_status(pid)
    rss_kb = status_kb(status, "VmRSS")
    anon_kb = status_kb(status, "RssAnon")
    threads = int(status["Threads"])
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    return rss_kb, threads, fds, anon_kb


def rss_parts(pid):
    """The program's resident memory by kind, kB: its own (anon), mapped files (libraries), shared memory
    (X's MIT-SHM images of cairo's pool and WebKit's buffers shared with its web processes)."""
    status = proc_status(pid)
    return tuple(status_kb(status, k) for k in ("RssAnon", "RssFile", "RssShmem"))


def parts_text(parts):
    return f"anon {parts[0] / 1024:.1f}, file {parts[1] / 1024:.1f}, shmem {parts[2] / 1024:.1f}"


def thread_names(pid):
    names = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        names[name] = names.get(name, 0) + 1
    return names


def descriptor_kinds(pid):
    """Open descriptors by what they are: a file's path, else its kind (socket, pipe, ...)."""
    kinds = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        kind = target.split(":", 1)[0] if ":[" in target or target.startswith("anon_inode:") else target
        kinds[kind] = kinds.get(kind, 0) + 1
    return kinds


def differences(now, before):
    diff = {n: now.get(n, 0) - before.get(n, 0) for n in set(now) | set(before)}
    return ", ".join(f"{n} {d:+d}" for n, d in sorted(diff.items()) if d)


def write_scenario(path, devices, tick):
    listed = [{"serial": f"SOAK{i:04d}", "model": f"Soak_{i}", "usb": f"1-{i}", "size": "1080x2400",
               "wifi_ip": f"10.99.{i // 250}.{i % 250 + 1}"}
              for i in range(devices) if (tick + i) % 3 != 0]
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump({"devices": listed, "server_running": True}, f)
    os.replace(tmp, path)
    return [d["serial"] for d in listed]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=180)
    ap.add_argument("--devices", type=int, default=64)
    ap.add_argument("--interval", type=float, default=0.25)
    ap.add_argument("--max-alive", type=int, default=16)
    ap.add_argument("--life", type=float, default=2.0)
    ap.add_argument("--cool", type=float, default=30)
    ap.add_argument("--every", type=float, default=10, help="seconds between samples")
    ap.add_argument("--relay-fps", type=float, default=30, help="relay frames a second (0: no relay stream)")
    ap.add_argument("--relay-frame", type=float, default=30, help="kB a relay frame")
    ap.add_argument("--bridge-rate", type=float, default=512, help="kB a second through the bridge (0: no bridge)")
    ap.add_argument("--heaptrack", metavar="FILE", help="run the program under heaptrack, writing FILE(.zst)")
    ap.add_argument("--windowless", action="store_true",
                    help="every session with --no-window: no mirror windows and no side toolbars")
    ap.add_argument("--no-compositing", action="store_true", help="WebKit's compositing mode off")
    ap.add_argument("--no-wm", action="store_true", help="no window manager")
    opts = ap.parse_args()

    for need in (PROGRAM, os.path.join(FAKE_BIN, "adb"), os.path.join(FAKE_BIN, "scrcpy"), DRIVER):
        if not os.path.exists(need):
            sys.exit(f"soak: missing {need} (build with scripts/build first)")

    home = tempfile.mkdtemp(prefix="velmaro-soak-")
    try:
        for d in ("config", "data", "cache", "run"):
            os.makedirs(os.path.join(home, d), mode=0o700)
        scenario = os.path.join(home, "adb-scenario.json")
        listed = write_scenario(scenario, opts.devices, 0)
        with open(os.path.join(home, "scrcpy-server"), "w") as f:
            f.write("server")
        # The display and bus, and the rendering knobs of WebKit and Mesa when given.
        env = {k: v for k, v in os.environ.items()
               if k in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "LANG")
               or k.startswith(("WEBKIT_", "LIBGL_", "GALLIUM_", "MESA_", "NO_AT_BRIDGE"))}
        bin_dir = FAKE_BIN if opts.windowless else scrcpy_wrapper(home)
        if opts.no_compositing:
            env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        wm = None if opts.no_wm else start_window_manager(env)
        env.update({
            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "run"),
            "PATH": bin_dir + ":/usr/bin:/bin",
            "FAKE_ADB_SCENARIO": scenario, "FAKE_ADB_STATE_DIR": os.path.join(home, "adb-state"),
            "SCRCPY_SERVER_PATH": os.path.join(home, "scrcpy-server"),
        })
        if opts.bridge_rate > 0:
            add_tailnet_addresses()
            env["FAKE_TAILSCALE_STATUS"] = "running"
        relay = FakeRelay(home) if opts.relay_fps > 0 else None
        echo = EchoTarget() if opts.bridge_rate > 0 else None
        binary = heaptrack_wrapper(home, os.path.abspath(opts.heaptrack)) if opts.heaptrack else PROGRAM
        program_log = os.environ.get("SOAK_DRIVER_LOG") or os.path.join(home, "program.log")
        driver = Driver(env, binary, program_log)
        try:
            driver.wait_ready()
            pid = program_pid(env["XDG_RUNTIME_DIR"])
            if not pid:
                sys.exit("soak: the program's process was not found")
            config = driver.invoke("get_config")["ok"]
            preset = next(p for p in config["presets"] if p["id"] == config["activePresetId"]) \
                if config.get("activePresetId") else config["presets"][0]
            preset = json.loads(json.dumps(preset))
            preset.setdefault("window", {})["noWindow"] = opts.windowless
            print(f"mode: {'windowless (no mirrors, no toolbars)' if opts.windowless else 'side toolbars, half the sessions with a mirror window'}, "
                  f"compositing {'off' if opts.no_compositing else 'on'}, window manager {'none' if opts.no_wm else 'openbox'}",
                  flush=True)

            # Idle once the start-up probes of every listed device are done:
            # threads and descriptors hold still over three samples, two seconds apart.
            recent = [sample(pid)]
            settle = time.time() + 90
            while time.time() < settle:
                time.sleep(2)
                recent = (recent + [sample(pid)])[-3:]
                if len(recent) == 3 and len({s[1] for s in recent}) == 1 \
                        and max(s[2] for s in recent) - min(s[2] for s in recent) <= 2:
                    break
            idle = recent[-1]
            idle_names, idle_fds = thread_names(pid), descriptor_kinds(pid)
            idle_toolbars = toolbar_windows(env)
            idle_web = web_rss_kb(pid)
            # The main page's web process: the largest one at idle. Toolbar pages have
            # processes of their own, which end with their toolbar.
            main_web = max(web_pids(pid), key=process_rss_kb, default=0)
            idle_main_web = process_rss_kb(main_web)
            print(f"idle: rss {idle[0] / 1024:.1f} MB (anon {idle[3] / 1024:.1f}), threads {idle[1]}, fds {idle[2]}, "
                  f"web {idle_web / 1024:.1f} MB (main page's {idle_main_web / 1024:.1f}), toolbar windows {idle_toolbars}",
                  flush=True)
            # anon: the part of rss that is the program's own memory; the rest is
            # mapped files (code and data of the program and its libraries), which
            # grows as more of them is touched and is no leak.
            bridge_port = peer = None
            if relay:
                out = driver.invoke("relay_start_stream", {"url": relay.url, "deviceId": "soak-relay"})
                if "ok" not in out:
                    sys.exit(f"soak: the relay stream did not start: {out}")
                relay.stream(opts.relay_fps, int(opts.relay_frame * 1024))
            if echo:
                out = driver.invoke("start_tailscale_bridge", {"targetIp": f"127.0.0.1:{echo.port}"})
                if "ok" not in out:
                    sys.exit(f"soak: the bridge did not start: {out}")
                bridge_port = out["ok"]["listenPort"]
                peer = BridgePeer(bridge_port, opts.bridge_rate * 1024)
            print("web processes at idle:\n" + web_details(pid), flush=True)
            mover = None if opts.windowless else MirrorMover(env)
            print("   t(s)  rss(MB)  anon(MB)  threads  fds  started  stopped  alive  failed  web(MB)  main(MB)  toolbars",
                  flush=True)
            errors = {}  # first failures by text

            def note(out):
                if "ok" not in out:
                    text = str(out.get("error"))[:200]
                    if len(errors) < 5 and text not in errors:
                        print(f"failed: {text}", flush=True)
                    errors[text] = errors.get(text, 0) + 1

            alive = []  # (stop at, session id)
            started = stopped = failed = 0
            first_busy = first_anon = None
            busy_anon = []  # (t, anon kB) after warm-up
            busy_threads = busy_fds = busy_toolbars = 0
            first_web = first_main_web = None
            start = time.time()
            lost = None
            next_tick = next_start = next_sample = start
            tick = 0
            while time.time() - start < opts.seconds and not lost:
                now = time.time()
                if now >= next_tick:
                    tick += 1
                    listed = write_scenario(scenario, opts.devices, tick)
                    next_tick += 1
                while alive and alive[0][0] <= now:
                    _, sid = alive.pop(0)
                    note(driver.invoke("stop_session", {"id": sid}))
                    stopped += 1
                if now >= next_start and len(alive) < opts.max_alive and listed:
                    serial = listed[started % len(listed)]
                    out = driver.invoke("start_session", {"request": {
                        "serial": serial, "preset": preset, "allowDuplicate": True}})
                    if "ok" in out:
                        started += 1
                        alive.append((now + opts.life, out["ok"]["id"]))
                    else:
                        note(out)
                        failed += 1
                    next_start += opts.interval
                if now >= next_sample:
                    if main_web and not os.path.exists(f"/proc/{main_web}"):
                        print(f"t={now - start:.0f} s: the main page's web process ({main_web}) ended", flush=True)
                        main_web = max(web_pids(pid), key=process_rss_kb, default=0)
                    if any("404" in text for text in errors):
                        # The page the driver drove is gone: nothing more can be started or stopped.
                        lost = now - start
                    rss, threads, fds, anon = sample(pid)
                    web = web_rss_kb(pid)
                    main_rss = process_rss_kb(main_web)
                    toolbars = toolbar_windows(env)
                    busy_toolbars = max(busy_toolbars, toolbars)
                    if now - start >= 30:
                        if first_busy is None:
                            first_busy, first_anon, first_web, first_main_web = rss, anon, web, main_rss
                            first_parts = rss_parts(pid)
                        busy_anon.append((now - start, anon))
                    busy_threads, busy_fds = max(busy_threads, threads), max(busy_fds, fds)
                    print(f"{now - start:7.0f}  {rss / 1024:7.1f}  {anon / 1024:8.1f}  {threads:7d}  {fds:3d}  {started:7d}  "
                          f"{stopped:7d}  {len(alive):5d}  {failed:6d}  {web / 1024:7.1f}  {main_rss / 1024:8.1f}  {toolbars:8d}",
                          flush=True)
                    next_sample += opts.every
                time.sleep(0.02)
            busy_rss, _, _, busy_anon_last = sample(pid)
            busy_parts = rss_parts(pid)
            busy_web, busy_main_web = web_rss_kb(pid), process_rss_kb(main_web)
            if mover:
                mover.stop()
            for _, sid in alive:
                driver.invoke("stop_session", {"id": sid})
                stopped += 1
            relay_frames = None
            if relay:
                relay.stop_frames()
                status = driver.invoke("relay_stream_status", {"deviceId": "soak-relay"}).get("ok") or [{}]
                relay_frames = status[0].get("framesReceived")
                driver.invoke("relay_stop_stream", {"deviceId": "soak-relay"})
            if peer:
                peer.stop()
                driver.invoke("stop_tailscale_bridge", {"listenPort": bridge_port})
            write_scenario(scenario, 0, 0)
            # The cool-down, sampled as the load was.
            cool_until = time.time() + opts.cool
            while True:
                left = cool_until - time.time()
                if left <= 0:
                    break
                time.sleep(min(opts.every, left))
                rss, threads, fds, anon = sample(pid)
                print(f"{time.time() - start:7.0f}  {rss / 1024:7.1f}  {anon / 1024:8.1f}  {threads:7d}  {fds:3d}  {started:7d}  "
                      f"{stopped:7d}  {0:5d}  {failed:6d}  {web_rss_kb(pid) / 1024:7.1f}  {process_rss_kb(main_web) / 1024:8.1f}  "
                      f"{toolbar_windows(env):8d}  (idle)",
                      flush=True)
            rss, threads, fds, anon = sample(pid)
            parts_after = rss_parts(pid)
            web_after, main_web_after = web_rss_kb(pid), process_rss_kb(main_web)
            lost_pages, lost_why = pages_lost(program_log)
            toolbars_after = toolbar_windows(env)
            running = driver.invoke("list_sessions")
            left = len(running.get("ok", [])) if isinstance(running.get("ok"), list) else "?"
            print(f"after load: rss {rss / 1024:.1f} MB (anon {anon / 1024:.1f}), threads {threads} (idle {idle[1]}), "
                  f"fds {fds} (idle {idle[2]}), sessions left {left}", flush=True)
            if threads != idle[1]:
                print("threads against idle: " + differences(thread_names(pid), idle_names))
            if fds != idle[2]:
                print("descriptors against idle: " + differences(descriptor_kinds(pid), idle_fds))
            print(f"threads idle {idle[1]} -> busy {busy_threads} -> {threads}; "
                  f"fds idle {idle[2]} -> busy {busy_fds} -> {fds}; "
                  f"toolbar windows idle {idle_toolbars} -> busy {busy_toolbars} -> {toolbars_after}", flush=True)
            if first_web:
                print(f"web processes, all: idle {idle_web / 1024:.1f} MB, first busy {first_web / 1024:.1f} MB, "
                      f"last busy {busy_web / 1024:.1f} MB ({100.0 * (busy_web - first_web) / first_web:+.1f} %), "
                      f"after load {web_after / 1024:.1f} MB")
                print(f"web process of the main page: idle {idle_main_web / 1024:.1f} MB, first busy "
                      f"{first_main_web / 1024:.1f} MB, last busy {busy_main_web / 1024:.1f} MB "
                      f"({100.0 * (busy_main_web - first_main_web) / max(first_main_web, 1):+.1f} %), "
                      f"after load {main_web_after / 1024:.1f} MB")
            print(f"pages whose web process ended: {lost_pages}" + (f" ({lost_why})" if lost_why else ""))
            print("web processes after the load:\n" + web_details(pid))
            if mover:
                print(f"mirror windows moved {mover.moves} times")
            print(f"sessions: started {started}, stopped {stopped}, failed to start {failed}, left {left}")
            if relay:
                print(f"relay: {relay.sent} frames sent, {relay_frames} received")
            if peer:
                print(f"bridge: {peer.echoed / 1048576:.1f} MB echoed over {peer.connections} connections, "
                      f"{peer.errors} failed")
            if first_busy:
                print(f"last busy sample against the first (t=30 s): rss {100.0 * (busy_rss - first_busy) / first_busy:+.1f} %, "
                      f"anon {100.0 * (busy_anon_last - first_anon) / first_anon:+.1f} %; "
                      f"anon slope {slope_per_minute(busy_anon) / 1024:+.3f} MB/min")
                print(f"program's rss by kind (MB): first busy {parts_text(first_parts)}; last busy {parts_text(busy_parts)}; "
                      f"after load {parts_text(parts_after)}")
                print(f"after load against the first busy sample: rss {100.0 * (rss - first_busy) / first_busy:+.1f} %, "
                      f"anon {100.0 * (anon - first_anon) / first_anon:+.1f} %; against idle: "
                      f"rss {100.0 * (rss - idle[0]) / idle[0]:+.1f} %, anon {100.0 * (anon - idle[3]) / idle[3]:+.1f} %")
            if lost:
                print(f"the driver lost the page at t={lost:.0f} s: the load ended there")
            print("load average: " + " ".join(f"{x:.1f}" for x in os.getloadavg()))
            if started:
                print(f"per session: {(rss - idle[0]) / started:.2f} kB of resident memory kept")
        finally:
            driver.close()
            if relay:
                relay.close()
            if wm:
                wm.terminate()
                wm.wait(timeout=10)
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
