#!/usr/bin/env bash
# Start-up of the program as a user sees it, and of a side toolbar window,
# against the floor WebKitGTK sets (bench/webkit_floor, a bare web view).
# Runs the program RUNS times (default 5) per adb state and the floor RUNS
# times, all three launched alike through WebKitWebDriver on a fresh profile
# each time and interleaved (the order turning each round, so drift over the
# runs falls on all alike), and prints the medians:
#   warm: adb's daemon already running;  cold: no daemon, start-server takes
#   120 ms (the slowest cold start-server measured with Debian's adb here).
# Each run measures, all from the process start (the kernel's start time):
#   first paint: the main page's first contentful paint (the loading screen);
#   usable: the first frame with the layout instead of the loading screen;
#   toolbar: a session started on the fake device (start_session through the
#     page's window.velmaroShell.invoke); its side toolbar window's first
#     paint, from the toolbar window's creation (the program's start-up trace,
#     VELMARO_TRACE_STARTUP=1, line "toolbar-<id> window created") to its
#     page's first contentful paint. Compared with the main window's
#     launch-to-first-paint; the goal is under half of it.
#   RSS/PSS: the program with all its processes once the main page has
#     settled (before the session starts).
#
#   bench/startup_bench.sh [runs]
#   VELMARO_BENCH_SHADER_CACHE=kept bench/startup_bench.sh [runs]
#
# The profile (config, data, cache) is fresh each run. Mesa's shader cache
# normally lives in that cache folder and so starts empty each run, as on a
# first launch ever (the default, "fresh"). With "kept" it lives in one folder
# for all runs, warmed by one unmeasured launch first, as for a returning user.
# VELMARO_BENCH_TRACE=1 prints the program's start-up trace of each run. The
# floor's figures are its page's first paint and its memory (build target
# webkit_floor); the ratios printed last are the usable window over the
# floor's first paint and the program's PSS over the floor's.
#
# It runs in a network namespace of its own (loopback only) with the fake adb
# and the fake scrcpy of tests/fixtures on PATH, under Xvfb and a private
# session bus, with compositing as the program runs it. Each run ends only
# when every process of the program's tree has gone.
# Goals: usable window within 1 s (warm) and 1.5 s (cold) of launch; a toolbar
# window's first paint in under half the main window's.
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
program_pid=""
session=""
shader_cache="${VELMARO_BENCH_SHADER_CACHE:-fresh}"
case "$shader_cache" in fresh | kept) ;; *) echo "VELMARO_BENCH_SHADER_CACHE is fresh or kept" >&2; exit 2 ;; esac

# Every live process at and below a pid, the pid first.
process_tree() {
  python3 - "$1" <<'EOF'
import os, sys
def tree(pid):
    out = [pid]
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for c in f.read().split():
                    out += tree(c)
        except OSError:
            pass
    return out
print(" ".join(tree(sys.argv[1])))
EOF
}

# Waits until none of the pids is alive (a zombie counts as gone); TERM after
# 5 s, KILL after 10 s.
wait_gone() {
  python3 - "$@" <<'EOF'
import os, signal, sys, time
pids = [int(p) for p in sys.argv[1:]]
def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
start = time.monotonic()
sent = None
while True:
    left = [p for p in pids if alive(p)]
    if not left:
        break
    waited = time.monotonic() - start
    wanted = signal.SIGKILL if waited > 10 else signal.SIGTERM if waited > 5 else None
    if wanted is not None and wanted != sent:
        for p in left:
            try:
                os.kill(p, wanted)
            except OSError:
                pass
        sent = wanted
    if waited > 15:
        print(f"processes {left} outlived SIGKILL", file=sys.stderr)
        break
    time.sleep(0.02)
EOF
}

