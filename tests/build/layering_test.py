#!/usr/bin/env python3
"""The layering rule of src/: a room includes only its own headers and rooms below it, and its
library links every room it includes (directly or through a room it links).

Usage: layering_test.py <src dir> <links file>
The links file has one line per room, "<room>: <target> <target> ...", the libraries the room's
target links (written by the build, tests/build/CMakeLists.txt)."""
import re
import sys
from pathlib import Path

# Rooms from the bottom up; a room may include only rooms of a lower level.
LEVELS = {
    "core": 0,
    "platform": 1, "host": 1,
    "config": 2, "content": 2, "manifest": 2,
    "recitation": 3, "prayer": 3,
    "shell": 4,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"', re.M)


def read_links(path):
    links = {}
    for line in Path(path).read_text().splitlines():
        room, _, targets = line.partition(":")
        links[room.strip()] = {t[3:] for t in targets.split() if t.startswith("vt_") and t[3:] in LEVELS}
    return links


def closure(room, links):
    seen, todo = set(), [room]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def faults(src, links):
    out = []
    for d in sorted(p for p in Path(src).iterdir() if p.is_dir()):
        room = d.name
        if room not in LEVELS:
            out.append(f"{d}: a folder that is no room of the layering")
            continue
        linked = closure(room, links)
        for f in sorted(d.iterdir()):
            if f.suffix not in (".hpp", ".cpp", ".h"):
                continue
            for other in sorted(set(INCLUDE.findall(f.read_text(errors="replace")))):
                if other == room or other not in LEVELS:
                    continue
                if LEVELS[other] >= LEVELS[room]:
                    out.append(f"{f}: includes {other}/, a room not below {room}/")
                elif other not in linked:
                    out.append(f"{f}: includes {other}/, but vt_{room} does not link vt_{other}")
    return out


def self_check():
    """The check itself on a tiny tree: each kind of fault is found, a sound tree passes."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        files = {
            "core/a.hpp": '#include "core/b.hpp"\n',
            "content/c.cpp": '#include "core/a.hpp"\n#include <curl/curl.h>\n',
            "prayer/p.cpp": '#include "content/c.hpp"\n',
        }
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        links = {"core": set(), "content": {"core"}, "prayer": {"content"}}
        assert faults(root, links) == [], faults(root, links)
        (root / "core/up.hpp").write_text('#include "shell/x.hpp"\n')
        (root / "prayer/q.cpp").write_text('  #include "config/config.hpp"\n')
        (root / "content/side.cpp").write_text('#include "manifest/m.hpp"\n')
        got = [line.split(": ", 1)[1] for line in faults(root, links)]
        want = [
            "includes manifest/, a room not below content/",
            "includes shell/, a room not below core/",
            "includes config/, but vt_prayer does not link vt_config",
        ]
        assert got == want, got


def main():
    self_check()
    found = faults(sys.argv[1], read_links(sys.argv[2]))
    for line in found:
        print("FAIL:", line)
    if not found:
        print("layering: every room includes only rooms below it, and links them")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
