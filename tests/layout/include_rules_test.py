#!/usr/bin/env python3
"""The include check on a small tree that breaks each rule once, then on src/."""

import contextlib
import io
import sys
from pathlib import Path

import include_rules

here = Path(__file__).parent
errors = io.StringIO()
with contextlib.redirect_stderr(errors):
    code = include_rules.main(["include_rules", str(here / "bad_src")])
expected = [
    "src/adb/device.cpp:2: adb must not include app/state.h",
    "src/core/runtime.h:1: core must not include adb/device.h",
    "src/shell/window.cpp:1: shell must not include adb/device.h",
    "the subsystems' folders include each other in a cycle: config -> presets -> config",
]
found = errors.getvalue().splitlines()
if code != 1 or found != expected:
    print("the check on bad_src/ said:", *found, sep="\n  ")
    print("expected:", *expected, sep="\n  ")
    sys.exit(1)

sys.exit(include_rules.main(["include_rules", sys.argv[1], "--counts"]))
