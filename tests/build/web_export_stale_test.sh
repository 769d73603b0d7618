#!/usr/bin/env bash
# tools/web-export-stale.sh on a small web folder: which changes call for a new export.
set -u
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
web=$tmp/web stamp=$tmp/export.stamp
fails=0
reset() {
  rm -rf "$web" && mkdir -p "$web/app/(site)" "$web/out" "$web/node_modules" "$web/.next" "$web/test-results"
  echo a >"$web/app/(site)/page.tsx"
  echo b >"$web/package.json"
  echo c >"$web/out/index.html"
  echo d >"$web/node_modules/.package-lock.json"
  touch -d '-1 hour' "$web" "$web"/* "$web"/app/* "$web/app/(site)/page.tsx" "$web/out/index.html" \
    "$web/node_modules/.package-lock.json" "$web"/.next "$web"/test-results
  touch -d '-30 min' "$stamp"
}
case_() {  # <what> <change> <0: rebuild | 1: up to date>
  reset
  eval "$2"
  bash "$script" "$web" "$stamp" >/dev/null
  local code=$?
  [ "$code" -eq "$3" ] || { echo "FAIL: $1: exit $code, expected $3"; fails=$((fails + 1)); }
}
case_ "nothing changed" ":" 1
case_ "a page in a route group changed" "echo x >>\"$web/app/(site)/page.tsx\"" 0
case_ "a file added" "echo n >\"$web/app/new.ts\"" 0
case_ "a file removed" "rm \"$web/package.json\"" 0
case_ "the lock file's packages installed again" "touch \"$web/node_modules/.package-lock.json\"" 0
case_ "another file in node_modules" "mkdir -p \"$web/node_modules/x\"; touch \"$web/node_modules/x/y.js\"" 1
case_ "the export itself rewritten" "touch \"$web/out/index.html\"" 1
case_ "the build cache" "touch \"$web/.next/cache\"" 1
case_ "test results" "touch \"$web/test-results/r.json\"" 1
case_ "no export" "rm \"$web/out/index.html\"" 0
case_ "no stamp" "rm \"$stamp\"" 0
[ "$fails" -eq 0 ] && echo "web export staleness: all cases pass"
exit $((fails > 0))
