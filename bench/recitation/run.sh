#!/usr/bin/env bash
# Chapter download against curl, whole process against whole process, and the cached-bytes answer.
# Usage: bench/recitation/run.sh [build dir] [rounds]
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-11}
ninja -C "$BUILD" recitation_download_bench recitation_bytes_bench vantorelle-invoke >/dev/null
for size in 100000000 500000000; do
  echo "-- download_chapter_audio through vantorelle-invoke vs curl -o, $((size / 1000000)) MB from loopback"
  "$BUILD/bench/recitation/recitation_download_bench" "$size" "$ROUNDS"
done
echo "-- get_chapter_audio_bytes, 10 MB cached file"
"$BUILD/bench/recitation/recitation_bytes_bench" 10000000 5
