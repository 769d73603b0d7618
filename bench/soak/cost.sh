#!/usr/bin/env bash
# What a renewed navigation costs: ROUNDS rounds of three kinds, one after another in a rotating
# order, each 42 navigations over every route (the settle of each visit timed from the push or the
# document load it was asked by):
#   P  router push in the same web process           (--renew-over 0)
#   R  router push, renewed whenever a spare view is ready (--renew-over 0.01: every change of
#      route is due; the one that finds no spare starts one, so about every third renews)
#   L  a document load of the same page               (--nav-how load)
# Prints, per run, the load average before and after and the soak's per-route settle lines.
# Usage: bench/soak/cost.sh [build dir] [rounds] [soak_host options...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
ROUNDS=${2:-3}
shift $(($# < 2 ? $# : 2))
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
ninja -C "$BUILD" soak_host >/dev/null
kinds=(P R L)
for round in $(seq "$ROUNDS"); do
  for k in 0 1 2; do
    kind=${kinds[$(((round - 1 + k) % 3))]}
    case $kind in
    P) how=(--renew-over 0) ;;
    R) how=(--renew-over 0.01) ;;
    L) how=(--renew-over 0 --nav-how load) ;;
    esac
    echo "== round $round $kind $(date -u +%H:%M:%S) load before: $(cut -d' ' -f1 /proc/loadavg)"
    "$ROOT/tests/host/with-display.sh" "$BUILD/bench/soak/soak_host" --calls 0 --downloads 0 --nav-ms 300 \
      --navigations 42 --idle 0 --web-ratio 100 --routes /,/home,/surah/1,/settings,/surah/2,/ptimes,/surah/36 \
      "${how[@]}" "$@" 2>&1 | grep -e '^settle_ms' -e '^new_document_ms' -e '^documents' -e 'renew' || true
    echo "== load after: $(cut -d' ' -f1 /proc/loadavg)"
  done
done
