#!/usr/bin/env python3
"""Resident memory of the web processes below a process, by kind of mapping (MiB).

Usage: bench/soak/web-maps.py PID [-v]   (PID: e.g. navigate.sh's; -v: the 25 largest mappings)

Kinds: "file" (libraries, fonts), "[heap]" (the main malloc arena), "anon:64M-arena?" (anonymous
mappings on a 64 MiB boundary: glibc's per-thread arenas), the other anonymous mappings by size,
and shared memory by name.
"""
import collections
import os
import re
import sys


def processes():
    parent, name = {}, {}
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            s = open(f"/proc/{p}/stat").read()
        except OSError:
            continue
        name[p] = s[s.index("(") + 1 : s.rindex(")")]
        parent[p] = s[s.rindex(")") + 2 :].split()[1]
    return parent, name


def below(p, root, parent):
    for _ in range(12):
        if p == root:
            return True
        p = parent.get(p)
        if p is None:
            return False
    return False


def kind(start, size_kib, name):
    if name == "":
        if start % (64 << 20) == 0 and size_kib <= 65536:
            return "anon:64M-arena?"
        for bound, label in ((1 << 20, "anon:>=1G"), (65536, "anon:64M-1G"), (8192, "anon:8-64M"), (1024, "anon:1-8M")):
            if size_kib >= bound:
                return label
        return "anon:<1M"
    if name.startswith(("/memfd:", "/dev/shm")):
        return "shm:" + name.split(" ")[0][:30]
    if name.startswith(("[", "/dev/")):
        return name
    return "file"


def main():
    root = sys.argv[1]
    parent, name = processes()
    for pid in sorted(p for p, n in name.items() if n.startswith("WebKitWebProces") and below(p, root, parent)):
        kinds, maps, cur = collections.Counter(), [], None
        try:
            lines = open(f"/proc/{pid}/smaps").read().splitlines()
        except OSError:
            continue
        for line in lines:
            m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$", line)
            if m:
                a, b = int(m.group(1), 16), int(m.group(2), 16)
                cur = [kind(a, (b - a) // 1024, m.group(4).strip()), a, (b - a) // 1024, m.group(3)]
            elif line.startswith("Rss:") and cur:
                rss = int(line.split()[1])
                kinds[cur[0]] += rss
                maps.append((*cur, rss))
        total = sum(kinds.values())
        parts = ", ".join(f"{k} {v // 1024}" for k, v in kinds.most_common() if v > 2048)
        print(f"pid {pid} total {total // 1024} MiB: {parts}")
        if "-v" in sys.argv:
            for k, a, size, perm, rss in sorted(maps, key=lambda x: -x[4])[:25]:
                print(f"   {k:18} {a:x} size {size // 1024} MiB {perm} rss {rss // 1024} MiB")


if __name__ == "__main__":
    main()
