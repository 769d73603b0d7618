#!/usr/bin/env bash
# Client navigation times of the front end in WebKitGTK under a virtual display, served from the
# embedded asset table through the application scheme (medians over ROUNDS), and the sizes of
# the export and of the table. Needs web/out (cd web && npm ci && npm run build).
# Usage: bench/web/run.sh [build dir] [rounds]   (READER_ONLY=1: navigation and chapter 2 figures only)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
ROUNDS=${2:-9}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
OUT=$ROOT/web/out
[ -f "$OUT/index.html" ] || { echo "no export at $OUT: build the front end first" >&2; exit 1; }
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" bench_web_nav bench_web_pages >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nav() {  # rounds: runs the program with a home of its own
  local home=$work/home
  rm -rf "$home" && mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    XDG_RUNTIME_DIR=$home/runtime timeout 5400 "$ROOT/tests/host/with-display.sh" \
    "$BUILD/bench/web/bench_web_nav" "$1" >"$work/nav.out" 2>"$work/nav.err"
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
nav "$ROUNDS" || { echo "bench_web_nav failed:" >&2; tail -5 "$work/nav.err" >&2; exit 1; }

stats() {  # name -> "median (min-max)", or "-" without figures
  grep "^$1 " "$work/nav.out" | cut -d' ' -f2 | sort -n |
    awk '{a[NR]=$1} END {if (!NR) {print "-"; exit}
         m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f (%.1f-%.1f)\n", m, a[1], a[NR]}'
}
echo "-- client navigation in WebKitGTK, ms from the click/push, median (min-max) of $ROUNDS"
printf "%-46s %-22s %-22s\n" "" "/ -> /home (push)" "/home -> /surah/2 (push)"
row() { printf "%-46s %-22s %-22s\n" "$2" "$(stats "home_$1")" "$(stats "surah_2_$1")"; }
row payload "route payload received (0: prefetched)"
row prefetched "payload prefetched (1) or fetched (0)"
row commit "route committed (address pushed)"
row spinner_on "spinner in the document"
row spinner "spinner standing (measured)"
row after_spinner "spinner gone -> content in the document"
row chunks "last script chunk loaded, w/o spinner"
row content_total "content in the document"
row content "content in the document w/o spinner (< 50)"

echo "-- chapter 2 (286 verses, 6,006 word spans) from the command cache, /home -> /surah/2 (push), median (min-max) of $ROUNDS"
printf "%-46s %s\n" "last verse with clickable words, w/o spinner" "$(stats reader_2_content) ms"
printf "%-46s %s\n" "last verse with clickable words, total" "$(stats reader_2_content_total) ms"
printf "%-46s %s\n" "last verse laid out (a frame later), w/o spinner" "$(stats reader_2_laid_out) ms"
printf "%-46s %s\n" "longest page-thread task after the spinner" "$(stats reader_2_longest_task) ms"
printf "%-46s %s\n" "frames drawn during the navigation" "$(stats reader_2_frames)"
printf "%-46s %s\n" "longest page-thread task, reader loading view" "$(stats surah_2_longest_task) ms"
printf "%-46s %s\n" "first verse laid out, after the spinner" "$(stats reader_2_first_verse) ms"
printf "%-46s %s\n" "static floor: request -> first verse laid out" "$(stats floor_2_first_verse) ms"
printf "%-46s %s\n" "static floor: request -> last verse laid out" "$(stats floor_2_laid_out) ms"
printf "%-46s %s\n" "tajweed switch -> first verse laid out" "$(stats tajweed_2_first_verse) ms"
printf "%-46s %s\n" "tajweed switch -> last verse laid out" "$(stats tajweed_2_laid_out) ms"
printf "%-46s %s\n" "longest page-thread task, tajweed switch" "$(stats tajweed_2_longest_task) ms"
printf "%-46s %s\n" "wheel scroll first -> last verse, frames/s" "$(stats scroll_2_fps)"
printf "%-46s %s\n" "wheel scroll, longest frame gap" "$(stats scroll_2_longest_frame_gap) ms"
printf "%-46s %s\n" "wheel scroll, duration" "$(stats scroll_2_ms) ms"
printf "%-46s %s\n" "scrollBy per frame first -> last verse, fps" "$(stats scroll_2_direct_fps)"
printf "%-46s %s\n" "the same, longest frame gap" "$(stats scroll_2_direct_longest_frame_gap) ms"
printf "%-46s %s\n" "static floor: scrollBy per frame, frames/s" "$(stats floor_2_scroll_fps)"
printf "%-46s %s\n" "static floor: the same, longest frame gap" "$(stats floor_2_scroll_longest_frame_gap) ms"
printf "%-46s %s\n" "static floor: the wheel scroll's path, frames/s" "$(stats floor_2_replay_fps)"
printf "%-46s %s\n" "static floor: the same, longest frame gap" "$(stats floor_2_replay_longest_frame_gap) ms"
printf "%-46s %s\n" "static floor: the same, longest task" "$(stats floor_2_replay_longest_task) ms"
printf "%-46s %s\n" "wheel scroll, longest page-thread task" "$(stats scroll_2_longest_task) ms"
printf "%-46s %s\n" "longest page-thread task, scrollBy: reader" "$(stats scroll_2_direct_longest_task) ms"
printf "%-46s %s\n" "longest page-thread task, scrollBy: floor" "$(stats floor_2_scroll_longest_task) ms"
printf "%-46s %s\n" "web process resident memory on /home" "$(stats mem_home_kb) KiB"
printf "%-46s %s\n" "web process resident memory, chapter 2 shown" "$(stats mem_reader_2_kb) KiB"
echo "every round (reader: last verse laid out w/o spinner, first verse, longest task while building; floor: last, first verse;"
echo "  tajweed switch: last, first verse, longest task; wheel scroll: fps, longest frame gap, longest task; the floor on the wheel"
echo "  scroll's path: fps, longest task; scrollBy per frame: reader fps, floor fps, reader longest task, floor longest task),"
echo "  load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
vals() { grep "^$1 " "$work/nav.out" | cut -d' ' -f2 | tr '\n' ' '; }
for k in reader_2_laid_out reader_2_first_verse reader_2_longest_task floor_2_laid_out floor_2_first_verse \
  tajweed_2_laid_out tajweed_2_first_verse tajweed_2_longest_task scroll_2_fps scroll_2_longest_frame_gap \
  scroll_2_longest_task floor_2_replay_fps floor_2_replay_longest_task scroll_2_direct_fps floor_2_scroll_fps scroll_2_direct_longest_task floor_2_scroll_longest_task; do
  printf "  %-28s %s\n" "$k" "$(vals $k)"
