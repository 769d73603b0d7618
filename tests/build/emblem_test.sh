#!/usr/bin/env bash
# icons/draw_emblem.py, run in a tree of its own, draws exactly the checked-in icons and the
# emblem's pixel source in src/manifest/.
set -u
root=$1
python=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/icons" "$tmp/src/manifest"
cp "$root/icons/draw_emblem.py" "$tmp/icons/"
(cd "$tmp" && "$python" icons/draw_emblem.py) || { echo "FAIL: draw_emblem.py exited $?"; exit 1; }
fails=0
for f in icons/32x32.png icons/128x128.png icons/128x128@2x.png icons/icon.ico icons/icon.icns \
  src/manifest/tray_icon_pixels.cpp; do
  cmp -s "$tmp/$f" "$root/$f" || { echo "FAIL: $f differs from what draw_emblem.py draws"; fails=$((fails + 1)); }
done
extra=$(cd "$tmp" && find . -type f ! -name draw_emblem.py | sort | grep -v -x -e ./icons/32x32.png -e ./icons/128x128.png \
  -e ./icons/128x128@2x.png -e ./icons/icon.ico -e ./icons/icon.icns -e ./src/manifest/tray_icon_pixels.cpp)
[ -z "$extra" ] || { echo "FAIL: draw_emblem.py also wrote: $extra"; fails=$((fails + 1)); }
[ "$fails" -eq 0 ] && echo "emblem: the icons and the pixel source are what draw_emblem.py draws"
exit $((fails > 0))
