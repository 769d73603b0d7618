#!/usr/bin/env bash
# Builds the two programs and measures them side by side under one virtual
# display, each run with a fresh profile (HOME and XDG folders): cold start to
# the settled landing page (and to the main document's load-finished),
# command round trips, the process tree's peak memory. Rounds alternate which
# program goes first. Usage: bench/host/run.sh [build dir] [rounds]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
ROUNDS=${2:-7}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" bench_host_bare bench_host_app >/dev/null

export BENCH_BIN=$BUILD/bench/host ROUNDS
exec "$ROOT/tests/host/with-display.sh" bash -c '
set -euo pipefail
work=$(mktemp -d)
trap "rm -rf $work" EXIT
run() {  # variant tag: a fresh profile every run
  local v=$1 home=$work/$1-$2
  mkdir -p "$home/data" "$home/cache" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    XDG_RUNTIME_DIR=$home/runtime timeout 120 "$BENCH_BIN/bench_host_$v" "$(date +%s%N)" 2000 \
    >>"$work/$v.out" 2>>"$work/$v.err" || { echo "$v failed:"; tail -5 "$work/$v.err"; exit 1; }
}
# One unmeasured start of each warms the disk cache.
run bare warm; run app warm; : >"$work/bare.out"; : >"$work/app.out"
for i in $(seq "$ROUNDS"); do
  if [ $((i % 2)) -eq 1 ]; then run bare "$i"; run app "$i"; else run app "$i"; run bare "$i"; fi
done
fig_all() { grep "^$2 " "$work/$1.out" | cut -d" " -f2; }
echo "every run (round: bare app app/bare), rounds alternate which starts first"
for f in settled_ms load_ms rt_median_us rt_p99_us rss_kb; do
  paste -d" " <(fig_all bare $f) <(fig_all app $f) |
    awk -v f=$f "{printf \"%s round %d: %s %s %.2f\\n\", f, NR, \$1, \$2, \$2 / \$1}"
done
# Median, quartiles and range of a column of numbers.
spread() { sort -n | awk "{a[NR]=\$1} function q(p,  i, f) {i = 1 + p * (NR - 1); f = int(i); return a[f] + (i - f) * (a[f + 1] - a[f])}
  END {printf \"%.2f [%.2f..%.2f] %.2f-%.2f\", q(0.5), q(0.25), q(0.75), a[1], a[NR]}"; }
ratios() { paste -d" " <(fig_all bare "$1") <(fig_all app "$1") | awk "{printf \"%.4f\\n\", \$2 / \$1}"; }
printf "%-30s %-34s %-34s %-28s %8s\n" "$ROUNDS rounds: median [IQR] range" bare app "ratio app/bare per round" goal
row() {
  printf "%-30s %-34s %-34s %-28s %8s\n" "$2" "$(fig_all bare "$1" | spread)" "$(fig_all app "$1" | spread)" \
    "$(ratios "$1" | spread)" "$3"
}
row settled_ms "cold start to settled (ms)" "<= 1.20"
row load_ms "cold start to load (ms)" ""
row rt_median_us "round trip median (us)" "<= 1.30"
row rt_p99_us "round trip p99 (us)" "<= 1.30"
row rss_kb "tree peak RSS (KiB)" "<= 1.10"
'
