#!/usr/bin/python3
"""Every character of the recorded chapter 1 (plain and tajweed texts), the end-of-verse sign
U+06DD, the zero-width joiner and the Quranic marks and small letters of the other chapters is
drawn by the shipped Arabic face: in its cmap and inside the unicode-range its @font-face gives.
Arguments: the web folder, the family's name."""
import json
import re
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

END_OF_AYAH = 0x06DD
ZWJ = 0x200D
# Beyond chapter 1: hamza above and below, the Uthmani small letters, pause and annotation marks
# (U+06D6-06ED), the dotless beh and the open tanweens of the service's texts.
QURANIC = {0x0654, 0x0655, 0x065C, 0x066E, 0x08F0, 0x08F1, 0x08F2} | set(range(0x06D6, 0x06EE))


def parse_range(text):
    spans = []
    for part in text.split(","):
        m = re.fullmatch(r"\s*U\+([0-9A-Fa-f]+)(?:-([0-9A-Fa-f]+))?\s*", part)
        if not m:
            raise SystemExit(f"unreadable unicode-range part: {part!r}")
        lo = int(m.group(1), 16)
        spans.append((lo, int(m.group(2), 16) if m.group(2) else lo))
    return spans


def face_of(css, family):
    for block in re.findall(r"@font-face\s*{[^}]*}", css):
        if re.search(r'font-family:\s*"%s"' % re.escape(family), block):
            url = re.search(r'url\("([^"]+)"\)', block).group(1)
            return url, parse_range(re.search(r"unicode-range:\s*([^;]+);", block).group(1))
    raise SystemExit(f"no @font-face of {family} in fonts.css")


def recorded_code_points(path):
    chapter = json.loads(path.read_text(encoding="utf-8"))
    texts = [v["arabic"] for v in chapter["verses"]]
    texts += [re.sub(r"<[^>]*>", "", v["text_uthmani_tajweed"]) for v in chapter["tajweed"]]
    return {ord(c) for text in texts for c in text if not c.isspace()}


def main():
    web, family = Path(sys.argv[1]), sys.argv[2]
    url, ranges = face_of((web / "app" / "fonts.css").read_text(encoding="utf-8"), family)
    font_file = web / "public" / url.lstrip("/")
    cmap = TTFont(font_file).getBestCmap()
    wanted = recorded_code_points(web / "tests" / "recorded" / "chapter-1.json") | {END_OF_AYAH, ZWJ} | QURANIC
    if len(wanted) < 40:
        raise SystemExit(f"the recorded chapter gave only {len(wanted)} characters")
    in_range = lambda c: any(lo <= c <= hi for lo, hi in ranges)
    missing = sorted(c for c in wanted if c not in cmap)
    outside = sorted(c for c in wanted if not in_range(c))
    for label, points in (("not in the face's cmap", missing), ("outside its unicode-range", outside)):
        if points:
            print(f"{font_file.name}: {label}: " + " ".join(f"U+{c:04X}" for c in points))
    if missing or outside:
        sys.exit(1)
    print(f"{font_file.name}: all {len(wanted)} characters covered")


if __name__ == "__main__":
    main()
