#!/usr/bin/env bash
# Start-up of the program: time from process start to the main page's first
# paint, and the resident memory of the program with its web processes once
# the page has loaded. Runs the program RUNS times (default 5) through
# WebKitWebDriver on a fresh profile each time and prints the medians.
#
#   bench/startup_bench.sh [runs]        (under Xvfb when no display is set)
#
# Goal: first paint under 1 s. WEBKIT_DISABLE_COMPOSITING_MODE defaults to 1,
# as in the tests; set it to 0 to measure the composited path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
program="${VELMARO_PROGRAM:-$here/${VELMARO_BUILD_DIR:-build}/src/velmaro}"
[ -x "$program" ] || { echo "build the program first (scripts/build): $program" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
fi
export WEBKIT_DISABLE_COMPOSITING_MODE="${WEBKIT_DISABLE_COMPOSITING_MODE:-1}"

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

paints=() rss=() pss=()
for run in $(seq 1 "$runs"); do
  home="$work/run$run"
  mkdir -p "$home"/{config,data,cache,run,bin}
  chmod 700 "$home/run"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run" PATH="$home/bin:/usr/bin:/bin" \
    WebKitWebDriver --port="$port" --host=127.0.0.1 >"$work/driver.log" 2>&1 &
  driver=$!
  for _ in $(seq 1 100); do curl -sf "$base/status" >/dev/null && break; sleep 0.05; done

  caps="{\"capabilities\":{\"alwaysMatch\":{\"webkitgtk:browserOptions\":{\"binary\":\"$program\",\"args\":[\"--automation\"]}}}}"
  session="$(curl -sf -X POST "$base/session" -d "$caps" | json 'v["value"]["sessionId"]')"
  pid="$(cat /proc/"$driver"/task/*/children | tr ' ' '\n' | grep -v '^$' | head -1)"
  started="$(start_epoch_ms "$pid")"

  # The page's first paint as an epoch time (paint timing), waiting for it if needed.
  script='const done = arguments[arguments.length - 1];
    const find = () => { const p = performance.getEntriesByType("paint");
      const e = p.find(x => x.name === "first-contentful-paint") || p[0];
      if (e) done(performance.timeOrigin + e.startTime); else setTimeout(find, 20); };
    if (document.readyState === "complete") find(); else addEventListener("load", find);'
  painted="$(curl -sf -X POST "$base/session/$session/execute/async" \
    -d "$(python3 -c 'import json,sys; print(json.dumps({"script": sys.argv[1], "args": []}))' "$script")" |
    json 'int(v["value"])')"
  sleep 1  # let the page settle before reading memory
  read -r r p <<<"$(memory_kb "$pid")"

  paints+=($((painted - started)))
  rss+=("$r")
  pss+=("$p")
  echo "run $run: first paint $((painted - started)) ms, RSS $((r / 1024)) MB, PSS $((p / 1024)) MB"

  curl -s -X DELETE "$base/session/$session" >/dev/null || true
  kill "$driver" 2>/dev/null || true
  wait "$driver" 2>/dev/null || true
  driver=""
done

echo "median of $runs runs: first paint $(printf '%s\n' "${paints[@]}" | median) ms (goal < 1000 ms)," \
  "RSS $(($(printf '%s\n' "${rss[@]}" | median | cut -d. -f1) / 1024)) MB," \
  "PSS $(($(printf '%s\n' "${pss[@]}" | median | cut -d. -f1) / 1024)) MB (program and its web processes)"
