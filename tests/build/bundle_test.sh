#!/usr/bin/env bash
# The installed bundle in a temporary DESTDIR, installed as make install does (stripped):
# exactly the program, the launcher entry and the three icons, an entry that
# desktop-file-validate accepts and that starts the installed program, and an uninstall that
# removes exactly those files and the icon folders left empty.
# Usage: bundle_test.sh <build dir>
set -u
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
id=com.vantorelle.app
prefix=/opt/vantorelle-test

# The component's own manifest, so a user's install_manifest.txt is left alone.
DESTDIR=$tmp/root cmake --install "$build" --prefix "$prefix" --component vantorelle --strip >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; fail "install failed"; exit 1; }
manifest=$build/install_manifest_vantorelle.txt
expected="$prefix/bin/vantorelle
$prefix/share/applications/$id.desktop
$prefix/share/icons/hicolor/128x128/apps/$id.png
$prefix/share/icons/hicolor/256x256/apps/$id.png
$prefix/share/icons/hicolor/32x32/apps/$id.png"
got=$(cd "$tmp/root" && find . ! -type d | sed 's|^\.||' | sort)
[ "$got" = "$expected" ] || fail "installed tree:
$got
expected:
$expected"
[ -x "$tmp/root$prefix/bin/vantorelle" ] || fail "the program is not executable"
# The built program keeps its debug information; the installed one is stripped of it.
file -b "$build/vantorelle" | grep -q "not stripped" || fail "the built program: $(file -b "$build/vantorelle")"
installed_kind=$(file -b "$tmp/root$prefix/bin/vantorelle")
case "$installed_kind" in
  *ELF*", stripped"*) ;;
  *) fail "the installed program is not stripped: $installed_kind" ;;
esac

for size in 32 128 256; do
  dim=$(identify -format '%wx%h' "$tmp/root$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" 2>/dev/null)
  [ "$dim" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dim"
done

entry=$tmp/root$prefix/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused the launcher entry"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "$prefix/bin/vantorelle" ] || fail "Exec is '$(key Exec)'"
[ "$(key Name)" = vantorelle ] || fail "Name is '$(key Name)'"
[ "$(key Icon)" = "$id" ] || fail "Icon is '$(key Icon)'"
[ "$(key StartupWMClass)" = "$id" ] || fail "StartupWMClass is '$(key StartupWMClass)'"
[ "$(key Terminal)" = false ] || fail "Terminal is '$(key Terminal)'"
[ -n "$(key Categories)" ] || fail "no Categories"

# A prefix the entry could not name unquoted is refused, not written broken.
if DESTDIR=$tmp/bad cmake --install "$build" --prefix "$tmp/my apps" --component vantorelle >"$tmp/log2" 2>&1; then
  fail "an install under a prefix with a blank passed"
fi
grep -q "cannot start" "$tmp/log2" || fail "no reason given for the refused prefix: $(cat "$tmp/log2")"

# The manifest that the uninstall reads lists the files as installed, and only them.
DESTDIR=$tmp/root cmake --install "$build" --prefix "$prefix" --component vantorelle >"$tmp/log" 2>&1 ||
  fail "second install failed"
listed=$(sort "$manifest")
[ "$listed" = "$expected" ] || fail "install manifest lists:
$listed"
touch "$tmp/root$prefix/share/applications/other.desktop" "$tmp/root$prefix/share/icons/hicolor/32x32/apps/other.png"
DESTDIR=$tmp/root cmake -DMANIFEST="$manifest" -P "$(dirname "$0")/../../tools/bundle/uninstall.cmake" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; fail "uninstall failed"; }
left=$(cd "$tmp/root" && find . ! -type d | sed 's|^\.||' | sort)
[ "$left" = "$prefix/share/applications/other.desktop
$prefix/share/icons/hicolor/32x32/apps/other.png" ] || fail "after uninstall:
$left"
# The icon folders left empty are gone; the one still holding a file stays.
icon_dirs=$(cd "$tmp/root$prefix/share/icons" && find . -type d | sort | tr '\n' ' ')
[ "$icon_dirs" = ". ./hicolor ./hicolor/32x32 ./hicolor/32x32/apps " ] || fail "icon folders after uninstall: $icon_dirs"
rm "$tmp/root$prefix/share/icons/hicolor/32x32/apps/other.png"
DESTDIR=$tmp/root cmake --install "$build" --prefix "$prefix" --component vantorelle >"$tmp/log" 2>&1 ||
  fail "third install failed"
DESTDIR=$tmp/root cmake -DMANIFEST="$manifest" -P "$(dirname "$0")/../../tools/bundle/uninstall.cmake" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; fail "second uninstall failed"; }
[ -z "$(ls -A "$tmp/root$prefix/share/icons")" ] || fail "icon folders after the second uninstall: $(cd "$tmp/root$prefix/share/icons" && find .)"
[ "$fails" -eq 0 ] && echo "bundle: all checks pass"
exit $((fails > 0))
