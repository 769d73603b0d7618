#!/usr/bin/env bash
# tools/check-node.sh against fake node binaries: which versions pass, and the message.
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
need=$(sed -n 's/.*"node": *">= *\([0-9][0-9.]*\)".*/\1/p' "$src/web/package.json")
IFS=. read -r major minor _ <<<"$need"
fails=0
check() {  # <node --version output or "none"> <expected exit: 0 or 1>
  rm -rf "$tmp/bin" && mkdir -p "$tmp/bin"
  for tool in sed head sort printf dirname cat; do ln -s "$(command -v $tool)" "$tmp/bin/$tool" 2>/dev/null; done
  if [ "$1" != none ]; then printf '#!/bin/sh\necho %s\n' "$1" >"$tmp/bin/node" && chmod +x "$tmp/bin/node"; fi
  out=$(PATH=$tmp/bin "$(command -v bash)" "$src/tools/check-node.sh" 2>&1)
  code=$?
  if [ "$code" -ne "$2" ]; then echo "FAIL: node $1: exit $code, expected $2: $out"; fails=$((fails + 1)); return; fi
  if [ "$2" -eq 1 ] && ! grep -q "needs Node.js $need or newer" <<<"$out"; then
    echo "FAIL: node $1: message does not say what is needed: $out"; fails=$((fails + 1)); return
  fi
  if [ "$1" = none ] && ! grep -q "found none" <<<"$out"; then echo "FAIL: no node: $out"; fails=$((fails + 1)); fi
  if [ "$2" -eq 1 ] && [ "$1" != none ] && ! grep -qxF "The front end needs Node.js $need or newer (with npm); found ${1#v} at $tmp/bin/node." <<<"$out"; then
    echo "FAIL: node $1: message does not name the one found: $out"; fails=$((fails + 1))
  fi
}
check "v$major.$minor.0" 0
check "v$major.$minor.7" 0
check "v$major.$((minor + 1)).0" 0
check "v$((major + 2)).0.0" 0
check "v$major.$((minor - 1)).9" 1
check "v$((major - 2)).19.0" 1
check "v18.19.1" 1
check none 1
[ "$fails" -eq 0 ] && echo "check-node: all cases pass"
exit $((fails > 0))
