#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from the style in
# .clang-format. With --fix it formats them instead.
#
# The files are those git tracks in the repository (or, for the script's own
# test, in $CHECK_FORMAT_ROOT). Finding no file to check is a failure: a
# check that read nothing has proved nothing.
set -euo pipefail
root="${CHECK_FORMAT_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

fail() {
  echo "check-format: $*" >&2
  exit 1
}
command -v git >/dev/null || fail "git is not installed; it lists the files to check"
command -v clang-format >/dev/null || fail "clang-format is not installed"

# Through a file, not a pipe: a failing git must fail the check.
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
git ls-files -z -- '*.cpp' '*.h' '*.cc' >"$listing" || fail "git cannot list the files of $root"
mapfile -d '' -t files <"$listing"
[ "${#files[@]}" -gt 0 ] || fail "no C++ files to check in $root"

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format -i
  exit 0
fi
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 sh -c '
  for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
if [ -n "$bad" ]; then
  echo "check-format: these files are not formatted (scripts/check-format.sh --fix):" >&2
  echo "$bad" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} C++ files are formatted"
