#!/usr/bin/env bash
# The program at idle with its window hidden (see idle.py for what it measures
# and its goal), inside a loopback-only network namespace, under Xvfb with a
# private bus.
#   bench/idle.sh [--seconds N] [--devices N] [--settle S] [--with-wifi] [--visible]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec "$here/scripts/loopback-only" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- python3 "$here/bench/idle.py" "$@"