# Ends a run: the WebDriver session, the driver, and then every process of the
# program's tree (its web processes may still be writing into the profile).
end_run() {
  local pids=""
  [ -n "$program_pid" ] && pids="$(process_tree "$program_pid")"
  if [ -n "$session" ]; then curl -s -X DELETE "$base/session/$session" >/dev/null || true; fi
  if [ -n "$driver" ]; then
    pids="$pids $(process_tree "$driver")"
    kill "$driver" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
  fi
  # Anything the program started while it shut down.
  [ -n "$program_pid" ] && pids="$pids $(process_tree "$program_pid")"
  # shellcheck disable=SC2086
  if [ -n "${pids// /}" ]; then wait_gone $pids; fi
  driver="" program_pid="" session=""
}
cleanup() {
  end_run
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
base="http://127.0.0.1:$port"

json() { python3 -c "import json,sys; v=json.load(sys.stdin); print($1)"; }
post() { curl -sf -X POST "$base/session/$session/$1" -d "$2"; }
script_payload() { python3 -c 'import json,sys; print(json.dumps({"script": sys.argv[1], "args": []}))' "$1"; }

# Process start in epoch milliseconds: the kernel's start time (ticks since
# boot) against the uptime, both at 10 ms resolution. The program's start-up
# trace counts from the same start time.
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
  # shellcheck disable=SC2046
  python3 - $(process_tree "$1") <<'EOF'
import sys
rss = pss = 0
for p in sys.argv[1:]:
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
echo server >"$work/scrcpy-server"

# The page's first paint and the first frame with the layout instead of the
# loading screen, as epoch times; the flag says the layout was there at the
# first look (the time is then an upper bound).
main_payload="$(script_payload 'const done = arguments[arguments.length - 1];
  const usable = () => !document.querySelector("[data-testid=loading-screen]") &&
    !!document.querySelector("[data-testid=sidebar]");
  const at_first_look = usable();
  const paint = () => { const p = performance.getEntriesByType("paint");
    const e = p.find(x => x.name === "first-contentful-paint") || p[0];
    return e ? performance.timeOrigin + e.startTime : null; };
  // The paint entry may be reported a frame or more after the paint itself (WebKit queues it
  // to the next rendering update), so the usable time is taken first and the entry awaited after.
  const report = (ready) => { const painted = paint();
    if (painted !== null) done([painted, ready, at_first_look]); else setTimeout(() => report(ready), 20); };
  const look = () => {
    if (usable()) report(performance.timeOrigin + performance.now());
    else requestAnimationFrame(look);
  };
  look();')"
start_session_payload="$(script_payload 'const done = arguments[arguments.length - 1];
  window.velmaroShell.invoke("start_session", {request: {serial: "R58M123"}})
    .then((r) => done({ok: r.id}), (e) => done({error: String(e)}));')"
# The toolbar page's first paint as an epoch time, once it has one.
toolbar_payload="$(script_payload 'const done = arguments[arguments.length - 1];
  const look = () => { const p = performance.getEntriesByType("paint");
    const e = p.find(x => x.name === "first-contentful-paint") || p[0];
    if (e && location.hash.startsWith("#toolbar=")) done(performance.timeOrigin + e.startTime);
    else setTimeout(look, 10); };
  look();')"

# One launch on a fresh profile; sets home, driver, session, program_pid and
# started (epoch ms).
launch() {
  local mode="$1" name="$2" binary="${3:-$program}"
  home="$work/$name"
  mkdir -p "$home"/{config,data,cache,run,bin}
  chmod 700 "$home/run"
  ln -s "$fakes/adb" "$home/bin/adb"
  ln -s "$fakes/scrcpy" "$home/bin/scrcpy"
  local mesa=()
  [ "$shader_cache" = kept ] && mesa=(MESA_SHADER_CACHE_DIR="$work/mesa-shader-cache")
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run" PATH="$home/bin:/usr/bin:/bin" "${mesa[@]}" \
    FAKE_ADB_SCENARIO="$work/$mode.json" FAKE_ADB_STATE_DIR="$home/adb-state" \
    SCRCPY_SERVER_PATH="$work/scrcpy-server" VELMARO_TRACE_STARTUP=1 \
    WebKitWebDriver --port="$port" --host=127.0.0.1 >"$home/driver.log" 2>&1 &
  driver=$!
  for _ in $(seq 1 100); do curl -sf "$base/status" >/dev/null && break; sleep 0.05; done

  local caps="{\"capabilities\":{\"alwaysMatch\":{\"webkitgtk:browserOptions\":{\"binary\":\"$binary\",\"args\":[\"--automation\"]}}}}"
  session="$(curl -sf -X POST "$base/session" -d "$caps" | json 'v["value"]["sessionId"]')"
  program_pid="$(cat /proc/"$driver"/task/*/children | tr ' ' '\n' | grep -v '^$' | head -1)"
  started="$(start_epoch_ms "$program_pid")"
}

# Starts a session, waits for its side toolbar's first paint and prints
# "<window creation to first paint> <first paint from the process start>" in
# ms, or "- -" when no toolbar painted.
measure_toolbar() {
  local id main_handle handle="" created painted
  id="$(post execute/async "$start_session_payload" | json 'v["value"].get("ok") or ""')"
  [ -n "$id" ] || { echo "- -"; return; }
  main_handle="$(curl -sf "$base/session/$session/window" | json 'v["value"]')"
  for _ in $(seq 1 400); do
    handle="$(curl -sf "$base/session/$session/window/handles" |
      json '" ".join(h for h in v["value"] if h != "'"$main_handle"'")' | awk '{print $1}')"
    [ -n "$handle" ] && break
    sleep 0.05
  done
  [ -n "$handle" ] || { echo "- -"; return; }
  post window "{\"handle\":\"$handle\"}" >/dev/null
  painted="$(post execute/async "$toolbar_payload" | json 'int(v["value"])')"
  created="$(sed -n 's/^velmaro-startup *\([0-9.]*\) toolbar-.* window created$/\1/p' "$home/driver.log" | head -1)"
  [ -n "$painted" ] && [ -n "$created" ] || { echo "- -"; return; }
  python3 -c 'import sys; p, s, c = map(float, sys.argv[1:]); print(round(p - s - c), round(p - s))' \
    "$painted" "$started" "$created"
}

