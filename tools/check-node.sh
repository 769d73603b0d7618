#!/usr/bin/env bash
# Stops with a clear message when the Node.js on PATH is older than the front end needs
# (the "engines" entry of web/package.json) or missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pkg=$root/web/package.json
[ -f "$pkg" ] || exit 0
need=$(sed -n 's/.*"node": *">= *\([0-9][0-9.]*\)".*/\1/p' "$pkg" | head -n1)
[ -n "$need" ] || { echo "no Node.js version under \"engines\" in $pkg" >&2; exit 1; }
have=$(node --version 2>/dev/null || true)
have=${have#v}
if [ -z "$have" ] || ! printf '%s\n%s\n' "$need" "$have" | sort -V -C; then
  found=none
  [ -z "$have" ] || found="$have at $(command -v node)"
  echo "The front end needs Node.js $need or newer (with npm); found $found." >&2
  echo "Install a newer Node.js, put it first on PATH, and run make again." >&2
  exit 1
fi
