#!/usr/bin/env bash
# Builds and runs the catalogue benchmark (a Winelib program) under wine.
#   scripts/bench-catalogue.sh [build dir]   (default: build-catalogue/win32)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
BUILD=${1:-$ROOT/build-catalogue/win32}
export WINEPREFIX=${WINEPREFIX:-$(dirname "$BUILD")/wineprefix}

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DPARCELANE_WIN32=ON \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/wine-toolchain.cmake" >/dev/null
fi
ninja -C "$BUILD" bench_catalogue >/dev/null
"$ROOT/scripts/wine-prefix.sh"
# A failure would show a message box: give it a display to appear on.
if command -v xvfb-run >/dev/null; then
  exec xvfb-run -a "$ROOT/scripts/winerun.sh" "$BUILD/bin/bench_catalogue.exe.so"
fi
exec "$ROOT/scripts/winerun.sh" "$BUILD/bin/bench_catalogue.exe.so"
