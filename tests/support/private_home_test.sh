#!/bin/sh
# A command started with an empty home and no XDG variables writes nothing to that home: the
# tray image, the web view's caches and storage, the session's services all land in private folders.
# Usage: private_home_test.sh <command> [args...]
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" "$@" >"$home.log" 2>&1
rc=$?
if [ "$rc" -ne 0 ]; then
  cat "$home.log"; rm -f "$home.log"
  echo "FAIL: the command failed ($rc)"
  exit 1
fi
rm -f "$home.log"
left=$(cd "$home" && find . -mindepth 1 | sort)
if [ -n "$left" ]; then
  echo "FAIL: the run wrote to its home:"
  echo "$left"
  exit 1
fi
echo "private home: nothing written to the home"