if [ "$shader_cache" = kept ]; then
  # Warms the shared shader cache: one launch up to the usable window and a toolbar, unmeasured.
  launch warm warmup
  post execute/async "$main_payload" >/dev/null || true
  measure_toolbar >/dev/null || true
  end_run
fi

# The floor's page: its first contentful paint, read the way the program's is.
floor_payload="$(script_payload 'const done = arguments[arguments.length - 1];
  const look = () => { const p = performance.getEntriesByType("paint");
    const e = p.find(x => x.name === "first-contentful-paint") || p[0];
    if (e) done(performance.timeOrigin + e.startTime); else setTimeout(look, 10); };
  look();')"
floor_program="$build/bench/webkit_floor"
[ -x "$floor_program" ] || echo "floor: build webkit_floor for the bare web view's figures" >&2

results="$work/results"
mkdir -p "$results"
# Appends one figure to a result list.
note() { echo "$3" >>"$results/$1.$2"; }
figures() { cat "$results/$1.$2" 2>/dev/null || true; }
median_of() { figures "$1" "$2" | median; }

run_program() {
  local mode="$1" run="$2"
  launch "$mode" "$mode$run" "$program"
  read -r painted ready first_look <<<"$(post execute/async "$main_payload" |
    json '" ".join([str(int(v["value"][0])), str(int(v["value"][1])), str(v["value"][2]).lower()])')"
  sleep 1  # let the page settle before reading memory
  read -r r p <<<"$(memory_kb "$program_pid")"
  read -r toolbar toolbar_at <<<"$(measure_toolbar)"
  local paint_ms=$((painted - started)) usable_ms=$((ready - started))
  note "$mode" paint "$paint_ms"
  note "$mode" usable "$usable_ms"
  note "$mode" rss "$r"
  note "$mode" pss "$p"
  local extra=""
  [ "$first_look" = true ] && extra=" (already usable at the first look: an upper bound)"
  local toolbar_note="no toolbar window painted"
  if [ "$toolbar" != "-" ]; then
    note "$mode" toolbar "$toolbar"
    note "$mode" toolbar_ratio "$(python3 -c "print(round($toolbar / $paint_ms, 2))")"
    toolbar_note="toolbar first paint $toolbar ms after its window's creation (at $toolbar_at ms)"
  fi
  echo "$mode run $run: first paint $paint_ms ms, usable $usable_ms ms$extra," \
    "RSS $((r / 1024)) MB, PSS $((p / 1024)) MB; $toolbar_note"
  if [ -n "${VELMARO_BENCH_TRACE:-}" ]; then grep '^velmaro-startup' "$home/driver.log" || true; fi
  end_run
}

