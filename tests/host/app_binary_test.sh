#!/bin/sh
# The built application with the real front end, under the virtual display:
# it opens one window "vantorelle" of 1280x800 whose class is the launcher
# entry's, and draws the landing page.
# Usage: app_binary_test.sh <application> <screenshot to write>
set -u
app=$1
shot=$2
if [ ! -x "$app" ]; then
  echo "no application binary at $app"
  exit 77
fi
root=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/home" "$root/data" "$root/cache" "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CACHE_HOME=$root/cache XDG_CONFIG_HOME=$root/config \
  XDG_RUNTIME_DIR=$root/runtime
"$app" 2>"$root/stderr" &
pid=$!

# The window appears (at most 60 s, by the clock: each look may be slow on a loaded machine):
# the largest top-level named vantorelle.
deadline=$(($(date +%s) + 60))
geom=
while :; do
  geom=$(xwininfo -root -children 2>/dev/null | grep '"vantorelle"' |
    sed -n 's/.* \([0-9][0-9]*\)x\([0-9][0-9]*\)+\(-*[0-9][0-9]*\)+\(-*[0-9][0-9]*\).*/\1 \2 \3 \4/p' |
    sort -n -r | head -n1)
  [ -n "$geom" ] && [ "${geom%% *}" -ge 400 ] && break
  if [ "$(date +%s)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "no window named vantorelle"
    cat "$root/stderr"
    exit 1
  fi
  sleep 0.1
done
set -- $geom
w=$1 h=$2 x=$3 y=$4

# The window's class names the launcher entry (its StartupWMClass), for class and instance.
entry_in=$(dirname "$0")/../../tools/bundle/com.vantorelle.app.desktop.in
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry_in")
win_id=$(xwininfo -root -children 2>/dev/null | grep '"vantorelle"' | grep " ${w}x${h}+" | awk '{print $1}' | head -n1)
class=$(xprop -id "$win_id" WM_CLASS 2>/dev/null)
if [ -z "$wm_class" ] || [ "$class" != "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ]; then
  echo "window class: $class; the launcher entry names '$wm_class'"
  exit 1
fi
# The client-side frame may add a thin border around the 1280x800 page.
if [ "$w" -lt 1280 ] || [ "$w" -gt 1300 ] || [ "$h" -lt 800 ] || [ "$h" -gt 820 ]; then
  echo "window is ${w}x${h}, not 1280x800"
  exit 1
fi

# The landing page is drawn: its gold emblem and button cover a visible share
# of the window (a blank or error page has none). At most 90 s.
deadline=$(($(date +%s) + 90))
while :; do
  import -window root "$shot" 2>/dev/null
  gold=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage \
    -fuzz 25% -fill black +opaque "#b8923f" -fill white -opaque "#b8923f" -format "%[fx:mean]" info: 2>/dev/null)
  if awk "BEGIN {exit !($gold > 0.005)}"; then break; fi
  if [ "$(date +%s)" -gt "$deadline" ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "the landing page was not drawn (gold share $gold); screenshot in $shot"
    cat "$root/stderr"
    exit 1
  fi
  sleep 0.5
done
echo "landing page drawn in a ${w}x${h} window; screenshot in $shot"
kill -0 "$pid" || { echo "the application ended on its own"; exit 1; }
