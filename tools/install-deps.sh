#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev libssl-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-dbusmock python3-fonttools python3-brotli
  chromium nodejs npm xdg-utils x11-utils imagemagick
  desktop-file-utils dpkg-dev file lintian
  clang-19 libclang-rt-19-dev clang-format
)
# One query for all of them (a call per package costs seconds on a busy machine).
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PKGS[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}' || true)
declare -A have=()
while read -r p; do [ -n "$p" ] && have[$p]=1; done <<<"$installed"
missing=()
for p in "${PKGS[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done
# npm ships with the machine's own Node.js on some images; do not replace it.
if command -v npm >/dev/null 2>&1; then
  filtered=(); for p in "${missing[@]}"; do [[ $p == npm || $p == nodejs ]] || filtered+=("$p"); done; missing=("${filtered[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The distribution's Node.js may be older than the front end needs.
bash "$(dirname "${BASH_SOURCE[0]}")/check-node.sh"