done
med() { grep "^$1 " "$work/nav.out" | cut -d' ' -f2 | sort -n |
  awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
m=$(med reader_2_laid_out) f=$(med floor_2_laid_out) nr=$(grep -c '^floor_2_laid_out ' "$work/nav.out")
echo "chapter 2 against its static floor: $(awk -v m="$m" -v f="$f" 'BEGIN {printf "%.2f", m / f}') x (reader $(printf %.0f "$m") ms, floor $(printf %.0f "$f") ms, median of $nr interleaved rounds)"
[ -n "${READER_ONLY:-}" ] && exit 0  # READER_ONLY=1: only the figures above

# The chapter grid and its download dialog, in the same window (pages mode).
home=$work/home
rm -rf "$home" && mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
  XDG_RUNTIME_DIR=$home/runtime timeout 900 "$ROOT/tests/host/with-display.sh" \
  "$BUILD/bench/web/bench_web_nav" "$ROUNDS" pages >"$work/pages.out" 2>"$work/pages.err" ||
  { echo "bench_web_nav pages failed:" >&2; tail -5 "$work/pages.err" >&2; exit 1; }
pstats() { grep "^$1 " "$work/pages.out" | cut -d' ' -f2 | sort -n |
  awk '{a[NR]=$1} END {if (!NR) {print "-"; exit}
       m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f (%.1f-%.1f, n=%d)\n", m, a[1], a[NR], NR}'; }
echo "-- chapter grid in WebKitGTK, ms, median (min-max, n) over $ROUNDS document loads"
printf "%-62s %s\n" "palette \"Read\" -> 114 cards (route spinner included)" "$(pstats pages_read_to_cards)"
printf "%-62s %s\n" "spinner gone (get_chapters from the cache) -> 114 cards (< 100)" "$(pstats pages_mount_to_cards)"
printf "%-62s %s\n" "1000 progress events of the download, one task each" "$(pstats pages_events_applied)"
printf "%-62s %s\n" "1000 events of another chapter (dropped), one task each" "$(pstats pages_events_dropped)"
echo "raw runs:"; cat "$work/pages.out"

echo "-- sizes (bytes)"
printf "export web/out: %s files, %s bytes\n" "$(find "$OUT" -type f | wc -l)" "$(find "$OUT" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')"
fig() { grep "^$1 " "$work/nav.out" | head -n1 | cut -d' ' -f2; }
printf "embedded table: %s entries, %s distinct streams, %s bytes raw, %s bytes packed (Brotli)\n" \
  "$(fig table_entries)" "$(fig table_streams)" "$(fig table_streams_raw_bytes)" "$(fig table_streams_packed_bytes)"
blob=$(find "$BUILD" -path '*/vt_assets.pack/assets.bin' | head -n1)
lib=$(find "$BUILD" -name libvt_assets.a | head -n1)
[ -n "$blob" ] && printf "packed blob %s: %s bytes\n" "${blob#"$BUILD"/}" "$(stat -c %s "$blob")"
[ -n "$lib" ] && printf "library %s: %s bytes\n" "${lib#"$BUILD"/}" "$(stat -c %s "$lib")"

# The prayer-times page's clock tick and the settings page's entry, in the same kind of window.
PAGES_ROUNDS=${PAGES_ROUNDS:-$ROUNDS}
home=$work/home
rm -rf "$home" && mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
  XDG_RUNTIME_DIR=$home/runtime timeout 5400 "$ROOT/tests/host/with-display.sh" \
  "$BUILD/bench/web/bench_web_pages" "$PAGES_ROUNDS" >"$work/nav.out" 2>"$work/pages.err" ||
  { echo "bench_web_pages failed:" >&2; tail -5 "$work/pages.err" >&2; exit 1; }
all() { grep "^$1 " "$work/nav.out" | cut -d' ' -f2 | tr '\n' ' '; }
echo "-- pages in WebKitGTK, ms, median (min-max) over $PAGES_ROUNDS rounds (5 ticks a round), then every run"
row2() { printf "%-64s %s\n" "$2" "$(stats "$1")"; }
row2 tick_script "prayer page: script time of one clock tick (goal < 2)"
row2 tick_latency "prayer page: tick's timer callback -> countdown committed"
row2 settings_after "settings page: last entry answer -> controls show stored values"
row2 settings_script "settings page: script time, first answer -> controls shown"
row2 settings_enter "settings page: push to /settings -> controls shown (spinner in)"
for k in tick_script tick_latency settings_after settings_script settings_enter; do echo "$k runs: $(all $k)"; done
exit 0
