#!/usr/bin/env bash
# tools/lint.sh on a tiny tree with the project's .clang-format: which C++ files it checks and
# when it fails; when it runs the front end's lint script.
set -u
lint=$1
style=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree=$tmp/tree
fails=0
good='int f(int a) { return a + 1; }
'
bad='int  f( int a ){return a+1;}
'
reset() {  # <git | plain>
  rm -rf "$tree" && mkdir -p "$tree/src/core" "$tree/tests" "$tree/web" "$tree/build"
  cp "$style" "$tree/.clang-format"
  printf '%s' "$good" >"$tree/src/core/a.cpp"
  printf '%s' "$good" >"$tree/tests/b_test.hpp"
  if [ "$1" = git ]; then
    git -C "$tree" init -q && git -C "$tree" add -A &&
      git -C "$tree" -c user.name=t -c user.email=t@t commit -qm t
  fi
}
case_() {  # <what> <git | plain> <change> <expected exit: 0 | 1 | 2> [text the output names]
  reset "$2"
  eval "$3"
  local out code
  out=$(bash "$lint" cpp "$tree" 2>&1)
  code=$?
  [ "$code" -eq "$4" ] || { echo "FAIL: $1: exit $code, expected $4"; echo "$out"; fails=$((fails + 1)); return; }
  if [ -n "${5:-}" ] && ! grep -qF -- "$5" <<<"$out"; then
    echo "FAIL: $1: the output does not name $5"; echo "$out"; fails=$((fails + 1))
  fi
}
for kind in git plain; do
  case_ "$kind: a formatted tree" $kind ":" 0
  case_ "$kind: a badly formatted source" $kind "printf '%s' \"\$bad\" >\"$tree/src/core/a.cpp\"" 1 "src/core/a.cpp"
  case_ "$kind: a badly formatted header" $kind "printf '%s' \"\$bad\" >\"$tree/tests/b_test.hpp\"" 1 "tests/b_test.hpp"
  case_ "$kind: a badly formatted file outside the checked folders" $kind \
    "printf '%s' \"\$bad\" >\"$tree/web/c.cpp\"; printf '%s' \"\$bad\" >\"$tree/build/d.cpp\"" 0
  case_ "$kind: no style file" $kind "rm \"$tree/.clang-format\"" 2
done
case_ "git: a new file not yet tracked" git "printf '%s' \"\$bad\" >\"$tree/src/core/new.cpp\"" 0
case_ "git: a tracked file deleted" git "rm \"$tree/src/core/a.cpp\"" 0

web_case() {  # <what> <package.json> <mode> <expected exit>
  reset plain
  mkdir -p "$tree/web/node_modules"
  [ -n "$2" ] && printf '%s\n' "$2" >"$tree/web/package.json"
  local out code
  out=$(bash "$lint" "$3" "$tree" 2>&1)
  code=$?
  [ "$code" -eq "$4" ] || { echo "FAIL: $1: exit $code, expected $4"; echo "$out"; fails=$((fails + 1)); }
}
web_case "web: no package.json" "" web 77
web_case "web: no lint script" '{"scripts":{"build":"exit 1"}}' web 77
web_case "web: the lint script passes" '{"scripts":{"lint":"exit 0"}}' web 0
web_case "web: the lint script fails" '{"scripts":{"lint":"exit 3"}}' web 1
web_case "all: no lint script is no failure" '{"scripts":{}}' all 0
web_case "all: a failing lint script fails" '{"scripts":{"lint":"exit 3"}}' all 1
[ "$fails" -eq 0 ] && echo "lint check: all cases pass"
exit $((fails > 0))
