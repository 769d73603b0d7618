#!/usr/bin/env bash
# make package's Debian package, read back with dpkg-deb: control fields with the library
# dependencies computed from the binary, exactly the bundle's files under /usr with the
# package's copyright, changelog and manual page, a program built with Debian's hardening,
# and no error or warning from lintian, nor its notes of missing hardening.
# Usage: package_test.sh <build dir> <lintian>
set -u
build=$1
lintian=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
id=com.vantorelle.app

user_manifest=$build/install_manifest.txt
before=$(cat "$user_manifest" 2>/dev/null || echo none)
(cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/log" 2>&1) || { cat "$tmp/log"; fail "cpack failed"; exit 1; }
# What make uninstall reads is not touched by packaging.
[ "$(cat "$user_manifest" 2>/dev/null || echo none)" = "$before" ] || fail "packaging rewrote $user_manifest"
arch=$(dpkg --print-architecture)
deb=$tmp/pkg/vantorelle_0.1.0_$arch.deb
[ -f "$deb" ] || { ls "$tmp/pkg"; fail "no $deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantorelle ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 0.1.0 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
grep -Eqx '[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>' <<<"$(field Maintainer)" || fail "Maintainer is '$(field Maintainer)'"
# A summary line, then an extended description.
description=$(field Description)
[ -n "$(head -n1 <<<"$description")" ] || fail "no Description"
[ "$(sed -n '2,$p' <<<"$description" | tr -d ' .\n' | wc -c)" -gt 40 ] || fail "no extended description: $description"
depends=$(field Depends)
# From the binary's libraries (dpkg-shlibdeps), plus what it loads at run time.
for lib in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libayatana-appindicator3-1 libnotify4 libgstreamer1.0-0 \
  libbrotli1 gstreamer1.0-plugins-good xdg-utils; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# GNOME Shell's tray host, as Debian's tray programs name it.
grep -Eq "(^|, )gnome-shell-extension-appindicator( |,|$)" <<<"$(field Suggests)" ||
  fail "Suggests is '$(field Suggests)'"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
expected="./usr/bin/vantorelle
./usr/share/applications/$id.desktop
./usr/share/doc/vantorelle/changelog.gz
./usr/share/doc/vantorelle/copyright
./usr/share/icons/hicolor/128x128/apps/$id.png
./usr/share/icons/hicolor/256x256/apps/$id.png
./usr/share/icons/hicolor/32x32/apps/$id.png
./usr/share/man/man1/vantorelle.1.gz"
[ "$files" = "$expected" ] || fail "package files:
$files"

dpkg-deb -x "$deb" "$tmp/x"
entry=$tmp/x/usr/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused the packaged entry"
grep -qx "Exec=/usr/bin/vantorelle" "$entry" || fail "packaged entry: $(grep Exec= "$entry")"
[ -x "$tmp/x/usr/bin/vantorelle" ] || fail "the packaged program is not executable"
# The changelog names this version; it and the manual page are compressed without a name or time stamp.
changelog=$tmp/x/usr/share/doc/vantorelle/changelog.gz
zcat "$changelog" | head -n1 | grep -q "^vantorelle (0\.1\.0) " || fail "changelog: $(zcat "$changelog" | head -n1)"
manpage=$tmp/x/usr/share/man/man1/vantorelle.1.gz
for doc in "$changelog" "$manpage"; do
  file -b "$doc" | grep -q "max compression" || fail "$doc: $(file -b "$doc")"
done
zcat "$manpage" | grep -q '^\.SH NAME' || fail "the manual page has no NAME section"
warnings=$(man --warnings -l "$manpage" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page: $warnings"

# Hardening, read from the packaged (stripped) program: bound at start behind read-only
# relocations, fortified functions and the stack protector in use.
program=$tmp/x/usr/bin/vantorelle
readelf -lW "$program" | grep -q GNU_RELRO || fail "no read-only relocations (relro)"
readelf -dW "$program" | grep -Eq '\((FLAGS|FLAGS_1)\).*\bNOW\b' || fail "not bound at start (bindnow)"
symbols=$(readelf --dyn-syms -W "$program")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
grep -Eq '__[a-z0-9_]+_chk(@|$| )' <<<"$symbols" || fail "no fortified functions"

"$lintian" --fail-on error,warning -I --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || {
  cat "$tmp/lintian"
  fail "lintian reports errors or warnings"
}
# Hardening tags fail here whatever their level.
if found=$(grep -E '^[EW]:|hardening-' "$tmp/lintian"); then fail "lintian: $found"; fi
[ "$fails" -eq 0 ] && echo "package: all checks pass ($(du -h "$deb" | cut -f1))"
exit $((fails > 0))
