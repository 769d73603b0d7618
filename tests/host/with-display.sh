#!/bin/sh
# Runs a command under a virtual display of its own and a fresh D-Bus session, with XDG
# directories of its own: the session's services (the accessibility bus, dconf) write there,
# not to the runner's home.
set -u
dir=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
# -displayfd picks a free display number and reports it once the server is up.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$dir/display" ]; do
  i=$((i + 1))
  if [ "$i" -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "virtual display did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
for d in config data cache state runtime; do mkdir -p "$dir/xdg/$d"; done
chmod 700 "$dir/xdg/runtime"
export XDG_CONFIG_HOME="$dir/xdg/config" XDG_DATA_HOME="$dir/xdg/data" XDG_CACHE_HOME="$dir/xdg/cache" \
  XDG_STATE_HOME="$dir/xdg/state" XDG_RUNTIME_DIR="$dir/xdg/runtime"
DISPLAY=":$(head -n1 "$dir/display")"
export DISPLAY
unset WAYLAND_DISPLAY
rc=0
dbus-run-session -- "$@" || rc=$?
exit "$rc"
