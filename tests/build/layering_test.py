#!/usr/bin/env python3
"""The layering rule of src/: a room includes only its own headers and the rooms its row of the
rooms table names, and its library links every room it includes (directly or through a room it
links). CONTRIBUTING.md shows the same table.

Usage: layering_test.py <src dir> <links file> <rooms table> <CONTRIBUTING.md>
The links file has one line per room, "<room>: <target> <target> ...", the libraries the room's
target links (written by the build, tests/build/CMakeLists.txt). The rooms table (layering.txt) has
one line per room, "<room>: <room> <room> ...", "*" naming every room."""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"', re.M)


def parse_allowed(text):
    """{room: the set of other rooms it may include} from the rooms table's text."""
    rows = {}
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        room, sep, names = line.partition(":")
        if not sep or not room.strip():
            raise ValueError(f"not a row of the rooms table: {line!r}")
        rows[room.strip()] = names.split()
    allowed = {}
    for room, names in rows.items():
        if names == ["*"]:
            allowed[room] = set(rows) - {room}
            continue
        unknown = [n for n in names if n not in rows or n == room]
        if unknown:
            raise ValueError(f"{room}: names {', '.join(unknown)}, not another room of the table")
        allowed[room] = set(names)
    return allowed


def documented(text):
    """The table of the "| room | may include |" section of CONTRIBUTING.md, as parse_allowed's."""
    rows, inside = {}, False
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells and cells[:2] == ["room", "may include"]:
            inside = True
        elif inside and cells is None:
            break
        elif inside and not set(cells[0]) <= set("- "):
            rooms = re.findall(r"`([a-z_]+)`", cells[0])
            includes = "*" if cells[1] == "every room" else " ".join(re.findall(r"`([a-z_]+)`", cells[1]))
            for room in rooms:
                rows[room] = includes
    return parse_allowed("".join(f"{room}: {names}\n" for room, names in rows.items()))


def read_links(path, rooms):
    links = {}
    for line in Path(path).read_text().splitlines():
        room, _, targets = line.partition(":")
        links[room.strip()] = {t[3:] for t in targets.split() if t.startswith("vt_") and t[3:] in rooms}
    return links


def closure(room, links):
    seen, todo = set(), [room]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def faults(src, links, allowed):
    out = []
    for d in sorted(p for p in Path(src).iterdir() if p.is_dir()):
        room = d.name
        if room not in allowed:
            out.append(f"{d}: a folder that is no room of the layering")
            continue
        linked = closure(room, links)
        for f in sorted(d.iterdir()):
            if f.suffix not in (".hpp", ".cpp", ".h"):
                continue
            for other in sorted(set(INCLUDE.findall(f.read_text(errors="replace")))):
                if other == room or other not in allowed:
                    continue
                if other not in allowed[room]:
                    out.append(f"{f}: includes {other}/, which {room}/ may not include")
                elif other not in linked:
                    out.append(f"{f}: includes {other}/, but vt_{room} does not link vt_{other}")
    return out


def self_check(allowed):
    """The check itself on tiny trees: each kind of fault is found, a sound tree passes, a room's
    include is refused when its row leaves it out even where the library links that room, and a
    table CONTRIBUTING.md shows differently is told apart."""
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
        links = {"core": set(), "content": {"core", "platform"}, "prayer": {"content"},
                 "recitation": {"content", "config"}}
        assert faults(root, links, allowed) == [], faults(root, links, allowed)
        (root / "core/up.hpp").write_text('#include "shell/x.hpp"\n')
        (root / "prayer/q.cpp").write_text('  #include "config/config.hpp"\n')
        (root / "content/side.cpp").write_text('#include "manifest/m.hpp"\n')
        # Linked, yet not in the room's row.
        (root / "content/down.cpp").write_text('#include "platform/desktop.hpp"\n')
        (root / "recitation").mkdir()
        (root / "recitation/r.cpp").write_text('#include "config/config.hpp"\n#include "content/c.hpp"\n')
        got = [line.split(": ", 1)[1] for line in faults(root, links, allowed)]
        want = [
            "includes platform/, which content/ may not include",
            "includes manifest/, which content/ may not include",
            "includes shell/, which core/ may not include",
            "includes config/, but vt_prayer does not link vt_config",
            "includes config/, which recitation/ may not include",
        ]
        assert got == want, got

    doc = "| room | may include |\n| --- | --- |\n| `core` | nothing else |\n| `a`, `b` | `core` |\n" \
          "| `top` | every room |\n\nafter\n| `x` | `core` |\n"
    assert documented(doc) == {"core": set(), "a": {"core"}, "b": {"core"}, "top": {"core", "a", "b"}}, documented(doc)
    assert documented(doc) != parse_allowed("core:\na: core\nb: core a\ntop: *\n")
    for bad in ("core:\na: nowhere\n", "a: a\n", "just words\n"):
        try:
            parse_allowed(bad)
        except ValueError:
            continue
        raise AssertionError(f"accepted {bad!r}")


def main():
    src, links_file, table, contributing = sys.argv[1:5]
    allowed = parse_allowed(Path(table).read_text())
    self_check(allowed)
    found = faults(src, read_links(links_file, allowed), allowed)
    if documented(Path(contributing).read_text()) != allowed:
        found.append(f"{contributing}: its layering table differs from {table}")
    for line in found:
        print("FAIL:", line)
    if not found:
        print("layering: every room includes only the rooms its row allows, and links them")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
