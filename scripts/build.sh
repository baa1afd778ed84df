#!/usr/bin/env bash
# Builds the native tree (build/native) and the Win32 tree (build/win32).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-env.sh"
jobs=${PARCELANE_JOBS:-$(nproc)}
cmake -S "$root" -B "$PARCELANE_BUILD/native" -G Ninja >/dev/null
cmake --build "$PARCELANE_BUILD/native" -j "$jobs"
cmake -S "$root" -B "$PARCELANE_BUILD/win32" -G Ninja -DPARCELANE_WIN32=ON \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/wine-toolchain.cmake" \
      -DPARCELANE_NATIVE_BUILD="$PARCELANE_BUILD/native" >/dev/null
cmake --build "$PARCELANE_BUILD/win32" -j "$jobs"
"$root/scripts/wine-prefix.sh"
