#!/usr/bin/env bash
# The soak of the real program (see soak.py for what it does and its goal),
# inside a loopback-only network namespace, under Xvfb with a private bus.
#   bench/soak.sh [--seconds N] [--devices N] ...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec "$here/scripts/loopback-only" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- python3 "$here/bench/soak.py" "$@"
