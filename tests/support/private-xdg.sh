#!/bin/sh
# Runs a command with XDG directories of its own, removed afterwards, so that nothing it
# starts writes to the runner's home (the test programs do the same in test_main.cpp).
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM
for d in config data cache state; do mkdir "$dir/$d"; done
export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state"
rc=0
"$@" || rc=$?
exit "$rc"
