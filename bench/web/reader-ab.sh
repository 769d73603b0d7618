#!/usr/bin/env bash
# Two builds of bench_web_nav (each with its own embedded export) run alternately, one round at a
# time, so that both meet the same load: the chapter 2 figures of every round, then the medians.
# Rows: label, then the same figures, and the load average after the round.
# Usage: bench/web/reader-ab.sh <bench_web_nav A> <bench_web_nav B> [pairs]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
A=$1 B=$2 PAIRS=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
one() {  # binary label
  local home=$work/home
  rm -rf "$home" && mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    XDG_RUNTIME_DIR=$home/runtime timeout 900 "$ROOT/tests/host/with-display.sh" "$1" 1 >"$work/out" 2>"$work/err" ||
    { echo "$2 failed: $(grep -m1 'failed\|never' "$work/err")" | tee -a "$work/failed" >&2; return 0; }
  local f line=$2
  for f in content laid_out longest_task frames longest_frame_gap; do
    line="$line $(grep "^reader_2_$f " "$work/out" | cut -d' ' -f2)"
  done
  for f in mem_home_kb mem_reader_2_kb reader_2_first_verse floor_2_laid_out tajweed_2_laid_out tajweed_2_longest_task \
    scroll_2_fps scroll_2_direct_fps floor_2_scroll_fps scroll_2_direct_longest_task floor_2_scroll_longest_task \
    floor_2_replay_fps scroll_2_longest_task floor_2_replay_longest_task; do line="$line $(grep "^$f " "$work/out" | cut -d' ' -f2)"; done
  echo "$line (load $(cut -d' ' -f1 /proc/loadavg))" | tee -a "$work/all"
}
for i in $(seq "$PAIRS"); do
  if ((i % 2)); then one "$A" A; one "$B" B; else one "$B" B; one "$A" A; fi
done
med() {  # label column
  grep "^$1 " "$work/all" | cut -d' ' -f"$2" | sort -n |
    awk '{a[NR]=$1} END {m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f (%.1f-%.1f, n=%d)", m, a[1], a[NR], NR}'
}
echo "-- chapter 2 from the command cache: last verse in the document | laid out (both w/o spinner) | longest task (ms) | frames | longest frame gap (ms) | web process RSS on /home, with chapter 2 (KiB)"
echo "   | first verse laid out (w/o spinner) | static floor, last verse laid out | tajweed switch: last verse laid out | its longest task (ms) | wheel scroll (frames/s)"
echo "   | scrollBy per frame (frames/s): reader | static floor | longest task while scrolling so (ms): reader | static floor"
echo "   | static floor on the wheel scroll's path (frames/s) | longest task: wheel scroll | the floor on its path (ms)"
for l in A B; do
  echo "$l: $(med $l 2) | $(med $l 3) | $(med $l 4) | $(med $l 5) | $(med $l 6) | $(med $l 7) | $(med $l 8)"
  echo "   | $(med $l 9) | $(med $l 10) | $(med $l 11) | $(med $l 12) | $(med $l 13)"
  echo "   | $(med $l 14) | $(med $l 15) | $(med $l 16) | $(med $l 17)"
  echo "   | $(med $l 18) | $(med $l 19) | $(med $l 20)"
done
[ -f "$work/failed" ] && { echo "rounds that failed:"; cat "$work/failed"; }
exit 0
