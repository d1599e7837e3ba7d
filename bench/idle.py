#!/usr/bin/python3
"""The program at idle, its window hidden: how many adb commands it runs, how
much of a core it takes and how often its threads wake.

    bench/idle.sh [--seconds N] [--devices N] [--settle S] [--with-wifi] [--visible]

bench/idle.sh runs this inside a loopback-only network namespace under Xvfb
with a private bus. The fake adb lists DEVICES USB devices (default 8) whose
Wi-Fi address cannot be read (no `ip route` source, no wlan0 address, no dhcp
property; --with-wifi gives each one, already connected over Wi-Fi), with
automatic Wi-Fi on, as by default. The program starts through WebKitWebDriver;
a stand-in system tray owns the tray selection, so closing the main window
hides it (--visible leaves it open, for comparison). After SETTLE seconds (start-up probes and the first attempts done)
it samples SECONDS seconds (default 60):
  adb runs a second  (the fake adb's journal: one line per call);
  CPU, % of one core, of the program and of its web processes;
  wake-ups a second of the program (voluntary and involuntary context
  switches of all its threads).
Goal with 8 such devices: at most 1 adb command a second on average, under
1 % of a core for the program.
"""

import argparse
import ctypes
import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import soak  # noqa: E402  (the WebDriver client and the process helpers)

CLK_TCK = os.sysconf("SC_CLK_TCK")


class TraySelection:
    """Owns _NET_SYSTEM_TRAY_S0 on the display, as a desktop tray does: the
    program then hides its main window on close instead of minimising it."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            sys.exit("idle: no X display")
        root = x.XDefaultRootWindow(self.display)
        self.window = x.XCreateSimpleWindow(self.display, root, 0, 0, 1, 1, 0, 0, 0)
        atom = x.XInternAtom(self.display, b"_NET_SYSTEM_TRAY_S0", 0)
        x.XSetSelectionOwner(self.display, atom, self.window, 0)
        x.XFlush(self.display)
        if x.XGetSelectionOwner(self.display, atom) != self.window:
            sys.exit("idle: could not own the tray selection")


def write_scenario(path, devices, with_wifi):
    listed = []
    for i in range(devices):
        d = {"serial": f"IDLE{i:04d}", "model": f"Idle_{i}", "usb": f"1-{i}", "size": "1080x2400"}
        if with_wifi:
            d["wifi_ip"] = f"10.98.0.{i + 1}"
        listed.append(d)
    doc = {"devices": listed, "server_running": True}
    if with_wifi:
        # Each device is already connected over Wi-Fi too, so automatic Wi-Fi finds it listed.
        doc["devices"] += [{"serial": f"10.98.0.{i + 1}:5555", "model": f"Idle_{i}", "size": "1080x2400"}
                           for i in range(devices)]
    with open(path, "w") as f:
        json.dump(doc, f)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def switches(pid):
    """Context switches of every live thread of the process."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total


def adb_calls(journal, since, until):
    calls, commands = 0, {}
    try:
        with open(journal, encoding="utf-8", errors="replace") as f:
            for line in f:
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue
                if entry.get("kind") != "adb" or not since <= entry.get("t", 0) < until:
                    continue
                calls += 1
                argv = entry.get("argv", [])
                if argv[:1] == ["-s"]:
                    argv = argv[2:]
                key = " ".join(argv[:2]) if argv[:1] == ["shell"] else " ".join(argv[:1])
                commands[key] = commands.get(key, 0) + 1
    except OSError:
        pass
    return calls, commands


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--devices", type=int, default=8)
    ap.add_argument("--settle", type=float, default=20)
    ap.add_argument("--with-wifi", action="store_true")
    ap.add_argument("--visible", action="store_true", help="leave the main window open")
    opts = ap.parse_args()

    for need in (soak.PROGRAM, os.path.join(soak.FAKE_BIN, "adb"), soak.DRIVER):
        if not os.path.exists(need):
            sys.exit(f"idle: missing {need} (build with scripts/build first)")
    tray = TraySelection()  # noqa: F841 (held for the whole run)

    home = tempfile.mkdtemp(prefix="velmaro-idle-")
    try:
        for d in ("config", "data", "cache", "run"):
            os.makedirs(os.path.join(home, d), mode=0o700)
        scenario = os.path.join(home, "adb-scenario.json")
        journal = os.path.join(home, "adb-journal.jsonl")
        write_scenario(scenario, opts.devices, opts.with_wifi)
        env = {k: v for k, v in os.environ.items() if k in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "LANG")}
        env.update({
            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "run"),
            "PATH": soak.FAKE_BIN + ":/usr/bin:/bin",
            "FAKE_ADB_SCENARIO": scenario, "FAKE_ADB_JOURNAL": journal,
            "FAKE_ADB_STATE_DIR": os.path.join(home, "adb-state"),
        })
        driver = soak.Driver(env)
        try:
            driver.wait_ready()
            pid = soak.program_pid(env["XDG_RUNTIME_DIR"])
            if not pid:
                sys.exit("idle: the program's process was not found")
            config = driver.invoke("get_config").get("ok", {})
            print(f"{opts.devices} USB devices, Wi-Fi address {'readable' if opts.with_wifi else 'unreadable'}, "
                  f"automatic Wi-Fi {'on' if config.get('autoEnableWifiOnUsb') else 'off'}", flush=True)
            if not opts.visible:
                driver.request("POST", f"/session/{driver.session}/execute/async", {
                    "script": "const done = arguments[arguments.length - 1];"
                              "velmaroShell.currentWindow.close().then(done, done);", "args": []})
                hidden = None
                deadline = time.time() + 10
                while time.time() < deadline:
                    hidden = driver.request("POST", f"/session/{driver.session}/execute/sync", {
                        "script": "return document.visibilityState", "args": []}).get("value")
                    if hidden == "hidden":
                        break
                    time.sleep(0.2)
                if hidden != "hidden":
                    sys.exit(f"idle: the main window did not hide (visibility {hidden})")
            time.sleep(opts.settle)

            webs = soak.web_pids(pid)
            start = time.time()
            cpu0, sw0 = cpu_ticks(pid), switches(pid)
            web0 = {w: cpu_ticks(w) for w in webs}
            time.sleep(opts.seconds)
            end = time.time()
            cpu1, sw1 = cpu_ticks(pid), switches(pid)
            web_ticks = 0
            for w, t0 in web0.items():
                try:
                    web_ticks += cpu_ticks(w) - t0
                except OSError:
                    pass
            span = end - start
            calls, commands = adb_calls(journal, start, end)
            program_cpu = 100.0 * (cpu1 - cpu0) / CLK_TCK / span
            web_cpu = 100.0 * web_ticks / CLK_TCK / span
            print(f"over {span:.0f} s, window {'open' if opts.visible else 'hidden'}:")
            print(f"  adb runs            {calls / span:8.2f} /s   (goal <= 1)")
            for key, n in sorted(commands.items(), key=lambda kv: -kv[1]):
                print(f"    {key:32s} {n / span:6.2f} /s")
            print(f"  program CPU         {program_cpu:8.2f} %    (goal < 1)")
            print(f"  web processes CPU   {web_cpu:8.2f} %")
            print(f"  program wake-ups    {(sw1 - sw0) / span:8.1f} /s")
            print(f"ratio adb runs / goal: {calls / span / 1.0:.2f}; program CPU / goal: {program_cpu / 1.0:.2f}")
        finally:
            driver.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
