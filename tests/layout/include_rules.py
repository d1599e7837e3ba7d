#!/usr/bin/env python3
"""Fails when an include in src/ points the wrong way.

Dependencies point down: app -> subsystems -> core. core includes no other
folder; no subsystem includes app or shell; shell and platform know only core
(and shell the platform helpers); only main.cpp and app see everything. The
subsystems' own includes must not form a cycle between folders.

Usage: include_rules.py SRC_DIR [--counts]
"""

import re
import sys
from collections import defaultdict
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# Folders that hold more than one subsystem, one per subfolder.
GROUPS = {"remote"}
# A subsystem's records and their JSON form, kept below the subsystem so a
# lower one (the configuration) can hold them: a folder of its own.
MODEL_FOLDER = "model"
SPECIAL = {"core", "app", "shell", "platform", "main.cpp"}


def folder_of(relative: str) -> str:
    parts = relative.split("/")
    if len(parts) == 1:
        return parts[0]
    if parts[0] in GROUPS and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    if len(parts) > 2 and parts[1] == MODEL_FOLDER:
        return parts[0] + "/" + parts[1]
    return parts[0]


def allowed(source: str, target: str) -> bool:
    if source == target or source in ("main.cpp", "app"):
        return target != "main.cpp"
    if source == "core":
        return False
    if source == "platform":
        return target == "core"
    if source == "shell":
        return target in ("core", "platform")
    # A subsystem.
    return target not in ("app", "shell", "main.cpp")


def find_cycle(edges):
    """A folder cycle among the subsystems, as a list, or None."""
    graph = defaultdict(set)
    for (a, b) in edges:
        if a not in SPECIAL and b not in SPECIAL and a != b:
            graph[a].add(b)
    state, stack = {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    src = Path(argv[1])
    known = {p.relative_to(src).as_posix() for p in src.rglob("*") if p.is_file()}
    counts = defaultdict(int)
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        source = folder_of(relative)
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            if included not in known:
                continue  # a header of the same folder named without its path, or generated
            target = folder_of(included)
            counts[(source, target)] += 1
            if not allowed(source, target):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"src/{relative}:{line}: {source} must not include {included}")
    cycle = find_cycle(counts)
    if cycle:
        faults.append("the subsystems' folders include each other in a cycle: " + " -> ".join(cycle))
    if "--counts" in argv:
        for (a, b), n in sorted(counts.items()):
            if a != b:
                print(f"{n:4d}  {a} -> {b}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
