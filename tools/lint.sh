#!/usr/bin/env bash
# Usage: lint.sh [cpp | web | fix] [source root, default: this script's checkout]
#   cpp  clang-format --dry-run -Werror over the C++ of src/, tests/, bench/, fuzz/ and tools/
#   web  npm run lint in web/, when web/package.json defines a "lint" script (exit 77 when not)
#   fix  rewrites those C++ files in place with clang-format
# Without a mode, cpp then web (a missing web lint script is only reported).
# The C++ files are the tracked ones (git ls-files); outside a git checkout, every such file
# under the folders. CLANG_FORMAT names another clang-format.
set -u
mode=${1:-all}
root=$(cd "${2:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd -P) || exit 2
clang_format=${CLANG_FORMAT:-clang-format}
folders=(src tests bench fuzz tools)

cpp_files() {
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
    [ "$(git -C "$root" rev-parse --show-toplevel)" = "$root" ]; then
    git -C "$root" ls-files -z -- "${folders[@]}"
  else
    (cd "$root" && for d in "${folders[@]}"; do [ -d "$d" ] && find "$d" -type f -print0; done)
  fi | while IFS= read -r -d '' f; do
    case $f in *.cpp | *.hpp | *.cc | *.h) [ -f "$root/$f" ] && printf '%s\0' "$f" ;; esac
  done
}

can_format() {
  [ -f "$root/.clang-format" ] || { echo "lint: no .clang-format in $root" >&2; return 2; }
  command -v "$clang_format" >/dev/null ||
    { echo "lint: $clang_format not found (tools/install-deps.sh installs it)" >&2; return 2; }
}

run_clang_format() {  # <clang-format options...>
  (cd "$root" && cpp_files | xargs -0 -r "$clang_format" --style=file "$@")
}

lint_cpp() {
  can_format || return
  local out code
  out=$(run_clang_format --dry-run -Werror 2>&1)
  code=$?
  if [ $code -ne 0 ]; then
    printf '%s\n' "$out" | grep -o '^[^ :]*:[0-9]*:[0-9]*: error' | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
    printf '%s\n' "$out" | head -40
    echo "lint: C++ formatting differs ($("$clang_format" --version)); fix with: make format"
    return 1
  fi
  echo "lint: the C++ of ${folders[*]} is formatted"
}

lint_web() {
  local pkg=$root/web/package.json
  local has_lint='import json, sys; sys.exit("lint" not in json.load(open(sys.argv[1])).get("scripts", {}))'
  if [ ! -f "$pkg" ] || ! python3 -c "$has_lint" "$pkg"; then
    echo "lint: web/package.json defines no \"lint\" script; the front end is not linted"
    return 77
  fi
  [ -d "$root/web/node_modules" ] ||
    { echo "lint: web/node_modules is missing (make web-deps installs it)" >&2; return 2; }
  # Any failure is 1: the script's own code could read as "skipped" (77).
  (cd "$root/web" && npm run lint) || { echo "lint: the front end's lint failed" >&2; return 1; }
}

case $mode in
  cpp) lint_cpp ;;
  web) lint_web ;;
  fix) can_format && run_clang_format -i ;;
  all)
    lint_cpp; c=$?
    lint_web; w=$?
    [ $w -eq 77 ] && w=0
    [ $c -eq 0 ] && [ $w -eq 0 ] ;;
  *) echo "usage: lint.sh [cpp | web | fix] [source root]" >&2; exit 2 ;;
esac
