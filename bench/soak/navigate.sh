#!/usr/bin/env bash
# The web process over many navigations in the real host: NAVIGATIONS client navigations over
# every route (chapters 1, 2 and 36 among them), one page after another, then IDLE seconds with
# the window hidden to the tray; no command mix, no download; the web process renewed at a
# change of route as the application does it (--renew-over 0: never). Prints every sample and the line
#   web process: warm-up W MiB, after N navigations L MiB, ratio R, after idle I MiB
# (W the median of the third round of the routes, L the median of the last quarter, I the median
# of the idle part's last ten seconds) and, renewed, the line "web process renewal: ..." with the
# figures the soak judges against the host's bound in place of R (renewed_memory.hpp).
# Usage: bench/soak/navigate.sh [build dir] [navigations] [soak_host options...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
NAVIGATIONS=${2:-300}
shift $(($# < 2 ? $# : 2))
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
ninja -C "$BUILD" soak_host >/dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
"$ROOT/tests/host/with-display.sh" "$BUILD/bench/soak/soak_host" --calls 0 --downloads 0 --nav-ms 300 \
  --navigations "$NAVIGATIONS" --idle 60 --routes /,/home,/surah/1,/settings,/surah/2,/ptimes,/surah/36 \
  --renew-over product "$@" 2>&1 |
  grep --line-buffered -v -e '^SpiRegistry' -e '^dbus-daemon' || status=$?
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
