#!/usr/bin/env bash
# Usage: web-export-stale.sh <web folder> <stamp of the last export>
# Exits 0 (and says why) when the export must be rebuilt: no export, no stamp, or anything
# under the folder newer than the stamp (the installed packages by their lock file; a
# removed file by its folder's time); exits 1 when the export is up to date.
set -u
web=$1
stamp=$2
[ -f "$web/out/index.html" ] || { echo "no export in $web/out"; exit 0; }
[ -f "$stamp" ] || { echo "no record of the last export"; exit 0; }
if [ "$web/node_modules/.package-lock.json" -nt "$stamp" ]; then echo "the npm packages changed"; exit 0; fi
newer=$(find "$web" \( -path "$web/node_modules" -o -path "$web/out" -o -path "$web/.next" -o -path "$web/test-results" \) \
  -prune -o -newer "$stamp" -print -quit)
if [ -n "$newer" ]; then echo "changed since the last export: $newer"; exit 0; fi
exit 1
