#!/usr/bin/env bash
# The asset digest is rewritten exactly when a file's name or bytes changed below the folder,
# so the asset table is repacked only then.
set -u
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dir=$tmp/out digest=$tmp/digest
mkdir -p "$dir/sub"
printf 'a' >"$dir/index.html"
printf 'b' >"$dir/sub/x.js"
fails=0
run() { cmake -DDIR="$dir" -DOUT="$digest" -P "$script" || { echo "FAIL: the script failed"; fails=$((fails + 1)); }; }
stamp() { stat -c '%y' "$digest"; }
expect() {  # <case> <same|changed>
  local before_text before_stamp
  before_text=$(cat "$digest") before_stamp=$(stamp)
  eval "$2"
  run
  if [ "$3" = same ] && [ "$(stamp)" != "$before_stamp" ]; then echo "FAIL: $1 rewrote the digest"; fails=$((fails + 1)); fi
  if [ "$3" = changed ] && [ "$(cat "$digest")" = "$before_text" ]; then echo "FAIL: $1 left the digest"; fails=$((fails + 1)); fi
}
run
grep -q ' index.html$' "$digest" && grep -q ' sub/x.js$' "$digest" || { echo "FAIL: digest lacks a file"; fails=$((fails + 1)); }
expect "a run without changes" ":" same
expect "a new time stamp" "sleep 0.05; touch \"$dir/index.html\" \"$dir/sub/x.js\"" same
expect "the same bytes written again" "printf 'a' >\"$dir/index.html\"" same
expect "new bytes" "printf 'c' >\"$dir/sub/x.js\"" changed
expect "a new file" "printf 'd' >\"$dir/sub/y.js\"" changed
expect "a renamed file" "mv \"$dir/sub/y.js\" \"$dir/sub/z.js\"" changed
expect "a removed file" "rm \"$dir/sub/z.js\"" changed
expect "an empty folder" "mkdir \"$dir/empty\"" same
if cmake -DDIR="$tmp/missing" -DOUT="$tmp/d2" -P "$script" 2>/dev/null; then
  echo "FAIL: a missing folder passed"; fails=$((fails + 1))
fi
[ "$fails" -eq 0 ] && echo "asset digest: all cases pass"
exit $((fails > 0))