# The floor, launched the same way: a bare WebKitWebView loading a one-line
# page from a custom scheme, fresh profile, under the driver.
run_floor() {
  local run="$1"
  [ -x "$floor_program" ] || return 0
  launch warm "floor$run" "$floor_program"
  local painted
  painted="$(post execute/async "$floor_payload" | json 'int(v["value"])')"
  sleep 1
  read -r r p <<<"$(memory_kb "$program_pid")"
  note floor paint $((painted - started))
  note floor rss "$r"
  note floor pss "$p"
  echo "floor run $run: first paint $((painted - started)) ms, RSS $((r / 1024)) MB, PSS $((p / 1024)) MB"
  end_run
}

# Interleaved, the order turning each round, so that drift over the runs (the
# machine's load, its caches) falls on all three alike.
kinds=(warm cold floor)
for run in $(seq 1 "$runs"); do
  for k in 0 1 2; do
    kind="${kinds[$(((run - 1 + k) % 3))]}"
    if [ "$kind" = floor ]; then run_floor "$run"; else run_program "$kind" "$run"; fi
  done
done

mb() { echo $(($(median_of "$1" "$2" | cut -d. -f1) / 1024)); }
for mode in warm cold; do
  goal=1000
  [ "$mode" = cold ] && goal=1500
  echo "$mode, median of $runs runs (shader cache $shader_cache): first paint $(median_of "$mode" paint) ms," \
    "usable window $(median_of "$mode" usable) ms (goal < $goal ms)," \
    "RSS $(mb "$mode" rss) MB, PSS $(mb "$mode" pss) MB (program and its web processes)"
  if [ -n "$(figures "$mode" toolbar)" ]; then
    echo "$mode, toolbar window: first paint $(median_of "$mode" toolbar) ms after its creation," \
      "$(median_of "$mode" toolbar_ratio) of the main window's launch-to-first-paint (goal < 0.5)" \
      "($(figures "$mode" toolbar | wc -l) of $runs runs)"
  else
    echo "$mode, toolbar window: none painted"
  fi
done
if [ -n "$(figures floor paint)" ]; then
  floor_paint="$(median_of floor paint)"
  echo "floor, bare WebKitWebView under the same driver: first paint $floor_paint ms," \
    "RSS $(mb floor rss) MB, PSS $(mb floor pss) MB (median of $(figures floor paint | wc -l))"
  for mode in warm cold; do
    python3 -c '
import sys
mode, usable, floor, pss, floor_pss = sys.argv[1], *map(float, sys.argv[2:])
print(f"ratio, {mode}: usable window / floor first paint {usable / floor:.2f}; "
      f"PSS {pss / 1024:.0f} MB against the floor {floor_pss / 1024:.0f} MB ({pss / floor_pss:.2f})")
' "$mode" "$(median_of "$mode" usable)" "$floor_paint" "$(median_of "$mode" pss)" "$(median_of floor pss)"
  done
fi
