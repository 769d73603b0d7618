#!/usr/bin/env bash
# The start-at-login entry as the command harness writes it: it starts the application (not
# the harness), names the application's icon, and desktop-file-validate accepts it.
# Usage: autostart_entry_test.sh <vantorelle-invoke> <vantorelle>
set -u
harness=$1
app=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
mkdir -p "$HOME"
out=$("$harness" set_startup_setting '{"enabled":true}')
[ "$out" = 'ok {"enabled":true,"supported":true}' ] || fail "set_startup_setting: $out"
entry=$XDG_CONFIG_HOME/autostart/vantorelle.desktop
[ -f "$entry" ] || { fail "no entry at $entry"; exit 1; }
desktop-file-validate "$entry" || fail "desktop-file-validate refused the autostart entry"
grep -qx "Exec=\"$app\"" "$entry" || fail "the entry does not start $app: $(grep Exec= "$entry")"
grep -q "vantorelle-invoke" "$entry" && fail "the entry names the harness"
grep -qx "Icon=com.vantorelle.app" "$entry" || fail "no Icon=com.vantorelle.app line"
out=$("$harness" get_startup_setting)
[ "$out" = 'ok {"enabled":true,"supported":true}' ] || fail "get_startup_setting: $out"
[ "$fails" -eq 0 ] && echo "autostart entry: all checks pass"
exit $((fails > 0))
