#!/usr/bin/env bash
# Start-up of the program as a user sees it: from process start to the main
# page's first paint (the loading screen) and to the usable window (the
# loading screen gone, the layout drawn), and the resident memory of the
# program with its web processes once the page has loaded. Runs the program
# RUNS times (default 5) per adb state through WebKitWebDriver, on a fresh
# profile each time, and prints the medians:
#   warm: adb's daemon already running;  cold: no daemon, start-server takes
#   120 ms (the slowest cold start-server measured with Debian's adb here).
#
#   bench/startup_bench.sh [runs]
#
# It runs in a network namespace of its own (loopback only) with the fake adb
# and the fake scrcpy of tests/fixtures on PATH, under Xvfb and a private
# session bus, with compositing as the program runs it.
# Goals: usable window within 1 s (warm) and 1.5 s (cold) of launch.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
build="$here/${VELMARO_BUILD_DIR:-build}"
program="${VELMARO_PROGRAM:-$build/src/velmaro}"
fakes="$build/tests/fixtures/bin"
[ -x "$program" ] || { echo "build the program first (scripts/build): $program" >&2; exit 1; }
[ -x "$fakes/adb" ] && [ -x "$fakes/scrcpy" ] || { echo "build the test fixtures first: $fakes" >&2; exit 1; }

if [ -z "${VELMARO_BENCH_ISOLATED:-}" ]; then
  exec unshare --net env VELMARO_BENCH_ISOLATED=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi
unset WEBKIT_DISABLE_COMPOSITING_MODE

work="$(mktemp -d)"
driver=""
cleanup() {
  [ -n "$driver" ] && kill "$driver" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
base="http://127.0.0.1:$port"

json() { python3 -c "import json,sys; v=json.load(sys.stdin); print($1)"; }

# Process start in epoch milliseconds: the kernel's start time (ticks since
# boot) against the uptime, both at 10 ms resolution.
start_epoch_ms() {
  python3 - "$1" <<'EOF'
import os, sys, time
pid = sys.argv[1]
ticks = os.sysconf("SC_CLK_TCK")
with open(f"/proc/{pid}/stat") as f:
    fields = f.read().rsplit(")", 1)[1].split()
started = int(fields[19]) / ticks
with open("/proc/uptime") as f:
    uptime = float(f.read().split()[0])
print(int((time.time() - (uptime - started)) * 1000))
EOF
}

# RSS and PSS (kB) of a process and all its descendants.
memory_kb() {
  python3 - "$1" <<'EOF'
import os, sys
def tree(pid):
    out = [pid]
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for c in f.read().split():
                    out += tree(c)
        except OSError:
            pass
    return out
rss = pss = 0
for p in tree(sys.argv[1]):
    try:
        with open(f"/proc/{p}/smaps_rollup") as f:
            for line in f:
                k, v = line.split(":", 1)
                if k == "Rss": rss += int(v.split()[0])
                if k == "Pss": pss += int(v.split()[0])
    except OSError:
        pass
print(rss, pss)
EOF
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# The fake adb's answers: one USB device; the daemon up or not.
cat >"$work/warm.json" <<'EOF'
{"server_running": true,
 "devices": [{"serial": "R58M123", "model": "SM_G991B", "product": "o1sxeea", "device": "o1s", "usb": "1-1"}]}
EOF
cat >"$work/cold.json" <<'EOF'
{"server_running": false,
 "devices": [{"serial": "R58M123", "model": "SM_G991B", "product": "o1sxeea", "device": "o1s", "usb": "1-1"}],
 "rules": [{"match": {"exact": ["start-server"]}, "delay_ms": 120, "pass": true}]}
EOF

# The page's first paint and the first frame with the layout instead of the
# loading screen, as epoch times; the flag says the layout was there at the
# first look (the time is then an upper bound).
script='const done = arguments[arguments.length - 1];
  const usable = () => !document.querySelector("[data-testid=loading-screen]") &&
    !!document.querySelector("[data-testid=sidebar]");
  const at_first_look = usable();
  const paint = () => { const p = performance.getEntriesByType("paint");
    const e = p.find(x => x.name === "first-contentful-paint") || p[0];
    return e ? performance.timeOrigin + e.startTime : null; };
  const look = () => {
    const painted = paint();
    if (usable() && painted !== null) done([painted, performance.timeOrigin + performance.now(), at_first_look]);
    else requestAnimationFrame(look);
  };
  look();'
payload="$(python3 -c 'import json,sys; print(json.dumps({"script": sys.argv[1], "args": []}))' "$script")"

for mode in warm cold; do
  paints=() usable=() rss=() pss=()
  for run in $(seq 1 "$runs"); do
    home="$work/$mode$run"
    mkdir -p "$home"/{config,data,cache,run,bin}
    chmod 700 "$home/run"
    ln -s "$fakes/adb" "$home/bin/adb"
    ln -s "$fakes/scrcpy" "$home/bin/scrcpy"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
      XDG_RUNTIME_DIR="$home/run" PATH="$home/bin:/usr/bin:/bin" \
      FAKE_ADB_SCENARIO="$work/$mode.json" FAKE_ADB_STATE_DIR="$home/adb-state" \
      WebKitWebDriver --port="$port" --host=127.0.0.1 >"$work/driver.log" 2>&1 &
    driver=$!
    for _ in $(seq 1 100); do curl -sf "$base/status" >/dev/null && break; sleep 0.05; done

    caps="{\"capabilities\":{\"alwaysMatch\":{\"webkitgtk:browserOptions\":{\"binary\":\"$program\",\"args\":[\"--automation\"]}}}}"
    session="$(curl -sf -X POST "$base/session" -d "$caps" | json 'v["value"]["sessionId"]')"
    pid="$(cat /proc/"$driver"/task/*/children | tr ' ' '\n' | grep -v '^$' | head -1)"
    started="$(start_epoch_ms "$pid")"

    read -r painted ready first_look <<<"$(curl -sf -X POST "$base/session/$session/execute/async" -d "$payload" |
      json '" ".join([str(int(v["value"][0])), str(int(v["value"][1])), str(v["value"][2]).lower()])')"
    sleep 1  # let the page settle before reading memory
    read -r r p <<<"$(memory_kb "$pid")"

    paints+=($((painted - started)))
    usable+=($((ready - started)))
    rss+=("$r")
    pss+=("$p")
    note=""
    [ "$first_look" = true ] && note=" (already usable at the first look: an upper bound)"
    echo "$mode run $run: first paint $((painted - started)) ms, usable $((ready - started)) ms$note," \
      "RSS $((r / 1024)) MB, PSS $((p / 1024)) MB"

    curl -s -X DELETE "$base/session/$session" >/dev/null || true
    kill "$driver" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
    driver=""
  done
  goal=1000
  [ "$mode" = cold ] && goal=1500
  echo "$mode, median of $runs runs: first paint $(printf '%s\n' "${paints[@]}" | median) ms," \
    "usable window $(printf '%s\n' "${usable[@]}" | median) ms (goal < $goal ms)," \
    "RSS $(($(printf '%s\n' "${rss[@]}" | median | cut -d. -f1) / 1024)) MB," \
    "PSS $(($(printf '%s\n' "${pss[@]}" | median | cut -d. -f1) / 1024)) MB (program and its web processes)"
done
