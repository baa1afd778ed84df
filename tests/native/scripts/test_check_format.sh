#!/usr/bin/env bash
# The style check against repositories of its own: it passes only when it
# read files and found them formatted, and fails on an unformatted file, on
# an empty file list, outside a git tree and without git.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../../.." && pwd)"
check="$repo/scripts/check-format.sh"
work=$(mktemp -d)
# No repository above the temporary folders may count as theirs.
export GIT_CEILING_DIRECTORIES="$work"
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS TEXT ROOT [PATH]: the check in ROOT exits with STATUS
# and says TEXT.
expect() {
  local name=$1 status=$2 text=$3 root=$4 path=${5:-$PATH} out got
  out=$(CHECK_FORMAT_ROOT="$root" PATH="$path" /bin/bash "$check" 2>&1)
  got=$?
  if [ "$got" != "$status" ] || [[ "$out" != *"$text"* ]]; then
    echo "FAIL $name: status $got (wanted $status), output: $out" >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

new_repo() {
  mkdir -p "$1"
  git -C "$1" init -q
  cp "$repo/.clang-format" "$1/"
}

new_repo "$work/formatted"
printf 'int Add(int a, int b)\n{\n    return a + b;\n}\n' >"$work/formatted/add.cpp"
git -C "$work/formatted" add add.cpp
expect "formatted file passes" 0 "all 1 C++ files are formatted" "$work/formatted"

new_repo "$work/unformatted"
cp "$work/formatted/add.cpp" "$work/unformatted/"
printf 'int  Sub( int a,int b ){return a-b;}\n' >"$work/unformatted/sub.cpp"
git -C "$work/unformatted" add add.cpp sub.cpp
expect "unformatted file fails and is named" 1 "sub.cpp" "$work/unformatted"

# Untracked C++ files are no files to check.
new_repo "$work/empty"
cp "$work/formatted/add.cpp" "$work/empty/"
expect "empty file list fails" 1 "no C++ files to check" "$work/empty"

mkdir -p "$work/nogit"
cp "$work/formatted/add.cpp" "$work/nogit/"
expect "a folder outside git fails" 1 "git cannot list" "$work/nogit"

# A system without git (the list would be empty): clang-format alone on PATH.
mkdir -p "$work/bin"
ln -s "$(command -v clang-format)" "$work/bin/clang-format"
expect "no git installed fails" 1 "git is not installed" "$work/formatted" "$work/bin"

[ "$failures" -eq 0 ]
