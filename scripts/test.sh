#!/usr/bin/env bash
# Installs what is missing, builds both trees and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
. "$root/scripts/wine-env.sh"
status=0
echo "== native tests"
ctest --test-dir "$PARCELANE_BUILD/native" --output-on-failure -j "$(nproc)" || status=1
echo "== Win32 tests"
# One prefix and one display for all Win32 programs; they share the registry,
# so they run one at a time.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$PARCELANE_BUILD/win32" --output-on-failure -j 1 || status=1
wineserver -k 2>/dev/null || true
exit $status
