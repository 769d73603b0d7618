#!/usr/bin/env bash
# The long soak of the real host: ROUNDS runs of CALLS calls each, one after
# another, under one virtual display each; prints every run's figures.
# Usage: bench/soak/run.sh [build dir] [calls] [rounds] [soak_host options...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
CALLS=${2:-200000}
ROUNDS=${3:-3}
shift $(($# < 3 ? $# : 3))
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
ninja -C "$BUILD" soak_host >/dev/null
for i in $(seq "$ROUNDS"); do
  echo "== run $i of $ROUNDS: $CALLS calls"
  "$ROOT/tests/host/with-display.sh" "$BUILD/bench/soak/soak_host" --calls "$CALLS" --downloads 20 "$@" 2>&1 |
    grep -v -e '^SpiRegistry' -e '^dbus-daemon'
done
