#!/usr/bin/env bash
# Runs fuzz targets for a while on the committed seeds.
#   fuzz/run.sh <fuzz build dir> <seconds> <work dir> <target>...
# Each target runs in parallel; new inputs go to <work dir>/corpus/<target>
# (never into the committed corpus), crashes to <work dir>/artifacts/. Prints
# one line per target with its executions; fails if any target failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 seconds=$2 work=$3
shift 3
declare -A dict=([fuzz_records]=json [fuzz_settings]=settings [fuzz_app_lookup]=http
                 [fuzz_asset_head]=http [fuzz_asset_scope]=http [fuzz_asset_rules]=http)
mkdir -p "$work/artifacts"
pids=() names=()
for t in "$@"; do
  bin=$build/fuzz/$t
  if [ ! -x "$bin" ]; then
    echo "$t: no binary at $bin (build it with make fuzz-build)" >&2
    exit 1
  fi
  # FUZZ_FRESH=1: start from the committed seeds alone.
  [ "${FUZZ_FRESH:-0}" = 1 ] && rm -rf "$work/corpus/$t"
  mkdir -p "$work/corpus/$t"
  args=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1
        -artifact_prefix="$work/artifacts/$t-")
  [ -n "${dict[$t]:-}" ] && args+=(-dict="$here/dict/${dict[$t]}.dict")
  ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1} \
    "$bin" "${args[@]}" "$work/corpus/$t" "$here/corpus/$t" >"$work/$t.log" 2>&1 &
  pids+=($!) names+=("$t")
done
status=0
for i in "${!pids[@]}"; do
  t=${names[$i]}
  wait "${pids[$i]}"
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
  if [ $rc -ne 0 ]; then
    status=1
    echo "$t: FAILED (exit $rc); log $work/$t.log"
    grep -E 'property broken|ERROR:|runtime error|Test unit written' "$work/$t.log" | head -5
  else
    echo "$t: ok, ${execs:-?} executions in ${seconds} s"
  fi
done
exit $status
