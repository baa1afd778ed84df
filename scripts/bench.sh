#!/usr/bin/env bash
# Builds and runs the ParcClient benchmark: ParcClient against the curl
# command line on the local service (256 MiB up and down, 1,000 small
# requests). Needs about 1 GiB free in /tmp.
#   scripts/bench.sh --replies [benchmark options]   reads listings of 1, 10
#   and 50 MiB instead (one long name, many items, many items at the
#   attribute bound): the time per byte; and hostile replies of one element
#   with 40,000 to 400,000 attributes, refused unread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=${PARCELANE_BUILD:-$root/build}/native
cmake -S "$root" -B "$build" -G Ninja >/dev/null
if [ "${1:-}" = --replies ]; then
  shift
  cmake --build "$build" --target bench_replies -j "${PARCELANE_JOBS:-$(nproc)}"
  exec "$build/tests/bench/bench_replies" "$@"
fi
cmake --build "$build" --target bench_parcclient -j "${PARCELANE_JOBS:-$(nproc)}"
exec "$build/tests/bench/bench_parcclient"
