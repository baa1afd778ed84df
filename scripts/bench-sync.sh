#!/usr/bin/env bash
# Builds and runs the benchmark of the synchronisation and the upload job
# (tests/win32/sync/bench_sync.cpp) beside a local service:
#
#   bench-sync.sh [--sizes 5000,10000,20000] [--small 1000] [--big-mib 256]
#
# Full synchronisations of 5,000, 10,000 and 20,000 files from an empty
# cache and unchanged, the unchanged one against listing the same tree
# through the client library alone (the ratio "unch/list"); the upload job
# of 1,000 small files and one 256 MiB file against the client library
# alone. "--small 0 --big-mib 0" leaves the upload job out. Needs about 1.5 GiB free in /tmp
# and takes several minutes (the upload job's shipped pauses alone cost
# about 0.3 s per file).
#
# PARCELANE_BUILD chooses the build folder (native/ and win32/ below it,
# the Wine prefix in wineprefix/ unless WINEPREFIX is set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${PARCELANE_BUILD:-$root/build}
export PARCELANE_BUILD="$build"
jobs=${PARCELANE_JOBS:-$(nproc)}
cmake -S "$root" -B "$build/native" -G Ninja >/dev/null
cmake --build "$build/native" --target parcservice -j "$jobs"
cmake -S "$root" -B "$build/win32" -G Ninja -DPARCELANE_WIN32=ON \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/wine-toolchain.cmake" \
      -DPARCELANE_NATIVE_BUILD="$build/native" >/dev/null
cmake --build "$build/win32" --target bench_sync -j "$jobs"
"$root/scripts/wine-prefix.sh"
exec "$root/scripts/with-service.sh" --service "$build/native/tools/service/parcservice" -- \
     "$root/scripts/winerun.sh" "$build/win32/bin/bench_sync.exe.so" "$@"
