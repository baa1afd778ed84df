#!/usr/bin/env bash
# Runs the test shell host (parchost) of the build tree under its own Xvfb
# display, with the build's Wine prefix: scripts/demo-host.sh ARGS...
# The Wine session ends inside the display, so nothing is left talking to a
# display that has gone. With --display first, the host runs on the
# caller's $DISPLAY instead, for a person to see and use.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
host=$PARCELANE_BUILD/win32/bin/parchost.exe.so
# A Wine session started without a display (registering, configuring) would
# serve this one too and make no windows: let it end first.
wineserver -w
if [ "${1:-}" = --display ]; then
  shift
  [ -n "${DISPLAY:-}" ] || { echo "demo-host: --display needs a display, and DISPLAY is not set" >&2; exit 2; }
  status=0
  wine "$host" "$@" || status=$?
  wineserver -w
  exit $status
fi
exec xvfb-run -a bash -c '
  status=0
  wine "$0" "$@" || status=$?
  wineserver -w
  exit $status' "$host" "$@"
