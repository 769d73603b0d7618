#!/usr/bin/env bash
# The pages' ordinary use in the real host, RUNS runs of NAVIGATIONS navigations each, every run
# under a fresh virtual display and a fresh host (the web process grows by about 10 MiB a
# navigation here, so runs are kept short); counts the web process's crashes (crash_loop.cpp says
# what a round does). Prints every run's output, crashes with the kernel's lines, and at the end
#   total: N navigations in R runs, C crashes
# Usage: bench/soak/crash-loop.sh [build dir] [navigations] [runs] [crash_loop options...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
NAVIGATIONS=${2:-100}
RUNS=${3:-1}
shift $(($# < 3 ? $# : 3))
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
ninja -C "$BUILD" crash_loop >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
total=0 crashes=0
for run in $(seq "$RUNS"); do
  echo "== run $run of $RUNS, $(date -u +%H:%M:%S), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  "$ROOT/tests/host/with-display.sh" "$BUILD/bench/soak/crash_loop" --navigations "$NAVIGATIONS" "$@" 2>&1 |
    grep --line-buffered -v -e '^SpiRegistry' -e '^dbus-daemon' -e 'WebVTT encoder' -e 'fakevideosink' |
    tee "$out" || true
  line=$(grep '^crash_loop: ' "$out" | tail -n1 || true)
  n=$(sed -n 's/^crash_loop: \([0-9]*\) navigations.*/\1/p' <<<"$line")
  c=$(sed -n 's/.*, \([0-9]*\) crashes.*/\1/p' <<<"$line")
  total=$((total + ${n:-0})) crashes=$((crashes + ${c:-0}))
done
echo "total: $total navigations in $RUNS runs, $crashes crashes"
